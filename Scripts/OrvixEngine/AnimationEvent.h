// OrvixEngine.AnimationEvent: the record a clip's event carries to its
// receiving method. The engine fills every field, the source included,
// before it calls the receiver. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Animator.h"
#include "Scripts/OrvixEngine/Component.h"

#include <cstdint>

namespace OrvixEngine
{
struct AnimationState;

struct AnimationEvent : System::Object
{
    // Who fired the event (m_Source).
    static constexpr std::int32_t kSourceNone = 0;
    static constexpr std::int32_t kSourceLegacy = 1;
    static constexpr std::int32_t kSourceAnimator = 2;

    float m_Time;
    System::String* m_FunctionName;
    System::String* m_StringParameter;
    Object* m_ObjectReferenceParameter;
    float m_FloatParameter;
    std::int32_t m_IntParameter;
    std::int32_t m_MessageOptions;
    std::int32_t m_Source;
    AnimationState* m_StateSender;
    AnimatorStateInfo m_AnimatorStateInfo;
    AnimatorClipInfo m_AnimatorClipInfo;

    // Time 0, empty function name and string parameter, the rest zero.
    void Ctor();

    float get_time() { return m_Time; }
    void set_time(float value) { m_Time = value; }
    System::String* get_functionName() { return m_FunctionName; }
    void set_functionName(System::String* value) { m_FunctionName = value; }
    System::String* get_stringParameter() { return m_StringParameter; }
    void set_stringParameter(System::String* value) { m_StringParameter = value; }
    // The string parameter under its second name.
    System::String* get_data() { return m_StringParameter; }
    void set_data(System::String* value) { m_StringParameter = value; }
    float get_floatParameter() { return m_FloatParameter; }
    void set_floatParameter(float value) { m_FloatParameter = value; }
    std::int32_t get_intParameter() { return m_IntParameter; }
    void set_intParameter(std::int32_t value) { m_IntParameter = value; }
    Object* get_objectReferenceParameter() { return m_ObjectReferenceParameter; }
    void set_objectReferenceParameter(Object* value) { m_ObjectReferenceParameter = value; }
    SendMessageOptions get_messageOptions() { return static_cast<SendMessageOptions>(m_MessageOptions); }
    void set_messageOptions(SendMessageOptions value) { m_MessageOptions = static_cast<std::int32_t>(value); }
    bool get_isFiredByLegacy() { return m_Source == kSourceLegacy; }
    bool get_isFiredByAnimator() { return m_Source == kSourceAnimator; }
    // These three log an error when the event came from the other kind of
    // player (or none), and return the stored field all the same.
    AnimationState* get_animationState();
    AnimatorStateInfo get_animatorStateInfo();
    AnimatorClipInfo get_animatorClipInfo();
    // The function name's hash times 33 plus the time's bit pattern; a null
    // function name raises NullReferenceException.
    std::int32_t GetHashCode_Impl();
};
} // namespace OrvixEngine
