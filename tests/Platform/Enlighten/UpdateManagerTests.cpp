/*
 * Tests the update manager's command queue, its solves and its ownership rules with real threads.
 * The test thread queues commands, a dispatch thread runs them in order, and a solve spreads its
 * work over the thread group's workers. TestThreadGroup stands between the manager and the
 * engine's group to count what passes through. Because the work is asynchronous, a test must call
 * Flush before it reads an output, a counter or a copied buffer.
 */
#include "Platform/Enlighten/UpdateManager.h"
#include "Runtime/Lighting/RealtimeGI/Workers/GIWorkers.h"
#include "tests/Platform/Enlighten/GITestPlane.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

using namespace Enlighten;

namespace
{
// The engine's thread group, counting starts, runs and the tasks its
// workers took (each descriptor's source is wrapped to see its first call).
class TestThreadGroup : public IThreadGroup
{
public:
    explicit TestThreadGroup(std::uint32_t count) : m_Group(CreateHLRTThreadGroup(count)) {}
    // The engine's group is given back through its own DestroyGroup, not with delete.
    ~TestThreadGroup() override { m_Group->DestroyGroup(); }

    // Fits only an object made with new. The groups in these tests live on the stack or inside a
    // fixture, so nothing may call Release on them.
    void Release() override { delete this; }
    void StartWorkers() override
    {
        ++starts;
        m_Group->StartGIWorkers();
    }
    void StopWorkers() override { m_Group->StopGIWorkers(); }
    std::uint32_t GetWorkerCount() override { return m_Group->GetWorkerCount(); }
    void RunTasks(const TaskDescriptor* tasks) override
    {
        ++runs;
        const std::uint32_t count = GetWorkerCount();
        // Sized once and not resized, because the descriptors below hold pointers to the elements.
        // Both vectors are locals, so this relies on RunGITasks not returning before the workers
        // are done with them.
        std::vector<CountingSource> sources(count);
        std::vector<TaskDescriptor> wrapped(count);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            // The manager must hand over one descriptor per worker, in worker order.
            EXPECT_EQ(tasks[i].workerIndex, i);
            sources[i].inner = tasks[i].source;
            sources[i].tasksRun = &tasksRun;
            wrapped[i] = TaskDescriptor{&sources[i], tasks[i].stopQuery, tasks[i].workerIndex};
        }
        m_Group->RunGITasks(wrapped.data());
    }

    // Atomic because the manager's threads and the workers change them while the test thread reads
    // them.
    std::atomic<int> starts{0};
    std::atomic<int> runs{0};
    std::atomic<int> tasksRun{0};

private:
    struct CountingSource : ITaskSource
    {
        ITaskSource* inner = nullptr;
        std::atomic<int>* tasksRun = nullptr;
        bool counted = false; // touched by its own worker only
        // A worker calls this repeatedly within one task, so only the first call counts as a task.
        // The result is passed on unchanged, since it tells the worker whether to go on.
        bool ExecuteNextTask(std::uint32_t worker) override
        {
            if (!counted)
            {
                counted = true;
                ++*tasksRun;
            }
            return inner->ExecuteNextTask(worker);
        }
    };

    HLRTThreadGroup* m_Group;
};

// A manager built over a test group, released at scope end.
struct ManagerFixture
{
    explicit ManagerFixture(std::uint32_t workers, std::uint32_t maxSolves = 1) : group(workers)
    {
        UpdateManagerProperties properties;
        properties.threadGroup = &group;
        properties.maxSolvesQueued = maxSolves;
        manager = MultithreadCpuUpdateManager::Create(properties);
    }
    // The body runs before the members are destroyed, so the manager is gone before the thread
    // group it uses.
    ~ManagerFixture() { manager->Release(); }
    TestThreadGroup group;
    MultithreadCpuUpdateManager* manager;
};

InputLight Sun()
{
    InputLight sun;
    // The identifier is what a later EnqueueRemoveLight uses to find this light.
    sun.id = Geo::GeoGuid{1, 1};
    // On an upward normal this gives N.L = 0.8, so each channel contributes 0.5 x 0.8 = 0.4.
    sun.direction[0] = -0.6f;
    sun.direction[1] = -0.8f;
    sun.colour[0] = sun.colour[1] = sun.colour[2] = 0.5f;
    return sun;
}
} // namespace

TEST(GIUpdateManager, CommandsRunInQueueOrderAndFlushWaitsForThem)
{
    ManagerFixture fixture(2);
    std::vector<std::uint32_t> seen; // written on the dispatch thread only
    // Keeps the dispatch thread busy at first, so that the commands below pile up behind it and
    // Flush has real work to wait for.
    fixture.manager->EnqueueWorkerFunction(
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    for (std::uint32_t i = 1; i <= 50; ++i)
    {
        fixture.manager->EnqueueSetUpdateCounter(i);
        // Reads the counter from inside the queue. Function i must see i, because the command that
        // sets i + 1 is still behind it; merged or reordered commands would show up as a repeated
        // or skipped value.
        fixture.manager->EnqueueWorkerFunction(
            [&seen, &fixture] { seen.push_back(fixture.manager->GetUpdateCounter()); });
    }
    fixture.manager->Flush();
    ASSERT_EQ(seen.size(), 50u);
    for (std::uint32_t i = 0; i < 50; ++i)
        EXPECT_EQ(seen[i], i + 1);
    // The workers are started once for the manager, not once per command.
    EXPECT_EQ(fixture.group.starts.load(), 1);
}

TEST(GIUpdateManager, ASolveWritesEverySystemThroughTheThreadGroup)
{
    ManagerFixture fixture(2);
    GITestPlane planes[3];
    std::vector<std::uint8_t> outputs[3];
    // Full visibility at the three points leaves the environment undimmed, so the result can be
    // compared with a reference that has no visibility at all.
    float sky[3] = {1, 1, 1};
    ClusteredVisibility visibility;
    visibility.pointCount = 3;
    visibility.skyVisibility = sky;
    for (int i = 0; i < 3; ++i)
    {
        // The planes are otherwise identical and need identifiers of their own, as AddSystem
        // refuses a second system with the same one.
        planes[i].core.systemId = planes[i].input.systemId = Geo::GeoGuid{10, std::uint64_t(i)};
        CpuSystem* system =
            fixture.manager->AllocateSystem(&planes[i].core, &planes[i].input, &visibility);
        ASSERT_NE(system, nullptr);
        outputs[i].assign(16, 0xEE);
        system->SetOutput(kOutputIrradiance, outputs[i].data(), 8);
        ASSERT_TRUE(fixture.manager->AddSystem(system));
        fixture.manager->EnqueueSetSystemParameter(
            system->GetId(), Geo::GeoGuid{5, 5},
            SystemAlbedoData{planes[i].albedo, planes[i].emission});
    }
    // A cube of one colour (exact in floats): its average is that colour.
    std::vector<float> cube(2 * 2 * 6 * 4);
    // 2 x 2 texels on 6 faces make 24 texels of four floats. The fourth float stays 0 and must not
    // affect the colour.
    for (std::size_t i = 0; i < cube.size(); i += 4)
    {
        cube[i] = 0.125f;
        cube[i + 1] = 0.25f;
        cube[i + 2] = 0.0625f;
    }
    fixture.manager->EnqueueSetEnvironment(Geo::GeoGuid{5, 5}, 2, cube.data());
    fixture.manager->EnqueueUpdateLight(Sun());
    EXPECT_TRUE(fixture.manager->Update());
    fixture.manager->Flush();

    // The same as one system solved alone with the same terms.
    GITestPlane reference;
    // Solved directly on the test thread, with the cube's average passed in as a plain colour.
    CpuSystem alone(&reference.core, &reference.input, nullptr);
    alone.SetAlbedoData({reference.albedo, reference.emission});
    std::vector<std::uint8_t> expected(16, 0xEE);
    alone.SetOutput(kOutputIrradiance, expected.data(), 8);
    const InputLight sun = Sun();
    const float environment[3] = {0.125f, 0.25f, 0.0625f};
    ASSERT_TRUE(SolveSystem(alone, &sun, 1, environment));
    for (const std::vector<std::uint8_t>& output : outputs)
        EXPECT_EQ(output, expected);
    EXPECT_EQ(fixture.manager->GetSolveCount(), 1u);
    EXPECT_EQ(fixture.group.runs.load(), 1);
    // Three systems but two workers: the tasks follow the worker count, and the workers share out
    // the systems among them.
    EXPECT_EQ(fixture.group.tasksRun.load(), 2); // one task per worker
}

TEST(GIUpdateManager, TheSolveLimitCountsQueuedAndRunningSolves)
{
    ManagerFixture fixture(1, 2);
    Semaphore release;
    // Blocks the dispatch thread, so no solve can finish while the limit is being checked.
    fixture.manager->EnqueueWorkerFunction([&release] { release.WaitForSignal(); });
    EXPECT_FALSE(fixture.manager->IsSolveLimitReached());
    EXPECT_TRUE(fixture.manager->Update());
    EXPECT_TRUE(fixture.manager->Update());
    EXPECT_TRUE(fixture.manager->IsSolveLimitReached());
    // The third solve exceeds the limit of two and is dropped rather than queued, which is why the
    // count at the end is 2.
    EXPECT_FALSE(fixture.manager->Update());
    // Has to come before Flush, which would otherwise wait for a command that cannot finish.
    release.Signal();
    fixture.manager->Flush();
    EXPECT_FALSE(fixture.manager->IsSolveLimitReached());
    EXPECT_EQ(fixture.manager->GetSolveCount(), 2u);
}

TEST(GIUpdateManager, SystemsAreAddedOnceAndRemovedByIdentifier)
{
    struct CountingManager : MultithreadCpuUpdateManager
    {
        using MultithreadCpuUpdateManager::MultithreadCpuUpdateManager;
        // Counts the objects made and leaves the work to the base class, which shows whether a
        // refusal came before or after construction.
        CpuSystem* CreateSystemObject(const RadiosityCore* core, const InputWorkspace* input,
                                      const ClusteredVisibility* visibility) override
        {
            ++made;
            return MultithreadCpuUpdateManager::CreateSystemObject(core, input, visibility);
        }
        int made = 0;
    };
    TestThreadGroup group(1);
    UpdateManagerProperties properties;
    properties.threadGroup = &group;
    CountingManager manager(properties, nullptr);
    GITestPlane plane;
    float sky[3] = {1, 1, 1};
    ClusteredVisibility visibility;
    visibility.pointCount = 3;
    visibility.skyVisibility = sky;

    // Missing visibility is refused before an object is made, as the count of 1 after the next
    // call proves.
    EXPECT_EQ(manager.AllocateSystem(&plane.core, &plane.input, nullptr), nullptr);
    CpuSystem* system = manager.AllocateSystem(&plane.core, &plane.input, &visibility);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(manager.made, 1);
    CpuSystem* twin = manager.AllocateSystem(&plane.core, &plane.input, &visibility);
    EXPECT_TRUE(manager.AddSystem(system));
    EXPECT_FALSE(manager.AddSystem(twin)); // the same identifier
    EXPECT_FALSE(manager.AddSystem(nullptr));
    // A system that AddSystem refused still belongs to the caller, who has to free it.
    MultithreadCpuUpdateManager::FreeSystem(twin);

    visibility.pointCount = 2; // no longer fits the workspace
    EXPECT_EQ(manager.AllocateSystem(&plane.core, &plane.input, &visibility), nullptr);
    // The third object was made and then given up: whether the parts fit is checked on the
    // finished system, unlike the null check above.
    EXPECT_EQ(manager.made, 3);

    manager.EnqueueRemoveSystem(Geo::GeoGuid{99, 99}); // unknown: nothing happens
    manager.Flush();
    EXPECT_EQ(manager.GetSystemCount(), 1u);
    manager.EnqueueRemoveSystem(plane.core.systemId);
    manager.Flush();
    EXPECT_EQ(manager.GetSystemCount(), 0u);

    manager.Stop();
    EXPECT_FALSE(manager.Update()); // refused once stopped
    manager.Flush();                // returns at once
}

TEST(GIUpdateManager, ProbeSetsGetFirstOrderHarmonicsOfTheSameTerms)
{
    ManagerFixture fixture(1);
    InputPoint probe{{0, 0, 0}, {0, 1, 0}, {0, 0}};
    ProbeSetCore core;
    core.probeSetId = Geo::GeoGuid{3, 3};
    core.probeCount = 1;
    core.probes = &probe;
    float output[kProbeOutputFloats] = {};
    // A probe set needs somewhere to write, so a null output is refused.
    EXPECT_EQ(fixture.manager->AllocateProbeSet(&core, nullptr), nullptr);
    ProbeSet* probeSet = fixture.manager->AllocateProbeSet(&core, output);
    ASSERT_TRUE(fixture.manager->AddProbeSet(probeSet));
    InputLight sun = Sun();
    // Makes green differ from red and blue, so that mixed-up channels would be noticed.
    sun.colour[1] = 0.25f;
    fixture.manager->EnqueueUpdateLight(sun);
    ASSERT_TRUE(fixture.manager->Update());
    fixture.manager->Flush();
    // No environment: the light alone; the linear terms point at it.
    const float want[kProbeOutputFloats] = {0.5f, 0.3f, 0.4f, 0,    0.25f, 0.15f,
                                            0.2f, 0,    0.5f, 0.3f, 0.4f,  0};
    // Each channel takes four floats: the light's colour, then that colour times the direction
    // towards the light, (0.6, 0.8, 0). Red gives 0.5, 0.3, 0.4, 0 and green 0.25, 0.15, 0.2, 0.
    for (std::uint32_t i = 0; i < kProbeOutputFloats; ++i)
        EXPECT_NEAR(output[i], want[i], 1e-6f) << i;

    // Removing the light does not touch the output by itself. It takes another solve to overwrite
    // the old values with zero.
    fixture.manager->EnqueueRemoveLight(sun.id);
    ASSERT_TRUE(fixture.manager->Update());
    fixture.manager->Flush();
    EXPECT_EQ(output[0], 0.0f);
}

TEST(GIUpdateManager, AStopQueryEndsATaskAfterOneStep)
{
    struct Source : ITaskSource
    {
        // Returns true while work is left; the 100th call returns false and ends the task.
        bool ExecuteNextTask(std::uint32_t) override { return ++calls < 100; }
        int calls = 0;
    };
    struct StopAtOnce : ITaskStopQuery
    {
        bool ShouldStop() override { return true; }
    };
    Source source;
    StopAtOnce stop;
    RunTask(TaskDescriptor{&source, &stop, 0});
    // One call, not zero: the stop query is asked after a step, so a task makes some progress even
    // if it is told to stop at once.
    EXPECT_EQ(source.calls, 1);
    RunTask(TaskDescriptor{&source, nullptr, 0});
    // The counter carries on from 1, so this run makes 99 more steps. Without a stop query only
    // the source ends the task.
    EXPECT_EQ(source.calls, 100);
}

TEST(GIUpdateManager, TheInputLightingOfASolvedSystemIsCopiedInQueueOrder)
{
    ManagerFixture fixture(1);
    GITestPlane plane;
    float sky[3] = {1, 1, 1};
    ClusteredVisibility visibility;
    visibility.pointCount = 3;
    visibility.skyVisibility = sky;
    CpuSystem* system = fixture.manager->AllocateSystem(&plane.core, &plane.input, &visibility);
    ASSERT_TRUE(fixture.manager->AddSystem(system));
    // A dummy value that is not dereferenced. With it and the count of 99, the checks below prove
    // that the command wrote null and 0 itself.
    float* buffer = reinterpret_cast<float*>(1);
    std::uint32_t count = 99;
    // The command carries the addresses of buffer and count, so both must stay alive until the
    // queue has run it.
    const WorkerFunctionParameterCommand<CopyInputLightingBufferInfo> copy{
        &CopyInputLighting, {plane.core.systemId, &buffer, &count}};
    fixture.manager->EnqueueCommand(copy); // before any solve: nothing to copy
    fixture.manager->Flush();
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(count, 0u);

    fixture.manager->EnqueueUpdateLight(Sun());
    ASSERT_TRUE(fixture.manager->Update());
    // Queued without a Flush in between: the copy runs behind the solve and therefore sees its
    // result.
    fixture.manager->EnqueueCommand(copy);
    fixture.manager->Flush();
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(count, 3u);
    // Up-facing points: 0.5 x 0.8; the down-facing one gets nothing.
    EXPECT_FLOAT_EQ(buffer[0], 0.4f);
    // Four floats per point, the fourth being 1. Index 8 is thus the red of point 2, which faces
    // away from the sun.
    EXPECT_EQ(buffer[3], 1.0f);
    EXPECT_EQ(buffer[8], 0.0f);
    InputPoint point{};
    float rgb[3] = {};
    ASSERT_TRUE(GetInputWorkspaceLitDebugPoint(*system, 1, point, rgb));
    EXPECT_EQ(point.position[0], 1.0f);
    EXPECT_FLOAT_EQ(rgb[2], 0.4f);
    // The last valid index is 2, so 3 is refused.
    EXPECT_FALSE(GetInputWorkspaceLitDebugPoint(*system, 3, point, rgb));
    // The copy was allocated for the caller, who frees it through the kit's allocator.
    Geo::GeoFree(buffer);
}
