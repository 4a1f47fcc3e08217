// Native bodies of OrvixEngine.GUIStyle and OrvixEngine.RectOffset that make
// and free the native record each handle wraps: Init makes it with its
// defaults, Cleanup (run by the handle's finaliser, on the finaliser thread)
// frees it.
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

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

void GUIStyleInitBody(ScriptingObjectPtr self)
{
    CreateWrappedEngineValue<GUIStyle>(self);
}

void GUIStyleCleanupBody(ScriptingObjectPtr self)
{
    DestroyWrappedEngineValue<GUIStyle>(self);
}

void Register_OrvixEngine_RectOffset_Init()
{
    AddInternalCall("OrvixEngine.RectOffset::Init",
                    reinterpret_cast<const void*>(&RectOffsetInitBody));
}
void Register_OrvixEngine_RectOffset_Cleanup()
{
    AddInternalCall("OrvixEngine.RectOffset::Cleanup",
                    reinterpret_cast<const void*>(&RectOffsetCleanupBody));
}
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
    &Register_OrvixEngine_GUIStyle_Init,
    &Register_OrvixEngine_GUIStyle_Cleanup,
};
const ScriptBindingRegistrationList s_GUIStyleBindings(kGUIStyleBindings);
} // namespace
