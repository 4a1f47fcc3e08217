// OrvixEngine.Animation, AnimationState, AnimationClip and PlayMode: the
// legacy animation component, the per-clip states it hands out (the engine
// makes their wrappers; a state holds its native state's address) and the
// clip wrapper. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Component.h"

#include <cstdint>

namespace System::Collections
{
struct IEnumerator;
}

namespace OrvixEngine
{
struct AnimationState;

// How Play and CrossFade treat the other states: 0 stops those of the same
// layer, 4 stops every layer.
enum class PlayMode : std::int32_t
{
    StopSameLayer = 0,
    StopAll = 4,
};

struct AnimationClip : Object
{
    // Seconds.
    float get_length();
};

struct Animation : Behaviour
{
    // Walks the states by index; asks the count afresh at each step.
    struct AnimationStateEnumerator : System::Object
    {
        Animation* m_Outer;
        std::int32_t m_CurrentIndex;

        void Ctor(Animation* animation)
        {
            m_Outer = animation;
            m_CurrentIndex = -1;
        }
        System::Object* get_Current();
        bool MoveNext();
        void Reset() { m_CurrentIndex = -1; }
    };

    // Samples the animation at the states' current times.
    void Sample();
    bool get_isPlaying();
    bool IsPlaying(System::String* name);
    // Play mode 0 where none is given.
    bool Play();
    bool Play(PlayMode mode);
    bool Play(System::String* animation, PlayMode mode);
    bool Play(System::String* animation);
    void CrossFade(System::String* animation, float fadeLength, PlayMode mode);
    // Fades over 0.3 seconds in play mode 0.
    void CrossFade(System::String* animation);
    System::Collections::IEnumerator* GetEnumerator();
    // The engine raises "Animation State out of bounds!" outside the states.
    AnimationState* GetStateAtIndex(std::int32_t index);
    std::int32_t GetStateCount();

    // The plain binding calls (private in the script API).
    static void INTERNAL_CALL_Sample(Animation* self);
    bool PlayDefaultAnimation(PlayMode mode);
};

// Every member's binding raises NullReferenceException "GetRef" for a null
// handle.
struct AnimationState : System::Object
{
    void* m_Ptr;

    float get_time();
    void set_time(float value);
    float get_speed();
    void set_speed(float value);
    float get_length();
    void set_layer(std::int32_t value);
    AnimationClip* get_clip();
    System::String* get_name();
    // The handle's low 32 bits.
    std::int32_t GetHashCode_Impl();
};
} // namespace OrvixEngine
