#include "Runtime/Base/Threads/Thread.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/MemoryRouter.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Threads/Internal/ThreadMath.h"

#include <dlfcn.h>
#include <sched.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
// The Thread whose body runs on this thread; null on threads not started here.
thread_local Thread* t_CurrentThread = nullptr;

// Linux keeps at most 15 bytes of a thread name (16 with the terminator).
constexpr std::size_t kMaxPlatformThreadNameBytes = 15;

// The platform's affinity, destruction and exit hooks have nothing to do here.
void SetThreadProcessorMask(std::int32_t /*processorMask*/) {}

void OnThreadExit() {}

// Sets the priority of `handle` from the priority value; see
// ComputeThreadPriorityTarget for the mapping.
void ApplyThreadPriority(pthread_t handle, std::int32_t priorityValue, int defaultPriority)
{
    int policy = 0;
    sched_param param;
    if (pthread_getschedparam(handle, &policy, &param) != 0)
        return;
    int target =
        ComputeThreadPriorityTarget(priorityValue, defaultPriority, sched_get_priority_min(policy),
                                    sched_get_priority_max(policy));
    if (target == param.sched_priority)
        return;
    param.sched_priority = target;
    pthread_setschedparam(handle, policy, &param);
}

void* ThreadEntry(void* argument)
{
    Thread& thread = *static_cast<Thread*>(argument);
    t_CurrentThread = &thread;

    // The thread's temporary allocator (label TempAlloc) first: the body and
    // everything it calls may use it.
    GetMemoryRouter().ThreadInitialize(0);
    SetThreadProcessorMask(thread.m_ProcessorMask);
    SetCurrentThreadName(thread);

    void* result = thread.m_EntryPoint(thread.m_UserData);

    // Owners polling IsRunning treat the thread as done from here on: the
    // Thread is not touched again.
    thread.m_Running.store(false);
    t_CurrentThread = nullptr;

    GetMemoryRouter().ThreadCleanup();
    OnThreadExit();
    return result;
}
} // namespace

Thread::Thread()
{
    ThreadInit(*this);
}

Thread::~Thread()
{
    if (m_Thread.load() != 0)
        ThreadWaitForExit(*this, 1);
    ThreadDestroy(*this);
}

void ThreadInit(Thread& thread)
{
    thread.m_Thread.store(0);
    thread.m_DefaultPriority.store(0);
    thread.m_ProcessorMask = kThreadAnyProcessor;
    thread.m_UserData = nullptr;
    thread.m_EntryPoint = nullptr;
    thread.m_Running.store(false);
    thread.m_QuitRequested.store(false);
    thread.m_Priority.store(kThreadPriorityNormal);
    thread.m_Name = nullptr;
}

bool ThreadRun(Thread& thread, ThreadEntryFunction entry, void* userData,
               std::size_t stackSizeBytes, std::int32_t processorMask)
{
    ORVIX_PRECONDITION(entry != nullptr, false, "ThreadRun: no entry function");
    // Starting over an unjoined thread would lose its handle for good.
    ORVIX_PRECONDITION(thread.m_Thread.load() == 0, false,
                       "ThreadRun: thread '%s' was started and not joined",
                       thread.m_Name != nullptr ? thread.m_Name : "");

    thread.m_QuitRequested.store(false);
    thread.m_EntryPoint = entry;
    thread.m_UserData = userData;
    thread.m_Running.store(true);
    thread.m_DefaultPriority.store(0);
    thread.m_ProcessorMask = processorMask;

    pthread_attr_t attributes;
    pthread_attr_t* usedAttributes = nullptr;
    int error = 0;
    if (stackSizeBytes != 0)
    {
        pthread_attr_init(&attributes);
        usedAttributes = &attributes;
        error = pthread_attr_setstacksize(&attributes, stackSizeBytes);
    }
    pthread_t handle = 0;
    if (error == 0)
        error = pthread_create(&handle, usedAttributes, ThreadEntry, &thread);
    if (usedAttributes != nullptr)
        pthread_attr_destroy(usedAttributes);

    if (error != 0)
        thread.m_Running.store(false);
    ORVIX_CHECK(error == 0, false, "Could not create thread '%s' (stack size %zu): %s",
                thread.m_Name != nullptr ? thread.m_Name : "", stackSizeBytes,
                std::strerror(error));
    thread.m_Thread.store(handle);

    int policy = 0;
    sched_param param;
    if (pthread_getschedparam(handle, &policy, &param) == 0)
        thread.m_DefaultPriority.store(param.sched_priority);

    std::int32_t priority = thread.m_Priority.load();
    if (priority != kThreadPriorityNormal)
        ApplyThreadPriority(handle, priority, thread.m_DefaultPriority.load());
    return true;
}

void ThreadSignalQuit(Thread& thread)
{
    thread.m_QuitRequested.store(true);
}

void ThreadWaitForExit(Thread& thread, int signalQuit)
{
    if (thread.m_Running.load() && (signalQuit & 1) != 0)
        ThreadSignalQuit(thread);
    ThreadJoin(thread);
    thread.m_Running.store(false);
}

void ThreadJoin(Thread& thread)
{
    pthread_t handle = thread.m_Thread.load();
    if (handle != 0 && pthread_equal(handle, pthread_self()))
    {
        char message[256];
        std::snprintf(message, sizeof(message), "***Thread '%s' tried to join itself!***",
                      thread.m_Name != nullptr ? thread.m_Name : "");
        ReportLogMessage(message, 0, "", __LINE__, kLogModeError, 0);
    }
    if (handle == 0)
        return;
    int result = pthread_join(handle, nullptr);
    if (result != 0)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Error joining threads: %d", result);
        ReportLogMessage(message, 0, "", __LINE__, kLogModeError, 0);
    }
    thread.m_Thread.store(0);
}

void ThreadSetPriority(Thread& thread, std::int32_t priority)
{
    if (thread.m_Priority.load() == priority)
        return;
    thread.m_Priority.store(priority);
    if (!thread.m_Running.load())
        return;
    // On the thread itself the handle may not be stored yet: its creator
    // stores it after the platform call returns.
    pthread_t handle = t_CurrentThread == &thread ? pthread_self() : thread.m_Thread.load();
    if (handle != 0)
        ApplyThreadPriority(handle, priority, thread.m_DefaultPriority.load());
}

void ThreadDestroy(Thread& /*thread*/) {}

void ThreadSleep(double seconds)
{
    ThreadSleepDuration duration = ComputeThreadSleepDuration(seconds);
    timespec request;
    request.tv_sec = static_cast<time_t>(duration.seconds);
    request.tv_nsec = static_cast<long>(duration.nanoseconds);
    nanosleep(&request, nullptr);
}

void SetCurrentThreadName(const Thread& thread)
{
    if (thread.m_Name == nullptr)
        return;
    // Looked up at every call: the function is optional on the platforms the
    // engine runs on.
    typedef int (*SetNameFunction)(pthread_t, const char*);
    SetNameFunction setName =
        reinterpret_cast<SetNameFunction>(dlsym(RTLD_DEFAULT, "pthread_setname_np"));
    if (setName == nullptr)
        return;

    // Longer names are refused by the platform; cut them instead, without
    // splitting a UTF-8 sequence.
    char name[kMaxPlatformThreadNameBytes + 1];
    std::size_t length = std::strlen(thread.m_Name);
    if (length > kMaxPlatformThreadNameBytes)
    {
        length = kMaxPlatformThreadNameBytes;
        while (length > 0 && (static_cast<unsigned char>(thread.m_Name[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(name, thread.m_Name, length);
    name[length] = '\0';
    setName(pthread_self(), name);
}
