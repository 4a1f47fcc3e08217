#include "Runtime/Camera/LODGroup/LODGroupManager.h"

#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Core/Objects/Object.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace
{
// Time moves only when the test says.
class SteppedClock : public ClockSource
{
public:
    std::uint64_t MonotonicNanoseconds() override { return m_Nanoseconds; }
    std::int64_t RealTimeNanoseconds() override { return 0; }
    void Advance(double seconds) { m_Nanoseconds += static_cast<std::uint64_t>(seconds * 1e9); }

private:
    std::uint64_t m_Nanoseconds = 1000000000000ull;
};

std::uint32_t Bits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// A group at the origin with two levels switching at 10 and 20 (camera
// distances, before the size measure), culled beyond 40.
LODGroupRecord TwoLevels(std::uint32_t fade0 = 0, std::uint32_t fade1 = 0)
{
    LODGroupRecord group;
    group.levelCount = 2;
    group.switchingDistances[0] = 10.0f;
    group.switchingDistances[1] = 20.0f;
    group.fadeSettings[0] = fade0;
    group.fadeSettings[1] = fade1;
    group.cullingDistance = 40.0f * 40.0f;
    return group;
}

class LODGroupManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = SetClockSource(&m_Clock);
        m_Clock.Advance(1.0);
        // The engine's own manager, made at start-up before the first test.
        m_Manager = GetLODGroupManager();
        ASSERT_NE(m_Manager, nullptr);
        Fresh();
        // A perspective camera whose size measure is 1: distances read as they are.
        m_Camera.fieldOfView = 2.0f * std::atan(0.5f) * 180.0f / 3.14159265f;
    }
    void TearDown() override
    {
        Fresh();
        SetClockSource(m_Previous);
    }

    // Only the reserved group, no camera records, the default quality values.
    void Fresh()
    {
        m_Manager->GetGroups().resize(1);
        m_Manager->RemoveCamera(&s_CameraA);
        m_Manager->RemoveCamera(&s_CameraB);
        m_Manager->SetLODBias(1.0f);
        m_Manager->SetMaximumLODLevel(0);
    }

    // The camera at distance z from the origin, prepared after a frame of dt.
    LODCameraResults At(float z, float dt = 0.0f, const void* camera = &s_CameraA)
    {
        m_Clock.Advance(0.002);
        m_Camera.position = Vector3f(0.0f, 0.0f, z);
        return m_Manager->PrepareCamera(m_Camera, camera, dt);
    }

    static inline int s_CameraA = 0;
    static inline int s_CameraB = 0;
    // One clock for the whole program: the time since start-up counts from
    // its first reading, so it must never go back between tests.
    static inline SteppedClock m_Clock;
    ClockSource* m_Previous = nullptr;
    LODGroupManager* m_Manager = nullptr;
    LODCameraParameters m_Camera;
};
} // namespace

TEST_F(LODGroupManagerTest, WithOnlyTheReservedGroupEveryRendererGetsFadeZero)
{
    const LODCameraResults results = At(5.0f);
    ASSERT_EQ(results.count, 1);
    EXPECT_EQ(results.masks[0], 0);
    EXPECT_EQ(results.fades[0], 0.0f);
    for (std::uint32_t rendererMask : {0u, 1u, 0xFFu})
        EXPECT_EQ(ComputeLODFade(0, rendererMask, results.masks, results.fades), 0.0f);
}

TEST_F(LODGroupManagerTest, PerspectiveSelectionTable)
{
    const float w = 4.0f;
    struct Case
    {
        const char* name;
        LODGroupRecord group;
        float distance;
        std::uint8_t mask;
        float fade;
    } cases[] = {
        {"level 0", TwoLevels(), 5.0f, 0x01, 0.0f},
        {"level 1", TwoLevels(), 15.0f, 0x02, 0.0f},
        {"past the last level, inside the culling distance", TwoLevels(), 30.0f, 0x00, 0.0f},
        {"beyond the culling distance: the bit past the last level", TwoLevels(), 50.0f, 0x04, 0.0f},
        {"band fade r / w", TwoLevels(Bits(w)), 7.0f, 0x03, 3.0f / w},
        {"band wider than nothing left: level alone", TwoLevels(Bits(w)), 5.0f, 0x01, 0.0f},
        {"percentage from the level-0 start", TwoLevels(kLODFadePercentage), 6.0f, 0x01, (6.0f - 2.0f) / 8.0f},
        {"percentage of level 1 from level 0's distance", TwoLevels(0, kLODFadePercentage), 12.5f, 0x02, 0.25f},
        {"a negative band width is no fade", TwoLevels(Bits(-3.0f)), 9.0f, 0x01, 0.0f},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fresh();
        c.group.level0StartDistance = 2.0f;
        m_Manager->GetGroups().push_back(c.group);
        const LODCameraResults results = At(c.distance);
        ASSERT_EQ(results.count, 2);
        EXPECT_EQ(results.masks[1], c.mask);
        EXPECT_NEAR(results.fades[1], c.fade, 1e-5f);
    }
}

TEST_F(LODGroupManagerTest, ForcedMasksBiasAndTheMaximumLevel)
{
    LODGroupRecord forced = TwoLevels();
    forced.forcedLevelMask = 0x02;
    m_Manager->GetGroups().push_back(forced);
    m_Manager->GetGroups().push_back(TwoLevels());
    LODCameraResults results = At(1.0f);
    EXPECT_EQ(results.masks[1], 0x02) << "the forced mask wins over distance";
    EXPECT_EQ(results.masks[2], 0x01);

    // A bias of 2 halves the measured distance: 15 reads as 7.5.
    m_Manager->SetLODBias(2.0f);
    EXPECT_EQ(At(15.0f).masks[2], 0x01);
    m_Manager->SetLODBias(1.0f);

    // The maximum level skips the finer ones, even close up.
    m_Manager->SetMaximumLODLevel(1);
    EXPECT_EQ(At(1.0f).masks[2], 0x02);
}

TEST_F(LODGroupManagerTest, OrthographicRules)
{
    m_Camera.isOrthographic = true;
    LODGroupRecord group = TwoLevels();
    group.fadeSettings[1] = kLODFadePercentage;
    m_Manager->GetGroups().push_back(group);
    struct Case
    {
        float orthoSize;
        std::uint8_t mask;
        float fade;
    } cases[] = {
        {2.0f, 0x01, 0.0f},               // measure 4 < 10
        {6.0f, 0x02, (12.0f - 10.0f) / 10.0f}, // measure 12: percentage from level 0's 10
        {11.0f, 0x04, 0.0f},              // measure 22: past the last level, no culling distance
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.orthoSize);
        m_Camera.orthoSize = c.orthoSize;
        const LODCameraResults results = At(1000.0f);
        EXPECT_EQ(results.masks[1], c.mask);
        EXPECT_NEAR(results.fades[1], c.fade, 1e-5f);
    }
}

TEST_F(LODGroupManagerTest, AnAnimatedCrossingShowsBothLevelsForTheCrossFadeTime)
{
    m_Manager->GetGroups().push_back(TwoLevels(kLODFadeAnimated, kLODFadeAnimated));
    EXPECT_EQ(At(15.0f, 0.1f).masks[1], 0x02);
    // Moving in to level 0: both levels, the fade rising by dt / 0.5 per frame.
    const float dt = 0.1f;
    LODCameraResults results = At(5.0f, dt);
    EXPECT_EQ(results.masks[1], 0x03);
    EXPECT_EQ(results.fades[1], 0.0f);
    float summed = 0.0f;
    for (int frame = 1; frame < 5; ++frame)
    {
        results = At(5.0f, dt);
        summed += dt;
        EXPECT_EQ(results.masks[1], 0x03) << frame;
        EXPECT_NEAR(results.fades[1], summed / 0.5f, 1e-5f) << frame;
    }
    results = At(5.0f, dt);
    EXPECT_EQ(results.masks[1], 0x01) << "done after 0.5 s";
    EXPECT_EQ(results.fades[1], 0.0f);

    // Leaving the culling distance fades the last level out the same way.
    Fresh();
    m_Manager->GetGroups().push_back(TwoLevels(0, kLODFadeAnimated));
    EXPECT_EQ(At(15.0f, dt).masks[1], 0x02);
    results = At(50.0f, dt);
    EXPECT_EQ(results.masks[1], 0x06);
    EXPECT_EQ(results.fades[1], 1.0f);
    EXPECT_NEAR(At(50.0f, dt).fades[1], 0.8f, 1e-5f);
    // Without a frame step the animation does not run.
    EXPECT_EQ(At(50.0f, 0.0f).masks[1], 0x04);
}

TEST_F(LODGroupManagerTest, RecordsAreReusedWithinAMillisecondAndDroppedWhenStale)
{
    m_Manager->GetGroups().push_back(TwoLevels());
    EXPECT_EQ(At(5.0f).masks[1], 0x01);
    // A second render within the millisecond keeps the results.
    m_Camera.position = Vector3f(0.0f, 0.0f, 15.0f);
    EXPECT_EQ(m_Manager->PrepareCamera(m_Camera, &s_CameraA, 0.0f).masks[1], 0x01);
    EXPECT_EQ(At(15.0f).masks[1], 0x02);

    At(15.0f, 0.0f, &s_CameraB);
    EXPECT_EQ(m_Manager->GetCameraRecordCount(), 2);
    m_Clock.Advance(0.6);
    At(15.0f, 0.0f, &s_CameraB);
    m_Manager->DropStaleCameras();
    EXPECT_EQ(m_Manager->GetCameraRecordCount(), 1) << "camera A unrendered for more than 0.5 s";
    m_Manager->RemoveCamera(&s_CameraB);
    EXPECT_EQ(m_Manager->GetCameraRecordCount(), 0);
    // A fresh record starts from zero and recomputes at once.
    EXPECT_EQ(At(5.0f).masks[1], 0x01);
}

TEST_F(LODGroupManagerTest, GroupsAddedAfterACameraRecordGetEntriesBeforeTheyAreWritten)
{
    ASSERT_EQ(At(5.0f).count, 1);
    for (int g = 0; g < 64; ++g)
        m_Manager->GetGroups().push_back(TwoLevels());
    const LODCameraResults results = At(15.0f);
    ASSERT_EQ(results.count, 65);
    for (int g = 1; g < 65; ++g)
        EXPECT_EQ(results.masks[g], 0x02) << g;
}

TEST(LODFade, ComputeLODFadeTable)
{
    struct Case
    {
        std::uint8_t groupMask;
        float storedFade;
        std::uint32_t rendererMask;
        float expected;
    } cases[] = {
        {0x03, 0.3f, 0x00, 0.0f},      // not in a group
        {0x01, 0.25f, 0x01, -0.25f},   // one level: a percentage fade travels negated
        {0x01, -0.5f, 0x01, 0.0f},
        {0x03, 0.3f, 0x03, 0.0f},      // in both levels
        {0x03, 0.3f, 0x01, 0.3f},      // the finer level
        {0x03, 0.3f, 0x02, 0.7f},      // the coarser one: 1 - f
        {0x03, 0.5f, 0x01, 0.4999f},
        {0x03, 1.0f, 0x01, 0.9999f},
        {0x03, 0.0f, 0x01, 0.0001f},
        {0x06, 0.0f, 0x04, 0.9999f},   // coarser of levels 1 and 2
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << int(c.groupMask) << " " << c.storedFade << " " << c.rendererMask);
        const std::uint8_t masks[2] = {0, c.groupMask};
        const float fades[2] = {0.0f, c.storedFade};
        EXPECT_FLOAT_EQ(ComputeLODFade(1, c.rendererMask, masks, fades), c.expected);
    }
}

TEST(LODDataSources, TheManagerIsSourceZeroAndTakesTheQualityLevelsValues)
{
    StartEngineObjectsForTest();
    LODGroupManager* manager = GetLODGroupManager();
    ASSERT_NE(manager, nullptr) << "made at start-up";
    EXPECT_EQ(manager->GetDataSourceIndex(), 0u);
    dynamic_array<LODGroupManager*> sources(kMemTempAlloc);
    CollectLODDataSources(nullptr, sources, false);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0], manager);

    auto* quality = static_cast<QualitySettings*>(
        Object::CreateByClassID(QualitySettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    ASSERT_NE(quality, nullptr);
    quality->Reset();
    quality->GetLevels()[1].lodBias = 0.7f;
    quality->GetLevels()[1].maximumLODLevel = 2;
    quality->SetCurrentIndexNoApply(1);
    quality->ApplyCurrentLevel(-1, false);
    EXPECT_EQ(manager->GetLODBias(), 0.7f);
    EXPECT_EQ(manager->GetMaximumLODLevel(), 2);
    DestroyObjectNow(quality);
    manager->SetLODBias(1.0f);
    manager->SetMaximumLODLevel(0);
}
