/*
 * Advances one clip's playback: its clock, the clip time wrapped from it, the weight fade and the
 * event cursor. UpdateTime moves and wraps the time, fires the events passed on the way, then
 * starts or steps the fade, and returns true when a finished fade has stopped the state. The time
 * before that stop is kept so that BeginFinalSample and EndFinalSample can bracket one more
 * sampling. Event handlers may change time or speed meanwhile, which FireEvents detects from the
 * cursor flags. Clip changes arrive through a list held by the clip and become pending dirty
 * flags.
 */
#include "Runtime/Animation/Legacy/AnimationState.h"

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationEvents.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Animation::Sample merges these bits into its own m_DirtyFlags, so their values have to agree
// with the component's flags.
constexpr std::uint32_t kStateDirtyRebind = 1;
constexpr std::uint32_t kStateDirtyAll = 3;

double CurrentGlobalTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

int SignOf(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

// The ping-pong cycle a time falls in: negative quotients round down.
long PingPongCycle(double time, float start, float stop)
{
    const double length = static_cast<double>(stop) - start;
    if (length <= 0.0)
        return 0;
    double cycle = (time - start) / length;
    // The cast truncates towards zero, so a negative quotient is first lowered by almost 1. With a
    // range of 0 to 2, time -0.5 gives -1.24999994 and cycle -1; time -2 gives -1.99999994, also
    // cycle -1, where subtracting a full 1 would give -2.
    if (cycle < 0.0)
        cycle -= 0.99999994;
    return static_cast<long>(cycle);
}
} // namespace

float WrapAnimationTime(float start, float stop, int wrapMode, float time)
{
    // The stop lies outside the range, so a loop that reaches it exactly goes back to the start.
    if (time < stop && time >= start)
        return time;
    const float length = stop - start;
    switch (wrapMode)
    {
    case AnimationState::kWrapOnce:
    case AnimationState::kWrapClampForever: return time >= stop ? stop : start;
    case AnimationState::kWrapLoop:
        // A range of zero length has nothing to loop over: its start.
        if (!(length > 0.0f))
            return start;
        // The floor also covers times before the start. With start 1 and stop 3, time 6 gives 1 +
        // (5 - 2 * 2) = 2, and time 0 gives 1 + (-1 + 2) = 2.
        return start + ((time - start) - length * std::floor((time - start) / length));
    case AnimationState::kWrapPingPong:
    {
        if (!(length > 0.0f))
            return start;
        const float offset = time - start;
        // The period is twice the length. With start 0 and stop 2, time 3 gives 2 - |3 - 2| = 1,
        // one unit back from the stop.
        return start + (length - std::fabs(offset - 2.0f * length * std::floor(offset / (2.0f * length)) - length));
    }
    default: return time;
    }
}

AnimationState::AnimationState()
{
    // FromClipLink gets back to the state through this pointer, so a linked state has to keep its
    // address.
    m_ClipLink.owner = this;
}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    m_Name.clear();
    m_Curves.reset();
    // The clip's list refers to this link inside the state; left there, the next clip change would
    // walk into freed memory.
    m_ClipLink.RemoveFromList();
    if (m_ManagedWrapper != nullptr)
    {
        // The wrapper holds this state's address in its first field; it has
        // none of an engine object's wrapper fields.
        ClearTrackedWrapperRecord(m_ManagedWrapper);
        if (IScriptingObjectBridge* bridge = GetScriptingObjectBridge())
            bridge->FreeGCHandle(m_GCHandle);
        m_ManagedWrapper = nullptr;
        m_GCHandle = 0;
    }
}

AnimationState* AnimationState::FromClipLink(ListElement* link)
{
    return static_cast<ClipLink*>(link)->owner;
}

void AnimationState::SetManagedWrapper(ScriptingObjectPtr wrapper)
{
    IScriptingObjectBridge* bridge = GetScriptingObjectBridge();
    if (bridge == nullptr)
    {
        ReportLogMessage("AnimationState: the script runtime is not available; the state keeps no wrapper", 0,
                         __FILE__, __LINE__, kLogModeError, 0);
        return;
    }
    // A strong handle keeps the wrapper from being collected until it is replaced or the state is
    // destroyed. The old one is freed first, or its wrapper would stay alive; a null wrapper
    // leaves handle 0.
    if (m_ManagedWrapper != nullptr)
        bridge->FreeGCHandle(m_GCHandle);
    m_ManagedWrapper = wrapper;
    m_GCHandle = wrapper != nullptr ? bridge->NewStrongGCHandle(wrapper) : 0;
}

void AnimationState::Init(const std::string& name, AnimationClip* clip, int wrapMode, bool isClone,
                          double globalTime)
{
    m_Clip = clip;
    SetFlag(kClone, isClone);
    if (clip != nullptr)
    {
        const std::pair<float, float> range = clip->GetRange();
        m_ClipStart = range.first;
        m_ClipStop = range.second;
        // The state may already be linked to another clip, so it leaves that list before joining
        // the new one.
        m_ClipLink.RemoveFromList();
        m_ClipLink.InsertBefore(clip->GetStateList());
        m_Name = name;
        SetFlag(kHasEvents, !clip->GetEvents().empty());
    }
    m_Weight = 0.0f;
    m_FadeOutLength = 0.0f;
    m_WrappedTime = 0.0f;
    m_EventCursor = -1;
    m_Time = 0.0;
    m_LastGlobalTime = globalTime;
    m_Layer = 0;
    m_Speed = 1.0f;
    SetFlag(kFading | kEnabled | kStopWhenFaded | kQueuedClone | kAutoFadeStarted | kDestroyAtNextUpdate |
                kEventCursorMask,
            false);
    SetFlag(kEventCursorResync, true);
    // SetWrapMode derives the wrapped time and the end time from range, time and speed, so it has
    // to follow their assignments.
    SetWrapMode(wrapMode);
    m_Time = 0.0;
    m_WrappedTime = WrapAnimationTime(m_ClipStart, m_ClipStop, m_WrapMode, 0.0f);
    m_PendingDirtyFlags = kStateDirtyAll;
}

// The end is the point UpdateTime measures the automatic fade-out from: the stop when the speed is
// positive or 0, the start when it is negative. The other modes do not end, hence infinity.
void AnimationState::RecomputeEndTime()
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce)
        m_EndTime = m_Speed >= 0.0f ? m_ClipStop : m_ClipStart;
    else
        m_EndTime = m_Speed >= 0.0f ? kInfinity : -kInfinity;
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapAnimationTime(m_ClipStart, m_ClipStop, m_WrapMode, static_cast<float>(m_Time));
    RecomputeEndTime();
}

void AnimationState::SetTime(double time)
{
    m_Time = time;
    m_WrappedTime = WrapAnimationTime(m_ClipStart, m_ClipStop, m_WrapMode, static_cast<float>(time));
    // The old cursor belongs to the old time, so it is searched again at the next firing. The
    // resync value also tells a running FireEvents that a handler stepped in.
    SetFlag(kEventCursorMask, false);
    SetFlag(kEventCursorResync, true);
}

void AnimationState::SetSpeed(float speed)
{
    if ((m_Flags & kEventCursorMask) == kEventCursorHeld && speed != 0.0f)
    {
        // A held cursor still stands on the event whose handler paused playback, so it moves one
        // past it and the event does not fire twice. In odd ping-pong cycles clip time runs
        // against the speed: with speed -1, cursor 2 goes to 1 in an even cycle and to 3 in an odd
        // one.
        int direction = speed > 0.0f ? 1 : -1;
        if (m_WrapMode == kWrapPingPong && (PingPongCycle(m_Time, m_ClipStart, m_ClipStop) & 1) != 0)
            direction = -direction;
        SetFlag(kEventCursorMask, false);
        m_EventCursor += direction;
    }
    else if (SignOf(speed) != SignOf(m_Speed))
    {
        SetFlag(kEventCursorMask, false);
        SetFlag(kEventCursorResync, true);
    }
    m_Speed = speed;
    RecomputeEndTime();
}

void AnimationState::SetEnabled(bool enabled)
{
    // Restarts the clock at the moment of enabling. Last updated at 10 and enabled at 25, the
    // state would otherwise jump by 15 seconds on its next update.
    if (enabled && !IsEnabled())
        m_LastGlobalTime = CurrentGlobalTime();
    SetFlag(kEnabled, enabled);
}

void AnimationState::Stop()
{
    // Tested before kEnabled is cleared, so a queued clone is marked for destruction only if it
    // was playing.
    if (IsEnabled() && HasFlag(kQueuedClone))
        SetFlag(kDestroyAtNextUpdate, true);
    SetFlag(kEnabled, false);
    m_Time = 0.0;
    m_WrappedTime = WrapAnimationTime(m_ClipStart, m_ClipStop, m_WrapMode, 0.0f);
    SetFlag(kFading | kStopWhenFaded | kEventCursorMask, false);
    SetFlag(kEventCursorResync, true);
}

void AnimationState::SetWeight(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    SetFlag(kFading | kStopWhenFaded | kAutoFadeStarted, false);
    SetFlag(kStopWhenFaded, stopWhenFaded);
}

void AnimationState::StartFade(float target, float length, bool stopWhenFaded)
{
    // The speed is weight per second: from 0.2 to 1 in 0.5 seconds gives 1.6.
    float speed = static_cast<double>(length) > static_cast<double>(kFadeThreshold)
                      ? (target - m_Weight) / length
                      : (target - m_Weight) * kInstantFadeSpeed;
    // A fade already heading for the same weight faster keeps its speed.
    if (IsFading() && std::fabs(m_TargetWeight - target) < kWeightThreshold && std::fabs(m_FadeSpeed) > std::fabs(speed))
        speed = m_FadeSpeed;
    // A fade to the present weight has speed 0, so UpdateFade could not see it pass the target and
    // stopWhenFaded would have no effect.
    if (std::fabs(speed) <= kWeightThreshold)
        speed = kInstantFadeSpeed;
    m_FadeSpeed = speed;
    m_TargetWeight = target;
    SetFlag(kAutoFadeStarted, false);
    SetFlag(kFading, true);
    SetFlag(kStopWhenFaded, stopWhenFaded);
}

// Steps the weight and ends the fade once the target is passed, or at once when forced. The result
// is true only if the end also stopped the state; a fade that just reaches its weight returns
// false.
bool AnimationState::UpdateFade(bool force, float deltaTime)
{
    m_Weight += m_FadeSpeed * deltaTime;
    const bool ended = force || (m_FadeSpeed > 0.0f && m_Weight > m_TargetWeight) ||
                       (m_FadeSpeed <= 0.0f && m_Weight < m_TargetWeight);
    if (!ended)
        return false;
    m_Weight = m_TargetWeight;
    SetFlag(kFading | kAutoFadeStarted, false);
    if (HasFlag(kStopWhenFaded))
    {
        // Saved before Stop rewinds the time, because BeginFinalSample samples at the point where
        // the state ended.
        m_StopTime = m_WrappedTime;
        Stop();
        return true;
    }
    return false;
}

bool AnimationState::UpdateTime(Animation& component, double globalTime)
{
    const float deltaTime = static_cast<float>(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float delta = m_Speed * deltaTime;
    if (delta != 0.0f)
    {
        m_Time += delta;
        const float oldWrapped = m_WrappedTime;
        float newWrapped = oldWrapped + delta;
        const double start = m_ClipStart;
        const double stop = m_ClipStop;
        switch (static_cast<unsigned>(m_WrapMode))
        {
        case kWrapDefault: break;
        case kWrapOnce:
        // std::clamp requires an upper bound that is not below the lower one, which the max
        // ensures.
        case kWrapClampForever: newWrapped = static_cast<float>(std::clamp(m_Time, start, std::max(start, stop))); break;
        case kWrapLoop:
            // A wrap is computed from m_Time, which runs on unwrapped in double, and not from the
            // float sum, so rounding errors do not build up over many loops.
            if (newWrapped >= m_ClipStop || newWrapped < m_ClipStart)
            {
                const double length = stop - start;
                // A range of zero length wraps to its start every time.
                newWrapped = length > 0.0
                                 ? static_cast<float>(start + ((m_Time - start) - length * std::floor((m_Time - start) / length)))
                                 : m_ClipStart;
            }
            break;
        case kWrapPingPong:
            newWrapped = WrapAnimationTime(m_ClipStart, m_ClipStop, kWrapPingPong, static_cast<float>(m_Time));
            break;
        default: ReportLogMessage("Unknown wrapMode", 0, __FILE__, __LINE__, kLogModeError, 0); break;
        }
        // Runs before m_WrappedTime is updated, because FireEvents takes that field as the start
        // of the stretch.
        if (HasFlag(kHasEvents) && m_Clip != nullptr)
            FireStretches(component, oldWrapped, delta, newWrapped);
        // A handler that set the time keeps it.
        if (m_WrappedTime == oldWrapped)
            m_WrappedTime = newWrapped;
    }

    bool stopped = false;
    if (!HasFlag(kAutoFadeStarted) && (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce))
    {
        // Tells how far the time has come into the fade-out zone. Forwards, stop 2, fade-out 0.3
        // and time 1.8 give 1.8 - 1.7 = 0.1; backwards, start 0 and time 0.1 give 0.3 - 0.1 = 0.2.
        const double overshootDouble = m_Speed < 0.0f ? (static_cast<double>(m_EndTime) + m_FadeOutLength) - m_Time
                                                      : m_Time - (static_cast<double>(m_EndTime) - m_FadeOutLength);
        const float overshoot = static_cast<float>(overshootDouble);
        if (overshoot > 0.0f)
        {
            StartFade(0.0f, m_FadeOutLength, true);
            // Set after StartFade, which clears it; it keeps later updates from starting the fade
            // again. With a fade-out length of 0 the fade is forced to its end at once.
            SetFlag(kAutoFadeStarted, true);
            stopped = UpdateFade(m_FadeOutLength == 0.0f, overshoot);
        }
    }
    if (IsFading())
        stopped = UpdateFade(false, deltaTime);
    return stopped;
}

// Makes a stopped state eligible for one more sampling, at its stop time and with a fixed weight.
// EndFinalSample has to follow: it swaps the times back, restores the weight and leaves the state
// disabled.
void AnimationState::BeginFinalSample()
{
    m_SavedWeight = m_Weight;
    m_Weight = kFinalSampleWeight;
    std::swap(m_WrappedTime, m_StopTime);
    SetFlag(kEnabled, true);
}

void AnimationState::EndFinalSample()
{
    std::swap(m_WrappedTime, m_StopTime);
    m_Weight = m_SavedWeight;
    SetFlag(kEnabled, false);
}

void AnimationState::OnClipChanged(AnimationClip* clip)
{
    if (clip != nullptr)
    {
        const std::pair<float, float> range = clip->GetRange();
        m_ClipStart = range.first;
        m_ClipStop = range.second;
        SetFlag(kHasEvents, !clip->GetEvents().empty());
    }
    else
    {
        m_Clip = nullptr;
        SetFlag(kHasEvents, false);
    }
    // The state's curve array points into the clip, so the component has to rebuild its bindings
    // before it samples again.
    m_PendingDirtyFlags |= kStateDirtyRebind;
}

void AnimationStatesClipChanged(AnimationClip* clip, ListElement& states)
{
    for (ListElement* link = states.GetNext(); link != nullptr && link != &states;)
    {
        // Read first, because the link may be removed below. A null clip empties the list, so a
        // state destroyed later does not touch a list head that is gone.
        ListElement* next = link->GetNext();
        AnimationState::FromClipLink(link)->OnClipChanged(clip);
        if (clip == nullptr)
            link->RemoveFromList();
        link = next;
    }
}

// Fires the events from the cursor up to and including until. True means the stretch is finished;
// false means a handler changed time or direction, and the caller must not go on to the next
// stretch. The searches expect events in ascending time, and m_Clip must not be null.
bool AnimationState::FireEvents(bool forward, Animation& component, float until, const EventTimeMapping& mapping)
{
    AnimationClip::Events& events = m_Clip->GetEvents();
    const float startWrapped = m_WrappedTime;
    const auto count = [&] { return static_cast<std::int32_t>(events.size()); };
    if ((m_Flags & kEventCursorMask) == kEventCursorResync)
    {
        // An event exactly at the start counts as ahead. With events at 0.5, 1 and 1 and a start
        // of 1, the forward search finds index 1 and the backward one index 2.
        std::int32_t found = -1;
        if (forward)
        {
            for (std::int32_t i = 0; i < count() && found < 0; ++i)
                found = events[static_cast<std::size_t>(i)].time >= startWrapped ? i : -1;
        }
        else
        {
            for (std::int32_t i = count() - 1; i >= 0 && found < 0; --i)
                found = events[static_cast<std::size_t>(i)].time <= startWrapped ? i : -1;
        }
        if (found >= 0)
        {
            SetEventCursor(found);
        }
        else
        {
            // Nothing lies ahead until the cursor is placed again.
            SetEventCursor(forward ? count() : -1);
            SetFlag(kEventCursorNoneAhead, true);
        }
    }
    if (m_EventCursor < 0)
        return true;
    const int speedSign = SignOf(m_Speed);
    const std::int32_t step = forward ? 1 : -1;
    // The handlers may change the events; the array is read again each time.
    while (m_EventCursor < count())
    {
        AnimationEvent& event = events[static_cast<std::size_t>(m_EventCursor)];
        if (forward ? event.time > until : event.time < until)
            return true;
        // Copied before the call, since a handler that changes the events can leave the reference
        // dangling.
        const float eventTime = event.time;
        FireAnimationEvent(event, component, this);
        if ((m_Flags & kEventCursorMask) != kEventCursorResync)
        {
            m_EventCursor += step;
            if (m_EventCursor < 0)
                return true;
            continue;
        }
        // A handler set a time or turned the direction: the time it set stands.
        if (SignOf(m_Speed) == speedSign || m_WrappedTime != startWrapped)
            return false;
        // The handler paused or reversed playback, so the state returns to the moment of the
        // event, not to the end of the step. On a reversal the cursor goes to the neighbour on the
        // other side, such as 2 after event 3 fired forwards.
        m_Time = mapping.At(eventTime);
        m_WrappedTime = eventTime;
        if (m_Speed == 0.0f)
        {
            SetFlag(kEventCursorHeld, true);
        }
        else
        {
            SetEventCursor(m_EventCursor - step);
        }
        return false;
    }
    return true;
}

void AnimationState::FireStretches(Animation& component, float oldWrapped, float delta, float newWrapped)
{
    const bool forward = m_Speed >= 0.0f;
    const float start = m_ClipStart;
    const float stop = m_ClipStop;
    const auto eventCount = [&] { return static_cast<std::int32_t>(m_Clip->GetEvents().size()); };
    // The last stretch ends at the new times; the one before it meets it at
    // the wrapping or turning point.
    const auto ending = [&](double scale) { return EventTimeMapping{m_Time - scale * newWrapped, scale}; };
    // lastPoint in the last stretch and firstPoint in the one before are the
    // same moment (the same clip time at a turn, stop and start at a wrap).
    const auto before = [](const EventTimeMapping& last, float lastPoint, float firstPoint, double scale) {
        return EventTimeMapping{last.At(lastPoint) - scale * firstPoint, scale};
    };
    switch (m_WrapMode)
    {
    case kWrapDefault: FireEvents(forward, component, oldWrapped + delta, ending(1.0)); break;
    case kWrapOnce:
    case kWrapClampForever:
        // Inside the range these modes have equal clip and unwrapped time, hence the identity
        // mapping.
        FireEvents(forward, component, static_cast<float>(m_Time), EventTimeMapping{0.0, 1.0});
        break;
    case kWrapLoop:
    {
        // With a clip from 0 to 2 and a time going from 1.5 to 2.5, newWrapped is 0.5 and this
        // mapping takes clip time 0 to 2. The stretch before it takes clip time 2 to 2 as well, so
        // its event at 1.75 lies at time 1.75.
        const EventTimeMapping last = ending(1.0);
        if (oldWrapped + delta >= stop)
        {
            // One step fires at most two stretches, however many loops it covers, and the second
            // needs the first to have finished.
            if (FireEvents(forward, component, stop, before(last, start, stop, 1.0)))
            {
                SetEventCursor(0);
                FireEvents(forward, component, newWrapped, last);
            }
        }
        else if (oldWrapped + delta < start)
        {
            if (FireEvents(forward, component, start, before(last, stop, start, 1.0)))
            {
                SetEventCursor(eventCount() - 1);
                FireEvents(forward, component, newWrapped, last);
            }
        }
        else
        {
            FireEvents(forward, component, newWrapped, last);
        }
        break;
    }
    case kWrapPingPong:
    {
        // With a clip from 0 to 2 and a time going from 1.5 to 2.5, the cycles are 0 and 1 and
        // clip time now falls: events fire up to 2, then down to 1.5. The last mapping is 4 minus
        // clip time, the one before it clip time itself.
        const long oldCycle = PingPongCycle(m_Time - delta, start, stop);
        const long newCycle = PingPongCycle(m_Time, start, stop);
        const bool evenCycle = (newCycle & 1) == 0;
        const bool clipForward = forward == evenCycle;
        // Clip time rises with the unwrapped time in even cycles.
        const EventTimeMapping last = ending(evenCycle ? 1.0 : -1.0);
        const AnimationClip::Events& events = m_Clip->GetEvents();
        if (oldCycle == newCycle)
        {
            FireEvents(clipForward, component, newWrapped, last);
        }
        else if (!clipForward)
        {
            // Turned at the stop.
            if (FireEvents(true, component, stop, before(last, stop, stop, -last.scale)))
            {
                // An event exactly at the stop has fired in the first stretch, so the way back
                // begins below it. Without events the cursor is -1 and FireEvents returns at once.
                std::int32_t cursor = eventCount() - 1;
                if (cursor >= 0 && events.back().time == stop)
                    --cursor;
                SetEventCursor(cursor);
                FireEvents(false, component, newWrapped, last);
            }
        }
        else if (FireEvents(false, component, start, before(last, start, start, -last.scale)))
        {
            // Turned at the start.
            SetEventCursor(!events.empty() && events.front().time == start ? 1 : 0);
            FireEvents(true, component, newWrapped, last);
        }
        break;
    }
    default: break;
    }
}
