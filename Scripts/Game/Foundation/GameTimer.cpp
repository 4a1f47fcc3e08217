// The game timer's scheduling, ticks and stop, and its registration (image
// "Kelvandor.dll").
#include "Scripts/Game/Foundation/GameTimer.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"

namespace Kelvandor
{
namespace
{
using System::String;

String* HolderName()
{
    return ORVIX_STR("GameTimers");
}

// The type name of a callback, nothing for none.
String* TypeNameOrNothing(System::Delegate* callback)
{
    return callback != nullptr ? EventMessengerTable::CallbackTypeName(callback) : nullptr;
}

// Forgets the timers whose components are gone (their holder went with a
// scene).
void DropDestroyedTimers(GameTimer::TimerMap* timers)
{
    // The dead keys are collected first and removed afterwards, because removing entries while the
    // dictionary is being walked would invalidate the walk.
    auto* gone = ScriptNew<System::Collections::Generic::List<System::Delegate*>>();
    for (auto entry : *timers)
    {
        if (!OrvixEngine::Object::op_Implicit(entry.Value))
            gone->Add(entry.Key);
    }
    for (System::Delegate* callback : *gone)
        timers->Remove(callback);
}
} // namespace

GameTimer* GameTimer::AddTimer(std::int32_t count, System::Delegate* callback)
{
    // Checked first: a refused timer leaves no component and no count behind.
    if (callback == nullptr)
        ScriptRaiseArgumentNull("callback");
    if (timers == nullptr)
        timers = ScriptNew<TimerMap>();
    // The engine's test is false for a null reference and for an object that was destroyed while
    // the static still points at it. Comparing with nullptr would miss the second case.
    if (!OrvixEngine::Object::op_Implicit(holder))
    {
        holder = ScriptNew<OrvixEngine::GameObject>(HolderName());
        DropDestroyedTimers(timers);
        // The count starts over with the new holder. The increment below makes it 1, so the first
        // timer names the holder "GameTimers 1".
        liveCount = 0;
    }
    ++liveCount;
    RenameHolder();
    GameTimer* timer = ScriptNullCheck(holder->AddComponent<GameTimer>());
    timer->repeatCount = count;
    // A second timer for an equal callback runs as well but does not replace the first entry,
    // because Add would raise on a duplicate key.
    if (!timers->ContainsKey(callback))
        timers->Add(callback, timer);
    return timer;
}

void GameTimer::RenameHolder()
{
    ScriptNullCheck(holder)->set_name(String::Concat(HolderName(), " ", liveCount));
}

// The delay is used as given and only the period is clamped: with 0 seconds the later calls come
// every 0.001 seconds. For a single call the period has no effect, since Tick cancels the invoke
// after the first call.
GameTimer::Callback* GameTimer::Schedule(std::int32_t count, Callback* callback, float seconds)
{
    GameTimer* timer = AddTimer(count, callback);
    timer->callback = callback;
    timer->InvokeRepeating(ORVIX_STR("Tick"), seconds,
                           OrvixEngine::Mathf::Clamp(seconds, 0.001f, 999999.0f));
    return callback;
}

GameTimer::CountingCallback*
GameTimer::ScheduleCounting(std::int32_t count, CountingCallback* callback, float delay, float rate)
{
    GameTimer* timer = AddTimer(count, callback);
    timer->countingCallback = callback;
    timer->InvokeRepeating(ORVIX_STR("TickCounting"), delay, rate);
    return callback;
}

GameTimer::Callback* GameTimer::Run(bool loop, Callback* callback, float seconds)
{
    // A loop is a timer with a very large count, so Tick needs no separate case for it.
    return Schedule(loop ? kLoop : 1, callback, seconds);
}

GameTimer::CountingCallback* GameTimer::Run(bool loop, CountingCallback* callback, float seconds)
{
    return ScheduleCounting(loop ? kLoop : 1, callback, seconds, seconds);
}

GameTimer::CountingCallback* GameTimer::Run(bool loop, CountingCallback* callback, float delay,
                                            float rate)
{
    return ScheduleCounting(loop ? kLoop : 1, callback, delay, rate);
}

GameTimer::CountingCallback* GameTimer::Repeat(std::int32_t count, CountingCallback* callback,
                                               float seconds)
{
    return ScheduleCounting(count, callback, seconds, seconds);
}

GameTimer::Callback* GameTimer::Once(Callback* callback, float seconds)
{
    return Schedule(1, callback, seconds);
}

GameTimer::CountingCallback* GameTimer::Once(CountingCallback* callback, float seconds)
{
    return ScheduleCounting(1, callback, seconds, seconds);
}

void GameTimer::Stop(System::Delegate* callback)
{
    GameTimer* timer = nullptr;
    if (timers != nullptr && timers->TryGetValue(callback, timer))
        ScriptNullCheck(timer)->StopTimer();
}

// A callback's exception leaves before the call is counted.
void GameTimer::Tick()
{
    // With a count of 3, callsMade is 0, 1 and 2 when the callback runs. The third tick raises it
    // to 3, which equals the count, and Complete ends the timer in that same tick.
    if (callsMade < repeatCount)
        ScriptNullCheck(callback)->Invoke();
    ++callsMade;
    if (callsMade == repeatCount)
        Complete(ORVIX_STR("Tick"), callback);
}

void GameTimer::TickCounting()
{
    // callsMade counts finished calls, so the call under way is one more: the callback receives 1
    // on the first tick and the full count on the last.
    if (callsMade < repeatCount)
        ScriptNullCheck(countingCallback)->Invoke(callsMade + 1);
    ++callsMade;
    if (callsMade == repeatCount)
        Complete(ORVIX_STR("TickCounting"), countingCallback);
}

// The tick name and the key come from the caller because each kind of timer has its own. The count
// is lowered before the rename, so the holder's name shows the timers that remain.
void GameTimer::Complete(String* tickName, System::Delegate* key)
{
    CancelInvoke(tickName);
    timers->Remove(key);
    --liveCount;
    RenameHolder();
    OrvixEngine::Object::Destroy(this);
}

void GameTimer::StopTimer()
{
    print(String::Concat("GameTimer stopped: ", TypeNameOrNothing(countingCallback), ", ", ", ",
                         TypeNameOrNothing(callback)));
    // Schedule sets only callback and ScheduleCounting only countingCallback, so a scheduled timer
    // takes one of these two branches.
    if (countingCallback != nullptr)
    {
        if (timers->ContainsKey(countingCallback))
        {
            CancelInvoke(ORVIX_STR("TickCounting"));
            timers->Remove(countingCallback);
        }
        OrvixEngine::Object::Destroy(this);
    }
    if (callback != nullptr)
    {
        // The pending invoke ends with the component.
        timers->Remove(callback);
        OrvixEngine::Object::Destroy(this);
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(GameTimer, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(holder, timers, liveCount);
    ORVIX_PRIVATE_FIELDS(countingCallback, callback, repeatCount, callsMade);
    ORVIX_CONSTRUCTOR();
    // The engine finds the tick methods by name, so the names registered here must match the
    // strings given to InvokeRepeating and CancelInvoke.
    ORVIX_METHODS(Tick, TickCounting, StopTimer);
}
} // namespace
} // namespace Kelvandor
