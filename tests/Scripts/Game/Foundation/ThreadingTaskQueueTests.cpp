// Tasks, queues and the main-thread dispatcher on the test thread: takes and
// shares, registration and its refusals, cancel before the run, disposal,
// nested tasks of a main-thread task, the drain, the typed results, and the
// mended failure of a raising task.
#include "Scripts/Game/Foundation/Threading/FuncTask.h"
#include "Scripts/Game/Foundation/Threading/SequenceWorkThread.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Foundation/ThreadingTestSupport.h"

#include <string>

namespace
{
using namespace KelvandorTests;
using namespace Kelvandor;
using System::Object;

// A task whose work is a sequence.
struct SequenceTask : WorkTask
{
    // Handed back as it is by Execute_Impl, so the items a test puts into the sequence are exactly
    // what the running task steps through.
    System::Collections::IEnumerator* m_Sequence;
    System::Collections::IEnumerator* Execute_Impl() { return m_Sequence; }
};

ORVIX_SCRIPT_CLASS(SequenceTask, "KelvandorTests.dll", "KelvandorTests")
{
    builder.Parent<WorkTask>();
    ORVIX_FIELDS(m_Sequence);
    // The override is listed as Execute while the C++ method carries the _Impl suffix;
    // ItemSequence follows the same pattern with MoveNext.
    ORVIX_OVERRIDES(Execute);
}

// SequenceTask declares no constructor of its own, so the one of WorkTask is called by hand before
// the sequence is stored.
SequenceTask* TaskOf(System::Collections::IEnumerator* sequence)
{
    auto* task = ScriptNew<SequenceTask>();
    task->WorkTask::Ctor();
    task->m_Sequence = sequence;
    return task;
}

using ThreadingTaskQueue = ThreadingTest;

TEST_F(ThreadingTaskQueue, TakesAndSharesTakeFromTheFrontAndResetTheSignalWhenEmptied)
{
    struct Case
    {
        const char* what;
        std::int32_t queued;
        bool share;
        std::int32_t argument;
        std::int32_t taken;
    };
    // Take counts tasks and treats 0 as all of them. TakeShare divides the queue length by its
    // argument, with 0 standing for 2: 5 queued gives 5 / 2 = 2, and 7 / 4 gives 1. With 3 queued,
    // 3 / 8 gives 0, and such a share takes all 3 rather than none.
    const Case cases[] = {
        {"Take(0) takes all", 5, false, 0, 5},
        {"Take(2) takes two", 5, false, 2, 2},
        {"Take(n > count) empties", 3, false, 9, 3},
        {"Take(-1) takes none", 3, false, -1, 0},
        {"TakeShare(0) divides by 2", 5, true, 0, 2},
        {"TakeShare(4) truncates", 7, true, 4, 1},
        {"TakeShare(8) of 3: a share of 0 takes all", 3, true, 8, 3},
    };
    for (const Case& c : cases)
    {
        // Passing false keeps the dispatcher from registering itself, so a fresh one can be built
        // for each case without the refusal that meets a second registering one.
        auto* queue = ScriptNew<TaskDispatcher>(false);
        auto* counter = ScriptNew<RunCounter>();
        auto* all = ScriptNew<TaskQueue::TaskList>();
        for (std::int32_t i = 0; i < c.queued; ++i)
        {
            all->Add(CountingTask(counter));
            queue->Enqueue(all->get_Item(i));
        }
        TaskQueue::TaskList* taken =
            c.share ? queue->TakeShare(c.argument) : queue->Take(c.argument);
        // An assertion rather than an expectation, because the loop below indexes the taken list
        // up to this count.
        ASSERT_EQ(c.taken, taken->get_Count()) << c.what;
        for (std::int32_t i = 0; i < c.taken; ++i)
            EXPECT_EQ(all->get_Item(i), taken->get_Item(i)) << c.what << ": queue order";
        EXPECT_EQ(c.queued - c.taken, queue->get_Count()) << c.what;
        // WaitOne(0) polls without blocking. The signal has to agree with what is left: still set
        // after Take(2) of 5, unset once a take has emptied the queue.
        EXPECT_EQ(queue->get_Count() > 0, queue->tasksWaiting->WaitOne(0)) << c.what;
        EXPECT_EQ(0, counter->Runs()) << c.what << ": a take runs nothing";
    }

    auto* queue = ScriptNew<TaskDispatcher>(false);
    // A set signal therefore does not prove that a task is queued; code woken by it must cope with
    // an empty queue.
    queue->EnqueueAll(ScriptNew<TaskQueue::TaskList>());
    EXPECT_TRUE(queue->tasksWaiting->WaitOne(0)) << "set even for an empty sequence";
}

TEST_F(ThreadingTaskQueue, ReorderModesRunHigherPriorityFirst)
{
    auto* queue = ScriptNew<TaskDispatcher>(false);
    queue->ReorderMode = 1;
    auto* order = ScriptNew<CallLog>();
    // The priorities arrive neither rising nor falling, so the expected 5, 3, 1 can be confused
    // neither with the order of arrival (1, 5, 3) nor with an ascending sort (1, 3, 5).
    for (std::int32_t priority : {1, 5, 3})
    {
        auto* task = ScriptNew<ActionTask>(ScriptLambda<WorkAction>(
            [order, priority] { order->Add(System::String::Concat(priority)); }));
        task->Priority = priority;
        queue->Enqueue(task);
    }
    queue->RunPending();
    EXPECT_EQ((std::vector<std::string>{"5", "3", "1"}), Texts(order));
}

TEST_F(ThreadingTaskQueue, RegistrationCurrentMainAndTheirRefusals)
{
    // With no dispatcher or pool registered yet, the getters raise instead of returning null.
    // Where the test needs to see the null itself it reads the static fields directly.
    EXPECT_EQ("System.InvalidOperationException",
              RaisedClass([] { TaskDispatcher::get_Current(); }));
    EXPECT_EQ("System.InvalidOperationException", RaisedClass([] { TaskDispatcher::get_Main(); }));
    EXPECT_EQ("System.InvalidOperationException",
              RaisedClass([] { TaskDispatcher::get_RunningTask(); }));
    EXPECT_EQ("System.InvalidOperationException", RaisedClass([] { WorkerPool::get_Main(); }));
    EXPECT_EQ("System.InvalidOperationException",
              RaisedClass([] { ScriptNew<WorkerPool>(1, false); }))
        << "a pool needs its creator's dispatcher";
    EXPECT_EQ("System.InvalidOperationException",
              RaisedClass([] { ScriptNew<SequenceWorkThread>(nullptr, false); }))
        << "so does a work thread";
    EXPECT_EQ(nullptr, WorkerPool::s_Main) << "the refused pool did not become the main one";

    // The unregistered dispatcher leaves s_Main null; the one built next with the default argument
    // becomes both the current and the main one.
    auto* unregistered = ScriptNew<TaskDispatcher>(false);
    EXPECT_EQ(nullptr, TaskDispatcher::s_Main);
    auto* main = ScriptNew<TaskDispatcher>();
    EXPECT_EQ(main, TaskDispatcher::get_Current());
    EXPECT_EQ(main, TaskDispatcher::get_Main());
    EXPECT_EQ("System.InvalidOperationException", RaisedClass([] { ScriptNew<TaskDispatcher>(); }))
        << "a second registering dispatcher";
    EXPECT_EQ(main, TaskDispatcher::get_Current()) << "unchanged";

    auto* counter = ScriptNew<RunCounter>();
    // Post refuses when the target is the calling thread's current dispatcher. The same thread may
    // post to the unregistered one, as shown below, which is why other tests here can post and
    // drain on a single thread. The cast picks the overload that takes a finished task.
    EXPECT_EQ("System.InvalidOperationException",
              RaisedClass([&] { main->Post(static_cast<WorkTask*>(CountingTask(counter))); }))
        << "posting to one's own dispatcher";
    EXPECT_EQ(0, main->get_Count()) << "nothing queued before the error";
    EXPECT_NE(nullptr, unregistered->Post(static_cast<WorkTask*>(CountingTask(counter))));

    // Disposing the registered dispatcher clears both the current and the main reference.
    main->Dispose();
    EXPECT_EQ(nullptr, TaskDispatcher::s_Current.Get());
    EXPECT_EQ(nullptr, TaskDispatcher::s_Main);
}

TEST_F(ThreadingTaskQueue, CancelledBeforeItsRunAndDisposedTasks)
{
    auto* queue = ScriptNew<TaskDispatcher>(false);
    auto* counter = ScriptNew<RunCounter>();
    ActionTask* cancelled = CountingTask(counter);
    // Cancelling does not keep the task out of the queue. The drain still takes it, skips its work
    // and leaves it ended and cancelled. Its started flag is set as well, so that flag alone does
    // not tell whether the work ran.
    cancelled->Cancel();
    queue->Enqueue(cancelled);
    queue->RunPending();
    EXPECT_EQ(0, counter->Runs()) << "its work never ran";
    EXPECT_TRUE(cancelled->IsEnded());
    EXPECT_TRUE(cancelled->IsCancelled());
    EXPECT_FALSE(cancelled->IsCompleted());
    EXPECT_TRUE(cancelled->started);

    ActionTask* neverRun = CountingTask(counter);
    // IsEnded reads a signal that Dispose has closed, hence the exception. The drain below must
    // pass over such a task without raising, since an exception leaving RunPending would fail the
    // test.
    neverRun->Dispose();
    EXPECT_EQ("System.ObjectDisposedException", RaisedClass([&] { neverRun->IsEnded(); }))
        << "only its signals were closed";
    queue->Enqueue(neverRun);
    queue->RunPending();
    EXPECT_EQ(0, counter->Runs()) << "a disposed task never runs";

    // Queued tasks of a disposed queue are disposed, never run.
    auto* closing = ScriptNew<TaskDispatcher>(false);
    ActionTask* queued = CountingTask(counter);
    closing->Enqueue(queued);
    closing->Dispose();
    EXPECT_EQ(0, counter->Runs());
    EXPECT_EQ("System.ObjectDisposedException", RaisedClass([&] { queued->IsEnded(); }));
    EXPECT_EQ("System.ObjectDisposedException",
              RaisedClass([&] { closing->Enqueue(CountingTask(counter)); }));
}

TEST_F(ThreadingTaskQueue, DisposingAStartedTaskWaitsForItsEnd)
{
    // Registered because the pool built next refuses to exist without a dispatcher for its
    // creating thread. The reference is not kept; TearDown finds the dispatcher through s_Current
    // and disposes it.
    ScriptNew<TaskDispatcher>();
    auto* pool = ScriptNew<WorkerPool>(1);
    // The gate holds the worker inside the task, and entered proves that it got there. Without
    // that proof Dispose could reach a task not yet started, which is disposed without running,
    // and the count would stay 0.
    auto* gate = ScriptNew<System::Threading::ManualResetEvent>(false);
    auto* entered = ScriptNew<System::Threading::ManualResetEvent>(false);
    auto* counter = ScriptNew<RunCounter>();
    WorkTask* task = pool->Post(ScriptLambda<WorkAction>(
        [gate, entered, counter]
        {
            entered->Set();
            gate->WaitOne(kWaitLimitMs);
            counter->Bump();
        }));
    ASSERT_TRUE(entered->WaitOne(kWaitLimitMs)) << "the worker took the task";
    // This thread is about to block in Dispose, so a second thread has to open the gate. The 50 ms
    // pause gives Dispose time to begin its wait; a Dispose that returned early would most likely
    // find the counter still at 0.
    auto* opener =
        ScriptNew<System::Threading::Thread>(ScriptLambda<System::Threading::ThreadStart>(
            [gate]
            {
                System::Threading::Thread::Sleep(50);
                gate->Set();
            }));
    opener->Start();
    task->Dispose();
    EXPECT_EQ(1, counter->Runs()) << "Dispose returned only after the run ended";
    EXPECT_TRUE(opener->Join(kWaitLimitMs));
    pool->Dispose();
}

TEST_F(ThreadingTaskQueue, AMainThreadTaskSkipsItsYieldedTasksButRunsItsSequenceToTheEnd)
{
    auto* queue = ScriptNew<TaskDispatcher>(false);
    auto* counter = ScriptNew<RunCounter>();
    auto* steps = ScriptNew<RunCounter>();
    ActionTask* nestedA = CountingTask(counter);
    ActionTask* nestedB = CountingTask(counter);
    // ItemSequence bumps the step counter only when it yields an item. Two tasks and the null make
    // 3 steps, and the last call, which finds the end, adds nothing.
    SequenceTask* task = TaskOf(Sequence({nestedA, nullptr, nestedB}, steps));
    queue->Enqueue(task);
    queue->RunPending();
    EXPECT_TRUE(task->IsCompleted());
    EXPECT_EQ(3, steps->Runs()) << "every item was stepped to";
    EXPECT_EQ(0, counter->Runs());
    // The drain neither starts the yielded tasks nor waits for them; they count as plain steps of
    // the outer sequence.
    EXPECT_FALSE(nestedA->started);
    EXPECT_FALSE(nestedB->started);

    // An item that is neither empty nor a task.
    ReportCapture reports;
    // A boxed 5 cannot be cast to a task. The cast error is stored in the outer task, which ends
    // faulted, and RunPending itself returns normally.
    SequenceTask* bad = TaskOf(Sequence({ScriptBoxValue(std::int32_t{5})}, steps));
    queue->Enqueue(bad);
    queue->RunPending();
    EXPECT_TRUE(bad->IsFaulted());
    EXPECT_EQ("System.InvalidCastException", ErrorClass(bad));
}

TEST_F(ThreadingTaskQueue, RunPendingRunsEveryTaskOnlyWhenSignalledIncludingOnesEnqueuedByTheDrain)
{
    auto* queue = ScriptNew<TaskDispatcher>(false);
    auto* order = ScriptNew<CallLog>();
    auto* first = ScriptNew<ActionTask>(ScriptLambda<WorkAction>(
        [queue, order]
        {
            order->Add(ORVIX_STR("first"));
            // Enqueue works from inside a running task: the lock held by the drain does not stop
            // the thread that holds it. The new task goes to the back, so it runs after the second
            // one but still within the same drain.
            queue->Enqueue(ScriptNew<ActionTask>(
                ScriptLambda<WorkAction>([order] { order->Add(ORVIX_STR("added")); })));
        }));
    queue->Enqueue(first);
    queue->Enqueue(ScriptNew<ActionTask>(
        ScriptLambda<WorkAction>([order] { order->Add(ORVIX_STR("second")); })));
    // Enqueue has set the signal, and resetting it by hand leaves two tasks behind an unset
    // signal. RunPending goes by the signal and not by the count, so it returns without touching
    // them.
    queue->tasksWaiting->Reset();
    queue->RunPending();
    EXPECT_EQ(0, order->get_Count()) << "an unset signal: nothing runs";
    EXPECT_EQ(2, queue->get_Count());

    queue->tasksWaiting->Set();
    queue->RunPending();
    EXPECT_EQ((std::vector<std::string>{"first", "second", "added"}), Texts(order));
    EXPECT_EQ(0, queue->get_Count());
    // Draining the queue to the end also resets the signal, so the next RunPending has nothing to
    // act on until another enqueue.
    EXPECT_FALSE(queue->tasksWaiting->WaitOne(0));
}

// The blocking forms wait for the exit handle or the signal; the exit handle
// wins when both are set, and then nothing runs.
TEST_F(ThreadingTaskQueue, BlockingRunsReturnFalseForTheExitHandleElseRun)
{
    struct Case
    {
        const char* what;
        bool runOne;
        bool exitSet;
        std::int32_t queued;
        bool returned;
        std::int32_t ran;
    };
    // No row leaves both the exit handle and the queue unset, since such a call would block with
    // nothing to wake it. RunOne with two tasks returns true after running just one of them.
    const Case cases[] = {
        {"RunPending: exit and tasks", false, true, 2, false, 0},
        {"RunPending: tasks", false, false, 2, true, 2},
        {"RunOne: exit and tasks", true, true, 2, false, 0},
        {"RunOne: tasks", true, false, 2, true, 1},
        {"RunPending: exit only", false, true, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        auto* queue = ScriptNew<TaskDispatcher>(false);
        auto* exit = ScriptNew<System::Threading::ManualResetEvent>(c.exitSet);
        auto* counter = ScriptNew<RunCounter>();
        for (std::int32_t i = 0; i < c.queued; ++i)
            queue->Enqueue(CountingTask(counter));
        const bool returned = c.runOne ? queue->RunOne(exit) : queue->RunPending(exit);
        EXPECT_EQ(c.returned, returned) << c.what;
        EXPECT_EQ(c.ran, counter->Runs()) << c.what;
        // After an exit both tasks stay queued and the signal stays set, so a later call can still
        // run them. After RunOne one task is left, which keeps the signal set too.
        EXPECT_EQ(queue->get_Count() > 0, queue->tasksWaiting->WaitOne(0)) << c.what;
    }
}

TEST_F(ThreadingTaskQueue, SettingCurrentDisposesTheThreadsPreviousDispatcher)
{
    auto* first = ScriptNew<TaskDispatcher>();
    auto* counter = ScriptNew<RunCounter>();
    ActionTask* queued = CountingTask(counter);
    first->Enqueue(queued);
    // Built unregistered, because a second registering dispatcher on this thread would be refused.
    // Only set_Current replaces the first.
    auto* second = ScriptNew<TaskDispatcher>(false);
    TaskDispatcher::set_Current(second);
    EXPECT_EQ(second, TaskDispatcher::get_Current());
    // set_Current changes the thread's current dispatcher but does not promote it to main, so
    // s_Main is left null.
    EXPECT_EQ(nullptr, TaskDispatcher::s_Main) << "the disposed first was the main one";
    EXPECT_EQ(0, counter->Runs());
    EXPECT_EQ("System.ObjectDisposedException", RaisedClass([&] { queued->IsEnded(); }))
        << "its queued task was disposed, never run";
}

// The drain holds the queue lock: another thread's post returns only after
// the drain ended, and its task waits for the next drain.
TEST_F(ThreadingTaskQueue, APostFromAnotherThreadDuringADrainWaitsForTheDrainsEnd)
{
    auto* queue = ScriptNew<TaskDispatcher>(false);
    auto* inDrain = ScriptNew<System::Threading::ManualResetEvent>(false);
    auto* drainEnded = ScriptNew<RunCounter>();
    auto* postSawEnd = ScriptNew<RunCounter>();
    auto* counter = ScriptNew<RunCounter>();
    queue->Enqueue(ScriptNew<ActionTask>(ScriptLambda<WorkAction>(
        [inDrain, drainEnded]
        {
            // Set from inside the running task, so the poster starts its Post while the drain is
            // certain to hold the lock. The sleep then gives it time to arrive there, and the bump
            // comes last to mark the end of the work.
            inDrain->Set();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            drainEnded->Bump();
        })));
    auto* poster =
        ScriptNew<System::Threading::Thread>(ScriptLambda<System::Threading::ThreadStart>(
            [queue, inDrain, drainEnded, postSawEnd, counter]
            {
                // The wait is bounded so that a drain that never starts cannot hang the poster,
                // and with it the join below.
                if (!inDrain->WaitOne(kWaitLimitMs))
                    return;
                queue->Post(static_cast<WorkTask*>(CountingTask(counter)));
                // Had Post returned while the task was still asleep, drainEnded would read 0 here
                // and postSawEnd would stay at 0.
                if (drainEnded->Runs() == 1)
                    postSawEnd->Bump();
            }));
    poster->Start();
    queue->RunPending();
    ASSERT_TRUE(poster->Join(kWaitLimitMs));
    EXPECT_EQ(1, postSawEnd->Runs()) << "the post waited for the drain";
    EXPECT_EQ(0, counter->Runs()) << "the posted task waits for the next drain";
    EXPECT_EQ(1, queue->get_Count());
    queue->RunPending();
    EXPECT_EQ(1, counter->Runs());
}

TEST_F(ThreadingTaskQueue, TypedResultsAndTheirRefusals)
{
    auto* queue = ScriptNew<TaskDispatcher>(false);
    auto* answer = queue->Post(ScriptLambda<WorkFunc<std::int32_t>>([] { return 42; }));
    // A timeout of 0 checks without waiting. Before the drain the task has not ended, so the
    // caller gets the default it passed, or 0 when it passed none. Wait has no limit and would
    // block for good here, since this same thread must run the task.
    EXPECT_EQ(7, answer->WaitFor<std::int32_t>(0.0f, 7)) << "not ended: the default";
    EXPECT_EQ(0, answer->WaitFor<std::int32_t>(0.0f));
    queue->RunPending();
    EXPECT_EQ(42, answer->get_Result());
    EXPECT_EQ(42, answer->Wait<std::int32_t>());
    EXPECT_EQ(42, answer->WaitFor<std::int32_t>(0.0f, 7));
    // The result type is checked when it is read: an int result asked for as a string raises
    // instead of converting.
    EXPECT_EQ("System.InvalidCastException", RaisedClass([&] { answer->Wait<System::String*>(); }));

    ActionTask* plain = CountingTask(ScriptNew<RunCounter>());
    queue->Enqueue(plain);
    queue->RunPending();
    // The unary plus turns each lambda into a plain function pointer, giving the list a single
    // element type. The task has ended but carries no result, so even the form with a default
    // raises rather than returning 1.
    for (auto read : {+[](WorkTask* t) { t->Wait<std::int32_t>(); },
                      +[](WorkTask* t) { t->WaitFor<std::int32_t>(0.0f); },
                      +[](WorkTask* t) { t->WaitFor<std::int32_t>(0.0f, 1); }})
        EXPECT_EQ("System.InvalidOperationException", RaisedClass([&] { read(plain); }));

    auto* cancelled = queue->Post(ScriptLambda<WorkFunc<std::int32_t>>([] { return 42; }));
    // The work would have given 42; reading 9 shows that it was skipped and that a cancelled task
    // counts as having no value, not as an error.
    cancelled->Cancel();
    queue->RunPending();
    EXPECT_EQ(9, cancelled->WaitFor<std::int32_t>(0.0f, 9)) << "cancelled: the default";
}

// A raising task used to leave its ended signal unset: a waiter without a
// limit blocked for ever and the drain stopped at it.
TEST_F(ThreadingTaskQueue, ARaisingTaskEndsFaultedIsReportedOnceAndTheDrainGoesOn)
{
    auto* queue = ScriptNew<TaskDispatcher>(false);
    auto* counter = ScriptNew<RunCounter>();
    auto* failing = queue->Post(ScriptLambda<WorkFunc<std::int32_t>>(
        []() -> std::int32_t { ScriptRaise<System::FormatException>("bad beat"); }));
    // Queued behind the failing task, so its completion shows that the drain went past the
    // failure.
    WorkTask* next = queue->Post(static_cast<WorkTask*>(CountingTask(counter)));
    ReportCapture reports;
    EXPECT_EQ("", RaisedClass([&] { queue->RunPending(); })) << "nothing leaves the drain";
    EXPECT_TRUE(failing->IsEnded());
    // The three outcomes exclude each other: a faulted task has ended but is neither completed nor
    // cancelled.
    EXPECT_TRUE(failing->IsFaulted());
    EXPECT_FALSE(failing->IsCompleted());
    EXPECT_FALSE(failing->IsCancelled());
    EXPECT_EQ(1, reports.CountContaining("System.FormatException: bad beat"));
    EXPECT_TRUE(next->IsCompleted());
    EXPECT_EQ(1, counter->Runs());
    // Caught by hand because RaisedClass yields only a class name, and the test needs the
    // exception object. Its inner exception must be the very error stored in the task.
    try
    {
        failing->get_Result();
        ADD_FAILURE() << "the result of a faulted task raises";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        auto* raised = ScriptCatch<System::InvalidOperationException>(wrapper);
        ASSERT_NE(nullptr, raised);
        EXPECT_EQ(failing->get_Error(), raised->get_InnerException());
    }
}

TEST_F(ThreadingTaskQueue, GuardedWorkCancelsTheRunningTaskAndYieldsTheDefault)
{
    auto* queue = ScriptNew<TaskDispatcher>(false);
    // Guarded wraps the work so that an exception cancels the running task and yields the default
    // value. Reading the result then gives 0, whereas a faulted task raises on the same call.
    auto* guarded = TaskDispatcher::Guarded(ScriptLambda<WorkFunc<std::int32_t>>(
        []() -> std::int32_t { ScriptRaise<System::FormatException>("x"); }));
    auto* task = queue->Post(guarded);
    queue->RunPending();
    EXPECT_TRUE(task->IsCancelled());
    EXPECT_FALSE(task->IsFaulted());
    EXPECT_EQ(0, task->get_Result());

    WorkTask* action = queue->Post(TaskDispatcher::Guarded(
        ScriptLambda<WorkAction>([] { ScriptRaise<System::FormatException>("y"); })));
    queue->RunPending();
    EXPECT_TRUE(action->IsCancelled()) << "the callback form";
    EXPECT_FALSE(action->IsFaulted());
}

// Mode 2 sorts again after every run, so a task whose work raises a queued
// task's priority moves that one forward; mode 1 sorts only as tasks come
// in, mode 0 never.
TEST_F(ThreadingTaskQueue, ReorderModeTwoSortsAgainAfterEveryRun)
{
    struct Case
    {
        std::int32_t mode;
        std::vector<std::string> order;
    };
    // Tasks arrive as low (1), high (5), middle (3), and high raises low to 9 while it runs. Mode
    // 0 keeps the arrival order. Mode 1 has already sorted to 5, 3, 1 and ignores the change. Mode
    // 2 sorts again after high, so low with 9 overtakes middle with 3.
    const Case cases[] = {
        {0, {"low", "high", "middle"}},
        {1, {"high", "middle", "low"}},
        {2, {"high", "low", "middle"}},
    };
    for (const Case& c : cases)
    {
        auto* queue = ScriptNew<TaskDispatcher>(false);
        queue->ReorderMode = c.mode;
        auto* order = ScriptNew<CallLog>();
        const auto logging = [order](const char* label, std::int32_t priority)
        {
            System::String* text = ScriptStringNew(label);
            auto* task = ScriptNew<ActionTask>(
                ScriptLambda<WorkAction>([order, text] { order->Add(text); }));
            task->Priority = priority;
            return task;
        };
        ActionTask* low = logging("low", 1);
        // Built apart from the helper because its work has to reach the low task, which must
        // therefore exist first.
        auto* high = ScriptNew<ActionTask>(ScriptLambda<WorkAction>(
            [order, low]
            {
                order->Add(ORVIX_STR("high"));
                low->Priority = 9;
            }));
        high->Priority = 5;
        queue->Enqueue(low);
        queue->Enqueue(high);
        queue->Enqueue(logging("middle", 3));
        queue->RunPending();
        EXPECT_EQ(c.order, Texts(order)) << "mode " << c.mode;
    }
}
} // namespace
