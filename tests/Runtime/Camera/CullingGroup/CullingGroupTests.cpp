// Culling groups: the list with its swap removal, distance bands and
// visibility per camera, the two event batches and the event record the
// managed side reads, and the evaluation inside a camera cull.
#include "Runtime/Camera/CullingGroup/CullingGroup.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Jobs/JobWaitHandle.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/SceneCulling/CullingParameters.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "tests/Runtime/Camera/Camera/CameraTestSupport.h"
#include "tests/Runtime/Camera/Camera/ScriptedOcclusion.h"

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{
// One call of the event sender. The events are copied, so a test can read them after the call
// whatever becomes of the sender's array.
struct SentBatch
{
    const CullingGroup* group;
    std::vector<CullingGroupEvent> events;
};
// The sender is a plain function pointer and cannot carry a fixture, so the batches are collected
// in a global. Both fixtures clear it in SetUp, and tests clear it between runs to see only the
// latest batches.
std::vector<SentBatch> s_SentBatches;

void RecordBatch(CullingGroup& group, const CullingGroupEvent* events, int count)
{
    s_SentBatches.push_back(SentBatch{&group, std::vector<CullingGroupEvent>(events, events + count)});
}

// Writes each event as "index:previous>current " with a space after it, so an empty batch gives an
// empty string. States are printed as whole numbers: 128 is the visible bit with band 0, and 129
// would be visible in band 1.
std::string Describe(const SentBatch& batch)
{
    std::string text;
    for (const CullingGroupEvent& e : batch.events)
        text += std::to_string(e.index) + ":" + std::to_string(e.previousState) + ">" +
                std::to_string(e.currentState) + " ";
    return text;
}

// The manager matches groups to a camera by ID alone, so these tests need two different numbers
// but no camera objects.
constexpr InstanceID kTargetCamera = 100;
constexpr InstanceID kOtherCamera = 200;

// Runs the groups directly, without a camera cull. The group list, the recording sender and the
// scheduler have to exist before a test calls Run, and TearDown puts the earlier sender and the
// processor count override back for other tests.
class CullingGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateCullingGroupList();
        m_PreviousSender = SetCullingGroupEventSender(&RecordBatch);
        s_SentBatches.clear();
        StartScheduler(2);
        // Inside is z >= 0.
        const Plane front(Vector3f(0, 0, 1), 0.0f);
        m_Parameters.SetCullingPlanes(&front, 1);
    }
    void TearDown() override
    {
        JobSchedulerDestroy();
        SetJobSchedulerProcessorCountOverride(-1);
        SetCullingGroupEventSender(m_PreviousSender);
    }

    // The scheduler takes its size from the processor count when it is created, so the override
    // must be set before JobSchedulerCreate. The main thread counts as one processor: 2 workers
    // ask for 3, and 0 workers ask for 1. An existing scheduler is destroyed first, so a test can
    // change the count halfway.
    static void StartScheduler(int workers)
    {
        if (JobSchedulerExists())
            JobSchedulerDestroy();
        SetJobSchedulerProcessorCountOverride(workers + 1);
        JobSchedulerCreate();
    }

    // Evaluates the registered groups as a cull by the given camera would, with no job to wait for
    // first. The occlusion flag goes in by address because the jobs read it when they run. States
    // and batches are complete when this returns; the tests look at them straight away.
    void Run(InstanceID camera)
    {
        CullingGroupManager::Run(camera, m_Parameters, &m_UseOcclusion, nullptr, JobWaitHandle());
    }

    CullingParameters m_Parameters;
    bool m_UseOcclusion = false;
    CullingGroupEventSender m_PreviousSender = nullptr;
};
} // namespace

// The managed side reads these 8 bytes as they lie in memory, so field order, sizes and padding
// must not change. 0x85 is the visible bit 0x80 with band 5. The two padding bytes are compared as
// well and have to be zero, although the test never sets them.
TEST(CullingGroupEventRecord, MatchesTheManagedLayout)
{
    // Index 0x01020304 little-endian, previous 0x85, current 0x02, padding.
    const std::uint8_t expected[8] = {0x04, 0x03, 0x02, 0x01, 0x85, 0x02, 0x00, 0x00};
    CullingGroupEvent event;
    event.index = 0x01020304;
    event.previousState = 0x85;
    event.currentState = 0x02;
    std::uint8_t bytes[sizeof(CullingGroupEvent)];
    std::memcpy(bytes, &event, sizeof(bytes));
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof(expected)));
}

// Removal moves the last group into the free slot and must update that group's stored index,
// otherwise its own removal would later hit the wrong slot. From a, b, c, removing a gives c, b;
// destroying c then moves b to slot 0.
TEST_F(CullingGroupTest, RemovalSwapsTheLastGroupIn)
{
    CullingGroup a, b;
    {
        CullingGroup c;
        a.Register();
        b.Register();
        c.Register();
        // Registering a group a second time must not add a second entry, which would stay behind
        // after one Unregister.
        a.Register();
        ASSERT_EQ(GetCullingGroupList()->size(), 3u);
        a.Unregister();
        EXPECT_EQ(a.GetListIndex(), -1);
        EXPECT_EQ(c.GetListIndex(), 0);
        EXPECT_EQ((*GetCullingGroupList())[0], &c);
        EXPECT_EQ(b.GetListIndex(), 1);
    }
    // The destroyed group left the list.
    ASSERT_EQ(GetCullingGroupList()->size(), 1u);
    EXPECT_EQ((*GetCullingGroupList())[0], &b);
    EXPECT_EQ(b.GetListIndex(), 0);
}

// Neither an empty list nor a registered group without spheres may start a job, and the sender is
// not called even with empty batches.
TEST_F(CullingGroupTest, NoSpheresNoJobs)
{
    Run(kTargetCamera);
    EXPECT_EQ(CullingGroupManager::GetLastJobCount(), 0);
    CullingGroup empty;
    empty.SetTargetCamera(kTargetCamera);
    empty.Register();
    Run(kTargetCamera);
    EXPECT_EQ(CullingGroupManager::GetLastJobCount(), 0);
    EXPECT_TRUE(s_SentBatches.empty());
}

// Bands count the thresholds that distance^2 - radius^2 exceeds.
TEST_F(CullingGroupTest, DistanceBandsAndTheLastBandFlag)
{
    // The thresholds are compared with squared distances and are not squared by the group. The
    // cases give 25 - 1 = 24 (band 1), 9 - 1 = 8 (band 0), exactly 10 (band 0), 12.25 - 1.96 =
    // 10.29 (band 1) and 36 - 1 = 35 (band 2).
    const float bands[2] = {10.0f, 30.0f};
    // 3.5^2 - 1.5^2 is exactly 10: not above the first threshold.
    const struct
    {
        float distance;
        float radius;
        int band;
    } cases[] = {{5.0f, 1.0f, 1}, {3.0f, 1.0f, 0}, {3.5f, 1.5f, 0}, {3.5f, 1.4f, 1}, {6.0f, 1.0f, 2}};
    std::vector<Vector4f> spheres;
    for (const auto& c : cases)
        spheres.push_back(Vector4f(0.0f, 0.0f, c.distance, c.radius));
    CullingGroup group;
    group.SetTargetCamera(kTargetCamera);
    group.SetBoundingSpheres(spheres.data(), static_cast<int>(spheres.size()));
    group.SetDistanceBands(bands, 2);
    group.Register();
    // All the spheres lie in front of the plane, so only the flag can hide one. With two
    // thresholds band 2 is the one beyond the last; turning the flag off clears the visible bit
    // there but leaves the band number in the state.
    for (bool beyondVisible : {true, false})
    {
        group.SetVisibleBeyondLastBand(beyondVisible);
        Run(kTargetCamera);
        for (std::size_t i = 0; i < std::size(cases); ++i)
        {
            SCOPED_TRACE(::testing::Message() << "distance " << cases[i].distance << " beyond " << beyondVisible);
            const std::uint8_t state = group.GetStates()[i];
            EXPECT_EQ(state & kCullingGroupBandMask, cases[i].band);
            const bool visible = beyondVisible || cases[i].band < 2;
            EXPECT_EQ((state & kCullingGroupVisibleBit) != 0, visible);
        }
    }
}

// An event is sent only for a sphere whose state changed. Sphere 1 starts behind the plane and its
// state stays 0, so the first run reports sphere 0 alone.
TEST_F(CullingGroupTest, BecomingVisibleIsInTheFirstBatchAndInvisibleInTheSecond)
{
    std::vector<Vector4f> spheres = {Vector4f(0, 0, 5, 1), Vector4f(0, 0, -5, 1)};
    CullingGroup group;
    group.SetTargetCamera(kTargetCamera);
    group.SetBoundingSpheres(spheres.data(), 2);
    group.Register();

    Run(kTargetCamera);
    ASSERT_EQ(s_SentBatches.size(), 2u) << "two batches, also when one is empty";
    EXPECT_EQ(Describe(s_SentBatches[0]), "0:0>128 ");
    EXPECT_EQ(Describe(s_SentBatches[1]), "");

    s_SentBatches.clear();
    // The group reads the caller's array at each run, so swapping the spheres here takes effect
    // without another SetBoundingSpheres. It also means the array has to stay alive and in place
    // while the group uses it.
    std::swap(spheres[0], spheres[1]);
    Run(kTargetCamera);
    ASSERT_EQ(s_SentBatches.size(), 2u);
    EXPECT_EQ(Describe(s_SentBatches[0]), "1:0>128 ");
    EXPECT_EQ(Describe(s_SentBatches[1]), "0:128>0 ");

    s_SentBatches.clear();
    Run(kTargetCamera);
    ASSERT_EQ(s_SentBatches.size(), 2u);
    EXPECT_TRUE(s_SentBatches[0].events.empty() && s_SentBatches[1].events.empty()) << "nothing changed";
}

// A cull by a camera that is not the group's target clears the visible bit but sends nothing.
// Sphere 0 has 25 - 1 = 24, above 10, so it goes from 129 to 1; sphere 1 has 4 - 1 = 3 and goes
// from 128 to 0. The previous states keep the last reported value.
TEST_F(CullingGroupTest, AnotherCameraClearsVisibilityWithoutEvents)
{
    const float bands[1] = {10.0f};
    std::vector<Vector4f> spheres = {Vector4f(0, 0, 5, 1), Vector4f(0, 0, 2, 1)};
    CullingGroup group;
    group.SetTargetCamera(kTargetCamera);
    group.SetBoundingSpheres(spheres.data(), 2);
    group.SetDistanceBands(bands, 1);
    group.Register();
    Run(kTargetCamera);
    EXPECT_EQ(group.GetStates()[0], kCullingGroupVisibleBit | 1);
    s_SentBatches.clear();

    Run(kOtherCamera);
    EXPECT_TRUE(s_SentBatches.empty());
    EXPECT_EQ(group.GetStates()[0], 1) << "the band stays";
    EXPECT_EQ(group.GetStates()[1], 0);
    EXPECT_EQ(group.GetPreviousStates()[0], kCullingGroupVisibleBit | 1) << "not reported";

    // Without bands the other camera only clears the bit.
    CullingGroup plain;
    plain.SetTargetCamera(kTargetCamera);
    plain.SetBoundingSpheres(spheres.data(), 2);
    plain.Register();
    Run(kTargetCamera);
    Run(kOtherCamera);
    EXPECT_EQ(plain.GetStates()[0], 0);
}

// With occlusion in use for the cull (read when the jobs run) the occlusion
// module decides visibility, not the planes.
TEST_F(CullingGroupTest, OcclusionDecidesVisibilityWhileTheCullUsesIt)
{
    // The scripted module reports only index 1 as visible. That is the sphere behind the plane, so
    // the two sources give opposite answers and each case shows which one was used.
    ScriptedUmbra umbra;
    umbra.visibleObjects = {1};
    SetIUmbra(&umbra);
    std::vector<Vector4f> spheres = {Vector4f(0, 0, 5, 1), Vector4f(0, 0, -5, 1)};
    CullingGroup group;
    group.SetTargetCamera(kTargetCamera);
    group.SetBoundingSpheres(spheres.data(), 2);
    group.Register();
    int visibility = 0;
    const struct
    {
        bool occlusion;
        std::uint8_t first;
        std::uint8_t second;
    } cases[] = {{true, 0, kCullingGroupVisibleBit}, {false, kCullingGroupVisibleBit, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.occlusion ? "occlusion" : "planes");
        m_UseOcclusion = c.occlusion;
        CullingGroupManager::Run(kTargetCamera, m_Parameters, &m_UseOcclusion, &visibility, JobWaitHandle());
        EXPECT_EQ(group.GetStates()[0], c.first);
        EXPECT_EQ(group.GetStates()[1], c.second);
    }
    // The module is a local of this test, so the interface pointer must be cleared before it goes
    // out of scope.
    SetIUmbra(nullptr);
}

// Splitting the spheres over jobs must not change a single state byte. The seed is fixed so every
// run of the test sees the same spheres, and there are enough of them that a run with workers uses
// more than one job.
TEST_F(CullingGroupTest, StatesAreTheSameForAnyWorkerCount)
{
    const float bands[3] = {100.0f, 1000.0f, 5000.0f};
    std::vector<Vector4f> spheres;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-100.0f, 100.0f);
    for (int i = 0; i < 30000; ++i)
        spheres.push_back(Vector4f(spread(random), spread(random), spread(random), 1.0f + 0.01f * float(i % 100)));
    CullingGroup first, second;
    for (CullingGroup* group : {&first, &second})
    {
        group->SetTargetCamera(kTargetCamera);
        group->SetDistanceBands(bands, 3);
        group->Register();
    }
    first.SetBoundingSpheres(spheres.data(), 20000);
    second.SetBoundingSpheres(spheres.data() + 20000, 10000);
    std::vector<std::vector<std::uint8_t>> results;
    for (int workers : {0, 2, 8})
    {
        StartScheduler(workers);
        first.SetBoundingSpheres(spheres.data(), 20000);
        second.SetBoundingSpheres(spheres.data() + 20000, 10000);
        Run(kTargetCamera);
        // The states are copied out because the next round evaluates the same two groups again.
        std::vector<std::uint8_t> states(first.GetStates(), first.GetStates() + 20000);
        states.insert(states.end(), second.GetStates(), second.GetStates() + 10000);
        results.push_back(states);
        if (workers > 0)
        {
            EXPECT_GT(CullingGroupManager::GetLastJobCount(), 1);
        }
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

namespace
{
// Runs the groups through real cameras, on a scheduler with the default processor count. TearDown
// undoes the steps of SetUp in reverse, with the camera fixture last.
class CullingGroupCameraTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        CreateCullingGroupList();
        m_PreviousSender = SetCullingGroupEventSender(&RecordBatch);
        s_SentBatches.clear();
        JobSchedulerCreate();
    }
    void TearDown() override
    {
        JobSchedulerDestroy();
        SetCullingGroupEventSender(m_PreviousSender);
        CameraTest::TearDown();
    }
    CullingGroupEventSender m_PreviousSender = nullptr;
};
} // namespace

// A cull of the target camera evaluates the group against its frustum and
// sends its events; another camera's cull sends none.
TEST_F(CullingGroupCameraTest, ACameraCullRunsTheGroups)
{
    Camera& camera = MakeCamera("target");
    camera.SetNear(0.3f);
    camera.SetFar(100.0f);
    Camera& other = MakeCamera("other");
    // Only the first sphere is inside the frustum. The second is behind the camera, and the third,
    // at 200 with radius 1, is past the far plane at 100.
    std::vector<Vector4f> spheres = {Vector4f(0, 0, 10, 1), Vector4f(0, 0, -10, 1), Vector4f(0, 0, 200, 1)};
    CullingGroup group;
    group.SetTargetCamera(camera.GetInstanceID());
    group.SetBoundingSpheres(spheres.data(), 3);
    group.Register();

    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    // The batches are checked only after this wait, because the cull may still have jobs running
    // until then.
    output.WaitForJobs();
    output.Release();
    ASSERT_EQ(s_SentBatches.size(), 2u);
    EXPECT_EQ(Describe(s_SentBatches[0]), "0:0>128 ");

    s_SentBatches.clear();
    output.Init();
    other.CullForFrame(output);
    output.WaitForJobs();
    output.Release();
    EXPECT_TRUE(s_SentBatches.empty());
    // The group has no bands, so clearing the visible bit leaves 0.
    EXPECT_EQ(group.GetStates()[0], 0);
}
