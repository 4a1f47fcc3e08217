#include "Runtime/Services/Time/TimeManager.h"

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/Clock.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kDefaultFixedTimestep = 0.02f;
constexpr float kDefaultMaximumTimestep = 1.0f / 3.0f;
constexpr float kMinimumFixedTimestep = 0.0001f;
constexpr float kMaximumFixedTimestep = 10.0f;
// The step of the first frame after a reset, before real time is trusted.
constexpr double kStepAfterReset = 0.02;
// Shortest frame step; real time that did not move still advances the clock.
constexpr double kMinimumFrameStep = 0.00001;
constexpr float kSmoothingStep = 0.2f;

// Real time in seconds. Only differences are used, so the clock's origin does
// not matter.
double Now()
{
    return GetMonotonicSeconds();
}
} // namespace

TimeManager::TimeManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    m_FixedTime.m_DeltaTime = kDefaultFixedTimestep;
    // The player is always running.
    ResetTime(true);
}

void TimeManager::Reset()
{
    m_FixedTime.m_DeltaTime = kDefaultFixedTimestep;
    m_MaximumTimestep = kDefaultMaximumTimestep;
    m_TimeScale = 1.0f;
}

void TimeManager::CheckConsistency()
{
    // Written this way round so that a NaN timestep becomes the minimum.
    float fixedStep = m_FixedTime.m_DeltaTime;
    if (!(fixedStep >= kMinimumFixedTimestep))
        fixedStep = kMinimumFixedTimestep;
    fixedStep = std::min(fixedStep, kMaximumFixedTimestep);
    m_FixedTime.m_DeltaTime = fixedStep;
    if (!(m_MaximumTimestep >= fixedStep))
        m_MaximumTimestep = fixedStep;
}

void TimeManager::OnAfterLoad(int mode)
{
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
    m_FixedTime.m_SmoothDeltaTime = m_FixedTime.m_DeltaTime;
}

void TimeManager::ResetTime(bool running)
{
    m_DynamicTime.m_CurFrameTime = 0.0;
    m_DynamicTime.m_LastFrameTime = 0.0;
    m_DynamicTime.m_DeltaTime = running ? static_cast<float>(kStepAfterReset) : 0.0f;
    m_DynamicTime.m_SmoothDeltaTime = 0.0f;
    m_DynamicTime.m_SmoothingWeight = 0.0f;
    m_DynamicTime.m_InvDeltaTime = running ? static_cast<float>(1.0 / kStepAfterReset) : 0.0f;

    m_FixedTime.m_CurFrameTime = 0.0;
    m_FixedTime.m_LastFrameTime = 0.0;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;

    m_ActiveTime = m_DynamicTime;

    m_FirstFrame = true;
    m_FirstFrameAfterReset = true;
    m_FirstFixedStep = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;

    m_StartTime = Now();
    m_ZeroTime = m_StartTime;
    m_CaptureFramerate = 0;
    m_RealtimeStartOfFrame = 0.0;
    m_UnscaledDeltaTime = 0.0;
    m_LevelLoadOffset = 0.0;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;
    if (m_TimeFrozen)
        return;

    const double now = Now();
    const double realtime = now - m_StartTime;
    m_UnscaledDeltaTime = realtime - m_RealtimeStartOfFrame;
    m_RealtimeStartOfFrame = realtime;

    const double oldTime = m_DynamicTime.m_CurFrameTime;
    double newTime;
    if (m_CaptureFramerate >= 1)
    {
        newTime = oldTime + (1.0 / m_CaptureFramerate) * m_TimeScale;
    }
    else if (m_FirstFrame)
    {
        // Nothing moves on the first frame: it may include start-up work.
        m_FirstFrame = false;
        return;
    }
    else if (m_FirstFrameAfterReset)
    {
        newTime = oldTime + m_TimeScale * kStepAfterReset;
    }
    else
    {
        const double elapsed = (now - m_ZeroTime) - oldTime;
        if (elapsed > m_MaximumTimestep)
            newTime = oldTime + m_TimeScale * static_cast<double>(m_MaximumTimestep);
        else if (elapsed < kMinimumFrameStep)
            newTime = oldTime + m_TimeScale * kMinimumFrameStep;
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            newTime = now - m_ZeroTime;
        else
            newTime = oldTime + m_TimeScale * elapsed;
    }

    m_DynamicTime.m_LastFrameTime = oldTime;
    m_DynamicTime.m_CurFrameTime = newTime;
    const float delta = static_cast<float>(newTime - oldTime);
    m_DynamicTime.m_DeltaTime = delta;
    m_DynamicTime.m_InvDeltaTime = delta > kMinimumFrameStep ? 1.0f / delta : 1.0f;

    // Exponential smoothing whose weight ramps up from 0 after a reset, so the
    // first frames are not pulled towards a stale average.
    TimeHolder& clock = m_DynamicTime;
    clock.m_SmoothingWeight = clock.m_SmoothingWeight * 0.8f + kSmoothingStep;
    const float share = kSmoothingStep / clock.m_SmoothingWeight;
    clock.m_SmoothDeltaTime = (1.0f - share) * clock.m_SmoothDeltaTime + share * delta;

    m_ActiveTime = m_DynamicTime;

    // A clamped or scaled frame moves the origin instead of leaving a debt
    // that later frames would catch up.
    m_ZeroTime = now - newTime;

    if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = false;
        m_DynamicTime.m_SmoothingWeight = 0.0f;
    }
}

bool TimeManager::StepFixedTime()
{
    const double next = m_FixedTime.m_CurFrameTime + m_FixedTime.m_DeltaTime;
    if (next > m_DynamicTime.m_CurFrameTime && !m_FirstFixedStep)
    {
        m_ActiveTime = m_DynamicTime;
        m_IsInFixedStep = false;
        return false;
    }
    // After a reset one step runs at the clock's current time before it moves.
    m_FixedTime.m_LastFrameTime = m_FixedTime.m_CurFrameTime;
    if (!m_FirstFixedStep)
        m_FixedTime.m_CurFrameTime = next;
    m_ActiveTime = m_FixedTime;
    m_IsInFixedStep = true;
    m_FirstFixedStep = false;
    return true;
}

void TimeManager::DidLoadScene()
{
    m_LevelLoadOffset = -m_DynamicTime.m_CurFrameTime;
    m_FirstFrame = true;
    m_FirstFrameAfterReset = true;
}

void TimeManager::ResetFrameTimeAfterPause()
{
    m_FirstFrameAfterReset = true;
}

void TimeManager::SetTimeScale(float scale)
{
    if (scale >= 0.0f && scale <= 100.0f)
    {
        m_TimeScale = scale;
        return;
    }
    ReportLogMessage("Time.timeScale is out of range. Needs to be between 0 and 100.", 0, "",
                     __LINE__, kLogModeError, 0);
}

template <class TransferFunction> void TimeManager::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_FixedTime.m_DeltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(TimeManager, GlobalGameManager)

double TimeManager::GetRealtimeSinceStartup() const
{
    return Now() - m_StartTime;
}

TimeManager* GetTimeManager()
{
    return GetGlobalManagerAs<TimeManager>(kManagerTimeManager);
}
