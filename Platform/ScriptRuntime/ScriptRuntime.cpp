// Start-up and shut-down of the runtime, its domain, thread attachment and
// the finaliser thread.
//
// Finalisers: the collector is told to queue finalisable objects instead of
// finalising them on whatever thread allocates; its notifier wakes the
// finaliser thread, which runs the queue (GC_invoke_finalizers).
#include "Platform/ScriptRuntime/ScriptRuntime.h"

#include "Platform/ScriptRuntime/BaseLibrary/AsyncResult.h"
#include "Platform/ScriptRuntime/Internal/GCBackend.h"
#include "Platform/ScriptRuntime/Internal/RuntimeInternal.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Sync/Semaphore.h"
#include "Runtime/Base/Threads/Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>

struct ScriptDomain
{
    std::string name;
};

struct ScriptThread
{
    ThreadId id;
    bool isStartingThread;
};

namespace
{
constinit bool s_CollectorInitialized = false;
constinit std::atomic<bool> s_Started{false};
// Set at engine shut-down, once the metadata tables are gone.
constinit bool s_MetadataReleased = false;
thread_local ScriptThread* t_CurrentThread = nullptr;

ScriptDomain& Domain()
{
    static ScriptDomain s_Domain;
    return s_Domain;
}

ScriptThread& StartingThread()
{
    static ScriptThread s_Thread{};
    return s_Thread;
}

// The finaliser thread and its hand-shake with waiters.
struct Finalizer
{
    // A process that ends without ScriptRuntimeStop still lets the thread
    // finish; it is joined first (declared last), while the rest still exists.
    ~Finalizer()
    {
        quit.store(true, std::memory_order_release);
        wake.Signal();
    }

    Semaphore wake;
    std::atomic<bool> quit{false};
    std::atomic<ThreadId> threadID{0};
    std::mutex passLock;
    std::condition_variable passDone;
    std::uint64_t requestedPasses = 0;
    std::uint64_t completedPasses = 0;
    // The last pass that asked for every finaliser, reachable or not.
    std::uint64_t finalizeAllPass = 0;
    Thread thread;
};

Finalizer& GetFinalizer()
{
    static Finalizer s_Finalizer;
    return s_Finalizer;
}

void NotifyFinalizers()
{
    GetFinalizer().wake.Signal();
}

void* FinalizerThreadMain(void*)
{
    Finalizer& finalizer = GetFinalizer();
    ScriptThread* self = ScriptThreadAttach(ScriptDomainGet());
    finalizer.threadID.store(GetCurrentThreadID(), std::memory_order_release);
    for (;;)
    {
        finalizer.wake.WaitForSignal();
        std::uint64_t requested;
        bool all;
        {
            std::lock_guard<std::mutex> lock(finalizer.passLock);
            requested = finalizer.requestedPasses;
            all = finalizer.finalizeAllPass > finalizer.completedPasses;
        }
        if (all)
            GC_finalize_all();
        else
            GC_invoke_finalizers();
        {
            std::lock_guard<std::mutex> lock(finalizer.passLock);
            finalizer.completedPasses = requested;
        }
        finalizer.passDone.notify_all();
        if (finalizer.quit.load(std::memory_order_acquire))
            break;
    }
    ScriptThreadDetach(self);
    return nullptr;
}

void RunFinalizer(void* object, void*)
{
    System::Object* managed = static_cast<System::Object*>(object);
    const ScriptVTableEntry& entry = managed->m_Class->vtable[System::Object::kSlotFinalize];
    try
    {
        reinterpret_cast<void (*)(System::Object*)>(entry.thunk)(managed);
    }
    catch (const ZolvacExceptionWrapper&)
    {
        // A finaliser's exception ends that finaliser only.
        const std::string text =
            FormatString("An exception was thrown by the finalizer of %s.%s and was ignored",
                         managed->m_Class->namespaceName, managed->m_Class->name);
        ReportLogMessage(text.c_str(), 0, "", __LINE__, kLogModeError, 0);
    }
}

void StartFinalizerThread()
{
    Finalizer& finalizer = GetFinalizer();
    finalizer.quit.store(false);
    ThreadInit(finalizer.thread);
    finalizer.thread.m_Name = "ScriptFinalizer";
    ThreadRun(finalizer.thread, &FinalizerThreadMain, nullptr);
}

// Engine shut-down frees the metadata tables while the engine's allocators
// still exist. A runtime that is still running (a process that shuts the
// engine down without stopping it) keeps them.
void ReleaseMetadataAtShutdown(void*)
{
    if (!s_CollectorInitialized || s_Started.load() || s_MetadataReleased)
        return;
    ScriptMetadataRelease();
    s_MetadataReleased = true;
}

StartupShutdownRegistrar s_MetadataShutdown(nullptr, &ReleaseMetadataAtShutdown);
} // namespace

bool ScriptRuntimeStart(const char* rootDomainName)
{
    if (s_Started.load())
        return true;
    ORVIX_CHECK(!s_MetadataReleased, false,
                "The script runtime cannot start again after the engine has shut down");
    if (!s_CollectorInitialized)
    {
        GC_INIT();
        GC_allow_register_threads();
        GC_set_finalize_on_demand(1);
        GC_set_finalizer_notifier(&NotifyFinalizers);
        s_CollectorInitialized = true;
        StartingThread() = ScriptThread{GetCurrentThreadID(), true};
    }
    t_CurrentThread = &StartingThread();
    Domain().name = rootDomainName != nullptr ? rootDomainName : "";
    const bool linked = ScriptMetadataBuildAndLink();
    ScriptPrepareRuntimeExceptions();
    StartFinalizerThread();
    s_Started.store(true);
    ORVIX_CHECK(linked, false, "The script runtime started with broken class registrations");
    return true;
}

void ScriptRuntimeStop()
{
    if (!s_Started.exchange(false))
        return;
    // Asynchronous delegate calls still running use the runtime; a call
    // stuck for good is reported rather than holding the quit.
    ScriptAsyncCallsWaitForAll(2000);
    Finalizer& finalizer = GetFinalizer();
    finalizer.quit.store(true, std::memory_order_release);
    finalizer.wake.Signal();
    ThreadWaitForExit(finalizer.thread, 0);
}

bool ScriptRuntimeIsStarted()
{
    return s_Started.load();
}

ScriptDomain* ScriptDomainGet()
{
    return &Domain();
}

const char* ScriptDomainGetName(const ScriptDomain* domain)
{
    return domain != nullptr ? domain->name.c_str() : "";
}

ScriptThread* ScriptThreadCurrent()
{
    return t_CurrentThread;
}

ScriptThread* ScriptThreadAttach(ScriptDomain* domain)
{
    ORVIX_CHECK(s_CollectorInitialized, nullptr,
                "ScriptThreadAttach: the script runtime was never started");
    if (t_CurrentThread != nullptr)
        return t_CurrentThread;
    GC_stack_base stackBase;
    ORVIX_CHECK(GC_get_stack_base(&stackBase) == GC_SUCCESS, nullptr,
                "ScriptThreadAttach: the stack of this thread cannot be found");
    GC_register_my_thread(&stackBase);
    // The record is native memory: it holds no managed reference.
    static_assert(sizeof(ScriptThread) <= 16, "thread records are small");
    void* memory = MemoryAllocate(sizeof(ScriptThread), kMemScriptingNativeRuntime,
                                  alignof(ScriptThread), "", __LINE__);
    t_CurrentThread = ::new (memory) ScriptThread{GetCurrentThreadID(), false};
    return t_CurrentThread;
}

void ScriptThreadDetach(ScriptThread* thread)
{
    if (thread == nullptr)
        return;
    ORVIX_CHECK_VOID(thread == t_CurrentThread,
                     "ScriptThreadDetach: a thread can only detach itself");
    if (thread->isStartingThread)
        return;
    ScriptThreadStaticsRelease();
    GC_unregister_my_thread();
    t_CurrentThread = nullptr;
    thread->~ScriptThread();
    MemoryFree(thread, kMemScriptingNativeRuntime);
}

void ScriptGCCollect()
{
    ScriptRequireAttachedThread("collected");
    GC_gcollect();
}

std::uint64_t ScriptGCCollectionCount()
{
    return GC_get_gc_no();
}

std::uint64_t ScriptGCHeapBytesInUse()
{
    const std::size_t size = GC_get_heap_size();
    const std::size_t free = GC_get_free_bytes();
    return size > free ? size - free : 0;
}

namespace
{
// Detaches a thread that was attached implicitly when it ends.
struct ImplicitAttachment
{
    ScriptThread* thread = nullptr;
    ~ImplicitAttachment()
    {
        if (thread != nullptr && thread == t_CurrentThread)
            ScriptThreadDetach(thread);
    }
};
thread_local ImplicitAttachment t_ImplicitAttachment;
} // namespace

void ScriptThreadAttachImplicitly(const char* what)
{
    // Before start-up the collector initialises itself on first use, on the
    // thread that will start the runtime.
    if (!s_CollectorInitialized)
        return;
    char name[32] = "unnamed";
    pthread_getname_np(pthread_self(), name, sizeof(name));
    const std::string text =
        FormatString("Thread '%s' %s without attaching to the script runtime; it is attached now "
                     "(call ScriptThreadAttach first)",
                     name, what);
    ReportLogMessage(text.c_str(), 0, "", __LINE__, kLogModeError, 0);
    t_ImplicitAttachment.thread = ScriptThreadAttach(ScriptDomainGet());
}

namespace
{
// One finaliser pass (of every finaliser, reachable or not, when `all`) on
// the finaliser thread, waited for; inline when called from that thread or
// on a stopped runtime.
void RunFinalizerPass(bool all)
{
    Finalizer& finalizer = GetFinalizer();
    if (!s_Started.load() || GetCurrentThreadID() == finalizer.threadID.load())
    {
        if (all)
            GC_finalize_all();
        else
            GC_invoke_finalizers();
        return;
    }
    std::unique_lock<std::mutex> lock(finalizer.passLock);
    const std::uint64_t wanted = ++finalizer.requestedPasses;
    if (all)
        finalizer.finalizeAllPass = wanted;
    finalizer.wake.Signal();
    finalizer.passDone.wait(lock, [&] { return finalizer.completedPasses >= wanted; });
}
} // namespace

void ScriptGCWaitForPendingFinalizers()
{
    RunFinalizerPass(false);
}

void ScriptRuntimeFinalizeAll()
{
    if (s_CollectorInitialized)
        RunFinalizerPass(true);
}

ThreadId ScriptGetFinalizerThreadID()
{
    return GetFinalizer().threadID.load();
}

void* ScriptHeapAllocateUncollectable(std::size_t bytes)
{
    void* memory = GC_MALLOC_UNCOLLECTABLE(bytes);
    if (memory == nullptr)
        OrvixFatal("The script runtime's metadata heap is exhausted (%zu bytes asked)", bytes);
    std::memset(memory, 0, bytes);
    return memory;
}

void ScriptRegisterFinalizer(System::Object* object)
{
    GC_REGISTER_FINALIZER_NO_ORDER(object, &RunFinalizer, nullptr, nullptr, nullptr);
}

void ScriptGCSuppressFinalize(System::Object* object)
{
    if (object != nullptr && object->m_Class != nullptr && object->m_Class->hasFinalizer)
        GC_REGISTER_FINALIZER_NO_ORDER(object, nullptr, nullptr, nullptr, nullptr);
}
