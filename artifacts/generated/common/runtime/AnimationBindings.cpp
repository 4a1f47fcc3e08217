// Native bodies of the legacy animation API: clip lengths, curve evaluation
// and editing, playing, cross-fading and sampling Animation components, and
// reading and setting their states. Engine objects come through their
// wrappers (a destroyed one raises NullReferenceException without a
// message); states and curves are plain records whose wrapper holds the
// record in its first field, and a wrapper without one raises "GetRef".
// The curve's Init and Cleanup bodies are with the other engine values.
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstring>

namespace
{
// The script assembly in which the AnimationState and Keyframe classes are looked up.
constexpr const char* kEngineImage = "OrvixEngine.dll";

// The common entry of the curve bodies. The dereference at the end relies on the raise not
// returning, so callers get a usable reference and need no null test of their own.
AnimationCurve& CurveOf(ScriptingObjectPtr self)
{
    auto* curve = static_cast<AnimationCurve*>(GetWrappedEngineValue(self));
    if (curve == nullptr)
        RaiseNullException("GetRef");
    return *curve;
}

// The counterpart for states. It reads the record that StateWrapper stores, by the tracked kind of
// wrapper, so a wrapper whose state has gone raises here instead of reaching freed memory.
AnimationState& StateOf(ScriptingObjectPtr self)
{
    auto* state = static_cast<AnimationState*>(GetTrackedWrapperRecord(self));
    if (state == nullptr)
        RaiseNullException("GetRef");
    return *state;
}

// The state's wrapper, made on first request and kept by the state, which
// disconnects it when it goes.
ScriptingObjectPtr StateWrapper(AnimationState& state)
{
    // Reusing the wrapper means that scripts asking twice for one state get the same object and
    // can compare the two by reference.
    if (ScriptingObjectPtr wrapper = state.GetManagedWrapper())
        return wrapper;
    // A class that is not found, or a wrapper that cannot be made, gives null with the state left
    // unchanged, so a later request tries again.
    ScriptingClassPtr klass = FindScriptingClass(kEngineImage, "OrvixEngine", "AnimationState");
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = ScriptingObjectNewOrNull(klass);
    if (wrapper == nullptr)
        return nullptr;
    // Both directions are linked before the wrapper is handed out. The first link lets StateOf
    // find the state; the second lets the next request find this wrapper instead of making
    // another.
    SetTrackedWrapperRecord(wrapper, &state);
    state.SetManagedWrapper(wrapper);
    return wrapper;
}

float AnimationClipGetLengthBody(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<AnimationClip>(self)->GetLength();
}

float AnimationCurveEvaluateBody(ScriptingObjectPtr self, float time)
{
    return CurveOf(self).Evaluate(time);
}

// The wrapper is checked before the key, so a curve without a record raises even when the key is
// null. A null key gives -1 and adds nothing.
std::int32_t AnimationCurveAddKeyBody(ScriptingObjectPtr self, const Keyframe* key)
{
    AnimationCurve& curve = CurveOf(self);
    return key != nullptr ? curve.AddKey(*key) : -1;
}

std::int32_t AnimationCurveGetLengthBody(ScriptingObjectPtr self)
{
    return CurveOf(self).GetKeyCount();
}

// Valid indices run from 0 to the key count less one: with 3 keys, 2 is accepted while 3 and -1
// raise. The key is returned by value, so changing it in a script does not change the curve.
Keyframe AnimationCurveGetKeyBody(ScriptingObjectPtr self, std::int32_t index)
{
    AnimationCurve& curve = CurveOf(self);
    if (index < 0 || index >= curve.GetKeyCount())
        RaiseOutOfRangeException("GetKey");
    return curve.GetKey(index);
}

// Builds a new array on each call, filled with copies, so scripts may edit it without touching the
// curve. A curve without keys gives an array of length 0; null comes back only when the Keyframe
// class is not found.
ScriptingArrayPtr AnimationCurveGetKeysBody(ScriptingObjectPtr self)
{
    AnimationCurve& curve = CurveOf(self);
    ScriptingClassPtr keyClass = FindScriptingClass(kEngineImage, "OrvixEngine", "Keyframe");
    if (keyClass == nullptr)
        return nullptr;
    // Read once, so the array's length and the loop's end agree.
    const std::int32_t count = curve.GetKeyCount();
    ScriptingArrayPtr keys = ScriptingArrayNew(keyClass, count);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const Keyframe key = curve.GetKey(i);
        // Copies raw bytes, with the native size as the element step. The script's Keyframe must
        // therefore have the same fields, order and size as the native one; a field added on one
        // side alone would garble the keys.
        std::memcpy(ScriptingArrayElementAddress(keys, i, sizeof(Keyframe)), &key, sizeof(Keyframe));
    }
    return keys;
}

void AnimationSampleBody(ScriptingObjectPtr self)
{
    NativeFromScriptingWrapperChecked<Animation>(self)->Sample();
}

bool AnimationGetIsPlayingBody(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Animation>(self)->GetIsPlaying();
}

bool AnimationIsPlayingBody(ScriptingObjectPtr self, ICallString name)
{
    return NativeFromScriptingWrapperChecked<Animation>(self)->IsPlaying(name.ToUTF8());
}

// The result is true whatever the name is, so it does not tell a script whether something started
// to play. PlayDefaultAnimation below differs: it returns the animation's own answer.
bool AnimationPlayBody(ScriptingObjectPtr self, ICallString name, std::int32_t mode)
{
    NativeFromScriptingWrapperChecked<Animation>(self)->Play(name.ToUTF8(), mode);
    return true;
}

// The fade length and the mode are passed on as given, with no range check here.
void AnimationCrossFadeBody(ScriptingObjectPtr self, ICallString name, float fadeLength, std::int32_t mode)
{
    NativeFromScriptingWrapperChecked<Animation>(self)->CrossFade(name.ToUTF8(), fadeLength, mode);
}

bool AnimationPlayDefaultAnimationBody(ScriptingObjectPtr self, std::int32_t mode)
{
    return NativeFromScriptingWrapperChecked<Animation>(self)->PlayDefaultAnimation(mode);
}

// Negative indices and those from the state count upwards raise, so the state dereferenced below
// is one the animation has. With 2 states, 0 and 1 are valid.
ScriptingObjectPtr AnimationGetStateAtIndexBody(ScriptingObjectPtr self, std::int32_t index)
{
    Animation* animation = NativeFromScriptingWrapperChecked<Animation>(self);
    // GetStateCount builds the states first.
    if (index < 0 || index >= animation->GetStateCount())
        RaiseOrvixException("Animation State out of bounds!");
    // May still be null, when StateWrapper cannot make the script object.
    return StateWrapper(*animation->GetStateAtIndex(index));
}

// More than a plain read: counting builds the states first if needed.
std::int32_t AnimationGetStateCountBody(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Animation>(self)->GetStateCount();
}

// The script property is a float, so the state's time is converted explicitly; a longer time
// leaves fewer bits for its fraction.
float AnimationStateGetTimeBody(ScriptingObjectPtr self)
{
    return static_cast<float>(StateOf(self).GetTime());
}

void AnimationStateSetTimeBody(ScriptingObjectPtr self, float time)
{
    StateOf(self).SetTime(time);
}

float AnimationStateGetSpeedBody(ScriptingObjectPtr self)
{
    return StateOf(self).GetSpeed();
}

void AnimationStateSetSpeedBody(ScriptingObjectPtr self, float speed)
{
    StateOf(self).SetSpeed(speed);
}

// The length is the state's clip stop as it stands; no start is subtracted from it.
float AnimationStateGetLengthBody(ScriptingObjectPtr self)
{
    return StateOf(self).GetClipStop();
}

// The order of the states depends on their layers, so a change has to be followed by a new sort.
// This only leaves the request on the state as a pending flag and does not sort here. The flag is
// added even when the layer keeps its value. The time and speed setters above need no such flag.
void AnimationStateSetLayerBody(ScriptingObjectPtr self, std::int32_t layer)
{
    AnimationState& state = StateOf(self);
    state.SetLayer(layer);
    state.AddPendingDirtyFlags(Animation::kSortStates);
}

// A state without a clip gives null to the script and does not raise.
ScriptingObjectPtr AnimationStateGetClipBody(ScriptingObjectPtr self)
{
    AnimationClip* clip = StateOf(self).GetClip();
    return clip != nullptr ? GetOrCreateManagedWrapper(clip) : nullptr;
}

// The length is passed along with the characters, so the name does not depend on an end mark and a
// zero byte inside it would not cut it short.
ScriptingStringPtr AnimationStateGetNameBody(ScriptingObjectPtr self)
{
    const std::string& name = StateOf(self).GetName();
    return ScriptingStringNewLength(name.data(), name.size());
}

// Defines one Register function per use, with the script method's full name tied to its body. The
// cast removes the body's type, so its parameters and return type must be matched with the
// script's declaration by hand. The macro is undefined again after the last use.
#define ORVIX_ANIMATION_BINDING(function, fullName, body)                                        \
    void function() { AddInternalCall(fullName, reinterpret_cast<const void*>(&body)); }

// The names are the script side's own, and some differ from the public method: AddKey is bound as
// INTERNAL_CALL_AddKey_Internal and GetKey as GetKey_Internal. Shortening one to the public name
// would leave the real method without its body.
ORVIX_ANIMATION_BINDING(Register_AnimationClip_get_length, "OrvixEngine.AnimationClip::get_length",
                        AnimationClipGetLengthBody)
ORVIX_ANIMATION_BINDING(Register_AnimationCurve_Evaluate, "OrvixEngine.AnimationCurve::Evaluate",
                        AnimationCurveEvaluateBody)
ORVIX_ANIMATION_BINDING(Register_AnimationCurve_AddKey, "OrvixEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal",
                        AnimationCurveAddKeyBody)
ORVIX_ANIMATION_BINDING(Register_AnimationCurve_get_length, "OrvixEngine.AnimationCurve::get_length",
                        AnimationCurveGetLengthBody)
ORVIX_ANIMATION_BINDING(Register_AnimationCurve_GetKey, "OrvixEngine.AnimationCurve::GetKey_Internal",
                        AnimationCurveGetKeyBody)
ORVIX_ANIMATION_BINDING(Register_AnimationCurve_GetKeys, "OrvixEngine.AnimationCurve::GetKeys",
                        AnimationCurveGetKeysBody)
ORVIX_ANIMATION_BINDING(Register_Animation_Sample, "OrvixEngine.Animation::INTERNAL_CALL_Sample", AnimationSampleBody)
ORVIX_ANIMATION_BINDING(Register_Animation_get_isPlaying, "OrvixEngine.Animation::get_isPlaying",
                        AnimationGetIsPlayingBody)
ORVIX_ANIMATION_BINDING(Register_Animation_IsPlaying, "OrvixEngine.Animation::IsPlaying", AnimationIsPlayingBody)
ORVIX_ANIMATION_BINDING(Register_Animation_Play, "OrvixEngine.Animation::Play", AnimationPlayBody)
ORVIX_ANIMATION_BINDING(Register_Animation_CrossFade, "OrvixEngine.Animation::CrossFade", AnimationCrossFadeBody)
ORVIX_ANIMATION_BINDING(Register_Animation_PlayDefaultAnimation, "OrvixEngine.Animation::PlayDefaultAnimation",
                        AnimationPlayDefaultAnimationBody)
ORVIX_ANIMATION_BINDING(Register_Animation_GetStateAtIndex, "OrvixEngine.Animation::GetStateAtIndex",
                        AnimationGetStateAtIndexBody)
ORVIX_ANIMATION_BINDING(Register_Animation_GetStateCount, "OrvixEngine.Animation::GetStateCount",
                        AnimationGetStateCountBody)
ORVIX_ANIMATION_BINDING(Register_AnimationState_get_time, "OrvixEngine.AnimationState::get_time",
                        AnimationStateGetTimeBody)
ORVIX_ANIMATION_BINDING(Register_AnimationState_set_time, "OrvixEngine.AnimationState::set_time",
                        AnimationStateSetTimeBody)
ORVIX_ANIMATION_BINDING(Register_AnimationState_get_speed, "OrvixEngine.AnimationState::get_speed",
                        AnimationStateGetSpeedBody)
ORVIX_ANIMATION_BINDING(Register_AnimationState_set_speed, "OrvixEngine.AnimationState::set_speed",
                        AnimationStateSetSpeedBody)
ORVIX_ANIMATION_BINDING(Register_AnimationState_get_length, "OrvixEngine.AnimationState::get_length",
                        AnimationStateGetLengthBody)
ORVIX_ANIMATION_BINDING(Register_AnimationState_set_layer, "OrvixEngine.AnimationState::set_layer",
                        AnimationStateSetLayerBody)
ORVIX_ANIMATION_BINDING(Register_AnimationState_get_clip, "OrvixEngine.AnimationState::get_clip",
                        AnimationStateGetClipBody)
ORVIX_ANIMATION_BINDING(Register_AnimationState_get_name, "OrvixEngine.AnimationState::get_name",
                        AnimationStateGetNameBody)
#undef ORVIX_ANIMATION_BINDING

const ScriptBindingRegistrationFunction kAnimationBindings[] = {
    &Register_AnimationClip_get_length,
    &Register_AnimationCurve_Evaluate,
    &Register_AnimationCurve_AddKey,
    &Register_AnimationCurve_get_length,
    &Register_AnimationCurve_GetKey,
    &Register_AnimationCurve_GetKeys,
    &Register_Animation_Sample,
    &Register_Animation_get_isPlaying,
    &Register_Animation_IsPlaying,
    &Register_Animation_Play,
    &Register_Animation_CrossFade,
    &Register_Animation_PlayDefaultAnimation,
    &Register_Animation_GetStateAtIndex,
    &Register_Animation_GetStateCount,
    &Register_AnimationState_get_time,
    &Register_AnimationState_set_time,
    &Register_AnimationState_get_speed,
    &Register_AnimationState_set_speed,
    &Register_AnimationState_get_length,
    &Register_AnimationState_set_layer,
    &Register_AnimationState_get_clip,
    &Register_AnimationState_get_name,
};
// Passes on just the functions named in the table above, so a use of the macro without an entry
// there defines a function that is not registered.
const ScriptBindingRegistrationList s_AnimationBindings(kAnimationBindings);
} // namespace
