// OrvixEngine.Animation, AnimationState, AnimationClip and PlayMode: the
// overload defaults, the state enumerator and registration.
#include "Scripts/OrvixEngine/Animation.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

#include <cstdint>

using OrvixEngine::Animation;
using OrvixEngine::AnimationClip;
using OrvixEngine::AnimationState;
using OrvixEngine::PlayMode;

namespace
{
// The cross-fade length of the short CrossFade form, in seconds.
constexpr float kDefaultCrossFadeLength = 0.3f;

// An instance method's binding takes the object as an extra first argument, which the signature
// string does not mention.
ScriptBinding<float(AnimationClip*)> s_AnimationClipGetLength("OrvixEngine.AnimationClip::get_length()");

// This one spells out OrvixEngine.Animation in its string, because INTERNAL_CALL_Sample receives
// the object as an ordinary parameter.
ScriptBinding<void(Animation*)> s_AnimationSample(
    "OrvixEngine.Animation::INTERNAL_CALL_Sample(OrvixEngine.Animation)");
// Bool results are declared as std::int32_t here and turned into bool by the methods below with a
// test against zero.
ScriptBinding<std::int32_t(Animation*)> s_AnimationGetIsPlaying("OrvixEngine.Animation::get_isPlaying()");
ScriptBinding<std::int32_t(Animation*, System::String*)> s_AnimationIsPlaying(
    "OrvixEngine.Animation::IsPlaying(System.String)");
ScriptBinding<std::int32_t(Animation*, PlayMode)> s_AnimationPlayDefault(
    "OrvixEngine.Animation::PlayDefaultAnimation(OrvixEngine.PlayMode)");
ScriptBinding<std::int32_t(Animation*, System::String*, PlayMode)> s_AnimationPlay(
    "OrvixEngine.Animation::Play(System.String,OrvixEngine.PlayMode)");
ScriptBinding<void(Animation*, System::String*, float, PlayMode)> s_AnimationCrossFade(
    "OrvixEngine.Animation::CrossFade(System.String,System.Single,OrvixEngine.PlayMode)");
ScriptBinding<AnimationState*(Animation*, std::int32_t)> s_AnimationGetStateAtIndex(
    "OrvixEngine.Animation::GetStateAtIndex(System.Int32)");
ScriptBinding<std::int32_t(Animation*)> s_AnimationGetStateCount("OrvixEngine.Animation::GetStateCount()");

ScriptBinding<float(AnimationState*)> s_AnimationStateGetTime("OrvixEngine.AnimationState::get_time()");
ScriptBinding<void(AnimationState*, float)> s_AnimationStateSetTime(
    "OrvixEngine.AnimationState::set_time(System.Single)");
ScriptBinding<float(AnimationState*)> s_AnimationStateGetSpeed("OrvixEngine.AnimationState::get_speed()");
ScriptBinding<void(AnimationState*, float)> s_AnimationStateSetSpeed(
    "OrvixEngine.AnimationState::set_speed(System.Single)");
ScriptBinding<float(AnimationState*)> s_AnimationStateGetLength("OrvixEngine.AnimationState::get_length()");
ScriptBinding<void(AnimationState*, std::int32_t)> s_AnimationStateSetLayer(
    "OrvixEngine.AnimationState::set_layer(System.Int32)");
ScriptBinding<AnimationClip*(AnimationState*)> s_AnimationStateGetClip("OrvixEngine.AnimationState::get_clip()");
ScriptBinding<System::String*(AnimationState*)> s_AnimationStateGetName("OrvixEngine.AnimationState::get_name()");
} // namespace

float AnimationClip::get_length()
{
    return s_AnimationClipGetLength(this);
}

void Animation::Sample()
{
    // Sampling goes through a second method because the binding belongs to INTERNAL_CALL_Sample,
    // which is registered as a private script method of its own.
    INTERNAL_CALL_Sample(this);
}

void Animation::INTERNAL_CALL_Sample(Animation* self)
{
    s_AnimationSample(self);
}

bool Animation::get_isPlaying()
{
    return s_AnimationGetIsPlaying(this) != 0;
}

bool Animation::IsPlaying(System::String* name)
{
    return s_AnimationIsPlaying(this, name) != 0;
}

bool Animation::Play()
{
    // Without a clip name the call runs from here to Play(PlayMode), then to PlayDefaultAnimation
    // and its binding. StopSameLayer is the default mode in all the short forms.
    return Play(PlayMode::StopSameLayer);
}

bool Animation::Play(PlayMode mode)
{
    return PlayDefaultAnimation(mode);
}

bool Animation::PlayDefaultAnimation(PlayMode mode)
{
    return s_AnimationPlayDefault(this, mode) != 0;
}

bool Animation::Play(System::String* animation, PlayMode mode)
{
    // The named forms end here, while the forms without a name end in PlayDefaultAnimation, so a
    // change to how clips start has to cover both.
    return s_AnimationPlay(this, animation, mode) != 0;
}

bool Animation::Play(System::String* animation)
{
    return Play(animation, PlayMode::StopSameLayer);
}

void Animation::CrossFade(System::String* animation, float fadeLength, PlayMode mode)
{
    s_AnimationCrossFade(this, animation, fadeLength, mode);
}

void Animation::CrossFade(System::String* animation)
{
    // The short form is the same as calling the full one with 0.3 seconds and StopSameLayer.
    CrossFade(animation, kDefaultCrossFadeLength, PlayMode::StopSameLayer);
}

System::Collections::IEnumerator* Animation::GetEnumerator()
{
    // Each call makes a new enumerator with its own index, so nested loops over the same Animation
    // do not disturb each other.
    System::Object* enumerator = ScriptNew<AnimationStateEnumerator>(this);
    // static_cast makes no check at run time, so this relies on the enumerator class being
    // registered with the IEnumerator interface, as it is below.
    return static_cast<System::Collections::IEnumerator*>(enumerator);
}

AnimationState* Animation::GetStateAtIndex(std::int32_t index)
{
    // The index is passed on unchecked; the enumerator keeps it below GetStateCount by way of
    // MoveNext.
    return s_AnimationGetStateAtIndex(this, index);
}

std::int32_t Animation::GetStateCount()
{
    return s_AnimationGetStateCount(this);
}

System::Object* Animation::AnimationStateEnumerator::get_Current()
{
    // The index is known to be below the count only after MoveNext has answered true, so read the
    // current state only then. It is fetched from the Animation at each read and not stored in the
    // enumerator.
    return ScriptNullCheck(m_Outer)->GetStateAtIndex(m_CurrentIndex);
}

bool Animation::AnimationStateEnumerator::MoveNext()
{
    // The count is asked for at each step, so states added or removed during a loop move its end.
    const std::int32_t count = ScriptNullCheck(m_Outer)->GetStateCount();
    // Stays past the end once there: later steps keep answering false.
    if (m_CurrentIndex < count)
        ++m_CurrentIndex;
    // With two states and the index at 0, one step moves to 1 and answers true, the next moves to
    // 2 and answers false, and a further one leaves it at 2 and answers false again.
    return m_CurrentIndex < count;
}

float AnimationState::get_time()
{
    return s_AnimationStateGetTime(this);
}

void AnimationState::set_time(float value)
{
    // The value goes to the binding as given, with no clamping to the state's length here.
    s_AnimationStateSetTime(this, value);
}

float AnimationState::get_speed()
{
    return s_AnimationStateGetSpeed(this);
}

void AnimationState::set_speed(float value)
{
    s_AnimationStateSetSpeed(this, value);
}

float AnimationState::get_length()
{
    return s_AnimationStateGetLength(this);
}

void AnimationState::set_layer(std::int32_t value)
{
    s_AnimationStateSetLayer(this, value);
}

AnimationClip* AnimationState::get_clip()
{
    return s_AnimationStateGetClip(this);
}

System::String* AnimationState::get_name()
{
    return s_AnimationStateGetName(this);
}

std::int32_t AnimationState::GetHashCode_Impl()
{
    // The hash comes from the native pointer, so two script objects holding the same pointer hash
    // alike. The cast goes through uintptr_t because a 64-bit pointer cannot be cast straight to a
    // 32-bit integer; only the low half is kept, so 0x120000010 gives 0x20000010. Different
    // pointers can therefore share a hash.
    return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(m_Ptr));
}

namespace
{
constexpr const char* kAnimationImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::PlayMode, kAnimationImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(StopSameLayer, StopAll);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::AnimationClip, kAnimationImage, "OrvixEngine")
{
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(get_length);
}

// The name is given by hand because this is a nested type, written as outer type, slash, inner
// type.
ORVIX_SCRIPT_CLASS_NAMED(Animation::AnimationStateEnumerator, kAnimationImage, "OrvixEngine",
                         "Animation/AnimationStateEnumerator")
{
    // Unlike the other types registered here it is not public: scripts receive it from
    // GetEnumerator as an IEnumerator.
    builder.Flags(kScriptTypeAttrSealed);
    builder.Interface<System::Collections::IEnumerator>();
    ORVIX_PRIVATE_FIELDS(m_Outer, m_CurrentIndex);
    // The parameter must match the argument GetEnumerator passes to ScriptNew.
    ORVIX_CONSTRUCTOR(Animation*);
    ORVIX_METHODS(get_Current, MoveNext, Reset);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Animation, kAnimationImage, "OrvixEngine")
{
    using A = OrvixEngine::Animation;
    builder.Parent<OrvixEngine::Behaviour>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_METHODS(Sample);
    ORVIX_BINDING_METHODS(get_isPlaying, IsPlaying);
    // Play is overloaded, so &A::Play alone would be ambiguous; the cast picks the overload. All
    // four share one script name and differ only in their parameters.
    builder.Method<static_cast<bool (A::*)()>(&A::Play)>("Play");
    builder.Method<static_cast<bool (A::*)(PlayMode)>(&A::Play)>("Play");
    // Only this Play overload calls a binding directly, so it is registered through BindingMethod;
    // the other three call other methods of the class.
    BindingMethod<static_cast<bool (A::*)(System::String*, PlayMode)>(&A::Play)>(builder, "Play");
    builder.Method<static_cast<bool (A::*)(System::String*)>(&A::Play)>("Play");
    BindingMethod<static_cast<void (A::*)(System::String*, float, PlayMode)>(&A::CrossFade)>(
        builder, "CrossFade");
    builder.Method<static_cast<void (A::*)(System::String*)>(&A::CrossFade)>("CrossFade");
    ORVIX_METHODS(GetEnumerator);
    // The index and count methods are private to scripts, which walk the states through
    // GetEnumerator instead.
    BindingMethod<&A::GetStateAtIndex>(builder, "GetStateAtIndex", kScriptMethodPrivate);
    BindingMethod<&A::GetStateCount>(builder, "GetStateCount", kScriptMethodPrivate);
    BindingMethod<&A::INTERNAL_CALL_Sample>(builder, "INTERNAL_CALL_Sample", kScriptMethodPrivate);
    BindingMethod<&A::PlayDefaultAnimation>(builder, "PlayDefaultAnimation", kScriptMethodPrivate);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::AnimationState, kAnimationImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_PRIVATE_FIELDS(m_Ptr);
    ORVIX_BINDING_METHODS(get_time, set_time, get_speed, set_speed, get_length, set_layer, get_clip, get_name);
    // Registers GetHashCode_Impl in place of the inherited GetHashCode, so hashing follows m_Ptr.
    ORVIX_OVERRIDES(GetHashCode);
}
} // namespace
