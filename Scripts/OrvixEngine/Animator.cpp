// OrvixEngine.Animator and its records: name tests through StringToHash, the
// transition record's native form, and registration.
#include "Scripts/OrvixEngine/Animator.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Animator;
using OrvixEngine::AnimatorStateInfo;
using OrvixEngine::AnimatorTransitionInfo;
using OrvixEngine::AnimatorTransitionInfoNative;
using OrvixEngine::RuntimeAnimatorController;

namespace
{
ScriptBinding<std::int32_t(System::String*)> s_AnimatorStringToHash(
    "OrvixEngine.Animator::StringToHash(System.String)");
// The script-side Boolean crosses as a 32-bit integer, which is why SetBoolString turns its bool
// into 1 or 0 first.
ScriptBinding<void(Animator*, System::String*, std::int32_t)> s_AnimatorSetBoolString(
    "OrvixEngine.Animator::SetBoolString(System.String,System.Boolean)");
ScriptBinding<void(Animator*, System::String*)> s_AnimatorSetTriggerString(
    "OrvixEngine.Animator::SetTriggerString(System.String)");
ScriptBinding<void(Animator*, System::String*)> s_AnimatorResetTriggerString(
    "OrvixEngine.Animator::ResetTriggerString(System.String)");
// The whole 36-byte record is returned by value, so the caller holds a snapshot that doesn't
// follow the animator afterwards.
ScriptBinding<AnimatorStateInfo(Animator*, std::int32_t)> s_AnimatorGetCurrentStateInfo(
    "OrvixEngine.Animator::GetCurrentAnimatorStateInfo(System.Int32)");
ScriptBinding<void(Animator*, float)> s_AnimatorSetSpeed("OrvixEngine.Animator::set_speed(System.Single)");
ScriptBinding<void(Animator*, std::int32_t, std::int32_t, float)> s_AnimatorPlay(
    "OrvixEngine.Animator::Play(System.Int32,System.Int32,System.Single)");
ScriptBinding<RuntimeAnimatorController*(Animator*)> s_AnimatorGetController(
    "OrvixEngine.Animator::get_runtimeAnimatorController()");
ScriptBinding<void(Animator*, float)> s_AnimatorUpdate("OrvixEngine.Animator::Update(System.Single)");
} // namespace

// Any one of the three hashes is enough, so a state answers to its short name as well as to its
// longer forms. Only hashes are compared, never text, so two names with the same CRC-32 can't be
// told apart. A null name hashes to 0 and matches where one of the fields is 0.
bool AnimatorStateInfo::IsName(System::String* name)
{
    const std::int32_t hash = Animator::StringToHash(name);
    return hash == m_FullPath || hash == m_Name || hash == m_Path;
}

// Compares with the tag hash alone; the name hashes play no part.
bool AnimatorStateInfo::IsTag(System::String* tag)
{
    return Animator::StringToHash(tag) == m_Tag;
}

// The second hash is computed only when the first comparison fails. The user name isn't considered
// here; IsUserName tests that one.
bool AnimatorTransitionInfo::IsName(System::String* name)
{
    return Animator::StringToHash(name) == m_Name || Animator::StringToHash(name) == m_FullPath;
}

bool AnimatorTransitionInfo::IsUserName(System::String* name)
{
    return Animator::StringToHash(name) == m_UserName;
}

// The initialisers are positional and must follow the field order of the native struct. The first
// three are all 32-bit integers, so swapping two of them would still compile and would mix up the
// hashes.
AnimatorTransitionInfoNative AnimatorTransitionInfo::ToNative(const AnimatorTransitionInfo& info)
{
    return {info.m_FullPath,       info.m_UserName,           info.m_Name,
            info.m_NormalizedTime, info.m_AnyState ? 1 : 0, info.m_TransitionType};
}

// Any non-zero flag becomes true, so a native value of 2 comes back from ToNative as 1. The
// explicit comparison is also needed by the language: braces reject a narrowing conversion from
// integer to bool.
AnimatorTransitionInfo AnimatorTransitionInfo::FromNative(const AnimatorTransitionInfoNative& native)
{
    return {native.m_FullPath,       native.m_UserName,        native.m_Name,
            native.m_NormalizedTime, native.m_AnyState != 0, native.m_TransitionType};
}

std::int32_t Animator::StringToHash(System::String* name)
{
    return s_AnimatorStringToHash(name);
}

// SetBool, SetTrigger and ResetTrigger are the public names; each passes its arguments unchanged
// to the private String member that makes the binding call.
void Animator::SetBool(System::String* name, bool value)
{
    SetBoolString(name, value);
}

void Animator::SetTrigger(System::String* name)
{
    SetTriggerString(name);
}

void Animator::ResetTrigger(System::String* name)
{
    ResetTriggerString(name);
}

void Animator::SetBoolString(System::String* name, bool value)
{
    s_AnimatorSetBoolString(this, name, value ? 1 : 0);
}

void Animator::SetTriggerString(System::String* name)
{
    s_AnimatorSetTriggerString(this, name);
}

void Animator::ResetTriggerString(System::String* name)
{
    s_AnimatorResetTriggerString(this, name);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(std::int32_t layerIndex)
{
    return s_AnimatorGetCurrentStateInfo(this, layerIndex);
}

void Animator::set_speed(float value)
{
    s_AnimatorSetSpeed(this, value);
}

void Animator::Play(std::int32_t stateNameHash, std::int32_t layer, float normalizedTime)
{
    s_AnimatorPlay(this, stateNameHash, layer, normalizedTime);
}

// Layer and time pass through untouched; only the name is converted. Callers that play the same
// state often can keep the StringToHash result and use the other overload, which skips the
// hashing.
void Animator::Play(System::String* stateName, std::int32_t layer, float normalizedTime)
{
    Play(StringToHash(stateName), layer, normalizedTime);
}

RuntimeAnimatorController* Animator::get_runtimeAnimatorController()
{
    return s_AnimatorGetController(this);
}

void Animator::Update(float deltaTime)
{
    s_AnimatorUpdate(this, deltaTime);
}

namespace
{
constexpr const char* kAnimatorImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::AnimatorStateInfo, kAnimatorImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Name, m_Path, m_FullPath, m_NormalizedTime, m_Length, m_Speed, m_SpeedMultiplier,
                         m_Tag, m_Loop);
    // Here get_nameHash reports the path hash and get_shortNameHash the name hash, whereas the
    // transition record's get_nameHash returns its name hash. Code that moves between the two
    // records must not treat them as the same value.
    ORVIX_METHODS(IsName, get_fullPathHash, get_nameHash, get_shortNameHash, get_normalizedTime, get_length,
                  get_speed, get_speedMultiplier, get_tagHash, IsTag, get_loop);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::AnimatorTransitionInfo, kAnimatorImage, "OrvixEngine")
{
    using T = OrvixEngine::AnimatorTransitionInfo;
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_FullPath, m_UserName, m_Name, m_NormalizedTime, m_AnyState, m_TransitionType);
    ORVIX_METHODS(IsName, IsUserName, get_fullPathHash, get_nameHash, get_userNameHash, get_normalizedTime,
                  get_anyState);
    // The entry and exit tests are registered as private, unlike the other getters. Each reads one
    // bit of the transition type: a value of 6 has bits 2 and 4 set, so both return true.
    builder.Method<&T::get_entry>("get_entry", kScriptMethodPrivate);
    builder.Method<&T::get_exit>("get_exit", kScriptMethodPrivate);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::AnimatorClipInfo, kAnimatorImage, "OrvixEngine")
{
    // Only the two fields are registered, with no methods.
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_ClipInstanceID, m_Weight);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::RuntimeAnimatorController, kAnimatorImage, "OrvixEngine")
{
    // Adds no fields or methods of its own; what it registers is the type and its parent.
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Animator, kAnimatorImage, "OrvixEngine")
{
    using A = OrvixEngine::Animator;
    builder.Parent<OrvixEngine::Experimental::Director::DirectorPlayer>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(StringToHash);
    ORVIX_METHODS(SetBool, SetTrigger, ResetTrigger);
    ORVIX_BINDING_METHODS(GetCurrentAnimatorStateInfo, set_speed);
    // Play is overloaded, so each registration needs a cast to pick one. The hash version is a
    // bare binding call and goes through BindingMethod; the name version first calls StringToHash
    // and is registered as an ordinary method.
    BindingMethod<static_cast<void (A::*)(std::int32_t, std::int32_t, float)>(&A::Play)>(builder, "Play");
    builder.Method<static_cast<void (A::*)(System::String*, std::int32_t, float)>(&A::Play)>("Play");
    ORVIX_BINDING_METHODS(get_runtimeAnimatorController, Update);
    BindingMethod<&A::SetBoolString>(builder, "SetBoolString", kScriptMethodPrivate);
    BindingMethod<&A::SetTriggerString>(builder, "SetTriggerString", kScriptMethodPrivate);
    BindingMethod<&A::ResetTriggerString>(builder, "ResetTriggerString", kScriptMethodPrivate);
}
} // namespace
