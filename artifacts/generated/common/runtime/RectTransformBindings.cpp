// Native bodies of OrvixEngine.RectTransform's layout values: the rectangle
// and the five vectors, read by value and written through the RectTransform's
// setters (which ignore changes inside their tolerance). Main thread.
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
// Connects the managed RectTransform's internal calls to the native object. Each body resolves the
// managed wrapper to its RectTransform, then copies one value out through a pointer or hands one
// in to a setter. One macro stamps out the getter and setter pair for a vector, a second wraps
// each body in a function that registers it under its managed name, and the table at the end
// passes those functions to the registration list. The rectangle has a getter only.
RectTransform* RectTransformOf(ScriptingObjectPtr self)
{
    // Callers dereference the result at once with no null test, so they rely on the checked lookup
    // not to come back with null.
    return NativeFromScriptingWrapperChecked<RectTransform>(self);
}

// The rectangle goes back through out and not as a return value, so the managed declaration must
// pass a pointer to a Rectf-sized place.
void RectTransformGetRectBody(ScriptingObjectPtr self, Rectf* out)
{
    *out = RectTransformOf(self)->GetRect();
}

// Each setter gets its own copy: the managed value may move while the
// rectangle's handlers run.
#define ORVIX_RECT_TRANSFORM_VECTOR_BODIES(Name)                                        \
    void RectTransformGet##Name##Body(ScriptingObjectPtr self, Vector2f* out)           \
    {                                                                                   \
        *out = RectTransformOf(self)->Get##Name();                                      \
    }                                                                                   \
    void RectTransformSet##Name##Body(ScriptingObjectPtr self, const Vector2f* value)   \
    {                                                                                   \
        RectTransform* rectTransform = RectTransformOf(self);                           \
        const Vector2f copy = *value;                                                   \
        rectTransform->Set##Name(copy);                                                 \
    }

// Expands to RectTransformGetAnchorMinBody and RectTransformSetAnchorMinBody. The argument is
// pasted into the native calls GetAnchorMin and SetAnchorMin as well, so it must match their
// spelling exactly.
ORVIX_RECT_TRANSFORM_VECTOR_BODIES(AnchorMin)
ORVIX_RECT_TRANSFORM_VECTOR_BODIES(AnchorMax)
ORVIX_RECT_TRANSFORM_VECTOR_BODIES(AnchoredPosition)
ORVIX_RECT_TRANSFORM_VECTOR_BODIES(SizeDelta)
ORVIX_RECT_TRANSFORM_VECTOR_BODIES(Pivot)
#undef ORVIX_RECT_TRANSFORM_VECTOR_BODIES

#define ORVIX_RECT_TRANSFORM_BINDING(member, body)                                      \
    void Register_OrvixEngine_RectTransform_##member()                                  \
    {                                                                                   \
        AddInternalCall("OrvixEngine.RectTransform::" #member,                          \
                        reinterpret_cast<const void*>(&body));                          \
    }

ORVIX_RECT_TRANSFORM_BINDING(INTERNAL_get_rect, RectTransformGetRectBody)
ORVIX_RECT_TRANSFORM_BINDING(INTERNAL_get_anchorMin, RectTransformGetAnchorMinBody)
ORVIX_RECT_TRANSFORM_BINDING(INTERNAL_set_anchorMin, RectTransformSetAnchorMinBody)
ORVIX_RECT_TRANSFORM_BINDING(INTERNAL_get_anchorMax, RectTransformGetAnchorMaxBody)
ORVIX_RECT_TRANSFORM_BINDING(INTERNAL_set_anchorMax, RectTransformSetAnchorMaxBody)
ORVIX_RECT_TRANSFORM_BINDING(INTERNAL_get_anchoredPosition, RectTransformGetAnchoredPositionBody)
ORVIX_RECT_TRANSFORM_BINDING(INTERNAL_set_anchoredPosition, RectTransformSetAnchoredPositionBody)
ORVIX_RECT_TRANSFORM_BINDING(INTERNAL_get_sizeDelta, RectTransformGetSizeDeltaBody)
ORVIX_RECT_TRANSFORM_BINDING(INTERNAL_set_sizeDelta, RectTransformSetSizeDeltaBody)
ORVIX_RECT_TRANSFORM_BINDING(INTERNAL_get_pivot, RectTransformGetPivotBody)
ORVIX_RECT_TRANSFORM_BINDING(INTERNAL_set_pivot, RectTransformSetPivotBody)
#undef ORVIX_RECT_TRANSFORM_BINDING

const ScriptBindingRegistrationFunction kRectTransformBindings[] = {
    &Register_OrvixEngine_RectTransform_INTERNAL_get_rect,
    &Register_OrvixEngine_RectTransform_INTERNAL_get_anchorMin,
    &Register_OrvixEngine_RectTransform_INTERNAL_set_anchorMin,
    &Register_OrvixEngine_RectTransform_INTERNAL_get_anchorMax,
    &Register_OrvixEngine_RectTransform_INTERNAL_set_anchorMax,
    &Register_OrvixEngine_RectTransform_INTERNAL_get_anchoredPosition,
    &Register_OrvixEngine_RectTransform_INTERNAL_set_anchoredPosition,
    &Register_OrvixEngine_RectTransform_INTERNAL_get_sizeDelta,
    &Register_OrvixEngine_RectTransform_INTERNAL_set_sizeDelta,
    &Register_OrvixEngine_RectTransform_INTERNAL_get_pivot,
    &Register_OrvixEngine_RectTransform_INTERNAL_set_pivot,
};
// Built during static initialisation, from the table above. A new binding needs a body, a
// registration function and a table entry: the registration functions are reached through the
// table alone, so one left out of it is never registered.
const ScriptBindingRegistrationList s_RectTransformBindings(kRectTransformBindings);
} // namespace
