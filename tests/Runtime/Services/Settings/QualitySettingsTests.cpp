#include "Runtime/Services/Settings/QualitySettings.h"

#include "SettingsTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
class QualitySettingsTest : public SettingsTest
{
protected:
    // The base is set up first and torn down last, so the manager and the LOD context exist only
    // while the base environment does.
    void SetUp() override
    {
        SettingsTest::SetUp();
        m_Quality = CreateManager<QualitySettings>(kManagerQualitySettings);
        m_Quality->Reset();
        SetLODContext(&m_LOD);
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of this fixture, so it has to be withdrawn
        // before the fixture is destroyed or it would dangle.
        SetLODContext(nullptr);
        SettingsTest::TearDown();
    }
    // The fallback of -100 is no possible level index, so a preference that was never written
    // fails the comparison instead of passing as level 0.
    int StoredPreference() { return m_Prefs.GetInt(kGraphicsQualityPreferenceKey, -100); }

    QualitySettings* m_Quality = nullptr;
    LODContext m_LOD;
};
} // namespace

TEST_F(QualitySettingsTest, ResetGivesTheSixDefaultLevelsWithFantasticCurrent)
{
    struct Row
    {
        const char* name;
        int pixelLights, shadows, shadowResolution, cascades;
        float shadowDistance;
        int blendWeights, textureQuality, aniso, antiAliasing, vSync;
        bool softParticles, softVegetation, probes, billboards;
        float lodBias;
        int raycastBudget;
    };
    // The row position is the level index, so the order matters as much as the values: the
    // constants such as kGood and the index checks in later tests follow it.
    const Row rows[] = {
        {"Fastest", 0, 0, 0, 1, 15, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
        {"Fast", 0, 0, 0, 1, 20, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
        {"Simple", 1, 1, 0, 1, 20, 2, 0, 1, 0, 0, false, false, false, false, 0.7f, 64},
        {"Good", 2, 2, 1, 2, 40, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
        {"Beautiful", 3, 2, 2, 2, 70, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
        {"Fantastic", 4, 2, 2, 4, 150, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
    };
    m_Quality->SetStrippedMaximumLODLevel(3);
    // Emptying the list first shows that Reset rebuilds it and does not merely overwrite six
    // existing entries.
    m_Quality->GetLevels().clear();
    m_Quality->Reset();
    ASSERT_EQ(6u, m_Quality->GetLevels().size());
    EXPECT_EQ(5, m_Quality->GetCurrentIndex());
    EXPECT_EQ(3, m_Quality->GetStrippedMaximumLODLevel()) << "kept by Reset";
    for (std::size_t i = 0; i < 6; ++i)
    {
        const Row& row = rows[i];
        const QualitySetting& level = m_Quality->GetLevels()[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.name, level.name);
        EXPECT_EQ(row.pixelLights, level.pixelLightCount);
        EXPECT_EQ(row.shadows, level.shadows);
        EXPECT_EQ(row.shadowResolution, level.shadowResolution);
        EXPECT_EQ(1, level.shadowProjection);
        EXPECT_EQ(row.cascades, level.shadowCascades);
        EXPECT_EQ(row.shadowDistance, level.shadowDistance);
        EXPECT_EQ(2.0f, level.shadowNearPlaneOffset);
        // The nearest float to one third, so the exact comparison holds.
        EXPECT_EQ(0.33333334f, level.shadowCascade2Split);
        EXPECT_EQ(0.2f, level.shadowCascade4Split.y);
        EXPECT_EQ(row.blendWeights, level.blendWeights);
        EXPECT_EQ(row.textureQuality, level.textureQuality);
        EXPECT_EQ(row.aniso, level.anisotropicTextures);
        EXPECT_EQ(row.antiAliasing, level.antiAliasing);
        EXPECT_EQ(row.vSync, level.vSyncCount);
        EXPECT_EQ(row.softParticles, level.softParticles);
        EXPECT_EQ(row.softVegetation, level.softVegetation);
        EXPECT_EQ(row.probes, level.realtimeReflectionProbes);
        EXPECT_EQ(row.billboards, level.billboardsFaceCameraPosition);
        EXPECT_EQ(row.lodBias, level.lodBias);
        EXPECT_EQ(0, level.maximumLODLevel);
        EXPECT_EQ(row.raycastBudget, level.particleRaycastBudget);
    }
    EXPECT_EQ(
        (std::vector<std::string>{"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"}),
        m_Quality->GetLevelNames());
    EXPECT_EQ(m_Quality, GetQualitySettings());
}

TEST_F(QualitySettingsTest, SetCurrentLevelClampsStoresAndApplies)
{
    // Requested index -> selected (and stored) index.
    const std::pair<int, int> cases[] = {{-3, 0}, {99, 5}, {2, 2}, {6, 5}};
    for (const auto& [requested, selected] : cases)
    {
        SCOPED_TRACE(requested);
        // The recorder appends, so it is emptied for each case. Comparing with a one-element list
        // then also proves that a selection applies the mode exactly once.
        m_Textures.anisotropicModes.clear();
        m_Quality->SetCurrentLevel(requested, false);
        EXPECT_EQ(selected, m_Quality->GetCurrentIndex());
        EXPECT_EQ(selected, StoredPreference());
        const QualitySetting& level = m_Quality->GetCurrentLevel();
        EXPECT_EQ((std::vector<int>{level.anisotropicTextures}), m_Textures.anisotropicModes);
        EXPECT_EQ(level.textureQuality, m_Textures.mipSkipLimits.back());
        EXPECT_TRUE(m_Textures.reloaded);
        EXPECT_EQ(level.lodBias, m_LOD.lodBias);
    }
    // Raising the level past the last stores and applies the last again.
    const int writes = m_Prefs.writes;
    // The last case left index 5, so this asks for 6 and is clamped back to 5. The write still
    // happens, but since the level is compared with itself, even the expensive path asks for no
    // new resolution.
    m_Quality->SetCurrentLevel(m_Quality->GetCurrentIndex() + 1, true);
    EXPECT_EQ(5, m_Quality->GetCurrentIndex());
    EXPECT_EQ(writes + 1, m_Prefs.writes);
    EXPECT_FALSE(m_Screen->HasPendingResolution()) << "same level: nothing expensive changed";
}

TEST_F(QualitySettingsTest, StrippedLODLevelIsAFloorForTheAppliedMaximum)
{
    m_Quality->GetLevels()[1].maximumLODLevel = 2;
    // The larger of the two limits is applied: max(2, 4) gives 4 here, and once the stripped level
    // is 1, max(2, 1) gives 2. The level's own value is not altered by the floor.
    m_Quality->SetStrippedMaximumLODLevel(4);
    m_Quality->SetCurrentLevel(1, false);
    EXPECT_EQ(4, m_LOD.maximumLODLevel);
    m_Quality->SetStrippedMaximumLODLevel(1);
    m_Quality->ApplyCurrentLevel(-1, false);
    EXPECT_EQ(2, m_LOD.maximumLODLevel);
}

TEST_F(QualitySettingsTest, LoadTakesTheStoredPreferenceClampedWithoutWritingIt)
{
    struct Case
    {
        const char* what;
        bool stored;
        int preference;
        int loadedIndex;
        int expected;
    };
    // Where a preference is stored, the loaded index differs from the expected one, so the result
    // shows which source won. With four levels, 7 is clamped to 3 and -1 to 0.
    const Case cases[] = {
        {"above the last of four", true, 7, 0, 3},
        {"negative", true, -1, 2, 0},
        {"in range", true, 1, 3, 1},
        {"absent: the loaded index", false, 0, 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Prefs.DeleteAll();
        if (c.stored)
            m_Prefs.SetInt(kGraphicsQualityPreferenceKey, c.preference);
        // Counted after the test's own SetInt, so only a write made by the load itself would
        // change it.
        const int writes = m_Prefs.writes;
        m_Quality->GetLevels().resize(4);
        m_Quality->SetCurrentIndexNoApply(c.loadedIndex);
        m_Quality->OnAfterLoad(kAfterLoadDefault);
        EXPECT_EQ(c.expected, m_Quality->GetCurrentIndex());
        EXPECT_EQ(writes, m_Prefs.writes);
    }
    // A string under the key reads as absent.
    m_Prefs.DeleteAll();
    // The list still has four levels, so 3 would be a usable index; staying at 1 shows that the
    // text is not converted to a number.
    m_Prefs.SetString(kGraphicsQualityPreferenceKey, "3");
    m_Quality->SetCurrentIndexNoApply(1);
    m_Quality->OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(1, m_Quality->GetCurrentIndex());
}

TEST_F(QualitySettingsTest, ConsistencyCheckFillsAnEmptyListAndClampsEveryField)
{
    m_Quality->GetLevels().clear();
    // Index 4 has nothing to refer to in the empty list. The check adds a single level with the
    // values of Good and must bring the index down to 0 with it.
    m_Quality->SetCurrentIndexNoApply(4);
    m_Quality->CheckConsistency();
    ASSERT_EQ(1u, m_Quality->GetLevels().size());
    EXPECT_EQ("Good", m_Quality->GetLevels()[0].name);
    EXPECT_EQ(40.0f, m_Quality->GetLevels()[0].shadowDistance);
    EXPECT_EQ(0, m_Quality->GetCurrentIndex());

    // Taken only after the list has been filled. The reference stays usable in the loops below
    // because a list that is not empty is not resized by the check.
    QualitySetting& level = m_Quality->GetLevels()[0];
    struct Case
    {
        // A pointer to member lets one loop store into and read back a different integer field for
        // each case.
        int QualitySetting::*field;
        int stored, checked;
    };
    // Anti-aliasing, cascades and blend weights go down to the next supported count, so 5 samples
    // become 4 and 3 cascades become 2, while 0 cascades rise to 1. The other fields are limited
    // to a range, except the raycast budget, where -5 is left alone.
    const Case cases[] = {
        {&QualitySetting::antiAliasing, 1, 0},
        {&QualitySetting::antiAliasing, 3, 2},
        {&QualitySetting::antiAliasing, 5, 4},
        {&QualitySetting::antiAliasing, 9, 8},
        {&QualitySetting::shadowCascades, 3, 2},
        {&QualitySetting::shadowCascades, 0, 1},
        {&QualitySetting::shadowCascades, 9, 4},
        {&QualitySetting::blendWeights, 3, 2},
        {&QualitySetting::pixelLightCount, -2, 0},
        {&QualitySetting::shadows, 5, 2},
        {&QualitySetting::shadowResolution, 4, 3},
        {&QualitySetting::shadowProjection, -1, 0},
        {&QualitySetting::textureQuality, 11, 10},
        {&QualitySetting::anisotropicTextures, 4, 3},
        {&QualitySetting::vSyncCount, 3, 2},
        {&QualitySetting::maximumLODLevel, 8, 7},
        {&QualitySetting::particleRaycastBudget, -5, -5},
    };
    for (const Case& c : cases)
    {
        level.*c.field = c.stored;
        m_Quality->CheckConsistency();
        EXPECT_EQ(c.checked, level.*c.field) << "stored " << c.stored;
    }
    // NaN compares false with every number, so a simple test for values below zero would let it
    // through; it has to end as 0.
    const std::pair<float, float> biases[] = {
        {0.5f, 0.5f}, {-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& [stored, checked] : biases)
    {
        level.lodBias = stored;
        // Set again on each pass, because the previous check has already replaced it with 0.
        level.shadowDistance = -3.0f;
        m_Quality->CheckConsistency();
        EXPECT_EQ(checked, level.lodBias);
        EXPECT_EQ(0.0f, level.shadowDistance);
    }
}

TEST_F(QualitySettingsTest, ExpensiveChangesRequestTheResolutionAgain)
{
    struct Case
    {
        int from, to;
        bool expensive, requested;
    };
    // Simple to Good raises vSync from 0 to 1, and Good to Beautiful raises anti-aliasing from 0
    // to 2, so both need a new request. Beautiful to Fantastic changes neither, though cascades
    // and shadow distance differ. The third case repeats the first with expensive changes
    // disallowed.
    const Case cases[] = {
        {QualitySettings::kSimple, QualitySettings::kGood, true, true},
        {QualitySettings::kBeautiful, QualitySettings::kFantastic, true, false},
        {QualitySettings::kSimple, QualitySettings::kGood, false, false},
        {QualitySettings::kGood, QualitySettings::kBeautiful, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        m_Quality->SetCurrentLevel(c.from, false);
        // Flushes whatever is still pending and then drops its record, so that only the switch
        // under test can be seen.
        m_Screen->ApplyPendingResolution();
        m_Screen->changes.clear();
        m_Quality->SetCurrentLevel(c.to, c.expensive);
        EXPECT_EQ(c.requested, m_Screen->ApplyPendingResolution());
        if (c.requested)
        {
            EXPECT_EQ((std::vector<ResolutionChange>{{640, 480, false, 60}}), m_Screen->changes);
        }
    }

    // A pending request is carried over, the rest from the current state.
    m_Screen->RequestResolution(800, 600, true, 30);
    // Had the request been rebuilt from the current state alone, 640 by 480 would replace the 800
    // by 600 still waiting to be applied.
    m_Quality->ReapplyResolution();
    m_Screen->changes.clear();
    m_Screen->ApplyPendingResolution();
    EXPECT_EQ((std::vector<ResolutionChange>{{800, 600, true, 30}}), m_Screen->changes);
}

TEST_F(QualitySettingsTest, AntiAliasingAndShadowDistanceSetters)
{
    m_Quality->SetCurrentLevel(QualitySettings::kGood, false);
    // Writing to the list directly bypasses the setter, so the value becomes 4 without a request
    // and the next call really compares equal values.
    m_Quality->GetLevels()[QualitySettings::kGood].antiAliasing = 4;
    m_Quality->ChangeAntiAliasing(4);
    EXPECT_FALSE(m_Screen->HasPendingResolution()) << "an equal value changes nothing";

    // Rounded down to 2 as in the consistency check. The rounded value differs from the current 4,
    // so a request follows.
    m_Quality->ChangeAntiAliasing(3);
    EXPECT_EQ(2, m_Quality->GetCurrentLevel().antiAliasing);
    EXPECT_TRUE(m_Screen->HasPendingResolution());

    m_Quality->WriteShadowDistance(-5.0f);
    EXPECT_EQ(0.0f, m_Quality->GetShadowDistance());
    m_Quality->WriteShadowDistance(33.0f);
    EXPECT_EQ(33.0f, m_Quality->GetShadowDistance());
}

TEST_F(QualitySettingsTest, ALevelListEmptiedBeforeTheCheckIsReportedNotRead)
{
    m_Quality->GetLevels().clear();
    LogCapture log;
    // The index is still 5 from Reset, but nothing is there to read, so a substitute level named
    // Fastest is returned. Each of the three calls logs once, and the setters must not add the
    // substitute to the list.
    EXPECT_EQ("Fastest", m_Quality->GetCurrentLevel().name);
    m_Quality->WriteShadowDistance(3.0f);
    m_Quality->ChangeAntiAliasing(2);
    EXPECT_EQ(3, log.Count("has no levels"));
    EXPECT_TRUE(m_Quality->GetLevels().empty());

    ClearGlobalManagerPointers();
    // This accessor stays silent when nothing is registered; only the next one logs, hence the
    // count of one.
    EXPECT_EQ(nullptr, GetQualitySettingsIfExists());
    EXPECT_EQ(nullptr, GetQualitySettings());
    EXPECT_EQ(1, log.Count("There are no quality settings"));
}
