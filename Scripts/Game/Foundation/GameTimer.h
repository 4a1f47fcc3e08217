// The game timer: calls a callback once after a delay, a number of times, or
// until stopped, without a behaviour of its own. Each scheduled callback gets
// a GameTimer component on one holder object (made on demand, named after
// the live timer count); the engine's repeated invoke of `Tick` or
// `TickCounting` drives it and the component goes when its last call is made.
// Plain timers take an `EventCallback<>`, counting timers an
// `EventCallback<int>` that receives the number of the call, from 1.
//
// The holder is an ordinary object of the current scene. When a scene load
// has destroyed it, the next scheduling makes a new one, drops the timers
// whose components went with it and counts from 0 again. Main thread only.
#pragma once

#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
}

namespace Kelvandor
{
struct GameTimer : OrvixEngine::MonoBehaviour
{
    using Callback = EventCallback<>;
    using CountingCallback = EventCallback<std::int32_t>;
    // Keyed by callback equality (same target and method).
    using TimerMap = System::Collections::Generic::Dictionary<System::Delegate*, GameTimer*>;

    // A repeat count that never completes: the timer runs until stopped.
    static constexpr std::int32_t kLoop = 999999999;

    // The object that carries every timer component.
    static inline OrvixEngine::GameObject* holder;
    // The first timer scheduled for each callback that is still running.
    static inline TimerMap* timers;
    // Timers scheduled and not completed; shown in the holder's name.
    static inline std::int32_t liveCount;

    CountingCallback* countingCallback;
    Callback* callback;
    std::int32_t repeatCount;
    std::int32_t callsMade;

    void Ctor() { repeatCount = 1; }

    // Every form returns the callback it was given; a null callback raises
    // ArgumentNullException before anything is made.
    // First call after `seconds`, then every clamp(seconds, 0.001, 999999)
    // seconds, `repeatCount` calls in all.
    static Callback* Schedule(std::int32_t repeatCount, Callback* callback, float seconds);
    // First call after `delay`, then every `rate` seconds (as given: the
    // engine refuses rates from 0 to 0.00001 exclusive), calls numbered from 1.
    static CountingCallback* ScheduleCounting(std::int32_t repeatCount, CountingCallback* callback,
                                              float delay, float rate);
    // Looping (until Stop) or a single call.
    static Callback* Run(bool loop, Callback* callback, float seconds);
    static CountingCallback* Run(bool loop, CountingCallback* callback, float seconds);
    static CountingCallback* Run(bool loop, CountingCallback* callback, float delay, float rate);
    static CountingCallback* Repeat(std::int32_t count, CountingCallback* callback, float seconds);
    static Callback* Once(Callback* callback, float seconds);
    static CountingCallback* Once(CountingCallback* callback, float seconds);
    // Stops the timer `timers` holds for the callback (the first scheduled
    // for it); nothing when there is none.
    static void Stop(System::Delegate* callback);

    // Driven by the engine's repeated invoke, by name.
    void Tick();
    void TickCounting();
    // Ends this timer; leaves `liveCount` and the holder's name as they are.
    void StopTimer();

private:
    // The new component for the callback, its repeat count set, on the
    // holder (made anew when gone) and in `timers` unless the callback has a
    // timer there already.
    static GameTimer* AddTimer(std::int32_t repeatCount, System::Delegate* callback);
    // The holder named after `liveCount`.
    static void RenameHolder();
    // The last call was made: cancels the tick, forgets the callback's
    // timer, lowers the count and destroys this component.
    void Complete(System::String* tickName, System::Delegate* key);
};
} // namespace Kelvandor
