// Coroutines on the stepped clock: where each yield resumes, waiting for
// another coroutine or an operation, failures, stops, the owner's
// deactivation and destruction, and the release of a finalised handle.
#include "Runtime/Mono/Behaviour/Coroutine.h"

#include "BehaviourTestClasses.h"
#include "BehaviourTestSupport.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/Preload/AsyncOperation.h"
#include "tests/Platform/ScriptRuntime/CollectorTestSupport.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
typedef std::vector<std::string> Log;
using BehaviourTests::MakeSteps;

// An operation finished by the test.
class TestOperation : public AsyncOperation
{
public:
    bool IsDone() const override { return m_Done; }
    float GetProgress() const override { return m_Done ? 1.0f : 0.0f; }
    // Setting this resumes nobody by itself; the waiting coroutine goes on when the test calls
    // InvokeCompletionHook.
    bool m_Done = false;

protected:
    // Protected, so a test can neither delete an operation nor put one on the stack; its lifetime
    // goes through the reference count.
    ~TestOperation() override = default;
};

System::Object* Waits(float seconds)
{
    return ScriptNew<OrvixEngine::WaitForSeconds>(seconds);
}

// The handle takes over the creator's reference, as the engine's handles do.
OrvixEngine::AsyncOperation* OperationHandle(AsyncOperation* operation)
{
    auto* handle = ScriptAllocate<OrvixEngine::AsyncOperation>();
    // No reference is added here. The count stays at the creator's one, which is why a single
    // waiting coroutine brings it to 2.
    handle->m_Ptr = operation;
    return handle;
}

// The entries of the log whose text starts with the prefix.
Log Entries(const std::string& prefix)
{
    Log lines;
    for (const std::string& line : ScriptLog())
    {
        // Searching backwards from position 0 can match only at the start, so "c step" finds "c
        // step 0@between" but not "once step 0@between".
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

class CoroutineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two frames first, so the clock is past the time manager's first
        // frames (which move no time).
        RunTestFrame();
        RunTestFrame();
        m_GameObject = CreateTestGameObject("Host", true);
        m_Host = AddTestScript(*m_GameObject, TestScriptClass("Host"));
        ASSERT_NE(nullptr, m_Host);
        // A baseline instead of zero, because handles dropped by earlier tests may not have been
        // collected yet and still keep their records.
        m_Records = GetLiveCoroutineRecordCount();
    }
    void TearDown() override { ResetBehaviourTestWorld(); }

    // Returns the native record without a managed handle, so script code holds nothing unless the
    // test also calls CreateManagedCoroutine. The empty method handle means the coroutine has no
    // method name to be stopped by.
    Coroutine* Start(System::Object* enumerator)
    {
        return StartCoroutine(*m_Host, enumerator, ScriptingMethodHandle());
    }
    // Offset 0 is the frame that ran last and -1 the one before it: after frame 4, Frame(-1,
    // "afterupdate") gives "f3:afterupdate".
    std::string Frame(int offset, const char* phase) const
    {
        return "f" + std::to_string(TestFrameIndex() + offset) + ":" + phase;
    }

    Orvix::GameObject* m_GameObject = nullptr;
    MonoBehaviour* m_Host = nullptr;
    std::size_t m_Records = 0;
};

TEST_F(CoroutineTest, ACoroutineThatNeverYieldsEndsInsideTheStartWhichAnswersNull)
{
    // With no yields the enumerator runs step 0 and ends within this call, so there is nothing
    // left to hand back. The phase is "between" because no frame is running.
    EXPECT_EQ(nullptr, StartCoroutineFromEnumerator(*m_Host, MakeSteps("once", {})));
    EXPECT_EQ((Log{"once step 0@between"}), ScriptLog());
    EXPECT_EQ(m_Records, GetLiveCoroutineRecordCount());
    EXPECT_EQ(nullptr, m_Host->GetCoroutines().first);
}

TEST_F(CoroutineTest, EachYieldResumesAtItsPhase)
{
    struct Case
    {
        const char* name;
        // A function rather than a value, so that each yielded object is created inside the frame,
        // at the moment its coroutine starts.
        System::Object* (*value)();
        int frameOffset;
        const char* phase;
    };
    // The offsets count from the frame whose Update starts the coroutine. A null yield skips the
    // after-update passes still to come in that frame and resumes in the next one; a boxed 5 does
    // the same and does not mean five frames. With 0.02 s frames, 0.05 s has not passed after 0.02
    // or 0.04 but has after 0.06, hence 3.
    const Case cases[] = {
        {"null", [] { return static_cast<System::Object*>(nullptr); }, 1, "afterupdate"},
        {"seconds0", [] { return Waits(0.0f); }, 1, "afterupdate"},
        {"int", [] { return ScriptBoxValue(std::int32_t{5}); }, 1, "afterupdate"},
        {"endofframe", [] { return static_cast<System::Object*>(ScriptNew<OrvixEngine::WaitForEndOfFrame>()); }, 0, "end"},
        {"seconds", [] { return Waits(0.05f); }, 3, "afterupdate"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptLog().clear();
        const int startFrame = TestFrameIndex() + 1;
        RunTestFrame(0.02, [&] { EXPECT_NE(nullptr, Start(MakeSteps(c.name, {c.value()}))); });
        // Four more frames outlast the longest wait of three, so each coroutine has ended before
        // the next case clears the log.
        for (int i = 0; i < 4; ++i)
            RunTestFrame();
        const std::string expected = std::string(c.name) + " step 1@f" +
                                     std::to_string(startFrame + c.frameOffset) + ":" + c.phase;
        // The whole log is compared, so a step that is repeated or resumed in a second pass fails
        // the case too.
        EXPECT_EQ((Log{std::string(c.name) + " step 0@f" + std::to_string(startFrame) + ":update",
                       expected}),
                  ScriptLog());
    }
    EXPECT_EQ(m_Records, GetLiveCoroutineRecordCount());
}

TEST_F(CoroutineTest, WaitForFixedUpdateResumesInALaterFixedStepPass)
{
    // Started from Update, when this frame's fixed steps are already over, so the resume has to
    // come from a later frame.
    RunTestFrame(0.02, [&] { Start(MakeSteps("fixed", {ScriptNew<OrvixEngine::WaitForFixedUpdate>()})); });
    for (int i = 0; i < 3; ++i)
        RunTestFrame();
    const Log resumed = Entries("fixed step 1");
    ASSERT_EQ(1u, resumed.size());
    // The coroutine is itself called "fixed"; the colon makes the search match the phase tag and
    // not that name.
    EXPECT_NE(std::string::npos, resumed[0].find(":fixed"));
}

TEST_F(CoroutineTest, YieldingAFinishedCoroutineContinuesAtOnce)
{
    // The managed handle keeps the record of "b" after it has ended; without it the record would
    // be freed and there would be nothing left to yield below.
    ScriptingObjectPtr finished = CreateManagedCoroutine(Start(MakeSteps("b", {nullptr})));
    ASSERT_NE(nullptr, finished);
    RunTestFrame();
    // Both steps of "a" are logged as "between": waiting for something already finished does not
    // cost a frame, and the coroutine runs on inside the start call.
    Start(MakeSteps("a", {finished}));
    EXPECT_EQ((Log{"b step 0@between", "b step 1@" + Frame(0, "afterupdate"), "a step 0@between",
                   "a step 1@between"}),
              ScriptLog());
}

TEST_F(CoroutineTest, ASecondWaiterGetsTheOneWaiterTextAndIsNeverResumed)
{
    ScriptingObjectPtr awaited = CreateManagedCoroutine(Start(MakeSteps("b", {nullptr})));
    Start(MakeSteps("first", {awaited}));
    // Opened after the first waiter has started, so the one report counted here belongs to the
    // second.
    ReportCapture reports;
    Start(MakeSteps("second", {awaited}));
    EXPECT_EQ(1, reports.CountContaining("Another coroutine is already waiting for this coroutine!"
                                         "\nCurrently only one coroutine can wait for another "
                                         "coroutine!"));
    RunTestFrame();
    RunTestFrame();
    // Two frames have run, so offset -1 is the first of them. "b" ends in that frame's
    // after-update pass and its waiter goes on in the same pass.
    EXPECT_EQ((Log{"first step 1@" + Frame(-1, "afterupdate")}), Entries("first step 1"));
    EXPECT_TRUE(Entries("second step 1").empty());
}

TEST_F(CoroutineTest, AnOperationYieldedTwiceGivesTheYieldOnceErrorAndTheSecondResumesNextFrame)
{
    auto* operation = new TestOperation();
    OrvixEngine::AsyncOperation* handle = OperationHandle(operation);
    Start(MakeSteps("first", {handle}));
    ReportCapture reports;
    Start(MakeSteps("second", {handle}));
    EXPECT_EQ(1, reports.CountContaining("This asynchronous operation is already being yielded "
                                         "from another coroutine. An asynchronous operation can "
                                         "only be yielded once."));
    // One reference belongs to the handle and one to the first coroutine. The refused second
    // coroutine takes none.
    EXPECT_EQ(2, operation->GetRefCount()) << "the waiting record holds one";
    RunTestFrame();
    // The operation is still not done, so the refused yield was treated like a null one. The first
    // coroutine keeps waiting.
    EXPECT_EQ((Log{"second step 1@" + Frame(0, "afterupdate")}), Entries("second step 1"));
    EXPECT_TRUE(Entries("first step 1").empty());
    operation->m_Done = true;
    // The hook is called outside a frame, so the phase is set by hand to show that the first
    // coroutine resumes inside that very call.
    SetCurrentPhase("integrate");
    operation->InvokeCompletionHook();
    EXPECT_EQ((Log{"first step 1@integrate"}), Entries("first step 1"));
    // Resuming gave back the waiting coroutine's reference, which leaves the handle's.
    EXPECT_EQ(1, operation->GetRefCount());
    handle->InternalDestroy();
    EXPECT_EQ(m_Records, GetLiveCoroutineRecordCount());
}

TEST_F(CoroutineTest, AThrowOnTheThirdStepDropsTheCoroutineAndItsWaiter)
{
    // The last argument is the index of the step that throws. Step 0 runs in the start, step 1 in
    // the first frame and step 2 throws in the second, after writing its log entry, so three
    // entries are expected.
    ScriptingObjectPtr failing =
        CreateManagedCoroutine(Start(MakeSteps("c", {nullptr, nullptr, nullptr}, 2)));
    Start(MakeSteps("waiter", {failing}));
    ReportCapture reports;
    for (int i = 0; i < 4; ++i)
        RunTestFrame();
    EXPECT_EQ(1, reports.CountContaining("step failed"));
    EXPECT_EQ(3u, Entries("c step").size());
    EXPECT_TRUE(Entries("waiter step 1").empty());
    // The waiter was started on the same host, so an empty list shows that it was dropped along
    // with the failed coroutine and not left waiting forever.
    EXPECT_EQ(nullptr, m_Host->GetCoroutines().first);
}

TEST_F(CoroutineTest, DeactivationStopsAllCoroutinesAndDisablingDoesNot)
{
    Start(MakeSteps("run", {nullptr, nullptr, nullptr, nullptr}));
    m_Host->SetEnabled(false);
    RunTestFrame();
    // Step 0 from the start and step 1 from the frame that ran while the behaviour was disabled.
    EXPECT_EQ(2u, Entries("run step").size());
    m_GameObject->SetActive(false);
    RunTestFrame();
    RunTestFrame();
    // Four yields would give five steps in all; the count staying at 2 over two more frames shows
    // that deactivation ended the coroutine.
    EXPECT_EQ(2u, Entries("run step").size());
    EXPECT_EQ(nullptr, m_Host->GetCoroutines().first);
    EXPECT_EQ(m_Records, GetLiveCoroutineRecordCount());
}

TEST_F(CoroutineTest, StopByNameCancelsEveryQueuedCoroutineOfThatName)
{
    EXPECT_NE(nullptr, StartCoroutineByName(*m_Host, "Named", nullptr));
    EXPECT_NE(nullptr, StartCoroutineByName(*m_Host, "Named", nullptr));
    // Started from an enumerator with an empty method handle, so stopping by name must pass it
    // over and it still reaches step 1.
    Start(MakeSteps("other", {nullptr}));
    StopCoroutineByName(*m_Host, "Named");
    RunTestFrame();
    EXPECT_EQ(2u, Entries("named step").size()) << "two first steps, nothing after";
    EXPECT_EQ(1u, Entries("other step 1").size());
    EXPECT_EQ(m_Records, GetLiveCoroutineRecordCount());
}

TEST_F(CoroutineTest, AStartByNameOfAMissingMethodOrOnAnInactiveObjectIsRefused)
{
    ReportCapture reports;
    EXPECT_EQ(nullptr, StartCoroutineByName(*m_Host, "Missing", nullptr));
    EXPECT_EQ(1, reports.CountContaining("Coroutine 'Missing' couldn't be started!"));
    m_GameObject->SetActive(false);
    EXPECT_EQ(nullptr, StartCoroutineByName(*m_Host, "Named", nullptr));
    // The doubled "the" is part of the reported text, and the comparison is literal.
    EXPECT_EQ(1, reports.CountContaining("Coroutine 'Named' couldn't be started because the the "
                                         "game object 'Host' is inactive!"));
    EXPECT_EQ(nullptr, StartCoroutineFromEnumerator(*m_Host, MakeSteps("x", {nullptr})));
    // The refusal comes before the first step: even the enumerator passed in directly has logged
    // nothing.
    EXPECT_TRUE(ScriptLog().empty());
}

TEST_F(CoroutineTest, ADestroyedOwnersQueuedEntryIsReleasedWithoutAStep)
{
    // The two coroutines wait for different passes, the next frame and the end of the frame, so
    // both kinds of queued entry are covered.
    Start(MakeSteps("orphan", {nullptr, nullptr}));
    Start(MakeSteps("late", {ScriptNew<OrvixEngine::WaitForEndOfFrame>()}));
    // m_Host dangles from here on, so the rest of the test looks at the log and the record count
    // alone.
    DestroyObjectChecked(m_Host);
    RunTestFrame();
    EXPECT_EQ((Log{"orphan step 0@between", "late step 0@between"}), ScriptLog());
    EXPECT_EQ(m_Records, GetLiveCoroutineRecordCount());
}

// Runs the collector until the records held only by collected handles are
// freed (the conservative collector may keep one for a round); the count
// left.
std::size_t CollectHandles(std::size_t expectedRecords = 0)
{
    // A round needs both halves: the collection finalises dropped handles, and the frame's
    // delayed-call pass applies their releases on the main thread. The limit of five rounds turns
    // a leaked record into a wrong count instead of an endless loop.
    for (int round = 0; round < 5 && GetLiveCoroutineRecordCount() != expectedRecords; ++round)
    {
        CollectAndFinalize();
        RunTestFrame();
    }
    return GetLiveCoroutineRecordCount();
}

// Kept out of line so that the handle's pointer lives in a stack frame that is gone by the time of
// the collection; the conservative collector could otherwise find it in the test's own frame and
// keep the handle.
__attribute__((noinline)) void StartHeldCoroutine(MonoBehaviour& host)
{
    EXPECT_NE(nullptr, CreateManagedCoroutine(StartCoroutine(
                           host, MakeSteps("held", {nullptr}), ScriptingMethodHandle())));
}

TEST_F(CoroutineTest, ACollectedHandleFreesItsFinishedRecordOnce)
{
    // Handles earlier tests dropped go first.
    m_Records = CollectHandles();
    StartHeldCoroutine(*m_Host);
    RunTestFrame();
    EXPECT_EQ(2u, Entries("held step").size());
    // The coroutine has ended, so this one extra record is there just for its handle.
    EXPECT_EQ(m_Records + 1, GetLiveCoroutineRecordCount()) << "the handle keeps the record";
    CollectHandles(m_Records);
    EXPECT_EQ(m_Records, GetLiveCoroutineRecordCount());
}

TEST_F(CoroutineTest, AReleaseFromAnotherThreadWaitsForTheMainThreadsNextDelayedCallPass)
{
    // Two yields are needed: after the first frame the coroutine is still waiting, which keeps the
    // record valid for the read of m_IsHeldByScript.
    Coroutine* running = Start(MakeSteps("running", {nullptr, nullptr}));
    ASSERT_NE(nullptr, running);
    auto* handle = reinterpret_cast<OrvixEngine::Coroutine*>(CreateManagedCoroutine(running));
    ASSERT_NE(nullptr, handle);
    // What the handle's finaliser does, from a thread of its own; the handle
    // then lets go of the record so its real finaliser releases nothing.
    std::thread finaliser([running] { CleanupCoroutineFromScript(running); });
    finaliser.join();
    handle->m_Ptr = nullptr;
    EXPECT_EQ(1, running->m_IsHeldByScript) << "nothing of the record is touched off the main thread";
    RunTestFrame();
    EXPECT_EQ(0, running->m_IsHeldByScript) << "applied at the pass";
    // This frame runs the last step. The script's hold is already gone, so the record is freed
    // here and `running` must not be read any more.
    RunTestFrame();
    EXPECT_EQ(m_Records, GetLiveCoroutineRecordCount()) << "freed by its last release";
}

// The fault this guards against: the finaliser thread released handles'
// records while the main thread stepped and released the same records (a
// plain counter shared by two threads: lost updates, double frees). A thread
// of its own does what the finaliser does for each dropped handle while the
// main thread keeps stepping the coroutines. No collection runs here: its
// stop-the-world signals to the script threads get lost in ThreadSanitizer's
// deferred signal delivery. Run under ThreadSanitizer.
// The same with the real collector: handles are dropped while their
// coroutines still run, and collections run on a script thread while the main
// thread keeps stepping. The collector cannot stop the other threads under
// ThreadSanitizer, so there the test below stands in for it.
__attribute__((noinline)) void StartManyHeldCoroutines(MonoBehaviour& host, int count)
{
    // Each handle is dropped at once, while its coroutine still needs three frames to finish, so a
    // collection can finalise it in the middle of the run.
    for (int i = 0; i < count; ++i)
        CreateManagedCoroutine(StartCoroutine(host, MakeSteps("stress", {nullptr, nullptr, nullptr}),
                                              ScriptingMethodHandle()));
}

TEST_F(CoroutineTest, HandlesCollectedWhileTheirCoroutinesRunAreReleasedOnTheMainThread)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the collector cannot stop the other threads under ThreadSanitizer";
#endif
    // Starts from no records at all, so that the final count can be compared with zero.
    ASSERT_EQ(0u, CollectHandles());
    std::atomic<bool> stop{false};
    std::thread collector(
        [&stop]
        {
            // The thread has to be known to the script runtime before it may collect, and it
            // detaches again before it ends.
            ScriptThreadAttach(ScriptDomainGet());
            while (!stop.load())
            {
                ScriptGCCollect();
                std::this_thread::yield();
            }
            ScriptThreadDetach(ScriptThreadCurrent());
        });
    // Twenty rounds of twenty make 400 coroutines. Each batch spans three frames, so new, half-run
    // and finished ones are alive together during the collections.
    for (int round = 0; round < 20; ++round)
    {
        StartManyHeldCoroutines(*m_Host, 20);
        RunTestFrame();
    }
    stop.store(true);
    collector.join();
    // The last batch has had one of its three frames; these four finish it and also apply releases
    // that are still queued.
    for (int i = 0; i < 4; ++i)
        RunTestFrame();
    EXPECT_EQ(0u, CollectHandles()) << "every record freed, none twice";
}

TEST_F(CoroutineTest, HandlesFinalisedWhileTheirCoroutinesRunAreReleasedOnTheMainThread)
{
    std::vector<Coroutine*> records;
    for (int i = 0; i < 400; ++i)
    {
        Coroutine* record = Start(MakeSteps("stress", {nullptr, nullptr, nullptr}));
        ASSERT_NE(nullptr, record);
        auto* handle = reinterpret_cast<OrvixEngine::Coroutine*>(CreateManagedCoroutine(record));
        ASSERT_NE(nullptr, handle);
        // The handle's own finaliser then releases nothing.
        handle->m_Ptr = nullptr;
        records.push_back(record);
        // A frame after every 40 starts gives ten frames. The first eight batches have had their
        // three frames and finished, held just by the script side; the last two, 80 records, still
        // run. The releases below therefore meet both states.
        if (i % 40 == 39)
            RunTestFrame();
    }
    std::atomic<bool> released{false};
    std::thread finaliser(
        [&]
        {
            for (Coroutine* record : records)
            {
                // Each record stays valid up to this call because its script hold has not been
                // released yet; after it the main thread may free the record at any time.
                CleanupCoroutineFromScript(record);
                std::this_thread::yield();
            }
            released.store(true);
        });
    while (!released.load())
        RunTestFrame();
    finaliser.join();
    // The flag may be raised after the last delayed-call pass of the loop, so more frames are
    // needed to apply the remaining releases and finish the last coroutines.
    for (int i = 0; i < 4; ++i)
        RunTestFrame();
    EXPECT_EQ(m_Records, GetLiveCoroutineRecordCount()) << "every record freed, none twice";
}
} // namespace
