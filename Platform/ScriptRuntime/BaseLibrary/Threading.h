// System.Threading: Monitor (the `lock` statement), ManualResetEvent and a
// Thread that attaches itself to the runtime while it runs script code.
//
//   { ScriptLock lock(m_Sync); ... }                       // lock (m_Sync) { ... }
//   auto* worker = ScriptNew<System::Threading::Thread>(
//       ScriptLambda<System::Threading::ThreadStart>([job] { job->Run(); }));
//   worker->Start(); worker->Join();
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"

#include <cstdint>

namespace System::Threading
{
struct Monitor
{
    // Recursive; null raises ArgumentNullException.
    static void Enter(Object* target);
    static bool TryEnter(Object* target);
    // Exit, Wait, Pulse and PulseAll raise SynchronizationLockException when
    // the calling thread does not hold the lock.
    static void Exit(Object* target);
    // Releases the lock (however deep the holder is in it), waits for a
    // Pulse, then takes the lock back as deep as before. With a time-out (in
    // milliseconds, -1 for ever) false when the time ran out first.
    static bool Wait(Object* target);
    static bool Wait(Object* target, std::int32_t millisecondsTimeout);
    // Wakes one waiting thread (PulseAll: every one); a pulse with nobody
    // waiting is lost.
    static void Pulse(Object* target);
    static void PulseAll(Object* target);
};

struct ManualResetEvent : Object
{
    // Synchronisation state in collector memory that this object keeps.
    void* m_State;

    void Ctor(bool initialState);
    bool Set();
    bool Reset();
    bool WaitOne();
    // False when the time ran out; -1 waits for ever.
    bool WaitOne(std::int32_t millisecondsTimeout);
};

struct ThreadStart : ScriptDelegate<void()>
{
};

struct Thread : Object
{
    ThreadStart* m_Start;
    // The native thread while it runs (native memory, holds no reference).
    void* m_Native;
    std::int32_t m_State; // 0 unstarted, 1 running, 2 stopped

    void Ctor(ThreadStart* start);
    // Runs the delegate on a new thread that attaches itself first and
    // detaches when done; an exception that escapes the delegate goes to the
    // domain's UnhandledException handlers (AppDomain.h), or is reported when
    // there are none. Starting twice raises InvalidOperationException.
    void Start();
    void Join();
    bool get_IsAlive() { return m_State == 1; }
    static void Sleep(std::int32_t millisecondsTimeout);
};
} // namespace System::Threading

// `lock (target) { ... }` as a scope.
class ScriptLock
{
public:
    explicit ScriptLock(System::Object* target) : m_Target(target)
    {
        System::Threading::Monitor::Enter(target);
    }
    ~ScriptLock() { System::Threading::Monitor::Exit(m_Target); }
    ScriptLock(const ScriptLock&) = delete;
    ScriptLock& operator=(const ScriptLock&) = delete;

private:
    System::Object* m_Target;
};
