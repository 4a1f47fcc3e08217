// Native bodies of OrvixEngine.GUIStyle and OrvixEngine.RectOffset: Init
// makes the native record a handle wraps, with its defaults; Cleanup (run by
// the handle's finaliser, on the finaliser thread) frees it. The offset's
// accessors are guarded: a null handle, or one whose record is gone, raises
// NullReferenceException "GetRef" and changes nothing.
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>

namespace
{
void RectOffsetInitBody(ScriptingObjectPtr self)
{
    CreateWrappedEngineValue<RectOffset>(self);
}

void RectOffsetCleanupBody(ScriptingObjectPtr self)
{
    DestroyWrappedEngineValue<RectOffset>(self);
}

RectOffset& OffsetOf(ScriptingObjectPtr self)
{
    auto* offset = static_cast<RectOffset*>(GetWrappedEngineValue(self));
    if (offset == nullptr)
        RaiseNullException("GetRef");
    return *offset;
}

// The four edges share one getter and one setter body each, picked by the
// member they touch.
template <std::int32_t RectOffset::*Edge>
std::int32_t RectOffsetGetEdgeBody(ScriptingObjectPtr self)
{
    return OffsetOf(self).*Edge;
}
template <std::int32_t RectOffset::*Edge>
void RectOffsetSetEdgeBody(ScriptingObjectPtr self, std::int32_t value)
{
    OffsetOf(self).*Edge = value;
}

std::int32_t RectOffsetGetHorizontalBody(ScriptingObjectPtr self)
{
    return OffsetOf(self).GetHorizontal();
}

std::int32_t RectOffsetGetVerticalBody(ScriptingObjectPtr self)
{
    return OffsetOf(self).GetVertical();
}

Rectf RectOffsetAddBody(ScriptingObjectPtr self, const Rectf* rect)
{
    return OffsetOf(self).Add(*rect);
}

Rectf RectOffsetRemoveBody(ScriptingObjectPtr self, const Rectf* rect)
{
    return OffsetOf(self).Remove(*rect);
}

void GUIStyleInitBody(ScriptingObjectPtr self)
{
    CreateWrappedEngineValue<GUIStyle>(self);
}

void GUIStyleCleanupBody(ScriptingObjectPtr self)
{
    DestroyWrappedEngineValue<GUIStyle>(self);
}

#define ORVIX_RECT_OFFSET_BINDING(member, body)                                                    \
    void Register_OrvixEngine_RectOffset_##member()                                                \
    {                                                                                              \
        AddInternalCall("OrvixEngine.RectOffset::" #member, reinterpret_cast<const void*>(&body)); \
    }
ORVIX_RECT_OFFSET_BINDING(Init, RectOffsetInitBody)
ORVIX_RECT_OFFSET_BINDING(Cleanup, RectOffsetCleanupBody)
ORVIX_RECT_OFFSET_BINDING(get_left, RectOffsetGetEdgeBody<&RectOffset::m_Left>)
ORVIX_RECT_OFFSET_BINDING(set_left, RectOffsetSetEdgeBody<&RectOffset::m_Left>)
ORVIX_RECT_OFFSET_BINDING(get_right, RectOffsetGetEdgeBody<&RectOffset::m_Right>)
ORVIX_RECT_OFFSET_BINDING(set_right, RectOffsetSetEdgeBody<&RectOffset::m_Right>)
ORVIX_RECT_OFFSET_BINDING(get_top, RectOffsetGetEdgeBody<&RectOffset::m_Top>)
ORVIX_RECT_OFFSET_BINDING(set_top, RectOffsetSetEdgeBody<&RectOffset::m_Top>)
ORVIX_RECT_OFFSET_BINDING(get_bottom, RectOffsetGetEdgeBody<&RectOffset::m_Bottom>)
ORVIX_RECT_OFFSET_BINDING(set_bottom, RectOffsetSetEdgeBody<&RectOffset::m_Bottom>)
ORVIX_RECT_OFFSET_BINDING(get_horizontal, RectOffsetGetHorizontalBody)
ORVIX_RECT_OFFSET_BINDING(get_vertical, RectOffsetGetVerticalBody)
ORVIX_RECT_OFFSET_BINDING(INTERNAL_CALL_Add, RectOffsetAddBody)
ORVIX_RECT_OFFSET_BINDING(INTERNAL_CALL_Remove, RectOffsetRemoveBody)
#undef ORVIX_RECT_OFFSET_BINDING

void Register_OrvixEngine_GUIStyle_Init()
{
    AddInternalCall("OrvixEngine.GUIStyle::Init", reinterpret_cast<const void*>(&GUIStyleInitBody));
}
void Register_OrvixEngine_GUIStyle_Cleanup()
{
    AddInternalCall("OrvixEngine.GUIStyle::Cleanup",
                    reinterpret_cast<const void*>(&GUIStyleCleanupBody));
}

const ScriptBindingRegistrationFunction kGUIStyleBindings[] = {
    &Register_OrvixEngine_RectOffset_Init,
    &Register_OrvixEngine_RectOffset_Cleanup,
    &Register_OrvixEngine_RectOffset_get_left,
    &Register_OrvixEngine_RectOffset_set_left,
    &Register_OrvixEngine_RectOffset_get_right,
    &Register_OrvixEngine_RectOffset_set_right,
    &Register_OrvixEngine_RectOffset_get_top,
    &Register_OrvixEngine_RectOffset_set_top,
    &Register_OrvixEngine_RectOffset_get_bottom,
    &Register_OrvixEngine_RectOffset_set_bottom,
    &Register_OrvixEngine_RectOffset_get_horizontal,
    &Register_OrvixEngine_RectOffset_get_vertical,
    &Register_OrvixEngine_RectOffset_INTERNAL_CALL_Add,
    &Register_OrvixEngine_RectOffset_INTERNAL_CALL_Remove,
    &Register_OrvixEngine_GUIStyle_Init,
    &Register_OrvixEngine_GUIStyle_Cleanup,
};
const ScriptBindingRegistrationList s_GUIStyleBindings(kGUIStyleBindings);
} // namespace
