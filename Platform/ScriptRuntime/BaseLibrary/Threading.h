// System.Threading: Monitor (the `lock` statement), ManualResetEvent and a
// Thread that attaches itself to the runtime while it runs script code.
//
//   { ScriptLock lock(m_Sync); ... }                       // lock (m_Sync) { ... }
//   auto* worker = ScriptNew<System::Threading::Thread>(
//       ScriptLambda<System::Threading::ThreadStart>([job] { job->Run(); }));
//   worker->Start(); worker->Join();
//
// Waiting on several events: `WaitHandle::WaitAny(events, milliseconds)`.
// Thread-local statics: `ScriptThreadStatic` (BaseLibrary/ThreadStatic.h).
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"

#include <cstdint>

template <class T> struct ScriptArray;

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

struct ManualResetEvent;

// The base of what a thread can wait on; manual-reset events are the only
// kind here.
struct WaitHandle : Object
{
    // WaitAny's result when the time ran out.
    static constexpr std::int32_t WaitTimeout = 258;

    // Waits until any of the events is set and returns its index, the lowest
    // when several are; WaitTimeout when `millisecondsTimeout` (-1 for ever)
    // ran out first. A null or empty array or a null element raises
    // ArgumentNullException (ArgumentException when empty), a closed event
    // ObjectDisposedException, also one closed while the wait runs.
    static std::int32_t WaitAny(ScriptArray<WaitHandle*>* waitHandles);
    static std::int32_t WaitAny(ScriptArray<WaitHandle*>* waitHandles,
                                std::int32_t millisecondsTimeout);
};

struct ManualResetEvent : WaitHandle
{
    // Synchronisation state in collector memory that this object keeps.
    void* m_State;

    void Ctor(bool initialState);
    bool Set();
    bool Reset();
    bool WaitOne();
    // False when the time ran out; -1 waits for ever.
    bool WaitOne(std::int32_t millisecondsTimeout);
    // Every later Set, Reset or wait raises ObjectDisposedException; threads
    // waiting on it now wake and raise it too, so none is left blocked on an
    // event nobody can set any more. Closing again does nothing.
    void Close();
};

// A mutual exclusion owned by the thread that waited for it, recursively:
// each WaitOne needs its ReleaseMutex. A release by a thread that does not
// own it raises SynchronizationLockException. Built on the object's monitor
// (a `lock` on the mutex object takes the same ownership).
struct Mutex : WaitHandle
{
    void Ctor() { Ctor(false); }
    void Ctor(bool initiallyOwned);
    bool WaitOne();
    void ReleaseMutex();
};

struct ThreadStart : ScriptDelegate<void()>
{
};

struct ParameterizedThreadStart : ScriptDelegate<void(Object*)>
{
};

struct Thread : Object
{
    // One of the two is set.
    ThreadStart* m_Start;
    ParameterizedThreadStart* m_ParameterizedStart;
    // What Start(object) handed over.
    Object* m_Parameter;
    // The native thread from Start on (native memory, holds no reference; it
    // keeps this object alive until a join saw the thread end, and is freed
    // with this object).
    void* m_Native;
    // 0 unstarted, 1 running, 2 stopped; written by the running thread, read
    // by any (atomically).
    std::int32_t m_State;

    void Ctor(ThreadStart* start);
    void Ctor(ParameterizedThreadStart* start);
    // Runs the delegate on a new thread that attaches itself first and
    // detaches when done; an exception that escapes the delegate goes to the
    // domain's UnhandledException handlers (AppDomain.h), or is reported when
    // there are none. Starting twice raises InvalidOperationException.
    // A parameterized delegate receives null.
    void Start();
    // For a parameterized delegate only (else InvalidOperationException).
    void Start(Object* parameter);
    // Waits for the thread's end; at once when it ended (joined before or
    // not). Before Start: InvalidOperationException. Any number of threads
    // may join.
    void Join();
    // The same for at most `millisecondsTimeout` (-1 for ever): false when
    // the thread still runs.
    bool Join(std::int32_t millisecondsTimeout);
    bool get_IsAlive();
    // This runtime cannot end a thread from outside: NotSupportedException,
    // the thread runs on.
    void Abort();
    static void Sleep(std::int32_t millisecondsTimeout);
    void Finalize_Impl();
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
