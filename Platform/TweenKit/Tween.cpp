// The tween clock: delay, start values, the play head over loops, values
// written through the resolved accessors, and the callbacks a move crosses.
// Sequences move their items with the same clock, inside one loop at a time.
#include "Platform/TweenKit/Tween.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/TweenKit/Internal/TweenClock.h"
#include "Platform/TweenKit/TweenAccessors.h"
#include "Platform/TweenKit/Tweens.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace TweenKit
{
namespace
{
// Upper bound for endless runs: a clamp against it leaves the high side open, and MoveTo tells it
// from a real end with isfinite.
constexpr double kEndless = std::numeric_limits<double>::infinity();

const TweenAccessor* AccessorOf(const TweenProperty* property)
{
    return static_cast<const TweenAccessor*>(property->m_Accessor);
}

// A false from an accessor's Read or Write is taken as a lost target. Kill only sets a flag, so
// the callers return straight after this.
void KillGone(Tween* tween, const TweenProperty* property)
{
    const std::string message = std::string("Tween kit: the target of a tween of '") +
                                AccessorOf(property)->name +
                                "' is gone (destroyed); the tween is killed";
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, 0);
    tween->Kill();
}

bool HasYoyoLoops(const Tween* tween)
{
    // A single loop never turns back; endless tweens (negative count) do alternate.
    return (tween->m_LoopType == LoopType::Yoyo || tween->m_LoopType == LoopType::YoyoInverse) &&
           tween->m_Loops != 1;
}

// The loop that holds `position` and the time inside it. A position on a
// boundary belongs to the loop that ends there, so the end of each loop is
// shown at its end.
void LoopAt(const Tween* tween, double position, double& loop, double& local)
{
    const double d = tween->m_Duration;
    if (d <= 0.0)
    {
        // With no length there is nothing to divide by, so the last loop is chosen. An incremental
        // tween of 3 loops therefore lands on loop 2 and its full offset.
        loop = tween->m_Loops > 0 ? tween->m_Loops - 1 : 0;
        local = 0.0;
        return;
    }
    if (tween->m_Loops == 1)
    {
        loop = 0.0;
        local = std::clamp(position, 0.0, d);
        return;
    }
    // With d = 2, position 4 gives ceil(2) - 1 = loop 1 and local time 2, the end of that loop,
    // while 4.5 gives loop 2 and local 0.5. Position 0 would come out as loop -1, hence the
    // separate case.
    loop = position <= 0.0 ? 0.0 : std::ceil(position / d) - 1.0;
    // Keeps rounding in the division from yielding a loop past the last one.
    if (tween->m_Loops > 0)
        loop = std::min(loop, static_cast<double>(tween->m_Loops - 1));
    local = std::clamp(position - loop * d, 0.0, d);
}

// Loop numbers are whole doubles (endless loops outgrow an int).
bool IsOdd(double loop)
{
    return (static_cast<std::int64_t>(loop) & 1) != 0;
}

// Loops finished at `position`.
double LoopsDone(const Tween* tween, double position)
{
    // Floor counts a loop as soon as its end is reached: with d = 2, a move from 1.5 to 4.5 gives
    // 2 - 0 = 2 loops ended. The division needs a duration above zero, which MoveTo checks first.
    const double done = std::floor(position / tween->m_Duration);
    return tween->m_Loops > 0 ? std::min(done, static_cast<double>(tween->m_Loops)) : done;
}

// A text property at `fraction` of its change: the end text's first
// round(fraction x length) characters (half to even, clamped to the text),
// then the start text's characters after that position. A new string is
// made only when that count changes.
void ApplyText(Tween* tween, TweenProperty* property, float fraction)
{
    const std::int32_t endLength =
        property->m_EndText != nullptr ? property->m_EndText->GetLength() : 0;
    const std::int32_t startLength =
        property->m_StartText != nullptr ? property->m_StartText->GetLength() : 0;
    const float exact = std::isfinite(fraction) ? fraction * static_cast<float>(endLength) : 0.0f;
    // Back and elastic eases leave 0..1, so the count is clamped to the text. For a five-character
    // end text, fraction 0.5 gives 2.5, which rounds to 2.
    const auto count = static_cast<std::int32_t>(
        std::clamp(std::nearbyint(exact), 0.0f, static_cast<float>(endLength)));
    // ReadStartValues sets the shown count to -1, which no real count equals, so the first write
    // after a start always goes through.
    if (count == property->m_ShownCount)
        return;
    property->m_ShownCount = count;
    System::String* text = nullptr;
    // The two existing strings are reused where they already are the result. A start text longer
    // than the end text still needs a new string at the full count: "abcdef" towards "xyz" ends as
    // "xyzdef".
    if (count == 0)
        text = property->m_StartText;
    else if (count == endLength && startLength <= endLength)
        text = property->m_EndText;
    else
    {
        const std::int32_t rest = std::max(startLength - count, 0);
        text = ScriptStringAllocate(count + rest);
        char16_t* units = text->GetChars();
        std::memcpy(units, property->m_EndText->GetChars(), sizeof(char16_t) * count);
        if (rest > 0)
            std::memcpy(units + count, property->m_StartText->GetChars() + count,
                        sizeof(char16_t) * rest);
    }
    AccessorOf(property)->WriteText(tween->m_Target, text);
}

// Writes the values at `position`; the property whose accessor failed, or
// null.
const TweenProperty* ApplyValues(Tween* tween, double position)
{
    double loop = 0.0;
    double local = 0.0;
    LoopAt(tween, position, loop, local);
    // Only odd loops of a yoyo run backwards; their time is mirrored below, so with d = 2 local
    // 0.5 is evaluated at 1.5.
    const bool backward = HasYoyoLoops(tween) && IsOdd(loop);
    EaseType ease = tween->m_Ease;
    if (backward && tween->m_LoopType == LoopType::YoyoInverse)
        ease = InverseEase(ease);
    const float d = static_cast<float>(tween->m_Duration);
    const float time = d <= 0.0f ? 0.0f : static_cast<float>(backward ? d - local : local);
    const float increments =
        tween->m_LoopType == LoopType::Incremental ? static_cast<float>(loop) : 0.0f;
    const EaseShape shape{tween->m_Overshoot, tween->m_Amplitude, tween->m_Period};
    // A given curve maps normalised time to the fraction of the change.
    const bool useCurve = ease == EaseType::AnimationCurve && tween->m_EaseCurve != nullptr;
    // The curve is invoked once per step and its result shared by all properties. A zero duration
    // asks for the curve's end (1) rather than dividing by zero.
    const float fraction =
        useCurve ? tween->m_EaseCurve->Invoke(d <= 0.0f ? 1.0f : time / d) : 0.0f;

    ScriptArray<TweenProperty*>* properties = tween->m_Properties;
    for (std::int32_t p = 0; p < properties->Length(); ++p)
    {
        TweenProperty* property = properties->AtUnchecked(p);
        const TweenAccessor* accessor = AccessorOf(property);
        if (accessor->isText)
        {
            const float shown = useCurve ? fraction : EaseValue(ease, time, 0.0f, 1.0f, d, shape);
            ApplyText(tween, property, shown);
            continue;
        }
        float values[4] = {};
        float start[4];
        float change[4];
        std::memcpy(start, &property->m_Start, sizeof(start));
        std::memcpy(change, &property->m_Change, sizeof(change));
        const std::int32_t count = property->m_Axis >= 0 ? 1 : accessor->componentCount;
        // An axis tween owns one component only. The current value is read first so that the write
        // below puts the other components back as they are now, not as they were at the start.
        if (property->m_Axis >= 0 && !accessor->Read(tween->m_Target, values))
            return property;
        for (std::int32_t i = 0; i < count; ++i)
        {
            // Incremental loops shift the start by whole changes: start 10, change 5 in loop 2
            // begins at 10 + 2 x 5 = 20. A single-axis property keeps its numbers at index 0,
            // whatever its axis.
            const float b = start[i] + increments * change[i];
            const float value =
                useCurve ? b + change[i] * fraction : EaseValue(ease, time, b, change[i], d, shape);
            values[property->m_Axis >= 0 ? property->m_Axis : i] = value;
        }
        if (!accessor->Write(tween->m_Target, values))
            return property;
    }
    return nullptr;
}

// Reads each property's value at start and fixes its start and change.
const TweenProperty* ReadStartValues(Tween* tween)
{
    ScriptArray<TweenProperty*>* properties = tween->m_Properties;
    for (std::int32_t p = 0; p < properties->Length(); ++p)
    {
        TweenProperty* property = properties->AtUnchecked(p);
        const TweenAccessor* accessor = AccessorOf(property);
        if (accessor->isText)
        {
            // A "from" tween runs from the given text to the one found on the target, so the two
            // swap roles.
            System::String* current = accessor->ReadText(tween->m_Target);
            property->m_StartText = tween->m_IsFrom ? property->m_Text : current;
            property->m_EndText = tween->m_IsFrom ? current : property->m_Text;
            property->m_ShownCount = -1;
            continue;
        }
        float current[4] = {};
        if (!accessor->Read(tween->m_Target, current))
            return property;
        // A rotation's angles are read back in 0..360, so -8 reads as 352:
        // an absolute end takes the shorter way round, never through 180.
        const bool shortestTurn = accessor->isRotation && !property->m_IsRelative;
        float given[4];
        std::memcpy(given, &property->m_Value, sizeof(given));
        float start[4] = {};
        float change[4] = {};
        const std::int32_t count = property->m_Axis >= 0 ? 1 : property->m_ComponentCount;
        for (std::int32_t i = 0; i < count; ++i)
        {
            const float now = current[property->m_Axis >= 0 ? property->m_Axis : i];
            // With a current value of 10 and a relative 4, a normal tween goes 10 to 14 (change 4)
            // and a "from" tween 14 to 10 (change -4).
            const float other = property->m_IsRelative ? now + given[i] : given[i];
            start[i] = tween->m_IsFrom ? other : now;
            change[i] = (tween->m_IsFrom ? now : other) - start[i];
            // The remainder lies within -180..180. From 352 to 10 the plain change is -342, which
            // becomes 18. The end may then read 370, the same angle as 10.
            if (shortestTurn)
                change[i] = std::remainder(change[i], 360.0f);
        }
        std::memcpy(&property->m_Start, start, sizeof(start));
        std::memcpy(&property->m_Change, change, sizeof(change));
    }
    return nullptr;
}

// A sequence's items, moved from `from` to `to` inside one loop. Forwards the
// items are visited by ascending time (the later of two tweens of one
// property wins), backwards by descending time.
void MoveItems(Sequence* sequence, double from, double to, bool fireCallbacks)
{
    System::Collections::Generic::List<SequenceItem*>* items = sequence->m_Items;
    // A callback may insert into or clear this sequence. Comparing the version after each item
    // ends the walk before a stale index or count is used.
    const std::int32_t version = sequence->m_Version;
    const bool forward = to >= from;
    const double end = sequence->m_Duration;
    const std::int32_t count = items->get_Count();
    for (std::int32_t k = 0; k < count; ++k)
    {
        SequenceItem* item = items->get_Item(forward ? k : count - 1 - k);
        if (item->m_Callback != nullptr)
        {
            const double t = item->m_Time;
            // The range leaves out its starting point and includes its end, so two adjoining steps
            // fire a callback once: for time 1, the step 0.9 to 1 fires and 1 to 1.1 does not. The
            // two extra terms cover callbacks exactly at the edge a move sets out from, which that
            // rule would miss. A move of no length fires none.
            const bool crossed =
                forward ? (to > from && ((from < t && t <= to) || (t == 0.0 && from == 0.0)))
                        : ((to <= t && t < from) || (t == end && from == end && to < end));
            if (fireCallbacks && crossed)
                TweenClock::Fire(sequence, item->m_Callback);
        }
        else if (Tween* tween = item->m_Tween; !tween->m_IsKilled)
        {
            const double reached = item->m_Time + tween->m_Delay;
            bool moved = false;
            if (forward)
            {
                if (to < reached)
                    continue;
                // At its first reach a tween may already sit at position 0, the place it is asked
                // for. This flag forces the move anyway, so that its start values are written.
                moved = !tween->m_HasStartValues;
                if (!TweenClock::Start(tween, fireCallbacks))
                    continue;
            }
            else if (!tween->m_HasStartValues)
                continue;
            // Times beyond the item's run hold it at its end, and times before it at its start. An
            // item already there is not moved again, so a finished tween does not overwrite a
            // later one on the same property.
            const double local = std::clamp(to - reached, 0.0, TweenClock::FullDuration(tween));
            if (moved || local != tween->m_Position)
                TweenClock::MoveTo(tween, local, fireCallbacks);
        }
        // Leaving here skips the head update below, so a Clear made by a callback keeps the head
        // it has just set to 0.
        if (sequence->m_IsKilled || sequence->m_Version != version)
            return;
    }
    sequence->m_Head = to;
}

// The sequence's play head from `from` to `to` over all loops, one loop at
// a time. Entering a loop somewhere else than where the items are (a restart
// loop begins) first moves them there without callbacks.
void MoveSequence(Sequence* sequence, double from, double to, bool fireCallbacks)
{
    const double d = sequence->m_Duration;
    if (d <= 0.0)
    {
        MoveItems(sequence, 0.0, 0.0, fireCallbacks);
        return;
    }
    const bool yoyo = HasYoyoLoops(sequence);
    const std::int32_t version = sequence->m_Version;
    double position = from;
    // The body runs once even when `from` equals `to`, so items due at the current position are
    // still placed. With d = 2, a move from 1.5 to 4.5 is split into 1.5-2, 2-4 and 4-4.5.
    do
    {
        const bool forward = to >= position;
        // A position on a boundary belongs to the loop about to be entered, unlike in LoopAt: with
        // d = 2, position 4 is loop 2 when going forwards and loop 1 when going backwards.
        double loop = forward ? std::floor(position / d) : std::ceil(position / d) - 1.0;
        const double lastLoop =
            sequence->m_Loops > 0 ? static_cast<double>(sequence->m_Loops - 1) : kEndless;
        loop = std::clamp(loop, 0.0, lastLoop);
        const double limit = forward ? std::min(to, (loop + 1.0) * d) : std::max(to, loop * d);
        double localFrom = position - loop * d;
        double localTo = limit - loop * d;
        // Odd yoyo loops play the items from the end to the start. Entering one finds the head at
        // d already, so no silent jump is needed.
        if (yoyo && IsOdd(loop))
        {
            localFrom = d - localFrom;
            localTo = d - localTo;
        }
        // While a step continues in the same loop, this start equals the last step's end and
        // nothing happens. When a restart loop begins, the head is at d and the items are taken
        // back to 0.
        if (sequence->m_Head != localFrom)
            MoveItems(sequence, sequence->m_Head, localFrom, false);
        MoveItems(sequence, localFrom, localTo, fireCallbacks);
        // An unchanged limit means no progress is possible; without this exit the loop could spin
        // forever.
        if (sequence->m_IsKilled || sequence->m_Version != version || limit == position)
            return;
        position = limit;
    } while (position != to);
}
} // namespace

namespace TweenClock
{
// Negative counts are endless, and a count of 0 is treated as 1. An endless tween without length
// has a run of 0, so it can complete.
double FullDuration(const Tween* tween)
{
    if (tween->m_Loops < 0)
        return tween->m_Duration > 0.0 ? kEndless : 0.0;
    return tween->m_Duration * std::max(tween->m_Loops, 1);
}

// The dead check is made on each call, so once a callback kills the tween, its later callbacks in
// the same step stay silent.
void Fire(Tween* tween, TweenCallback* callback)
{
    if (callback == nullptr || tween->m_IsKilled)
        return;
    try
    {
        callback->Invoke();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        Tweens::ReportException(wrapper.GetException());
    }
}

// Reading values and firing the start callback have separate flags. GoTo can read the values
// silently, and the callback then still fires at the next Advance. Neither flag is reset here, so
// a restart keeps the first start values.
bool Start(Tween* tween, bool fireCallbacks)
{
    if (!tween->m_HasStartValues)
    {
        tween->m_HasStartValues = true;
        if (!tween->m_IsSequence)
        {
            if (const TweenProperty* failed = ReadStartValues(tween))
            {
                // The values are read before the start callback, so a callback that changes the
                // target does not alter them.
                KillGone(tween, failed);
                return false;
            }
        }
    }
    if (fireCallbacks && !tween->m_HasStarted)
    {
        tween->m_HasStarted = true;
        Fire(tween, tween->m_OnStart);
    }
    return !tween->m_IsKilled;
}

// The delay is used up only while playing forwards. A finished tween going forwards, or a reversed
// one already at 0, does nothing and so fires no further updates.
void Advance(Tween* tween, double delta)
{
    if (tween->m_IsKilled || tween->m_IsPaused)
        return;
    if (!tween->m_IsReversed)
    {
        if (tween->m_IsComplete)
            return;
        if (tween->m_DelayElapsed < tween->m_Delay)
        {
            tween->m_DelayElapsed += delta;
            if (tween->m_DelayElapsed < tween->m_Delay)
                return;
            // Time beyond the delay is passed on to the play head, not lost: delay 0.5 with 0.4
            // elapsed and a step of 0.25 leaves 0.15 to play.
            delta = tween->m_DelayElapsed - tween->m_Delay;
            tween->m_DelayElapsed = tween->m_Delay;
        }
    }
    else if (tween->m_Position <= 0.0)
        return;
    if (!Start(tween, true))
        return;
    MoveTo(tween, tween->m_Position + (tween->m_IsReversed ? -delta : delta), true);
}

// The position is stored and the values written before callbacks run, so a callback sees the new
// state. The order is update, step-complete, complete, then rewind.
void MoveTo(Tween* tween, double position, bool fireCallbacks)
{
    const double full = FullDuration(tween);
    const double from = tween->m_Position;
    const double to = std::clamp(position, 0.0, full);
    tween->m_Position = to;
    if (tween->m_IsSequence)
    {
        MoveSequence(static_cast<Sequence*>(tween), from, to, fireCallbacks);
        if (tween->m_IsKilled)
            return;
    }
    else if (const TweenProperty* failed = ApplyValues(tween, to))
    {
        KillGone(tween, failed);
        return;
    }
    const bool wasComplete = tween->m_IsComplete;
    // Set even on silent moves: a GoTo to the end marks the tween complete without its complete
    // callback, and Advance then stops. Moving back clears it, so reaching the end again completes
    // again.
    tween->m_IsComplete = std::isfinite(full) && to >= full;
    if (!fireCallbacks)
        return;
    Fire(tween, tween->m_OnUpdate);
    double loopsEnded = 0.0;
    if (tween->m_OnStepComplete == nullptr)
        loopsEnded = 0.0;
    else if (tween->m_Duration > 0.0 && to > from)
        loopsEnded = LoopsDone(tween, to) - LoopsDone(tween, from);
    else if (tween->m_Duration <= 0.0 && tween->m_IsComplete && !wasComplete)
        loopsEnded = std::max(tween->m_Loops, 1);
    for (double i = 0.0; i < loopsEnded && !tween->m_IsKilled; i += 1.0)
        Fire(tween, tween->m_OnStepComplete);
    if (tween->m_IsComplete && !wasComplete && !tween->m_IsKilled)
    {
        Fire(tween, tween->m_OnComplete);
        // A tween inside a sequence is kept after completion, because the sequence may loop or run
        // backwards over it.
        if (tween->m_AutoKill && tween->m_Sequence == nullptr)
            tween->Kill();
    }
    if (to <= 0.0 && from > 0.0)
        Fire(tween, tween->m_OnRewind);
}
} // namespace TweenClock

void Tween::set_timeScale(float value)
{
    m_TimeScale = value;
}

void Tween::Play()
{
    m_IsPaused = false;
}

void Tween::PlayForward()
{
    m_IsPaused = false;
    m_IsReversed = false;
}

void Tween::PlayBackwards()
{
    m_IsPaused = false;
    m_IsReversed = true;
}

void Tween::Pause()
{
    m_IsPaused = true;
}

void Tween::Rewind()
{
    if (m_IsKilled)
        return;
    m_IsPaused = true;
    // Before the start values are read there is nothing to put back on the target. The move is
    // silent, so the rewind callback does not fire.
    if (m_HasStartValues)
        TweenClock::MoveTo(this, 0.0, false);
    // MoveTo marks a tween of zero length complete even at position 0. Cleared here, since Advance
    // would otherwise refuse to play it again.
    m_IsComplete = false;
}

void Tween::Restart()
{
    if (m_IsKilled)
        return;
    // Rewind pauses, so PlayForward must come after it. Clearing the elapsed delay makes the tween
    // wait through its delay again.
    Rewind();
    m_DelayElapsed = 0.0;
    PlayForward();
}

void Tween::Reverse(bool forcePlay)
{
    m_IsReversed = !m_IsReversed;
    if (forcePlay)
        m_IsPaused = false;
}

void Tween::GoTo(float time)
{
    // A NaN would pass through the clamp in MoveTo and end up as the play head.
    if (m_IsKilled || !std::isfinite(time))
        return;
    if (!TweenClock::Start(this, false))
        return;
    // Counts the delay as spent, otherwise the next Advance would wait before moving on from the
    // chosen time.
    m_DelayElapsed = m_Delay;
    TweenClock::MoveTo(this, time, false);
}

// Nothing is freed or detached here, so a callback may kill its own tween while MoveTo is still
// working on it. A sequence's items are not marked; Clear does that.
void Tween::Kill()
{
    m_IsKilled = true;
}

bool Tween::IsEmpty()
{
    if (m_IsSequence)
    {
        auto* items = static_cast<Sequence*>(this)->m_Items;
        return items == nullptr || items->get_Count() == 0;
    }
    return m_Properties == nullptr || m_Properties->Length() == 0;
}

// Follows LoopAt, so at a loop boundary it gives the full duration rather than 0, and in a
// backward yoyo loop it still counts upwards.
float Tween::Elapsed()
{
    double loop = 0.0;
    double local = 0.0;
    LoopAt(this, m_Position, loop, local);
    return static_cast<float>(local);
}

float Tween::FullDuration()
{
    return static_cast<float>(TweenClock::FullDuration(this));
}

void Sequence::Ctor(SequenceParams* parameters)
{
    ScriptNullCheck(parameters);
    // MoveTo and IsEmpty cast to Sequence on the strength of this flag, so it must be true for
    // sequences only.
    m_IsSequence = true;
    m_Items = ScriptNew<System::Collections::Generic::List<SequenceItem*>>();
    m_OnStart = parameters->m_OnStart;
    m_OnUpdate = parameters->m_OnUpdate;
    m_OnRewind = parameters->m_OnRewind;
    m_OnStepComplete = parameters->m_OnStepComplete;
    m_OnComplete = parameters->m_OnComplete;
    m_TimeScale = parameters->m_TimeScale;
    m_Loops = parameters->m_Loops;
    m_LoopType = parameters->m_LoopType;
    m_AutoKill = parameters->m_AutoKill;
    m_IsPaused = true;
    Tweens::Track(this);
}

void Sequence::Append(Tween* tween)
{
    Insert(static_cast<float>(m_Duration), tween);
}

namespace
{
void InsertItem(Sequence* sequence, SequenceItem* item)
{
    auto* items = sequence->m_Items;
    std::int32_t index = items->get_Count();
    // Searching from the end and stopping at equal times keeps the order of adding: a new item at
    // 1 among 0, 1, 1, 2 goes to index 3. MoveItems relies on this sorting.
    while (index > 0 && items->get_Item(index - 1)->m_Time > item->m_Time)
        --index;
    items->Insert(index, item);
    ++sequence->m_Version;
}

void CheckItemTime(float time)
{
    if (!std::isfinite(time) || time < 0.0f)
        ScriptRaiseArgument("A sequence item's time must be a finite, non-negative number of "
                            "seconds");
}
} // namespace

void Sequence::Insert(float time, Tween* tween)
{
    if (tween == nullptr)
        ScriptRaiseArgumentNull("tween");
    CheckItemTime(time);
    if (tween == this || tween->m_Sequence != nullptr)
        ScriptRaiseArgument("The tween belongs to a sequence already");
    if (tween->m_Loops < 0)
    {
        ReportLogMessage("Tween kit: a tween with endless loops in a sequence plays one loop", 0,
                         __FILE__, __LINE__, kLogModeWarning, 0);
        // Done before the duration is computed below, as an endless item would make the sequence's
        // own loop infinite.
        tween->m_Loops = 1;
    }
    tween->m_Sequence = this;
    auto* item = ScriptNew<SequenceItem>();
    item->m_Time = time;
    item->m_Tween = tween;
    InsertItem(this, item);
    // An item at 1 with delay 0.5 and three loops of 2 seconds ends at 7.5. The length is taken at
    // insertion; changing the tween's delay or loops later does not extend the sequence.
    m_Duration = std::max(m_Duration, time + tween->m_Delay + TweenClock::FullDuration(tween));
}

void Sequence::InsertCallback(float time, TweenCallback* callback)
{
    if (callback == nullptr)
        ScriptRaiseArgumentNull("callback");
    CheckItemTime(time);
    auto* item = ScriptNew<SequenceItem>();
    item->m_Time = time;
    item->m_Callback = callback;
    InsertItem(this, item);
    // A callback past the last tween lengthens the sequence, so the play head can reach it.
    m_Duration = std::max(m_Duration, static_cast<double>(time));
}

void Sequence::Clear()
{
    for (SequenceItem* item : *m_Items)
    {
        if (item->m_Tween != nullptr)
            item->m_Tween->Kill();
    }
    m_Items->Clear();
    // Tells a MoveItems walk in progress that its list is gone. Position, head and completion are
    // reset together, so a refilled sequence starts from 0.
    ++m_Version;
    m_Duration = 0.0;
    m_Position = 0.0;
    m_Head = 0.0;
    m_IsComplete = false;
}
} // namespace TweenKit
