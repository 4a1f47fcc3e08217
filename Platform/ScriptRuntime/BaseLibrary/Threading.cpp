// Monitors live behind the object header's lock word: a record in collector
// memory made on the first lock (the object keeps it alive; objects in
// unscanned memory, strings and arrays of numbers, get an uncollectable
// one). Events keep theirs the same way.
#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"

#include "Platform/ScriptRuntime/BaseLibrary/AppDomain.h"

#include "Platform/ScriptRuntime/Internal/GCBackend.h"
#include "Platform/ScriptRuntime/Internal/RuntimeInternal.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

namespace
{
struct MonitorRecord
{
    pthread_mutex_t mutex;
    // Wait and Pulse; guarded by the mutex, like the two counts.
    pthread_cond_t condition;
    std::atomic<pthread_t> owner;
    std::int32_t depth;
    // Threads inside Wait, and the pulses none of them took yet (never more
    // than the waiters, so a pulse with nobody waiting is lost). Each pulse
    // starts a new generation; a waiter takes only pulses of a generation
    // later than the one it started waiting in, so a thread that waits
    // after a pulse cannot take it from the thread it was meant for.
    std::int32_t waiters;
    std::int32_t pulses;
    std::uint32_t generation;
};

void InitWaitCondition(pthread_cond_t* condition)
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(condition, &attributes);
    pthread_condattr_destroy(&attributes);
}

// The monotonic time `milliseconds` from now.
timespec DeadlineAfter(std::int32_t milliseconds)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        ++deadline.tv_sec;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

void* NewSyncRecord(std::size_t bytes, bool keptByScannedObject)
{
    ScriptRequireAttachedThread("used a monitor");
    void* memory =
        keptByScannedObject ? GC_MALLOC_ATOMIC(bytes) : GC_MALLOC_ATOMIC_UNCOLLECTABLE(bytes);
    if (memory == nullptr)
        ScriptRaiseOutOfMemory();
    return memory;
}

MonitorRecord* RecordOf(System::Object* target)
{
    if (target == nullptr)
        ScriptRaiseArgumentNull("obj");
    auto* word = reinterpret_cast<std::atomic<void*>*>(&target->m_Monitor);
    if (void* existing = word->load(std::memory_order_acquire))
        return static_cast<MonitorRecord*>(existing);
    auto* record = static_cast<MonitorRecord*>(
        NewSyncRecord(sizeof(MonitorRecord), target->m_Class->hasReferences));
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&record->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    InitWaitCondition(&record->condition);
    record->owner.store(pthread_t{}, std::memory_order_relaxed);
    record->depth = 0;
    record->waiters = 0;
    record->pulses = 0;
    record->generation = 0;
    void* expected = nullptr;
    if (!word->compare_exchange_strong(expected, record, std::memory_order_acq_rel))
        return static_cast<MonitorRecord*>(expected);
    return record;
}

struct EventRecord
{
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    bool isSet;
    bool isClosed;
};

// WaitAny's waiters sleep on one process-wide condition; every Set and Close
// wakes them to look again. The count lets a Set skip the lock while nobody
// waits on several events: a waiter counts itself before it reads the
// events (each under its record's lock), a Set reads the count after its
// record's lock, so one of the two always sees the other.
struct AnyWaiters
{
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t condition;
    std::atomic<std::int32_t> count{0};

    AnyWaiters() { InitWaitCondition(&condition); }
};

AnyWaiters& GetAnyWaiters()
{
    static AnyWaiters s_Waiters;
    return s_Waiters;
}

void WakeAnyWaiters()
{
    AnyWaiters& waiters = GetAnyWaiters();
    if (waiters.count.load(std::memory_order_seq_cst) == 0)
        return;
    pthread_mutex_lock(&waiters.mutex);
    pthread_cond_broadcast(&waiters.condition);
    pthread_mutex_unlock(&waiters.mutex);
}

[[noreturn]] void RaiseEventClosed()
{
    ScriptRaise<System::ObjectDisposedException>("Safe handle has been closed");
}

// The locked record of an open event; a closed one raises, unlocked.
EventRecord* LockOpenRecord(System::Threading::ManualResetEvent* event)
{
    auto* record = static_cast<EventRecord*>(event->m_State);
    pthread_mutex_lock(&record->mutex);
    if (record->isClosed)
    {
        pthread_mutex_unlock(&record->mutex);
        RaiseEventClosed();
    }
    return record;
}
} // namespace

void System::Threading::Monitor::Enter(Object* target)
{
    MonitorRecord* record = RecordOf(target);
    pthread_mutex_lock(&record->mutex);
    record->owner.store(pthread_self(), std::memory_order_relaxed);
    ++record->depth;
}

bool System::Threading::Monitor::TryEnter(Object* target)
{
    MonitorRecord* record = RecordOf(target);
    if (pthread_mutex_trylock(&record->mutex) != 0)
        return false;
    record->owner.store(pthread_self(), std::memory_order_relaxed);
    ++record->depth;
    return true;
}

namespace
{
// The record of a monitor the calling thread holds.
MonitorRecord* HeldRecordOf(System::Object* target)
{
    MonitorRecord* record = RecordOf(target);
    if (record->depth == 0 ||
        !pthread_equal(record->owner.load(std::memory_order_relaxed), pthread_self()))
        ScriptRaise<System::Threading::SynchronizationLockException>(
            "Object synchronization method was called from an unsynchronized block of code.");
    return record;
}
} // namespace

void System::Threading::Monitor::Exit(Object* target)
{
    MonitorRecord* record = HeldRecordOf(target);
    if (--record->depth == 0)
        record->owner.store(pthread_t{}, std::memory_order_relaxed);
    pthread_mutex_unlock(&record->mutex);
}

bool System::Threading::Monitor::Wait(Object* target)
{
    return Wait(target, -1);
}

bool System::Threading::Monitor::Wait(Object* target, std::int32_t millisecondsTimeout)
{
    if (millisecondsTimeout < -1)
        ScriptRaiseArgumentOutOfRange("millisecondsTimeout");
    MonitorRecord* record = HeldRecordOf(target);
    const timespec deadline = DeadlineAfter(millisecondsTimeout < 0 ? 0 : millisecondsTimeout);
    // The condition wait releases the mutex only when it is held once.
    const std::int32_t depth = record->depth;
    for (std::int32_t i = 1; i < depth; ++i)
        pthread_mutex_unlock(&record->mutex);
    record->depth = 0;
    record->owner.store(pthread_t{}, std::memory_order_relaxed);
    ++record->waiters;
    const std::uint32_t generation = record->generation;
    const auto canTake = [record, generation]
    { return record->pulses > 0 && record->generation != generation; };
    bool timedOut = false;
    while (!canTake() && !timedOut)
    {
        if (millisecondsTimeout < 0)
            pthread_cond_wait(&record->condition, &record->mutex);
        else
            timedOut =
                pthread_cond_timedwait(&record->condition, &record->mutex, &deadline) == ETIMEDOUT;
    }
    // A pulse that came with the time-out still counts.
    const bool pulsed = canTake();
    if (pulsed)
        --record->pulses;
    --record->waiters;
    for (std::int32_t i = 1; i < depth; ++i)
        pthread_mutex_lock(&record->mutex);
    record->owner.store(pthread_self(), std::memory_order_relaxed);
    record->depth = depth;
    return pulsed;
}

void System::Threading::Monitor::Pulse(Object* target)
{
    MonitorRecord* record = HeldRecordOf(target);
    if (record->pulses < record->waiters)
    {
        ++record->pulses;
        ++record->generation;
        // Every waiter looks: the one woken might be too new to take it.
        pthread_cond_broadcast(&record->condition);
    }
}

void System::Threading::Monitor::PulseAll(Object* target)
{
    MonitorRecord* record = HeldRecordOf(target);
    if (record->pulses < record->waiters)
    {
        record->pulses = record->waiters;
        ++record->generation;
        pthread_cond_broadcast(&record->condition);
    }
}

void System::Threading::ManualResetEvent::Ctor(bool initialState)
{
    auto* record = static_cast<EventRecord*>(NewSyncRecord(sizeof(EventRecord), true));
    pthread_mutex_init(&record->mutex, nullptr);
    InitWaitCondition(&record->condition);
    record->isSet = initialState;
    record->isClosed = false;
    m_State = record;
}

bool System::Threading::ManualResetEvent::Set()
{
    EventRecord* record = LockOpenRecord(this);
    record->isSet = true;
    pthread_cond_broadcast(&record->condition);
    pthread_mutex_unlock(&record->mutex);
    WakeAnyWaiters();
    return true;
}

bool System::Threading::ManualResetEvent::Reset()
{
    EventRecord* record = LockOpenRecord(this);
    record->isSet = false;
    pthread_mutex_unlock(&record->mutex);
    return true;
}

bool System::Threading::ManualResetEvent::WaitOne()
{
    return WaitOne(-1);
}

bool System::Threading::ManualResetEvent::WaitOne(std::int32_t millisecondsTimeout)
{
    if (millisecondsTimeout < -1)
        ScriptRaiseArgumentOutOfRange("millisecondsTimeout");
    const timespec deadline = DeadlineAfter(millisecondsTimeout < 0 ? 0 : millisecondsTimeout);
    EventRecord* record = LockOpenRecord(this);
    // A zero time-out is a test: a timed wait on a passed deadline still
    // sleeps for the timer's slack (tens of microseconds).
    bool timedOut = millisecondsTimeout == 0;
    while (!record->isSet && !record->isClosed && !timedOut)
    {
        if (millisecondsTimeout < 0)
            pthread_cond_wait(&record->condition, &record->mutex);
        else
            timedOut =
                pthread_cond_timedwait(&record->condition, &record->mutex, &deadline) == ETIMEDOUT;
    }
    const bool isSet = record->isSet;
    const bool isClosed = record->isClosed;
    pthread_mutex_unlock(&record->mutex);
    if (isClosed)
        RaiseEventClosed();
    return isSet;
}

void System::Threading::ManualResetEvent::Close()
{
    auto* record = static_cast<EventRecord*>(m_State);
    pthread_mutex_lock(&record->mutex);
    record->isClosed = true;
    pthread_cond_broadcast(&record->condition);
    pthread_mutex_unlock(&record->mutex);
    WakeAnyWaiters();
}

namespace
{
// -1 while none of the events is set; raises for a closed one. The lowest
// index wins.
std::int32_t FirstSetEvent(ScriptArray<System::Threading::WaitHandle*>* handles)
{
    for (std::int32_t i = 0; i < handles->Length(); ++i)
    {
        auto* event = static_cast<System::Threading::ManualResetEvent*>(handles->AtUnchecked(i));
        EventRecord* record = LockOpenRecord(event);
        const bool isSet = record->isSet;
        pthread_mutex_unlock(&record->mutex);
        if (isSet)
            return i;
    }
    return -1;
}

// Keeps the waiter counted and the shared lock held; both released when a
// raise leaves the wait.
class AnyWaitScope
{
public:
    explicit AnyWaitScope(AnyWaiters& waiters) : m_Waiters(waiters)
    {
        pthread_mutex_lock(&m_Waiters.mutex);
        m_Waiters.count.fetch_add(1, std::memory_order_seq_cst);
    }
    ~AnyWaitScope()
    {
        m_Waiters.count.fetch_sub(1, std::memory_order_seq_cst);
        pthread_mutex_unlock(&m_Waiters.mutex);
    }
    AnyWaitScope(const AnyWaitScope&) = delete;
    AnyWaitScope& operator=(const AnyWaitScope&) = delete;

private:
    AnyWaiters& m_Waiters;
};
} // namespace

std::int32_t System::Threading::WaitHandle::WaitAny(ScriptArray<WaitHandle*>* waitHandles)
{
    return WaitAny(waitHandles, -1);
}

std::int32_t System::Threading::WaitHandle::WaitAny(ScriptArray<WaitHandle*>* waitHandles,
                                                    std::int32_t millisecondsTimeout)
{
    if (waitHandles == nullptr)
        ScriptRaiseArgumentNull("waitHandles");
    if (waitHandles->Length() == 0)
        ScriptRaiseArgument("Waithandle array may not be empty.");
    for (std::int32_t i = 0; i < waitHandles->Length(); ++i)
    {
        // Every wait handle of this runtime is a manual-reset event.
        if (waitHandles->AtUnchecked(i) == nullptr)
            ScriptRaiseArgumentNull("waitHandles");
    }
    if (millisecondsTimeout < -1)
        ScriptRaiseArgumentOutOfRange("millisecondsTimeout");
    const timespec deadline = DeadlineAfter(millisecondsTimeout < 0 ? 0 : millisecondsTimeout);
    AnyWaiters& waiters = GetAnyWaiters();
    AnyWaitScope scope(waiters);
    for (;;)
    {
        const std::int32_t index = FirstSetEvent(waitHandles);
        if (index >= 0)
            return index;
        if (millisecondsTimeout == 0)
            return WaitTimeout;
        if (millisecondsTimeout < 0)
            pthread_cond_wait(&waiters.condition, &waiters.mutex);
        else if (pthread_cond_timedwait(&waiters.condition, &waiters.mutex, &deadline) == ETIMEDOUT)
        {
            // A Set that came with the time-out still counts.
            const std::int32_t last = FirstSetEvent(waitHandles);
            return last >= 0 ? last : WaitTimeout;
        }
    }
}

// Threads -----------------------------------------------------------------------------

namespace
{
// What the native thread needs: the managed thread behind a strong handle
// while it may still run, and the end of the run for timed joins.
struct NativeThread
{
    std::thread thread;
    ScriptStrongHandle managed;
    std::mutex mutex;
    std::condition_variable ended;
    bool hasEnded = false;
    bool isJoined = false;
};

std::int32_t LoadThreadState(System::Threading::Thread* thread)
{
    return std::atomic_ref<std::int32_t>(thread->m_State).load(std::memory_order_acquire);
}

void StoreThreadState(System::Threading::Thread* thread, std::int32_t state)
{
    std::atomic_ref<std::int32_t>(thread->m_State).store(state, std::memory_order_release);
}

void ReportEscapedThreadExceptionText(const char* what)
{
    const std::string text = FormatString("An exception escaped a script thread: %s", what);
    ReportLogMessage(text.c_str(), 0, "", __LINE__, kLogModeError, 0);
}
} // namespace

// The domain's unhandled-exception handlers see it first; without any, or
// when a handler raises in turn, it is reported here. The thread ends either
// way and the process goes on.
void ScriptReportEscapedThreadException(const ZolvacExceptionWrapper& escaped)
{
    try
    {
        if (System::AppDomain::get_CurrentDomain()->RaiseUnhandledException(escaped.GetException(), false))
            return;
    }
    catch (const ZolvacExceptionWrapper& fromHandler)
    {
        ReportEscapedThreadExceptionText(fromHandler.what());
        return;
    }
    ReportEscapedThreadExceptionText(escaped.what());
}

namespace
{
void RunManagedThread(System::Threading::Thread* self, NativeThread* native)
{
    ScriptThread* attached = ScriptThreadAttach(ScriptDomainGet());
    try
    {
        if (self->m_Start != nullptr)
            self->m_Start->Invoke();
        else if (self->m_ParameterizedStart != nullptr)
            self->m_ParameterizedStart->Invoke(self->m_Parameter);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        ScriptReportEscapedThreadException(wrapper);
    }
    StoreThreadState(self, 2);
    ScriptThreadDetach(attached);
    std::lock_guard<std::mutex> lock(native->mutex);
    native->hasEnded = true;
    native->ended.notify_all();
}
} // namespace

void System::Threading::Thread::Ctor(ThreadStart* start)
{
    if (start == nullptr)
        ScriptRaiseArgumentNull("start");
    m_Start = start;
}

void System::Threading::Thread::Ctor(ParameterizedThreadStart* start)
{
    if (start == nullptr)
        ScriptRaiseArgumentNull("start");
    m_ParameterizedStart = start;
}

void System::Threading::Thread::Start(Object* parameter)
{
    if (m_ParameterizedStart == nullptr)
        ScriptRaise<InvalidOperationException>(
            "The thread was created with a ThreadStart delegate that does not accept a parameter.");
    if (m_State == 0)
        m_Parameter = parameter;
    Start();
}

void System::Threading::Mutex::Ctor(bool initiallyOwned)
{
    if (initiallyOwned)
        Monitor::Enter(this);
}

bool System::Threading::Mutex::WaitOne()
{
    Monitor::Enter(this);
    return true;
}

void System::Threading::Mutex::ReleaseMutex()
{
    Monitor::Exit(this);
}

void System::Threading::Thread::Start()
{
    if (m_State != 0)
        ScriptRaise<InvalidOperationException>(
            "Thread is running or terminated; it cannot restart.");
    StoreThreadState(this, 1);
    // Owned through m_Native from here on; freed by the finaliser.
    NativeThread* native = std::make_unique<NativeThread>().release();
    native->managed = ScriptStrongHandle(this);
    m_Native = native;
    native->thread = std::thread(&RunManagedThread, this, native);
}

void System::Threading::Thread::Join()
{
    Join(-1);
}

bool System::Threading::Thread::Join(std::int32_t millisecondsTimeout)
{
    if (millisecondsTimeout < -1)
        ScriptRaiseArgumentOutOfRange("millisecondsTimeout");
    auto* native = static_cast<NativeThread*>(m_Native);
    if (native == nullptr)
        ScriptRaise<InvalidOperationException>("Thread has not been started.");
    std::unique_lock<std::mutex> lock(native->mutex);
    const auto hasEnded = [native] { return native->hasEnded; };
    if (millisecondsTimeout < 0)
        native->ended.wait(lock, hasEnded);
    else if (!native->ended.wait_for(lock, std::chrono::milliseconds(millisecondsTimeout),
                                     hasEnded))
        return false;
    if (!native->isJoined)
    {
        // The thread has left its last lock: only its return is left.
        native->isJoined = true;
        native->thread.join();
        // Nothing runs it any more; the collector may take this object now.
        native->managed.Reset();
    }
    return true;
}

bool System::Threading::Thread::get_IsAlive()
{
    return LoadThreadState(this) == 1;
}

void System::Threading::Thread::Abort()
{
    ScriptRaise<NotSupportedException>("Thread abort is not supported on this platform.");
}

// Reached only once a join released the handle (a thread never joined keeps
// itself alive).
void System::Threading::Thread::Finalize_Impl()
{
    std::unique_ptr<NativeThread> native(static_cast<NativeThread*>(m_Native));
    m_Native = nullptr;
}

void System::Threading::Thread::Sleep(std::int32_t millisecondsTimeout)
{
    if (millisecondsTimeout < -1)
        ScriptRaiseArgumentOutOfRange("millisecondsTimeout");
    std::this_thread::sleep_for(
        std::chrono::milliseconds(millisecondsTimeout < 0 ? 0 : millisecondsTimeout));
}

namespace
{
using namespace System::Threading;
ORVIX_SCRIPT_CLASS(WaitHandle, "mscorlib.dll", "System.Threading")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    builder.Method<static_cast<std::int32_t (*)(ScriptArray<WaitHandle*>*, std::int32_t)>(
        &WaitHandle::WaitAny)>("WaitAny");
}
ORVIX_SCRIPT_CLASS(ManualResetEvent, "mscorlib.dll", "System.Threading")
{
    builder.Parent<WaitHandle>();
    ORVIX_PRIVATE_FIELDS(m_State);
    ORVIX_CONSTRUCTOR(bool);
    ORVIX_METHODS(Set, Reset, Close);
}
ORVIX_SCRIPT_CLASS(System::Threading::Mutex, "mscorlib.dll", "System.Threading")
{
    builder.Parent<WaitHandle>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(bool);
    ORVIX_METHODS(WaitOne, ReleaseMutex);
}
ORVIX_SCRIPT_CLASS(ThreadStart, "mscorlib.dll", "System.Threading") {}
ORVIX_SCRIPT_CLASS(ParameterizedThreadStart, "mscorlib.dll", "System.Threading") {}
ORVIX_SCRIPT_CLASS(System::Threading::Thread, "mscorlib.dll", "System.Threading")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_PRIVATE_FIELDS(m_Start, m_ParameterizedStart, m_Parameter, m_Native, m_State);
    ORVIX_CONSTRUCTOR(ThreadStart*);
    ORVIX_CONSTRUCTOR(ParameterizedThreadStart*);
    ORVIX_METHODS(get_IsAlive, Abort, Sleep);
    builder.Method<static_cast<void (Thread::*)()>(&Thread::Start)>("Start");
    builder.Method<static_cast<void (Thread::*)(System::Object*)>(&Thread::Start)>("Start");
    builder.Method<static_cast<void (Thread::*)()>(&Thread::Join)>("Join");
    builder.Method<static_cast<bool (Thread::*)(std::int32_t)>(&Thread::Join)>("Join");
    ORVIX_OVERRIDES(Finalize);
}
} // namespace
