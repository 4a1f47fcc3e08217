// OrvixEngine.AnimationEvent: construction, the source-checking getters and
// registration.
#include "Scripts/OrvixEngine/AnimationEvent.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Animation.h"
#include "Scripts/OrvixEngine/Debug.h"

#include <bit>

using OrvixEngine::AnimationEvent;

void AnimationEvent::Ctor()
{
    m_Time = 0.0f;
    // Both strings start empty rather than null, so a new event can be hashed: GetHashCode_Impl
    // raises on a null function name.
    m_FunctionName = System::String::get_Empty();
    m_StringParameter = System::String::get_Empty();
    m_ObjectReferenceParameter = nullptr;
    m_FloatParameter = 0.0f;
    m_IntParameter = 0;
    m_MessageOptions = 0;
    // With this source all three checked getters log an error, until the engine stores the real
    // one.
    m_Source = kSourceNone;
    m_StateSender = nullptr;
    m_AnimatorStateInfo = {};
    m_AnimatorClipInfo = {};
}

OrvixEngine::AnimationState* AnimationEvent::get_animationState()
{
    // The check only reports. On an event fresh from the constructor this logs and then returns
    // null.
    if (m_Source != kSourceLegacy)
        Debug::LogError(ORVIX_STR("AnimationEvent.animationState is set only for events fired by an "
                                  "Animation component."));
    return m_StateSender;
}

OrvixEngine::AnimatorStateInfo AnimationEvent::get_animatorStateInfo()
{
    // An event fired by an Animation component gets here with source 1, so the error is logged and
    // the caller still receives whatever the record holds, all zeros if it was never filled.
    if (m_Source != kSourceAnimator)
        Debug::LogError(ORVIX_STR("AnimationEvent.animatorStateInfo is set only for events fired by an "
                                  "Animator."));
    return m_AnimatorStateInfo;
}

OrvixEngine::AnimatorClipInfo AnimationEvent::get_animatorClipInfo()
{
    if (m_Source != kSourceAnimator)
        Debug::LogError(ORVIX_STR("AnimationEvent.animatorClipInfo is set only for events fired by an "
                                  "Animator."));
    return m_AnimatorClipInfo;
}

std::int32_t AnimationEvent::GetHashCode_Impl()
{
    // The null check comes first, so a missing name raises before any arithmetic is done.
    const std::int32_t nameHash = ScriptNullCheck(m_FunctionName)->GetHashCode_Impl();
    // Wrapping arithmetic, as the script language's int does.
    const std::uint32_t mixed = static_cast<std::uint32_t>(nameHash) * 33u + std::bit_cast<std::uint32_t>(m_Time);
    // The sum is kept unsigned because signed overflow is undefined in C++. With a name hash of 2
    // and time 1.0 (bits 0x3F800000, or 1065353216) the result is 66 + 1065353216 = 1065353282.
    // Times 0.0 and -0.0 compare equal but have different bits, so they hash differently.
    return static_cast<std::int32_t>(mixed);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::AnimationEvent, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_PRIVATE_FIELDS(m_Time, m_FunctionName, m_StringParameter, m_ObjectReferenceParameter, m_FloatParameter,
                         m_IntParameter, m_MessageOptions, m_Source, m_StateSender, m_AnimatorStateInfo,
                         m_AnimatorClipInfo);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_data, set_data, get_stringParameter, set_stringParameter, get_floatParameter,
                  set_floatParameter, get_intParameter, set_intParameter, get_objectReferenceParameter,
                  set_objectReferenceParameter, get_functionName, set_functionName, get_time, set_time,
                  get_messageOptions, set_messageOptions, get_isFiredByLegacy, get_isFiredByAnimator,
                  get_animationState, get_animatorStateInfo, get_animatorClipInfo);
    ORVIX_OVERRIDES(GetHashCode);
}
} // namespace
