// TimeManager (global manager slot 7): the game clocks. The frame clock
// advances once per frame in Update, the fixed clock in fixed steps while
// StepFixedTime answers true, and an active record holds whichever of the two
// is current: every reader of "the current time" reads the active record, so
// code running in a fixed step sees fixed time. Real time comes from the
// engine clock (Base/Sync/Clock.h), which tests replace. Main thread only.
#pragma once

#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"

#include <cstdint>

class TimeManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 5;

    // One clock. Times are seconds; deltas are narrowed to float.
    struct TimeHolder
    {
        double m_CurFrameTime = 0.0;
        double m_LastFrameTime = 0.0;
        float m_DeltaTime = 0.0f;
        float m_SmoothDeltaTime = 0.0f;
        // Weight of the smoothing filter; 0 restarts it at the next frame.
        float m_SmoothingWeight = 0.0f;
        float m_InvDeltaTime = 0.0f;
    };

    // Everything cleared, fixed timestep 0.02, vSync rate -1, then
    // ResetTime (running). Reset or a load supplies the serialized fields.
    TimeManager(MemoryLabel label, ObjectCreationMode mode);
    int GetClassID() const override { return kClassID; }

    // Defaults: fixed timestep 0.02, maximum timestep 1/3 s, time scale 1.
    void Reset() override;
    // Clamps the fixed timestep into [0.0001, 10] and raises the maximum
    // timestep to it.
    void CheckConsistency() override;
    // Derives the fixed clock's inverse and smoothed delta from the timestep.
    void OnAfterLoad(int mode) override;
    // Serialized: "Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale".
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Advances the frame clock by one frame. Called once per frame, first.
    virtual void Update();
    // True while one more fixed step is due; makes the fixed clock active for
    // it. False makes the frame clock active again.
    bool StepFixedTime();
    // Sets every clock to 0 and restarts real time; the first frame after it
    // moves no time and the one after advances by time scale * 0.02.
    void ResetTime(bool running);
    // Loading time is not counted: the next frame starts over as after a
    // reset, and the time since the scene load restarts at 0.
    void DidLoadScene();
    void ResetFrameTimeAfterPause();

    // Accepts 0 to 100 inclusive; anything else is reported and ignored.
    void SetTimeScale(float scale);
    float GetTimeScale() const { return m_TimeScale; }

    // The active clock (fixed during a fixed step, frame otherwise).
    double GetCurTime() const { return m_ActiveTime.m_CurFrameTime; }
    float GetDeltaTime() const { return m_ActiveTime.m_DeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.m_SmoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.m_InvDeltaTime; }
    const TimeHolder& GetActiveTime() const { return m_ActiveTime; }
    const TimeHolder& GetFrameTime() const { return m_DynamicTime; }
    const TimeHolder& GetFixedTime() const { return m_FixedTime; }
    bool IsUsingFixedTimeStep() const { return m_IsInFixedStep; }
    // The current time plus the scene-load offset.
    double GetTimeSinceSceneLoad() const { return GetCurTime() + m_LevelLoadOffset; }

    float GetFixedDeltaTime() const { return m_FixedTime.m_DeltaTime; }
    float GetMaximumTimestep() const { return m_MaximumTimestep; }
    // Setters of the serialized fields, for loaders and tests; the
    // consistency check is the caller's.
    void SetFixedDeltaTime(float seconds) { m_FixedTime.m_DeltaTime = seconds; }
    void SetMaximumTimestep(float seconds) { m_MaximumTimestep = seconds; }

    int GetFrameCount() const { return m_FrameCount; }
    int GetRenderFrameCount() const { return m_RenderFrameCount; }
    // Frames per second of game time regardless of real time; 0 = off.
    int GetCaptureFramerate() const { return m_CaptureFramerate; }
    void SetCaptureFramerate(int framesPerSecond) { m_CaptureFramerate = framesPerSecond; }
    // While frozen, Update only counts frames.
    bool IsTimeFrozen() const { return m_TimeFrozen; }
    void SetTimeFrozen(bool frozen) { m_TimeFrozen = frozen; }
    // Written every frame by the player loop: the integer target rate when
    // vSync is on, else 0 (-1 before the first frame).
    int GetVSyncFrameRate() const { return m_VSyncFrameRate; }
    void SetVSyncFrameRate(int rate) { m_VSyncFrameRate = rate; }

    // Real time since the last reset, read now.
    double GetRealtimeSinceStartup() const;
    // Real time since the last reset as of this frame's Update, and its
    // change over that Update.
    double GetUnscaledTime() const { return m_RealtimeStartOfFrame; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }

private:
    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrame = false;
    bool m_FirstFrameAfterReset = false;
    bool m_FirstFixedStep = false;
    int m_FrameCount = 0;
    int m_RenderFrameCount = 0;
    int m_CaptureFramerate = 0;
    // Real time at which the frame clock read 0: frame time = now - zero time
    // while nothing clamps or scales it.
    double m_ZeroTime = 0.0;
    double m_StartTime = 0.0;
    double m_LevelLoadOffset = 0.0;
    double m_RealtimeStartOfFrame = 0.0;
    double m_UnscaledDeltaTime = 0.0;
    bool m_TimeFrozen = false;
    bool m_IsInFixedStep = false;
    float m_TimeScale = 0.0f;
    float m_MaximumTimestep = 0.0f;
    int m_VSyncFrameRate = -1;
};

// Global manager slot 7; null when the slot is empty.
TimeManager* GetTimeManager();
