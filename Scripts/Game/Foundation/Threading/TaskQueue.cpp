// The queue's posts, enqueues, takes, priority order and disposal.
#include "Scripts/Game/Foundation/Threading/TaskQueue.h"

#include "Platform/ScriptRuntime/BaseLibrary/Equality.h"
#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Scripts/Game/Foundation/Threading/ActionTask.h"

#include <atomic>

namespace Kelvandor
{
void TaskQueue::Ctor()
{
    tasks = ScriptNew<TaskList>();
    // Starts unset to match the empty list; a manual-reset event stays set until Take resets it,
    // so one Set wakes every waiter.
    tasksWaiting = ScriptNew<System::Threading::ManualResetEvent>(false);
}

std::int32_t TaskQueue::get_Count()
{
    ScriptLock lock(tasks);
    return tasks->get_Count();
}

WorkTask* TaskQueue::Post(WorkAction* callback)
{
    // Raises before the task is made, so a refused post leaves nothing behind in the queue.
    CheckPostAllowed();
    WorkTask* task = ScriptNew<ActionTask>(callback);
    Enqueue(task);
    return task;
}

WorkTask* TaskQueue::Post(WorkTask* task)
{
    CheckPostAllowed();
    Enqueue(task);
    return task;
}

void TaskQueue::Enqueue(WorkTask* task)
{
    ScriptLock lock(tasks);
    tasks->Add(task);
    if (ReorderMode == 1 || ReorderMode == 2)
        SortByPriority();
    // Set while the lock is still held: outside it, a Take could empty the list and reset the
    // signal first, and this late Set would then announce tasks that are gone.
    tasksWaiting->Set();
}

void TaskQueue::EnqueueAll(TaskList* sequence)
{
    ScriptLock lock(tasks);
    for (WorkTask* task : *ScriptNullCheck(sequence))
        tasks->Add(task);
    if (ReorderMode == 1 || ReorderMode == 2)
        SortByPriority();
    tasksWaiting->Set();
}

TaskQueue::TaskList* TaskQueue::TakeShare(std::int32_t divisor)
{
    // Integer division: 5 tasks with divisor 0 give 5 / 2 = 2, so two are taken. A quotient of 0
    // means all to Take, so 1 task with divisor 2 is still handed over. The count is read under
    // its own hold of the lock and may be stale by the time Take locks, which is why Take clamps n
    // again.
    return Take(get_Count() / (divisor == 0 ? 2 : divisor));
}

TaskQueue::TaskList* TaskQueue::Take(std::int32_t n)
{
    auto* taken = ScriptNew<TaskList>();
    ScriptLock lock(tasks);
    // Resolved under the lock, so "all" is the same list that is copied below.
    if (n == 0)
        n = tasks->get_Count();
    // A negative share (a negative divisor) takes nothing.
    const std::int32_t count = n < 0 ? 0 : (n < tasks->get_Count() ? n : tasks->get_Count());
    for (std::int32_t i = 0; i < count; ++i)
        taken->Add(tasks->get_Item(i));
    // With 5 tasks and n = 2, items 0 and 1 were copied, and two removals at index 0 leave the
    // other 3 in their order.
    if (count == tasks->get_Count())
        tasks->Clear();
    else
        for (std::int32_t i = 0; i < count; ++i)
            tasks->RemoveAt(0);
    SortAfterTake();
    if (tasks->get_Count() == 0)
        tasksWaiting->Reset();
    return taken;
}

void TaskQueue::SortByPriority()
{
    // Made once; queues on several threads may sort first at the same time.
    std::atomic_ref<System::Comparison<WorkTask*>*> cached(s_PriorityOrder);
    System::Comparison<WorkTask*>* order = cached.load(std::memory_order_acquire);
    if (order == nullptr)
    {
        order = ScriptLambda<System::Comparison<WorkTask*>>(
            [](WorkTask* first, WorkTask* second)
            {
                // The operands are swapped to sort downward: first 5 and second 2 give a = 2, b =
                // 5 and -1, so the 5 goes in front. Equal priorities compare as 0.
                const std::int32_t a = ScriptNullCheck(second)->Priority;
                const std::int32_t b = ScriptNullCheck(first)->Priority;
                return a < b ? -1 : (a > b ? 1 : 0);
            });
        System::Comparison<WorkTask*>* expected = nullptr;
        // The loser of the race finds the winner's order in expected and drops its own.
        if (!cached.compare_exchange_strong(expected, order, std::memory_order_acq_rel))
            order = expected;
    }
    // Enqueue and Take call this while already holding the monitor, so it relies on the lock being
    // re-entrant.
    ScriptLock lock(tasks);
    tasks->Sort(order);
}

void TaskQueue::DisposeQueuedTasks()
{
    for (;;)
    {
        WorkTask* task = nullptr;
        {
            // The break also leaves the outer loop, and the lock is released with this block on
            // either path.
            ScriptLock lock(tasks);
            if (tasks->get_Count() == 0)
                break;
            task = tasks->get_Item(0);
            tasks->RemoveAt(0);
        }
        // Dispose can wait without limit for a started task; under the lock that wait would block
        // every other user of the queue.
        ScriptNullCheck(task)->Dispose();
    }
}

void TaskQueue::CloseSignal()
{
    // Kept closed, not dropped: a later post or drain raises
    // ObjectDisposedException instead of reaching a null signal.
    tasksWaiting->Close();
}

namespace
{
ORVIX_SCRIPT_CLASS(TaskQueue, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    builder.Interface<System::IDisposable>();
    ORVIX_PRIVATE_FIELDS(tasks, tasksWaiting);
    ORVIX_FIELDS(ReorderMode);
    ORVIX_CONSTRUCTOR();
    ORVIX_ABSTRACTS(CheckPostAllowed);
    ORVIX_VIRTUALS(Dispose);
    ORVIX_METHODS(get_Count, Enqueue, EnqueueAll, TakeShare, Take, SortByPriority);
    // Post is overloaded, so the cast picks the overload to register.
    builder.Method<static_cast<WorkTask* (TaskQueue::*)(WorkAction*)>(&TaskQueue::Post)>("Post");
    builder.Method<static_cast<WorkTask* (TaskQueue::*)(WorkTask*)>(&TaskQueue::Post)>("Post");
}
} // namespace
} // namespace Kelvandor
