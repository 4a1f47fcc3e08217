// Native bodies of OrvixEngine.AnimationCurve and OrvixEngine.Gradient: the
// native value each handle wraps is made by Init and freed by Cleanup (run by
// the handle's finaliser, on the finaliser thread).
#include "Runtime/Base/Math/Color/Gradient.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <algorithm>
#include <vector>

namespace
{
// A curve without keys (both wrap modes clamp), or with a copy of the keys
// sorted by time.
void AnimationCurveInitBody(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    AnimationCurve* curve = CreateWrappedEngineValue<AnimationCurve>(self);
    if (curve == nullptr || keys == nullptr)
        return;
    const std::int32_t count = ScriptingArrayGetLength(keys);
    if (count == 0)
        return;
    // Checked before any key is read: a key array of another element type
    // would be read past its end.
    if (ScriptingArrayClassGetElementSize(ScriptingObjectGetClass(
            reinterpret_cast<ScriptingObjectPtr>(keys))) != sizeof(Keyframe))
        RaiseArgumentException("AnimationCurve keys must be Keyframe values");
    std::vector<Keyframe> sorted(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        sorted[static_cast<std::size_t>(i)] =
            *static_cast<const Keyframe*>(ScriptingArrayElementAddress(keys, i, sizeof(Keyframe)));
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    curve->AssignKeys(sorted.data(), sorted.size());
}

void AnimationCurveCleanupBody(ScriptingObjectPtr self)
{
    DestroyWrappedEngineValue<AnimationCurve>(self);
}

void GradientInitBody(ScriptingObjectPtr self)
{
    CreateWrappedEngineValue<Gradient>(self);
}

void GradientCleanupBody(ScriptingObjectPtr self)
{
    DestroyWrappedEngineValue<Gradient>(self);
}

void Register_OrvixEngine_AnimationCurve_Init()
{
    AddInternalCall("OrvixEngine.AnimationCurve::Init",
                    reinterpret_cast<const void*>(&AnimationCurveInitBody));
}
void Register_OrvixEngine_AnimationCurve_Cleanup()
{
    AddInternalCall("OrvixEngine.AnimationCurve::Cleanup",
                    reinterpret_cast<const void*>(&AnimationCurveCleanupBody));
}
void Register_OrvixEngine_Gradient_Init()
{
    AddInternalCall("OrvixEngine.Gradient::Init", reinterpret_cast<const void*>(&GradientInitBody));
}
void Register_OrvixEngine_Gradient_Cleanup()
{
    AddInternalCall("OrvixEngine.Gradient::Cleanup",
                    reinterpret_cast<const void*>(&GradientCleanupBody));
}

const ScriptBindingRegistrationFunction kAnimationCurveBindings[] = {
    &Register_OrvixEngine_AnimationCurve_Init,
    &Register_OrvixEngine_AnimationCurve_Cleanup,
    &Register_OrvixEngine_Gradient_Init,
    &Register_OrvixEngine_Gradient_Cleanup,
};
const ScriptBindingRegistrationList s_AnimationCurveBindings(kAnimationCurveBindings);
} // namespace
