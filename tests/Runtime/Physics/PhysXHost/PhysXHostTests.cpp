// The services the engine hands the 3D physics library: error reports in the
// engine log, memory under the Physics label, tasks run as jobs, and the
// completion task the fixed step polls.
#include "Runtime/Physics/PhysXHost/CompletionTask.h"
#include "Runtime/Physics/PhysXHost/ErrorStream.h"
#include "Runtime/Physics/PhysXHost/NovodexAllocator.h"
#include "Runtime/Physics/PhysXHost/PhysXHostObjects.h"
#include "Runtime/Physics/PhysXHost/PhysxJobDispatcher.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/MemoryRouter.h"
#include "tests/Support/PhysicsScenes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

using namespace physx;

namespace
{
// Exercises four services that the 3D physics library calls back into, each reached through a
// getter that returns a shared object. LogRecorder captures engine log output while an error
// stream is fed one error code after another. RecordingDispatcher and DispatcherTaskManager take
// the place of real task plumbing, so the completion task can be armed, released and run by hand.
// CountingTask goes through the real job dispatcher, first without a scheduler and then with one.
// The allocator test compares the byte count of the Physics label before and after a round of
// blocks.
struct LoggedMessage
{
    std::string message;
    std::string file;
    int line;
    int mode;
};

// Keeps what reaches the engine log, with its location and mode.
class LogRecorder
{
public:
    LogRecorder()
    {
        // The list is static and outlives a recorder, so it is emptied before the hook can add to
        // it.
        s_Messages.clear();
        SetLogMessageHook(Record);
        SetConsolePrintHook(Silence);
    }
    ~LogRecorder()
    {
        // The hooks are global: left in place, they would keep recording messages from later
        // tests.
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
    }
    const std::vector<LoggedMessage>& Messages() const { return s_Messages; }
    void Clear() { s_Messages.clear(); }

private:
    // The hook is a plain function pointer with no context argument, so this function and the list
    // it fills must be static. Two recorders alive at once would share that list.
    static void Record(const char* message, std::string&, std::string&, int, std::string& file, int& line,
                       int mode, std::int32_t)
    {
        s_Messages.push_back({message, file, line, mode});
    }
    static bool Silence(int, const char*, va_list) { return false; }

    static inline std::vector<LoggedMessage> s_Messages;
};

class RecordingDispatcher final : public PxCpuDispatcher
{
public:
    // Keeps the pointer without running the task, so the test chooses when it runs. The task must
    // outlive its entry.
    void submitTask(PxBaseTask& task) override { submitted.push_back(&task); }
    PxU32 getWorkerCount() const override { return 0; }
    std::vector<PxBaseTask*> submitted;
};

class DispatcherTaskManager final : public PxTaskManager
{
public:
    explicit DispatcherTaskManager(PxCpuDispatcher& dispatcher) : m_Dispatcher(dispatcher) {}
    PxCpuDispatcher* getCpuDispatcher() const override { return &m_Dispatcher; }

private:
    // Held by reference: the dispatcher must outlive this manager.
    PxCpuDispatcher& m_Dispatcher;
};

// Counts its runs and releases; a release before its run is a fault.
class CountingTask final : public PxLightCpuTask
{
public:
    void run() override { runs.fetch_add(1); }
    const char* getName() const override { return "counting"; }
    void release() override
    {
        // Release number n needs n runs before it: at the first one, runs must be 1 while releases
        // is still 0. One failure keeps the flag false for good. The flag is written before the
        // atomic increment, so a thread that sees releases at 1 also sees the flag.
        releasedAfterRun = releasedAfterRun && runs.load() == releases.load() + 1;
        releases.fetch_add(1);
        // The base class drops the reference held on a continuation, so an override has to pass
        // the call on.
        PxLightCpuTask::release();
    }
    std::atomic<int> runs{0};
    std::atomic<int> releases{0};
    bool releasedAfterRun = true;
};
} // namespace

TEST(ErrorStream, DropsWarningsLogsInfoPlainlyAndErrorsWithTheLibraryLocation)
{
    struct Case
    {
        PxErrorCode::Enum code;
        bool logged;
        // Read only when logged is true, as are the file and line below; the rows for dropped
        // codes just fill them.
        int mode;
        const char* file;
        int line;
    };
    const Case cases[] = {
        {PxErrorCode::eDEBUG_INFO, true, kLogModeLog, "", 0},
        {PxErrorCode::eDEBUG_WARNING, false, 0, "", 0},
        {PxErrorCode::eINVALID_PARAMETER, true, kLogModeError, "Scene.cpp", 42},
        {PxErrorCode::eINVALID_OPERATION, true, kLogModeError, "Scene.cpp", 42},
        {PxErrorCode::eOUT_OF_MEMORY, true, kLogModeError, "Scene.cpp", 42},
        {PxErrorCode::ePERF_WARNING, false, 0, "", 0},
    };
    LogRecorder log;
    ErrorStream& stream = GetPhysXErrorStream();
    for (const Case& test : cases)
    {
        SCOPED_TRACE(static_cast<int>(test.code));
        log.Clear();
        stream.reportError(test.code, "something happened", "Scene.cpp", 42);
        if (!test.logged)
        {
            EXPECT_TRUE(log.Messages().empty());
            continue;
        }
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0].message, "something happened");
        EXPECT_EQ(log.Messages()[0].mode, test.mode);
        EXPECT_EQ(log.Messages()[0].file, test.file);
        EXPECT_EQ(log.Messages()[0].line, test.line);
    }
}

TEST(CompletionTask, RunsWhenItsLastReferenceGoesAndSaysItIsDone)
{
    CompletionTask& task = GetStepCompletionTask();
    EXPECT_STREQ(task.getName(), "Completion Task");
    EXPECT_NE(&task, &GetClothCompletionTask());

    RecordingDispatcher dispatcher;
    DispatcherTaskManager manager(dispatcher);
    // The second round shows that a finished task can be armed again and starts out not done.
    for (int round = 0; round < 2; ++round)
    {
        // Arming sets the count to 1. The extra reference makes it 2, the first removal leaves 1
        // and submits nothing, and the second reaches 0 and submits the task.
        task.Arm(manager);
        EXPECT_FALSE(task.IsDone());
        EXPECT_EQ(task.getReference(), 1);
        EXPECT_EQ(task.getContinuation(), nullptr);
        EXPECT_EQ(task.getTaskManager(), &manager);
        // The step holds a second reference until it ends.
        task.addReference();
        task.removeReference();
        EXPECT_TRUE(dispatcher.submitted.empty());
        task.removeReference();
        ASSERT_EQ(dispatcher.submitted.size(), 1u);
        // Being submitted is not being done: that takes the run and release below.
        EXPECT_FALSE(task.IsDone());
        dispatcher.submitted[0]->run();
        dispatcher.submitted[0]->release();
        dispatcher.submitted.clear();
        EXPECT_TRUE(task.IsDone());
    }
}

TEST(PhysxJobDispatcher, RunsEachTaskAsAJobAndReleasesItAfterwards)
{
    PhysxJobDispatcher& dispatcher = GetPhysxJobDispatcher();
    {
        // Without a scheduler no thread would take the job: it runs at once.
        CountingTask task;
        // The counts are read straight after this call without waiting, so the run and the release
        // must both happen inside it.
        dispatcher.submitTask(task);
        EXPECT_EQ(task.runs.load(), 1);
        EXPECT_EQ(task.releases.load(), 1);
        EXPECT_EQ(dispatcher.getWorkerCount(), 0u);
    }
    for (unsigned workers : {0u, 3u})
    {
        SCOPED_TRACE(workers);
        PhysicsScenes::ScopedJobScheduler scheduler(workers);
        EXPECT_EQ(dispatcher.getWorkerCount(), workers);
        // Sized once: the tasks hold atomics and cannot be moved, and the dispatcher is given
        // their addresses.
        std::vector<CountingTask> tasks(64);
        for (CountingTask& task : tasks)
            dispatcher.submitTask(task);
        for (CountingTask& task : tasks)
        {
            // With 0 workers this thread has to drain the queue itself; with 3 it helps them.
            // Waiting for the release, not the run, keeps the task alive until both are counted.
            while (task.releases.load() == 0)
                ExecuteOneQueuedJob();
            EXPECT_EQ(task.runs.load(), 1);
            EXPECT_EQ(task.releases.load(), 1);
            EXPECT_TRUE(task.releasedAfterRun);
        }
    }
}

TEST(NovodexAllocator, BlocksAreAlignedTo16UnderThePhysicsLabel)
{
    BaseAllocator* allocator = GetMemoryRouter().GetAllocator(kMemPhysics);
    ASSERT_NE(allocator, nullptr);
    NovodexAllocator& novodex = GetNovodexAllocator();
    const std::size_t before = allocator->GetUsedBytes();
    void* blocks[5];
    for (int i = 0; i < 5; ++i)
    {
        // Sizes are 1, 25, 49, 73 and 97, none a multiple of 16, so the alignment cannot come from
        // the sizes themselves.
        blocks[i] = novodex.allocate(1 + 24 * i, "test", __FILE__, __LINE__);
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[i]) % 16, 0u);
    }
    // A lower bound, because the allocator may also count headers and padding.
    EXPECT_GE(allocator->GetUsedBytes(), before + 1 + 25 + 49 + 73 + 97);
    for (void* block : blocks)
        novodex.deallocate(block);
    EXPECT_EQ(allocator->GetUsedBytes(), before);
}
