// Native bodies of the Animator's script calls: parameters set by name, state
// jumps and information, the speed, the controller's wrapper, the name hash
// and the explicit update. A null or destroyed receiver raises the
// NullReferenceException; a setter whose parameter is missing, of another
// type or driven by a curve returns normally and logs nothing.
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>
#include <string>

namespace
{
// Gives a reference because the checked lookup does not come back without an object, so the bodies
// below use the result without a test of their own.
Animator& AnimatorOfWrapper(ScriptingObjectPtr self)
{
    return *NativeFromScriptingWrapperChecked<Animator>(self);
}

// Shared by StringToHash and the setters by name, so a hash a script computes up front equals the
// one a setter derives from the same text.
std::uint32_t NameHashOf(ICallString name)
{
    // A null name yields 0 without being converted or hashed; an empty but non-null name still
    // goes through the hash function.
    if (name.IsNull())
        return 0;
    // Hashes travel unsigned on the native side; AnimatorStringToHashBody casts the same 32 bits
    // to signed, so 0xFFFFFFFF reaches a script as -1.
    return static_cast<std::uint32_t>(AnimatorStringToHash(name.ToUTF8()));
}

// The struct crosses to managed code by value, so its native layout has to match the managed
// struct field for field. The layer index is passed on unchecked.
AnimatorStateInfo AnimatorGetCurrentAnimatorStateInfoBody(ScriptingObjectPtr self,
                                                          std::int32_t layer)
{
    return AnimatorOfWrapper(self).GetCurrentAnimatorStateInfo(layer);
}

void AnimatorSetSpeedBody(ScriptingObjectPtr self, float speed)
{
    AnimatorOfWrapper(self).SetSpeed(speed);
}

// All three values go to PlayState as the script gave them; no range is applied to the layer or
// the time here.
void AnimatorPlayBody(ScriptingObjectPtr self, std::int32_t stateID, std::int32_t layer,
                      float normalizedTime)
{
    AnimatorOfWrapper(self).PlayState(stateID, layer, normalizedTime);
}

// An Animator without a controller gives the script null, not a wrapper around nothing.
ScriptingObjectPtr AnimatorGetRuntimeAnimatorControllerBody(ScriptingObjectPtr self)
{
    RuntimeAnimatorController* controller = AnimatorOfWrapper(self).GetRuntimeController();
    return controller != nullptr ? GetOrCreateManagedWrapper(controller) : nullptr;
}

// Takes no receiver, so it works without an Animator; a null name returns 0.
std::int32_t AnimatorStringToHashBody(ICallString name)
{
    return static_cast<std::int32_t>(NameHashOf(name));
}

// A System.Boolean arrives as a 32-bit integer.
void AnimatorSetBoolStringBody(ScriptingObjectPtr self, ICallString name, std::int32_t value)
{
    // Resolving the receiver in a statement of its own makes a bad receiver raise before the name
    // is converted and hashed, whatever order the compiler gives the parts of a single call
    // expression.
    Animator& animator = AnimatorOfWrapper(self);
    // Any non-zero integer counts as true: 2 sets the parameter just as 1 does.
    animator.SetBoolByHash(NameHashOf(name), value != 0);
}

void AnimatorSetTriggerStringBody(ScriptingObjectPtr self, ICallString name)
{
    Animator& animator = AnimatorOfWrapper(self);
    animator.SetTriggerByHash(NameHashOf(name));
}

void AnimatorResetTriggerStringBody(ScriptingObjectPtr self, ICallString name)
{
    Animator& animator = AnimatorOfWrapper(self);
    animator.ResetTriggerByHash(NameHashOf(name));
}

// The step is handed over as given; zero and negative values are not filtered here.
void AnimatorUpdateBody(ScriptingObjectPtr self, float deltaTime)
{
    AnimatorManualUpdate(AnimatorOfWrapper(self), deltaTime);
}

// Each use defines one parameterless function that ties a managed name to a body. The cast to a
// plain pointer drops the body's signature, so the compiler cannot notice when its parameters stop
// matching the managed declaration; change both together.
#define ORVIX_ANIMATOR_BINDING(function, fullName, body)                                           \
    void function()                                                                                \
    {                                                                                              \
        AddInternalCall(fullName, reinterpret_cast<const void*>(&body));                           \
    }

ORVIX_ANIMATOR_BINDING(Register_Animator_GetCurrentAnimatorStateInfo,
                       "OrvixEngine.Animator::GetCurrentAnimatorStateInfo",
                       AnimatorGetCurrentAnimatorStateInfoBody)
ORVIX_ANIMATOR_BINDING(Register_Animator_set_speed, "OrvixEngine.Animator::set_speed",
                       AnimatorSetSpeedBody)
ORVIX_ANIMATOR_BINDING(Register_Animator_Play, "OrvixEngine.Animator::Play", AnimatorPlayBody)
ORVIX_ANIMATOR_BINDING(Register_Animator_get_runtimeAnimatorController,
                       "OrvixEngine.Animator::get_runtimeAnimatorController",
                       AnimatorGetRuntimeAnimatorControllerBody)
ORVIX_ANIMATOR_BINDING(Register_Animator_StringToHash, "OrvixEngine.Animator::StringToHash",
                       AnimatorStringToHashBody)
ORVIX_ANIMATOR_BINDING(Register_Animator_SetBoolString, "OrvixEngine.Animator::SetBoolString",
                       AnimatorSetBoolStringBody)
ORVIX_ANIMATOR_BINDING(Register_Animator_SetTriggerString, "OrvixEngine.Animator::SetTriggerString",
                       AnimatorSetTriggerStringBody)
ORVIX_ANIMATOR_BINDING(Register_Animator_ResetTriggerString,
                       "OrvixEngine.Animator::ResetTriggerString", AnimatorResetTriggerStringBody)
ORVIX_ANIMATOR_BINDING(Register_Animator_Update, "OrvixEngine.Animator::Update", AnimatorUpdateBody)
#undef ORVIX_ANIMATOR_BINDING

const ScriptBindingRegistrationFunction kAnimatorBindings[] = {
    &Register_Animator_GetCurrentAnimatorStateInfo,
    &Register_Animator_set_speed,
    &Register_Animator_Play,
    &Register_Animator_get_runtimeAnimatorController,
    &Register_Animator_StringToHash,
    &Register_Animator_SetBoolString,
    &Register_Animator_SetTriggerString,
    &Register_Animator_ResetTriggerString,
    &Register_Animator_Update,
};
// Built during static initialisation from the table above. A registration function left out of
// that table still compiles, but this list does not carry it.
const ScriptBindingRegistrationList s_AnimatorBindings(kAnimatorBindings);
} // namespace
