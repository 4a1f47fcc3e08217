// The worker pool, work threads and the threading host: pool sizes and
// shares, posting rules from pool tasks, the mended failure on a worker,
// stopping and restarting threads, the host's instance, per-frame step and
// teardown, the sample, and one stress test under ThreadSanitizer.
#include "Runtime/Core/Objects/Object.h"
#include "Scripts/Game/Foundation/Threading/ActionWorkThread.h"
#include "Scripts/Game/Foundation/Threading/PoolWorker.h"
#include "Scripts/Game/Foundation/Threading/SequenceWorkThread.h"
#include "Scripts/Game/Foundation/Threading/ThreadingSample.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Foundation/ThreadingTestSupport.h"

#include <string>

namespace
{
using namespace KelvandorTests;
using namespace Kelvandor;
using System::Threading::ManualResetEvent;

using ThreadingPool = ThreadingTest;
using ThreadingHostTest = ThreadingTest;

// Builds unstarted pools, which is enough to see how the count is chosen: with 4 processors, 0 and
// -1 both give 8 workers, while 3 is taken as it is.
TEST_F(ThreadingPool, ACountOfZeroOrLessMeansTwiceTheProcessorCount)
{
    ScriptNew<TaskDispatcher>();
    const std::int32_t doubled = 2 * OrvixEngine::SystemInfo::get_processorCount();
    struct Case
    {
        std::int32_t count;
        std::int32_t workers;
    };
    for (const Case& c : {Case{0, doubled}, Case{-1, doubled}, Case{3, 3}})
    {
        auto* pool = ScriptNew<WorkerPool>(c.count, false);
        EXPECT_EQ(c.workers, pool->workers->Length()) << "count " << c.count;
        pool->Dispose();
        // Dispose leaves an empty worker array and not a null one, so the length can still be read
        // afterwards.
        EXPECT_EQ(0, pool->workers->Length());
    }
}

// With fewer queued tasks than stopped workers the first takes them all.
TEST_F(ThreadingPool, StartWorkersGivesTheFirstStoppedWorkerEveryTaskWhenTheyAreFew)
{
    ScriptNew<TaskDispatcher>();
    // Eight workers against three tasks, created stopped so that the whole queue is in place
    // before anybody takes from it.
    auto* pool = ScriptNew<WorkerPool>(8, false);
    auto* ranOn = ScriptNew<CallLog>();
    auto* tasks = ScriptNew<TaskQueue::TaskList>();
    for (int i = 0; i < 3; ++i)
    {
        tasks->Add(ScriptNew<ActionTask>(ScriptLambda<WorkAction>(
            [pool, ranOn]
            {
                // Read inside the task, so it names the worker that is really running it.
                WorkThread* running = WorkThread::get_RunningThread();
                // Should the tasks be spread over several workers, they would add to the log at
                // the same time; the lock keeps the log whole so the test fails on its content.
                ScriptLock lock(ranOn);
                ranOn->Add(
                    System::String::Concat(running == pool->workers->At(0) ? "first" : "other"));
            })));
        pool->Enqueue(tasks->get_Item(i));
    }
    // Comes only after every Enqueue: the share a worker gets depends on how many tasks are queued
    // at the start.
    pool->StartWorkers();
    // Waits for all the tasks before asserting on any. The wait is limited, so the IsCompleted
    // check below is what tells a finished task from a wait that ran out.
    for (WorkTask* task : *tasks)
        task->WaitFor(kWaitLimitSeconds);
    for (WorkTask* task : *tasks)
        ASSERT_TRUE(task->IsCompleted()) << "waited " << kWaitLimitSeconds << " s";
    EXPECT_EQ((std::vector<std::string>{"first", "first", "first"}), Texts(ranOn));
    EXPECT_EQ(0, pool->get_Count());
    pool->Dispose();
}

TEST_F(ThreadingPool, APoolTaskMayPostToTheMainDispatcherButNotToItsOwnPool)
{
    TaskDispatcher* main = ScriptNew<TaskDispatcher>();
    // Without the second argument the pool starts its workers at once, unlike the pools above.
    auto* pool = ScriptNew<WorkerPool>(2);
    auto* counter = ScriptNew<RunCounter>();
    // The inner post raises inside the running task, so the refusal appears as that task's fault
    // and not as an error in this thread.
    WorkTask* toPool = pool->Post(ScriptLambda<WorkAction>(
        [pool, counter] { pool->Post(static_cast<WorkTask*>(CountingTask(counter))); }));
    WorkTask* toMain = pool->Post(ScriptLambda<WorkAction>(
        [main, counter] { main->Post(static_cast<WorkTask*>(CountingTask(counter))); }));
    ReportCapture reports;
    toPool->WaitFor(kWaitLimitSeconds);
    toMain->WaitFor(kWaitLimitSeconds);
    // IsEnded holds for a faulted task as well as a completed one. Both must have ended before
    // their outcome is read.
    ASSERT_TRUE(toPool->IsEnded() && toMain->IsEnded()) << "waited " << kWaitLimitSeconds << " s";
    EXPECT_TRUE(toPool->IsFaulted());
    EXPECT_EQ("System.InvalidOperationException", ErrorClass(toPool));
    EXPECT_TRUE(toMain->IsCompleted());
    // Posting to the dispatcher only queues the task; it runs when this thread calls RunPending.
    EXPECT_EQ(1, main->get_Count());
    main->RunPending();
    // Both inner tasks would bump this one counter, so a count of 1 also proves that the refused
    // task never ran.
    EXPECT_EQ(1, counter->Runs());
    pool->Dispose();
}

// A raising task used to end its worker's loop: the pool lost that worker
// and a waiter without a limit blocked for ever.
TEST_F(ThreadingPool, ARaisingTaskWakesItsWaiterAndTheWorkerRunsTheNextTask)
{
    ScriptNew<TaskDispatcher>();
    // A single worker is the point of the test: the second task can only run if the worker that
    // met the error is still in its loop.
    auto* pool = ScriptNew<WorkerPool>(1);
    auto* counter = ScriptNew<RunCounter>();
    ReportCapture reports;
    WorkTask* failing = pool->Post(
        ScriptLambda<WorkAction>([] { ScriptRaise<System::FormatException>("broken step"); }));
    failing->WaitFor(kWaitLimitSeconds);
    // Asks for ended, not completed, since the task has failed; what matters here is that the wait
    // returned because of the task and not because of the limit.
    ASSERT_TRUE(failing->IsEnded()) << "the waiter woke within " << kWaitLimitSeconds << " s";
    EXPECT_TRUE(failing->IsFaulted());
    EXPECT_EQ(1, reports.CountContaining("System.FormatException: broken step"));
    WorkTask* next = pool->Post(static_cast<WorkTask*>(CountingTask(counter)));
    next->WaitFor(kWaitLimitSeconds);
    EXPECT_TRUE(next->IsCompleted()) << "the same worker still serves the pool";
    EXPECT_TRUE(pool->workers->At(0)->IsAlive());
    pool->Dispose();
}

TEST_F(ThreadingPool, WorkThreadsStopJoinRestartAndRefuseTheForcedAbort)
{
    ScriptNew<TaskDispatcher>();
    // Created unset. Once set, a manual reset event stays set, so the thread gets through even if
    // it starts waiting later.
    auto* release = ScriptNew<ManualResetEvent>(false);
    auto* runs = ScriptNew<RunCounter>();
    // Ignores its stop signal until released.
    auto* stubborn = ScriptNew<ActionWorkThread>(
        ScriptLambda<WorkThreadAction>([release](WorkThread*) { release->WaitOne(kWaitLimitMs); }));
    EXPECT_TRUE(stubborn->IsAlive());
    // The thread is asked to stop and given 50 ms. When it has not ended by then, the forced abort
    // is refused with this exception and the thread is left alone.
    EXPECT_EQ("System.NotSupportedException",
              RaisedClass([&] { stubborn->StopAndJoinFor(0.05f); }));
    EXPECT_TRUE(stubborn->StopRequested());
    EXPECT_TRUE(stubborn->IsAlive()) << "left running";
    // The thread captured the event and still runs, so it is let go and joined before the test
    // moves on.
    release->Set();
    EXPECT_TRUE(stubborn->thread->Join(kWaitLimitMs));

    // Runs until asked to stop; Start again joins the old thread first.
    auto* polite = ScriptNew<ActionWorkThread>(ScriptLambda<WorkThreadAction>(
        [runs](WorkThread* self)
        {
            // The bump marks that a run has begun; the wait then holds the thread until its own
            // stop signal is set.
            runs->Bump();
            self->stopSignal->WaitOne(kWaitLimitMs);
        }));
    // Waits until the first run is under way; a stop that came earlier could end the thread before
    // it was counted.
    ASSERT_TRUE(Eventually([&] { return runs->Runs() == 1; }));
    // Start puts a new thread into the field, so the old one has to be remembered to check that it
    // ended.
    System::Threading::Thread* old = polite->thread;
    polite->Start();
    EXPECT_FALSE(old->get_IsAlive()) << "stopped and joined before the new start";
    EXPECT_NE(old, polite->thread);
    // The second bump shows that the callback really runs again and that the restart did more than
    // replace the thread object.
    ASSERT_TRUE(Eventually([&] { return runs->Runs() == 2; }));
    EXPECT_FALSE(polite->StopRequested()) << "the new run starts unstopped";
    polite->Dispose();
    EXPECT_FALSE(polite->IsAlive());

    // The last argument false leaves the object without a running thread. Stopping it must then
    // return and not wait or raise.
    auto* unstarted =
        ScriptNew<ActionWorkThread>(ScriptLambda<WorkThreadAction>([](WorkThread*) {}), false);
    EXPECT_FALSE(unstarted->IsAlive());
    unstarted->StopAndJoinFor(1.0f); // no thread: returns
}

TEST_F(ThreadingPool, AThreadSequencePostsEachTaskAndWaitsAndAWrongItemEndsTheThread)
{
    // The sequence thread below is given no target, yet its tasks arrive in this dispatcher.
    // Nothing drains it until RunPending, which lets the test look at the thread while it waits.
    TaskDispatcher* main = ScriptNew<TaskDispatcher>();
    auto* counter = ScriptNew<RunCounter>();
    auto* steps = ScriptNew<RunCounter>();
    ActionTask* nested = CountingTask(counter);
    // The sequence yields one task and then a null. The null posts nothing and does not end the
    // thread with an error; steps reaches 2 because both items are passed.
    auto* thread = ScriptNew<SequenceWorkThread>(ScriptLambda<WorkThreadSequence>(
        [nested, steps](WorkThread*) -> System::Collections::IEnumerator* {
            return Sequence({nested, nullptr}, steps);
        }));
    ASSERT_TRUE(Eventually([&] { return main->get_Count() == 1; }))
        << "the task reached its target";
    EXPECT_TRUE(thread->IsAlive()) << "it waits for the task";
    // Running the task here is what releases the waiting thread, so the join has to come after it.
    main->RunPending();
    EXPECT_TRUE(thread->thread->Join(kWaitLimitMs));
    EXPECT_EQ(1, counter->Runs());
    EXPECT_EQ(2, steps->Runs());

    ReportCapture reports;
    // A boxed integer is no WorkTask. The cast fails on the thread itself, outside any task, so
    // the error ends the thread and goes to the handler for escaped errors.
    auto* wrong = ScriptNew<SequenceWorkThread>(ScriptLambda<WorkThreadSequence>(
        [steps](WorkThread*) -> System::Collections::IEnumerator*
        { return Sequence({ScriptBoxValue(std::int32_t{3})}, steps); }));
    // The join comes before the count, so the report has been made by the time it is looked for.
    EXPECT_TRUE(wrong->thread->Join(kWaitLimitMs));
    EXPECT_EQ(1, reports.CountContaining("System.InvalidCastException: Unable to cast object of "
                                         "type 'System.Int32' to type 'Kelvandor.WorkTask'"))
        << "the thread's escaped error reached the domain's handler";
}

// The waiting posts of a work thread: the typed forms return the function's
// result once the target ran it; a timed form gives up at its limit, except
// that reading a result still waits for the task's end.
TEST_F(ThreadingPool, PostAndWaitFormsWaitForTheTargetOrTheirLimit)
{
    // Deliberately left undrained at first, so that the posts below run into their limits.
    TaskDispatcher* main = ScriptNew<TaskDispatcher>();
    auto* counter = ScriptNew<RunCounter>();
    auto* gaveUp = ScriptNew<RunCounter>();
    auto* sum = ScriptNew<RunCounter>();
    auto* thread = ScriptNew<ActionWorkThread>(ScriptLambda<WorkThreadAction>(
        [counter, gaveUp, sum](WorkThread* self)
        {
            // Nobody drains yet: back after 50 ms, the task not run.
            self->PostAndWait(ScriptLambda<WorkAction>([counter] { counter->Bump(); }), 0.05f);
            // Still zero here means the post returned at its limit and not because the task ran.
            if (counter->Runs() == 0)
                gaveUp->Bump();
            // The limit is 10 ms, but a result can't be returned before the function has run, so
            // this call blocks until the dispatcher is drained.
            const std::int32_t timed = self->PostAndWait<std::int32_t>(
                ScriptLambda<WorkFunc<std::int32_t>>([] { return 40; }), 0.01f);
            const std::int32_t plain = self->PostAndWait<std::int32_t>(
                ScriptLambda<WorkFunc<std::int32_t>>([] { return 2; }));
            // The counter serves as a plain integer cell here. The store is atomic because the
            // value is written on the work thread and read on the test's thread.
            std::atomic_ref<std::int32_t>(sum->m_Runs).store(timed + plain);
        }));
    // Two are queued: the task given up on, which stays in the queue, and the timed function after
    // it.
    ASSERT_TRUE(Eventually([&] { return main->get_Count() == 2; }))
        << "the timed post gave up and the next one came";
    EXPECT_EQ(1, gaveUp->Runs());
    // Long past the 10 ms limit, so a thread that is still alive must be waiting for its result.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(thread->IsAlive()) << "the result waits past its 10 ms limit";
    // One drain is not enough: the plain post is made only after the timed result has come back,
    // so the dispatcher is drained until the thread ends.
    ASSERT_TRUE(Eventually(
        [&]
        {
            main->RunPending();
            return !thread->IsAlive();
        }));
    // 40 from the timed form plus 2 from the plain one, so both results reached the thread.
    EXPECT_EQ(42, sum->Runs());
    // Giving up ends only the wait; the task is not cancelled.
    EXPECT_EQ(1, counter->Runs()) << "the task given up on ran at the drain";
    thread->Dispose();
}

TEST_F(ThreadingHostTest, ANewHostIsHiddenWithServicesAndAFoundOneAnswersNoneUntilTheFirstThread)
{
    // No host exists yet, so asking for the instance creates one together with its dispatcher and
    // pool.
    ThreadingHost* made = ThreadingHost::get_Instance();
    ASSERT_NE(nullptr, made);
    auto* native = static_cast<::Object*>(made->get_gameObject()->m_CachedPtr);
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(11, static_cast<std::int32_t>(native->GetHideFlags()));
    EXPECT_NE(nullptr, ThreadingHost::get_MainDispatcher());
    EXPECT_EQ(TaskDispatcher::get_Main(), ThreadingHost::get_MainDispatcher());
    ASSERT_NE(nullptr, ThreadingHost::get_MainPool());
    EXPECT_EQ(2 * OrvixEngine::SystemInfo::get_processorCount(),
              ThreadingHost::get_MainPool()->workers->Length());
    // Called directly so that its effects can be checked at once. It clears the instance, this
    // thread's current dispatcher and the main pool, so the second half starts with no services
    // left over.
    made->OnDestroy();
    EXPECT_EQ(nullptr, ThreadingHost::s_Instance);
    EXPECT_EQ(nullptr, TaskDispatcher::s_Current.Get());
    EXPECT_EQ(nullptr, WorkerPool::s_Main);
    OrvixEngine::Object::Destroy(made->get_gameObject());
    RunSeconds(0.04);

    OrvixEngine::GameObject* holder = Keep(Make("Holder"));
    // A host that was placed in the scene is found and not created by get_Instance, and that path
    // makes no services; the first NewThread does.
    ThreadingHost* placed = holder->AddComponent<ThreadingHost>();
    EXPECT_EQ(placed, ThreadingHost::get_Instance());
    EXPECT_EQ(nullptr, ThreadingHost::get_MainDispatcher());
    EXPECT_EQ(nullptr, ThreadingHost::get_MainPool());
    // The last argument false keeps the thread unstarted, which is enough to bring up the services
    // and to be tracked.
    WorkThread* thread = ThreadingHost::NewThread(ScriptLambda<WorkAction>([] {}), false);
    EXPECT_NE(nullptr, ThreadingHost::get_MainDispatcher());
    EXPECT_NE(nullptr, ThreadingHost::get_MainPool());
    EXPECT_EQ(1, placed->threads->get_Count());
    placed->Track(thread);
    EXPECT_EQ(1, placed->threads->get_Count()) << "tracked once";
    // The frame step keeps only threads that are alive, and one that was never started counts as
    // not alive.
    placed->Update();
    EXPECT_EQ(0, placed->threads->get_Count()) << "an unstarted thread is dropped at the next step";
}

TEST_F(ThreadingHostTest, TheFrameStepDrainsTheMainDispatcherAndNewThreadLogsWhatItsCallbackRaises)
{
    ThreadingHost* host = ThreadingHost::get_Instance();
    auto* counter = ScriptNew<RunCounter>();
    ReportCapture reports;
    // The thread blocks until its task has run, which happens only when the host's Update drains
    // the main dispatcher on this thread.
    WorkThread* poster = ThreadingHost::NewThread(ScriptLambda<WorkThreadAction>(
        [counter](WorkThread* self) { self->PostAndWait(CountingTask(counter)); }));
    WorkThread* failing = ThreadingHost::NewThread(
        ScriptLambda<WorkAction>([] { ScriptRaise<System::FormatException>("thread step"); }));
    // Update is called again and again, since either thread may need several steps before it has
    // posted or failed.
    ASSERT_TRUE(Eventually(
        [&]
        {
            host->Update();
            return counter->Runs() == 1 && !failing->IsAlive();
        }));
    // The task may have run while the poster is still returning from its wait. Without the join,
    // the next Update could find it alive and keep it in the list.
    ASSERT_TRUE(poster->thread->Join(kWaitLimitMs));
    host->Update();
    EXPECT_EQ(0, host->threads->get_Count()) << "ended threads are dropped";
    EXPECT_EQ(1, reports.CountContaining("System.FormatException: thread step"));
}

TEST_F(ThreadingHostTest, TheSequenceFormsOfNewThreadPostTheirTasksToTheMainThread)
{
    ThreadingHost* host = ThreadingHost::get_Instance();
    auto* counter = ScriptNew<RunCounter>();
    auto* steps = ScriptNew<RunCounter>();
    // Two tasks share one counter, one for each form of NewThread, so a count of 2 means both were
    // posted and run. The forms differ only in whether the callback receives its thread.
    ActionTask* first = CountingTask(counter);
    ActionTask* second = CountingTask(counter);
    WorkThread* withThread = ThreadingHost::NewThread(ScriptLambda<WorkThreadSequence>(
        [first, steps](WorkThread*) -> System::Collections::IEnumerator*
        { return Sequence({first}, steps); }));
    WorkThread* plain = ThreadingHost::NewThread(
        ScriptLambda<WorkSequence>([second, steps]() -> System::Collections::IEnumerator*
                                   { return Sequence({second}, steps); }));
    ASSERT_TRUE(Eventually(
        [&]
        {
            host->Update();
            return counter->Runs() == 2;
        }))
        << "both yielded tasks ran at the host's frame steps";
    EXPECT_TRUE(first->IsCompleted());
    EXPECT_TRUE(second->IsCompleted());
    // Both threads must have ended before the last Update, or it would keep them tracked.
    ASSERT_TRUE(withThread->thread->Join(kWaitLimitMs));
    ASSERT_TRUE(plain->thread->Join(kWaitLimitMs));
    host->Update();
    EXPECT_EQ(0, host->threads->get_Count()) << "both ended and were dropped";
}

// The teardown used to stop at a thread that did not stop in time: the
// threads after it, the dispatcher and the pool were never disposed.
TEST_F(ThreadingHostTest, TeardownGoesPastAStuckThreadAndReportsIt)
{
    ThreadingHost* host = ThreadingHost::get_Instance();
    auto* release = ScriptNew<ManualResetEvent>(false);
    // Started first, so it is thread 0 in the report. The polite thread comes after it, to show
    // that the teardown goes on past the stuck one.
    WorkThread* stuck = ThreadingHost::NewThread(
        ScriptLambda<WorkAction>([release] { release->WaitOne(kWaitLimitMs); }));
    WorkThread* polite = ThreadingHost::NewThread(ScriptLambda<WorkThreadAction>(
        [](WorkThread* self) { self->stopSignal->WaitOne(kWaitLimitMs); }));
    // The teardown sets the host's fields to null, so both pointers are kept here to check that
    // the objects themselves were disposed.
    TaskDispatcher* dispatcher = host->mainDispatcher;
    WorkerPool* pool = host->pool;
    ReportCapture reports;
    host->OnDestroy();
    EXPECT_EQ(1, reports.CountContaining("did not stop within its time"));
    EXPECT_EQ(1, reports.CountContaining("thread 0 (Kelvandor.ActionWorkThread)"))
        << "the report names the thread";
    EXPECT_TRUE(stuck->IsAlive()) << "left running";
    EXPECT_FALSE(polite->IsAlive()) << "the thread after it was disposed";
    EXPECT_EQ(nullptr, host->mainDispatcher);
    EXPECT_EQ(nullptr, host->pool);
    // A disposed dispatcher refuses to drain, which proves the teardown reached it after the stuck
    // thread.
    EXPECT_EQ("System.ObjectDisposedException", RaisedClass([&] { dispatcher->RunPending(); }));
    EXPECT_EQ(0, pool->workers->Length());
    EXPECT_EQ(nullptr, ThreadingHost::s_Instance);
    // Lets the stuck thread finish and joins it, so that it doesn't run on into the next test.
    release->Set();
    EXPECT_TRUE(stuck->thread->Join(kWaitLimitMs));
}

// A pool worker busy past its second at the teardown: its refused abort used
// to leave the pool half disposed (the workers after it never stopped, its
// signal open, still the main pool) and to leave the teardown before the
// instance was cleared.
TEST_F(ThreadingHostTest, TeardownGoesPastAStuckPoolWorkerAndReportsIt)
{
    ThreadingHost* host = ThreadingHost::get_Instance();
    WorkerPool* pool = host->pool;
    auto* release = ScriptNew<ManualResetEvent>(false);
    // Tells the test that a worker is inside the task. Without it the teardown could come before
    // any worker had taken the task, and nothing would be stuck.
    auto* entered = ScriptNew<ManualResetEvent>(false);
    pool->Post(ScriptLambda<WorkAction>(
        [release, entered]
        {
            entered->Set();
            release->WaitOne(kWaitLimitMs);
        }));
    ASSERT_TRUE(entered->WaitOne(kWaitLimitMs)) << "a worker took the task";
    // Dispose gives the pool a new, empty array, so the old one is kept to reach the workers
    // afterwards.
    auto* workers = pool->workers;
    ReportCapture reports;
    // An empty class name means that nothing was raised: the stuck worker is reported but the
    // error doesn't leave OnDestroy.
    EXPECT_EQ("", RaisedClass([&] { host->OnDestroy(); })) << "nothing leaves the teardown";
    EXPECT_EQ(1, reports.CountContaining("pool did not stop within its time"));
    EXPECT_EQ(nullptr, host->pool);
    EXPECT_EQ(0, pool->workers->Length());
    EXPECT_EQ(nullptr, WorkerPool::s_Main);
    EXPECT_EQ(nullptr, ThreadingHost::s_Instance);
    // Counts the survivors over the old array; every worker but the one holding the task must have
    // been stopped, including those after it.
    std::int32_t alive = 0;
    for (std::int32_t i = 0; i < workers->Length(); ++i)
        alive += workers->At(i)->IsAlive() ? 1 : 0;
    EXPECT_EQ(1, alive) << "only the busy worker is left running";
    // The stop request is still pending on the busy worker, so it leaves its loop once the task
    // returns and the join succeeds.
    release->Set();
    for (std::int32_t i = 0; i < workers->Length(); ++i)
        EXPECT_TRUE(workers->At(i)->thread->Join(kWaitLimitMs)) << "it stops once its task ends";
}

TEST_F(ThreadingHostTest, TheSampleLogsTheGameTimeOnTheMainThreadAtTheNextFrame)
{
    ReportCapture reports;
    OrvixEngine::GameObject* holder = Keep(Make("Sample"));
    auto* sample = holder->AddComponent<ThreadingSample>();
    ASSERT_NE(nullptr, sample);
    ASSERT_TRUE(Eventually(
        [&]
        {
            // Runs frames until the message arrives: the sample's text is logged only when a frame
            // step drains the main dispatcher.
            RunSeconds(0.02);
            return reports.Messages().size() == 1;
        }));
    // No frame runs between the message and this line, so the current game time is still that of
    // the frame that logged it.
    EXPECT_EQ(ScriptStringToUTF8(ScriptToString(OrvixEngine::Time::get_time())),
              reports.Messages()[0])
        << "the game time of the frame that drained it";
    ASSERT_TRUE(Eventually([&] { return !sample->thread->IsAlive(); })) << "the thread ended";
    // The thread has ended but is still tracked; one more run of frames lets the host drop it.
    RunSeconds(0.02);
    EXPECT_EQ(0, ThreadingHost::get_Instance()->threads->get_Count())
        << "the ended thread is dropped at the next step";
}

// Many posts from several threads while the workers take, tasks are
// cancelled and the main dispatcher drains. It exists to catch a task
// taken twice (run twice) or a signal reset under a waiting worker (a task
// left queued while every worker sleeps). Run under ThreadSanitizer.
TEST_F(ThreadingPool, StressPostsTakesCancelsAndDrainsRunEachTaskOnce)
{
    // Three posters with 300 tasks each make 900 tasks, every one with its own counter, so a
    // double run can be traced to its task.
    constexpr std::int32_t kPosters = 3;
    constexpr std::int32_t kPerPoster = 300;
    TaskDispatcher* main = ScriptNew<TaskDispatcher>();
    auto* pool = ScriptNew<WorkerPool>(2);
    auto* all = ScriptArrayNew<RunCounter*>(kPosters * kPerPoster);
    auto* tasks = ScriptArrayNew<WorkTask*>(kPosters * kPerPoster);
    for (std::int32_t i = 0; i < all->Length(); ++i)
        all->At(i) = ScriptNew<RunCounter>();
    auto* posters = ScriptArrayNew<System::Threading::Thread*>(kPosters);
    for (std::int32_t p = 0; p < kPosters; ++p)
    {
        posters->At(p) =
            ScriptNew<System::Threading::Thread>(ScriptLambda<System::Threading::ThreadStart>(
                [p, pool, main, all, tasks]
                {
                    for (std::int32_t i = 0; i < kPerPoster; ++i)
                    {
                        // Gives each poster its own range of slots: poster 2 with i = 5 writes
                        // slot 605, and no two posters share one.
                        const std::int32_t index = p * kPerPoster + i;
                        WorkTask* task = CountingTask(all->At(index));
                        // Stored atomically because the test's thread reads the slot later through
                        // an atomic load.
                        std::atomic_ref<WorkTask*>(tasks->At(index)).store(task);
                        // Every third goes to the main thread; every fifth is
                        // cancelled before its post (it must not run), every
                        // seventh after it (it may have run, once at most).
                        if (index % 5 == 0)
                            task->Cancel();
                        if (index % 3 == 0)
                            main->Post(task);
                        else
                            pool->Post(task);
                        if (index % 7 == 0)
                            task->Cancel();
                    }
                }));
        posters->At(p)->Start();
    }
    for (std::int32_t p = 0; p < kPosters; ++p)
    {
        // Waits 1 ms at a time and drains in between, so tasks for the main thread are run while
        // the posters are still adding more.
        while (!posters->At(p)->Join(1))
            main->RunPending();
    }
    // Starts after every poster was joined, so each slot is filled, though tasks may still be
    // queued or running.
    for (std::int32_t i = 0; i < tasks->Length(); ++i)
    {
        WorkTask* task = std::atomic_ref<WorkTask*>(tasks->At(i)).load();
        ASSERT_TRUE(Eventually(
            [&]
            {
                // Tasks posted to the main dispatcher run only on this thread, so waiting without
                // draining would never end for them. A cancelled task must count as ended too.
                main->RunPending();
                return task->IsEnded();
            }))
            << "task " << i << " never ran: left queued while every worker slept?";
        // The order of the cases matters: task 35 is divisible by 5 and by 7, but it was cancelled
        // before its post and must not have run at all.
        if (i % 5 == 0)
            EXPECT_EQ(0, all->At(i)->Runs()) << "task " << i << " ran though cancelled before";
        else if (i % 7 == 0)
            EXPECT_LE(all->At(i)->Runs(), 1) << "task " << i << " ran twice";
        else
            EXPECT_EQ(1, all->At(i)->Runs()) << "task " << i;
    }
    pool->Dispose();
}
} // namespace
