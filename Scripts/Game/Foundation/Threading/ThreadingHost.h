// The hidden behaviour that owns the main thread's dispatcher, the main
// worker pool and every thread made through it. It makes itself on first
// use; each frame (Update) it drains the main dispatcher and drops the
// threads that are no longer alive; when it goes (OnDestroy) it disposes
// every thread, the dispatcher and the pool. Main thread, except the
// look-ups `MainDispatcher` and `MainPool`, which threads it started use.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/Game/Foundation/Threading/ThreadingDelegates.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Kelvandor
{
struct TaskDispatcher;
struct WorkerPool;
struct WorkThread;

struct ThreadingHost : OrvixEngine::MonoBehaviour
{
    using ThreadList = System::Collections::Generic::List<WorkThread*>;

    TaskDispatcher* mainDispatcher;
    WorkerPool* pool;
    // Without duplicates.
    ThreadList* threads;

    static inline ThreadingHost* s_Instance;

    void Ctor();

    // A host found in the scene is taken as it is (no services until the
    // first NewThread); otherwise a new hidden object carries a new host
    // with its services.
    static void EnsureInstance();
    static ThreadingHost* get_Instance();
    // None until the services were made on the instance.
    static TaskDispatcher* get_MainDispatcher();
    static WorkerPool* get_MainPool();
    // A registered dispatcher for the calling thread and a started pool of
    // the default size, each unless present.
    void EnsureServices();

    // Callback forms: an error the callback raises is logged and the thread
    // ends. The thread targets the calling thread's current dispatcher and
    // is tracked by the host.
    static WorkThread* NewThread(WorkThreadAction* callback, bool autoStart = true);
    static WorkThread* NewThread(WorkAction* callback, bool autoStart = true);
    // Sequence forms: no error wrapper.
    static WorkThread* NewThread(WorkThreadSequence* function, bool autoStart = true);
    static WorkThread* NewThread(WorkSequence* function, bool autoStart = true);
    void Track(WorkThread* thread);

    // The per-frame step.
    void Update();
    // The teardown. A thread (or a pool worker) that does not stop within
    // its second is reported and left running (it cannot be aborted); the
    // teardown goes on with the rest.
    void OnDestroy();

private:
    // The instance with its services made.
    static ThreadingHost* ServedInstance();
    WorkThread* Tracked(WorkThread* thread);
};
} // namespace Kelvandor
