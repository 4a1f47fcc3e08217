/*
 * Drives the preload manager through its cycle with scripted operations, which are performed on a
 * loading thread and integrated by the updates a test calls on its own thread. Each TestOperation
 * writes its steps to a Journal shared by both threads, so that tests can compare their order. The
 * time that integration takes comes from a ManualClock, while waiting for the loading thread uses
 * real time. The fixture keeps one reference to each queued operation and destroys the manager
 * before it releases them.
 */
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Services/Preload/AsyncOperation.h"
#include "Runtime/Services/Preload/PreloadManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Monotonic time that moves only when a test says so; any thread may read it.
class ManualClock : public ClockSource
{
public:
    std::uint64_t MonotonicNanoseconds() override { return m_Nanoseconds.load(); }
    std::int64_t RealTimeNanoseconds() override { return 0; }
    // One millisecond is 1000000 nanoseconds, so a 20 ms integration adds 20000000.
    void AdvanceMs(int ms) { m_Nanoseconds.fetch_add(static_cast<std::uint64_t>(ms) * 1000000u); }

private:
    std::atomic<std::uint64_t> m_Nanoseconds{5000ull * 1000000000ull};
};

// What the operations did, in order, across both threads.
struct Journal
{
    std::mutex mutex;
    std::vector<std::string> entries;
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(entry);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Moving the vector out leaves the journal empty, so a later Take returns only what was
        // added since.
        return std::move(entries);
    }
};

// A test operation: its Perform may wait on a gate; its integration may
// advance the fake clock; everything it does is journalled.
class TestOperation : public PreloadManagerOperation
{
public:
    TestOperation(std::string name, Journal& journal, int priority = 0)
        : m_Name(std::move(name)), m_Journal(journal)
    {
        SetPriority(priority);
        s_Alive.fetch_add(1);
    }

    void Perform() override
    {
        // Set before the wait on the gate, so a test can tell that the thread is inside this
        // operation before it queues others.
        m_Entered.store(true);
        while (m_Gate != nullptr && !m_Gate->load())
            ThreadSleep(0.001);
        m_Journal.Add("perform " + m_Name);
    }
    void IntegrateMainThread() override
    {
        // Stands for the cost of the integration: the manager sees this much time pass without the
        // test really waiting.
        if (m_Clock != nullptr)
            m_Clock->AdvanceMs(m_IntegrationMs);
        m_ManagerReachable = GetPreloadManagerIfExists() != nullptr;
        m_Journal.Add("integrate " + m_Name);
    }
    bool GetAllowSceneActivation() const override { return m_Allow.load(); }
    void SetAllowSceneActivation(bool allow) override { m_Allow.store(allow); }
    bool MustCompleteNextFrame() const override { return m_MustComplete; }
    bool CanContinueBeforeIntegration() const override { return m_CanContinue; }

    std::atomic<bool>* m_Gate = nullptr;
    std::atomic<bool> m_Entered{false};
    ManualClock* m_Clock = nullptr;
    int m_IntegrationMs = 0;
    std::atomic<bool> m_Allow{true};
    bool m_MustComplete = false;
    bool m_CanContinue = true;
    // Whether the manager could be found while this one was integrated.
    bool m_ManagerReachable = false;

    // Counts the living operations. TearDown expects zero, so a reference that somebody forgot to
    // release shows up there.
    static inline std::atomic<int> s_Alive{0};

protected:
    // Protected, so that a test cannot delete an operation or make one on the stack; it goes away
    // through Release.
    ~TestOperation() override { s_Alive.fetch_sub(1); }

private:
    std::string m_Name;
    Journal& m_Journal;
};

class PreloadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_PreviousClock = SetClockSource(&m_Clock); }
    void TearDown() override
    {
        // The manager goes first, because shutting it down can still integrate operations, which
        // use the journal and the clock. The fixture's own references follow, and only then can
        // the count of living operations be zero.
        DestroyPreloadManager();
        for (TestOperation* operation : m_Operations)
            operation->Release();
        SetClockSource(m_PreviousClock);
        EXPECT_EQ(0, TestOperation::s_Alive.load());
    }

    // Creates an operation whose first reference belongs to the fixture, then hands it to the
    // manager, which takes a second one. A test can therefore still look at the operation after
    // the manager has let go of it, up to TearDown.
    TestOperation& Queue(const std::string& name, int priority = 0)
    {
        TestOperation* operation = new TestOperation(name, m_Journal, priority);
        m_Operations.push_back(operation);
        PreloadManagerAddOperation(*operation);
        return *operation;
    }
    // Real-time wait for the loading thread, bounded.
    static bool WaitUntil(const std::function<bool()>& condition)
    {
        // Up to 5000 tries with a sleep of 1 ms each, so a condition that stays false fails after
        // roughly five seconds or more instead of hanging the test.
        for (int i = 0; i < 5000; ++i)
        {
            if (condition())
                return true;
            ThreadSleep(0.001);
        }
        // One last look, for a condition that became true during the final sleep.
        return condition();
    }
    // True only between performing and integration. An integrated operation has moved on to the
    // done state, so a test that waits for this must keep the operation from being integrated
    // meanwhile.
    static bool Performed(const TestOperation& operation)
    {
        return operation.GetState() == kPreloadOperationPerformed;
    }

    ManualClock m_Clock;
    ClockSource* m_PreviousClock = nullptr;
    Journal m_Journal;
    std::vector<TestOperation*> m_Operations;
};

TEST_F(PreloadManagerTest, ThreadStartsAtTheFirstUpdateAndRunsTheHighestPriorityFirst)
{
    std::atomic<bool> gate{false};
    TestOperation& busy = Queue("busy");
    busy.m_Gate = &gate;
    // Gives a thread time to show itself, in case queueing alone had started one.
    ThreadSleep(0.005);
    EXPECT_FALSE(GetPreloadManager().IsThreadRunning());

    PreloadManagerUpdate();
    EXPECT_TRUE(GetPreloadManager().IsThreadRunning());
    EXPECT_EQ(1, GetPreloadManager().GetThread().m_Priority.load());
    // The thread has to be inside "busy" before the others are queued, or it could take one of
    // them first and the order below would depend on timing.
    ASSERT_TRUE(WaitUntil([&] { return busy.m_Entered.load(); }));
    Queue("zero", 0);
    Queue("first five", 5);
    Queue("second five", 5);
    gate.store(true);

    GetPreloadManager().WaitForAllOperations();
    const std::vector<std::string> expected = {
        "perform busy",  "perform first five",  "perform second five",  "perform zero",
    };
    std::vector<std::string> performs;
    for (const std::string& entry : m_Journal.Take())
    {
        // rfind from position 0 tests for a prefix: "perform busy" is kept and "integrate busy"
        // dropped. Integrations are left out because where they fall between the performs depends
        // on the speed of the thread.
        if (entry.rfind("perform", 0) == 0)
            performs.push_back(entry);
    }
    EXPECT_EQ(expected, performs);
    for (TestOperation* operation : m_Operations)
    {
        EXPECT_TRUE(operation->IsDone());
        // The manager has released its reference, and the one kept by the fixture is left.
        EXPECT_EQ(1, operation->GetRefCount());
    }
}

TEST_F(PreloadManagerTest, HeldSceneActivationBlocksLaterIntegrationsButNotPerforming)
{
    TestOperation& scene = Queue("scene");
    scene.m_Allow.store(false);
    TestOperation& next = Queue("next");
    PreloadManagerUpdate();
    ASSERT_TRUE(WaitUntil([&] { return Performed(scene) && Performed(next); }));

    // Several updates show that the hold lasts, and that "next", though free to activate itself,
    // does not overtake "scene".
    for (int frame = 0; frame < 3; ++frame)
        PreloadManagerUpdate();
    EXPECT_FALSE(scene.IsDone());
    EXPECT_FALSE(next.IsDone());
    EXPECT_EQ(kPreloadOperationPerformed, scene.GetState());

    scene.SetAllowSceneActivation(true);
    PreloadManagerUpdate();
    EXPECT_TRUE(scene.IsDone());
    EXPECT_TRUE(next.IsDone());
    const std::vector<std::string> expected = {"perform scene", "perform next", "integrate scene",
                                               "integrate next"};
    EXPECT_EQ(expected, m_Journal.Take());
}

TEST_F(PreloadManagerTest, BudgetFollowsThreadPriority)
{
    // Each integration takes 20 ms of the fake clock.
    struct Case
    {
        int priority;
        int expectedPerFrame;
    };
    for (const Case& c : {Case{1, 1}, Case{4, 3}, Case{2, 1}})
    {
        std::vector<TestOperation*> batch;
        for (int i = 0; i < 4; ++i)
        {
            TestOperation& operation = Queue("op" + std::to_string(i));
            operation.m_Clock = &m_Clock;
            operation.m_IntegrationMs = 20;
            // Held until every one is performed, so the frame below sees all four.
            operation.m_Allow.store(false);
            batch.push_back(&operation);
        }
        ThreadSetPriority(GetPreloadManager().GetThread(), c.priority);
        // Gets the thread going. All four operations are held, so this step integrates none of
        // them.
        GetPreloadManager().UpdateSingleStep(0, 0);
        ASSERT_TRUE(WaitUntil([&] {
            for (TestOperation* operation : batch)
            {
                if (operation->GetState() == kPreloadOperationQueued)
                    return false;
            }
            return true;
        }));
        for (TestOperation* operation : batch)
            operation->m_Allow.store(true);
        PreloadManagerUpdate();
        int done = 0;
        for (TestOperation* operation : batch)
            done += operation->IsDone() ? 1 : 0;
        // An operation that crosses the budget is still finished, and the next one is not begun.
        // At priority 4 the budget is 50 ms: the totals run 20, 40, 60, so three are done and the
        // fourth waits. At priorities 1 and 2 the first 20 ms already use the budget up.
        EXPECT_EQ(c.expectedPerFrame, done) << "priority " << c.priority;
        // Finishes what the frame left over, three operations after the first case, so that the
        // next case starts with an empty queue.
        GetPreloadManager().WaitForAllOperations();
    }
    EXPECT_EQ(50, PreloadIntegrationBudgetMs(4));
    EXPECT_EQ(2, PreloadIntegrationBudgetMs(0));
    EXPECT_EQ(4, PreloadIntegrationBudgetMs(3));
    EXPECT_EQ(4, PreloadIntegrationBudgetMs(7));
}

TEST_F(PreloadManagerTest, MustCompleteNextFrameDrainsEverythingAndKeepsThePriority)
{
    Queue("a");
    TestOperation& urgent = Queue("urgent");
    urgent.m_MustComplete = true;
    urgent.m_Allow.store(false);
    Queue("c");
    PreloadManagerUpdate();
    // A single update finishes all three: "a" queued ahead of the urgent one, "c" queued behind
    // it, and the urgent one itself although its activation flag is off.
    for (TestOperation* operation : m_Operations)
        EXPECT_TRUE(operation->IsDone());
    EXPECT_FALSE(GetPreloadManager().IsLoading());
    EXPECT_EQ(1, GetPreloadManager().GetThread().m_Priority.load());
}

TEST_F(PreloadManagerTest, AnOperationThatHoldsTheThreadIsIntegratedBeforeTheNextIsPerformed)
{
    TestOperation& holding = Queue("holding");
    holding.m_CanContinue = false;
    // Not integrated by the frame below however fast the thread is.
    holding.m_Allow.store(false);
    Queue("after");
    PreloadManagerUpdate();
    ASSERT_TRUE(WaitUntil([&] { return Performed(holding); }));
    // Time in which the thread could take "after" if it were free to. It is not, because "holding"
    // answers false to CanContinueBeforeIntegration and has not been integrated.
    ThreadSleep(0.010);
    EXPECT_EQ(kPreloadOperationQueued, m_Operations[1]->GetState());
    // The activation flag of "holding" is still off here; waiting for all operations integrates it
    // regardless, which then frees the thread for "after".
    GetPreloadManager().WaitForAllOperations();
    const std::vector<std::string> expected = {"perform holding", "integrate holding",
                                               "perform after", "integrate after"};
    EXPECT_EQ(expected, m_Journal.Take());
}

// The hooks are plain functions that cannot capture a test's variables, so they count here. The
// values outlast a test, and each test that uses them must reset both first.
int s_Callbacks = 0;
int s_Cleanups = 0;
void CountCallback(Object*, void*)
{
    ++s_Callbacks;
}
void CountCleanup(void*)
{
    ++s_Cleanups;
}

TEST_F(PreloadManagerTest, StopCancelsNeverPerformedOperationsAndReleasesThem)
{
    s_Callbacks = s_Cleanups = 0;
    // Never started: the operations stay queued.
    TestOperation& a = Queue("a");
    TestOperation& b = Queue("b");
    a.SetCompletionHook(&CountCallback, 0, nullptr, &CountCleanup);
    b.SetCompletionHook(&CountCallback, 0, nullptr, &CountCleanup);
    EXPECT_EQ(2, a.GetRefCount());
    DestroyPreloadManager();
    // A cancelled operation skips its callback but still runs its cleanup, once for each of the
    // two, so whatever the hook was given can be released.
    EXPECT_EQ(0, s_Callbacks);
    EXPECT_EQ(2, s_Cleanups);
    EXPECT_EQ(1, a.GetRefCount());
    EXPECT_FALSE(a.IsDone());
    // An empty journal shows that the stop neither performed nor integrated the queued operations.
    EXPECT_TRUE(m_Journal.Take().empty());
}

// The shut-down step integrates what the thread performed; that integration
// must still find the manager it runs under, not make a second one that
// would outlive the engine.
TEST_F(PreloadManagerTest, IntegrationDuringShutdownStillFindsTheManager)
{
    TestOperation& held = Queue("held");
    held.m_Allow.store(false);
    PreloadManagerUpdate();
    ASSERT_TRUE(WaitUntil([&] { return Performed(held); }));
    PreloadManagerUpdate();
    EXPECT_FALSE(held.IsDone()) << "held back by its activation flag";

    // Unlike an ordinary update, the shutdown does not respect the activation flag, so the
    // operation that is performed but held gets integrated here.
    DestroyPreloadManager();
    EXPECT_TRUE(held.IsDone());
    EXPECT_TRUE(held.m_ManagerReachable);
    EXPECT_EQ(nullptr, GetPreloadManagerIfExists());
    DestroyPreloadManager(); // a second shut-down finds nothing to do
}

TEST_F(PreloadManagerTest, CompletionHookOfAGoneTargetRunsOnlyTheCleanup)
{
    s_Callbacks = s_Cleanups = 0;
    TestOperation& gone = Queue("gone");
    // An ID that names no object.
    gone.SetCompletionHook(&CountCallback, -123456, nullptr, &CountCleanup);
    EXPECT_FALSE(gone.IsDone());
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(gone.IsDone());
    EXPECT_EQ(0, s_Callbacks);
    EXPECT_EQ(1, s_Cleanups);
    // The hook is gone once it has been dealt with, so its cleanup has no second chance to run.
    EXPECT_FALSE(gone.HasCompletionHook());
}

// The procedural material system's two seams: each integration step pumps
// it (with bit 0 of the step's flags) only while it is busy, and a done
// operation waits for it to go idle.
TEST_F(PreloadManagerTest, ProceduralMaterialWorkIsPumpedByEachStepAndHoldsOperationsBackWhileBusy)
{
    // Static, because the local struct and its captureless lambdas cannot use the automatic
    // variables of the test.
    static bool s_Busy = false;
    static std::vector<std::uint32_t> s_Pumps;
    struct Hooks
    {
        Hooks()
        {
            GetPreloadManagerHooks().proceduralMaterialsBusy = [] { return s_Busy; };
            GetPreloadManagerHooks().pumpProceduralMaterials = [](std::uint32_t flags) { s_Pumps.push_back(flags); };
        }
        // Clears the hooks in a destructor, so that they are also removed when a failed ASSERT
        // leaves the test early.
        ~Hooks()
        {
            GetPreloadManagerHooks().proceduralMaterialsBusy = nullptr;
            GetPreloadManagerHooks().pumpProceduralMaterials = nullptr;
        }
    } hooks;
    s_Busy = true;
    s_Pumps.clear();
    TestOperation& operation = Queue("scene");
    GetPreloadManager().UpdateSingleStep(0, 0); // starts the thread
    // A quick thread may have performed it before that step looked, which
    // then integrated it already.
    ASSERT_TRUE(WaitUntil([&] { return operation.GetState() != kPreloadOperationQueued; }));
    GetPreloadManager().UpdateSingleStep(kPreloadStepStopping | kPreloadStepIgnoreActivation, 0);
    // The state and IsDone differ on purpose here: integration is over, but IsDone also asks the
    // busy hook. It turns true as soon as s_Busy is false, without another step.
    EXPECT_EQ(kPreloadOperationDone, operation.GetState());
    EXPECT_FALSE(operation.IsDone()) << "the procedural work is not finished";
    s_Busy = false;
    EXPECT_TRUE(operation.IsDone());
    GetPreloadManager().UpdateSingleStep(kPreloadStepIgnoreActivation, 0);
    // The first step had flags 0 and pumped with 0, the second had bit 0 set and pumped with 1.
    // The third came after s_Busy went false and added nothing.
    EXPECT_EQ((std::vector<std::uint32_t>{0u, 1u}), s_Pumps) << "while busy, with bit 0 of the step's flags";
}

TEST(PreloadManagerOperation, CompleteWithoutPerformingEndsDoneAtFullProgress)
{
    Journal journal;
    // Never handed to a manager, so the test holds the only reference and the Release at the end
    // destroys it.
    TestOperation* operation = new TestOperation("unqueued", journal);
    EXPECT_FALSE(operation->IsDone());
    operation->CompleteWithoutPerforming();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1.0f, operation->GetProgress());
    operation->Release();
}
} // namespace
