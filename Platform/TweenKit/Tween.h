// A running tween (one target, its properties, ease, delay, loops and
// callbacks) and Sequence, a tween whose items (tweens and callbacks at given
// times) run on the sequence's own clock. Both are advanced by Tweens::Update
// in scaled seconds; every call here is main-thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/TweenKit/TweenParams.h"

#include <cstdint>

namespace TweenKit
{
struct Sequence;

// Callbacks: start once before the first update; update after every step's
// values are written; step complete at each loop end crossed forwards;
// complete once after the last loop (then an auto-kill tween is removed);
// rewind (sequences) when playing backwards reaches the start.
struct Tween : System::Object
{
    // Null for a sequence.
    System::Object* m_Target;
    ScriptArray<TweenProperty*>* m_Properties;
    // The sequence that drives this tween; null when it runs on its own.
    Sequence* m_Sequence;
    EaseFunction* m_EaseCurve;
    TweenCallback* m_OnStart;
    TweenCallback* m_OnUpdate;
    TweenCallback* m_OnStepComplete;
    TweenCallback* m_OnComplete;
    TweenCallback* m_OnRewind;
    // One loop, the delay and how much of it has passed, and the play head
    // over all loops (delay excluded), in scaled seconds.
    double m_Duration;
    double m_Delay;
    double m_DelayElapsed;
    double m_Position;
    float m_TimeScale;
    float m_Overshoot;
    float m_Amplitude;
    float m_Period;
    std::int32_t m_Loops;
    LoopType m_LoopType;
    EaseType m_Ease;
    bool m_IsSequence;
    bool m_IsFrom;
    bool m_AutoKill;
    bool m_IsPaused;
    bool m_IsReversed;
    // Start values read (at the end of the delay, or when a sequence first
    // reaches the tween); start callback fired.
    bool m_HasStartValues;
    bool m_HasStarted;
    bool m_IsComplete;
    bool m_IsKilled;

    float get_timeScale() { return m_TimeScale; }
    // Applies from the next step on, to the rest of the run.
    void set_timeScale(float value);
    // Resumes in the current direction.
    void Play();
    void PlayForward();
    void PlayBackwards();
    void Pause();
    // Back to the start (values too), paused.
    void Rewind();
    // From the start, forwards.
    void Restart();
    // Turns the direction; `forcePlay` also resumes a paused one.
    void Reverse(bool forcePlay = false);
    // Applies the values at `time` (over all loops); play state unchanged.
    void GoTo(float time);
    // Stops where it is, without completion; the kit forgets it.
    void Kill();
    // A sequence without items (cleared, or never filled).
    bool IsEmpty();
    bool IsReversed() { return m_IsReversed; }
    bool IsComplete() { return m_IsComplete; }
    // The play head inside the current loop.
    float Elapsed();
    // One loop.
    float Duration() { return static_cast<float>(m_Duration); }
    // Every loop; infinity for endless loops.
    float FullDuration();
};

// One item of a sequence: a tween or a callback at a time from its start.
struct SequenceItem : System::Object
{
    double m_Time;
    Tween* m_Tween;
    TweenCallback* m_Callback;
};

struct Sequence : Tween
{
    // Sorted by time; items of one time keep the order they were added in.
    System::Collections::Generic::List<SequenceItem*>* m_Items;
    // Where the items were last moved to, inside one loop.
    double m_Head;
    // Changed by every Insert and Clear: an item walk stops when a callback
    // changed the sequence under it.
    std::int32_t m_Version;

    // Created paused; the kit runs it once it is played.
    void Ctor(SequenceParams* parameters);
    // At the current end.
    void Append(Tween* tween);
    // The tween leaves the kit's own run and follows the sequence's clock
    // (its delay shifts it; its own time scale is not used there). Endless
    // loops play one loop inside a sequence, with a warning.
    void Insert(float time, Tween* tween);
    // Fires whenever the play head crosses `time`, in either direction.
    void InsertCallback(float time, TweenCallback* callback);
    // Removes (and kills) every item; the sequence is then empty.
    void Clear();
};
} // namespace TweenKit
