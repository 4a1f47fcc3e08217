// The engine's thread wrapper. Every engine thread is started through
// ThreadRun, so each gets its temporary allocator and its platform name
// before its entry function runs. A Thread is owned by whoever starts it
// (usually embedded in a larger object) and driven from that owner's thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// The thread body: takes the user data, returns the thread's exit value.
typedef void* (*ThreadEntryFunction)(void* userData);

// Priority values. Any other value is treated as kThreadPriorityLow.
enum : std::int32_t
{
    kThreadPriorityLow = 0,
    kThreadPriorityBelowNormal = 1,
    kThreadPriorityNormal = 2,
    kThreadPriorityHigh = 4,
};

// -1: the thread may run on any processor.
enum : std::int32_t
{
    kThreadAnyProcessor = -1
};

// Fields are read by the thread body (the quit request) and by the owner;
// the flags are atomics so that polling them needs no lock.
struct Thread
{
    Thread();
    // A thread still started is asked to quit and joined, so its body never
    // outlives the object it reads.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // 0 when no platform thread exists; cleared when the thread is joined.
    std::atomic<pthread_t> m_Thread;
    // The scheduling priority the platform gave the new thread.
    std::atomic<std::int32_t> m_DefaultPriority;
    // Handed to the affinity hook, which does nothing on this platform.
    std::int32_t m_ProcessorMask;
    void* m_UserData;
    ThreadEntryFunction m_EntryPoint;
    // True from ThreadRun until the entry returned or the thread was joined.
    std::atomic<bool> m_Running;
    // Raised by the owner; the body polls it between units of work.
    std::atomic<bool> m_QuitRequested;
    std::atomic<std::int32_t> m_Priority;
    // Not owned; null means unnamed. Set before ThreadRun. Platform names are
    // cut to the platform's limit (15 bytes here).
    const char* m_Name;

    bool IsRunning() const { return m_Running.load(); }
    bool IsQuitSignaled() const { return m_QuitRequested.load(); }
};

// Not running, no quit request, no entry, priority normal, no name, no handle.
void ThreadInit(Thread& thread);
// Starts the platform thread with `entry(userData)`. A stack size of 0 keeps
// the platform default. Returns false, with a report, when the platform
// refused to create the thread; the wrapper is then left not running.
bool ThreadRun(Thread& thread, ThreadEntryFunction entry, void* userData,
               std::size_t stackSizeBytes = 0, std::int32_t processorMask = kThreadAnyProcessor);
// Raises the quit request (sequentially consistent store).
void ThreadSignalQuit(Thread& thread);
// When running and bit 0 of `signalQuit` is set, raises the quit request;
// then joins and clears running. With bit 0 clear the body must end by itself.
void ThreadWaitForExit(Thread& thread, int signalQuit = 1);
// Joins the platform thread and clears the handle, even when the join failed.
// Joining from the thread itself is reported.
void ThreadJoin(Thread& thread);
// Stores the value; applies it at once when the thread is running. The owner
// or the thread itself may call it.
void ThreadSetPriority(Thread& thread, std::int32_t priority);
// Platform destruction hook: nothing to do here (no join, no detach). Owners
// wait for exit first.
void ThreadDestroy(Thread& thread);
// Sleeps once for the given seconds at microsecond resolution; an interrupted
// sleep is not resumed. Negative or not-a-number durations do not sleep.
void ThreadSleep(double seconds);
// Names the calling thread after `thread.m_Name` (the platform names only
// the calling thread, so each thread names itself).
void SetCurrentThreadName(const Thread& thread);
