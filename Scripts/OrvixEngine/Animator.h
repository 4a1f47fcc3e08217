// OrvixEngine.Animator and its records: the state and transition records a
// layer reports (compared by name through StringToHash, the CRC-32 of the
// name's UTF-8 bytes), the clip record of an event, and the controller
// wrapper. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Experimental/Director/DirectorPlayer.h"

#include <cstdint>

namespace OrvixEngine
{
// Written by the engine: 36 bytes.
struct AnimatorStateInfo
{
    std::int32_t m_Name;
    std::int32_t m_Path;
    std::int32_t m_FullPath;
    float m_NormalizedTime;
    float m_Length;
    float m_Speed;
    float m_SpeedMultiplier;
    std::int32_t m_Tag;
    // Non-zero for a looping state.
    std::int32_t m_Loop;

    // Hashes the name once; matches the full path, then the short name, then
    // the path.
    bool IsName(System::String* name);
    std::int32_t get_fullPathHash() { return m_FullPath; }
    // The path hash.
    std::int32_t get_nameHash() { return m_Path; }
    std::int32_t get_shortNameHash() { return m_Name; }
    float get_normalizedTime() { return m_NormalizedTime; }
    float get_length() { return m_Length; }
    float get_speed() { return m_Speed; }
    float get_speedMultiplier() { return m_SpeedMultiplier; }
    std::int32_t get_tagHash() { return m_Tag; }
    bool IsTag(System::String* tag);
    bool get_loop() { return m_Loop != 0; }
};
static_assert(sizeof(AnimatorStateInfo) == 36);

// The engine's form of AnimatorTransitionInfo: the any-state flag widened to
// 32 bits.
struct AnimatorTransitionInfoNative
{
    std::int32_t m_FullPath;
    std::int32_t m_UserName;
    std::int32_t m_Name;
    float m_NormalizedTime;
    std::int32_t m_AnyState;
    std::int32_t m_TransitionType;
};

struct AnimatorTransitionInfo
{
    // Bits of the transition type.
    static constexpr std::int32_t kTransitionFromEntry = 1 << 1;
    static constexpr std::int32_t kTransitionToExit = 1 << 2;

    std::int32_t m_FullPath;
    std::int32_t m_UserName;
    std::int32_t m_Name;
    float m_NormalizedTime;
    bool m_AnyState;
    std::int32_t m_TransitionType;

    // The name hash, then (hashing again) the full path hash.
    bool IsName(System::String* name);
    bool IsUserName(System::String* name);
    std::int32_t get_fullPathHash() { return m_FullPath; }
    std::int32_t get_nameHash() { return m_Name; }
    std::int32_t get_userNameHash() { return m_UserName; }
    float get_normalizedTime() { return m_NormalizedTime; }
    bool get_anyState() { return m_AnyState; }
    bool get_entry() { return (m_TransitionType & kTransitionFromEntry) != 0; }
    bool get_exit() { return (m_TransitionType & kTransitionToExit) != 0; }

    static AnimatorTransitionInfoNative ToNative(const AnimatorTransitionInfo& info);
    static AnimatorTransitionInfo FromNative(const AnimatorTransitionInfoNative& native);
};

// A clip playing in an animator layer, as an event hands it over: the clip's
// instance ID and its blend weight. Nothing reads it in script code yet; the
// animator's event delivery fills it.
struct AnimatorClipInfo
{
    std::int32_t m_ClipInstanceID;
    float m_Weight;
};

struct RuntimeAnimatorController : Object
{
};

struct Animator : Experimental::Director::DirectorPlayer
{
    // CRC-32 of the UTF-8 bytes; 0 for null.
    static std::int32_t StringToHash(System::String* name);
    // A parameter that is missing, of another type or driven by a curve is
    // left alone without a report.
    void SetBool(System::String* name, bool value);
    void SetTrigger(System::String* name);
    void ResetTrigger(System::String* name);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(std::int32_t layerIndex);
    void set_speed(float value);
    void Play(std::int32_t stateNameHash, std::int32_t layer, float normalizedTime);
    // Hashes the name, then plays by hash.
    void Play(System::String* stateName, std::int32_t layer, float normalizedTime);
    RuntimeAnimatorController* get_runtimeAnimatorController();
    // Advances by deltaTime seconds.
    void Update(float deltaTime);

    // The plain binding calls (private in the script API).
    void SetBoolString(System::String* name, bool value);
    void SetTriggerString(System::String* name);
    void ResetTriggerString(System::String* name);
};
} // namespace OrvixEngine
