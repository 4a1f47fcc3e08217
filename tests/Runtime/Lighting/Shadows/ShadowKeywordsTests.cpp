// The receivers' shadow keywords by light, shadow type, screen-space
// collection, device compare support and the quality level's projection.
#include "Runtime/Lighting/Shadows/ShadowKeywords.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "tests/Runtime/Services/Time/ManagerTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Checks which shadow keywords end up enabled in a GlobalShaderState for a given light, shadow
// type, device and projection setting. The names stand in keyword index order, entry 0 being index
// 5, and Enabled uses that offset to turn the enabled bits back into readable names. The fixture
// supplies the quality settings and resets the device capabilities that the table rows overwrite.
// Each row starts from stale bits, so it covers the clearing of old keywords as well as the choice
// of new ones.
const char* const kShadowKeywords[] = {"SHADOWS_OFF",  "SHADOWS_DEPTH",         "SHADOWS_SCREEN", "SHADOWS_CUBE",
                                       "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE",
                                       "SHADOWS_SINGLE_CASCADE"};

// Walks the indices upwards, so names come out in index order. Expected lists have to use the same
// order, for example SHADOWS_SOFT before SHADOWS_NATIVE, since the vectors are compared element by
// element.
std::vector<std::string> Enabled(const GlobalShaderState& state)
{
    std::vector<std::string> names;
    for (int index = 5; index <= 12; ++index)
        if (state.m_Keywords.IsEnabled(index))
            names.push_back(kShadowKeywords[index - 5]);
    return names;
}

class ShadowKeywordsTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        m_Quality = CreateManager<QualitySettings>(kManagerQualitySettings);
        m_Quality->Reset();
    }
    void TearDown() override
    {
        // The capabilities are global and the rows write to them, so without the reset they would
        // leak into later tests.
        ResetDeviceCaps();
        ManagerTest::TearDown();
    }
    void SetProjection(int projection)
    {
        // Every level gets the value, so the outcome does not depend on which level is current.
        for (QualitySetting& level : m_Quality->GetLevels())
            level.shadowProjection = projection;
    }

    QualitySettings* m_Quality = nullptr;
};
} // namespace

TEST_F(ShadowKeywordsTest, ApplyChoosesOneShadowKindWithItsModifiers)
{
    enum
    {
        kSpot = kShadowLightSpot,
        kDirectional = kShadowLightDirectional,
        kPoint = kShadowLightPoint
    };
    const struct
    {
        const char* name;
        int light;
        int shadowType;
        bool screenSpace;
        // SHADOWS_SOFT needs both this flag and a soft shadow type: the second row has the flag
        // with hard shadows and the fourth has soft shadows without the flag, and neither expects
        // the keyword.
        bool soft;
        bool native;
        bool desktopGL;
        // With 1, a directional light that has a shadow type expects SHADOWS_SPLIT_SPHERES; with 0
        // it does not. Spot and point lights do not expect it even with 1.
        int projection;
        std::vector<std::string> expected;
    } cases[] = {
        {"hard directional collector without native maps", kDirectional, kShadowHard, false, false, false, false, 1,
         {"SHADOWS_DEPTH", "SHADOWS_SPLIT_SPHERES"}},
        {"hard directional receivers: screen, neither native nor soft", kDirectional, kShadowHard, true, true, false,
         false, 1, {"SHADOWS_SCREEN", "SHADOWS_SPLIT_SPHERES"}},
        {"soft screen-space on a native non-desktop device", kDirectional, kShadowSoft, true, true, true, false, 1,
         {"SHADOWS_SCREEN", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE"}},
        {"screen space on desktop GL is never native", kDirectional, kShadowSoft, true, false, true, true, 1,
         {"SHADOWS_SCREEN", "SHADOWS_SPLIT_SPHERES"}},
        {"close-fit projection: no split spheres", kDirectional, kShadowHard, false, false, true, true, 0,
         {"SHADOWS_DEPTH", "SHADOWS_NATIVE"}},
        {"a point light reads a cube", kPoint, kShadowSoft, false, true, true, false, 1,
         {"SHADOWS_CUBE", "SHADOWS_SOFT"}},
        {"a spot light reads depth", kSpot, kShadowHard, false, false, true, false, 1,
         {"SHADOWS_DEPTH", "SHADOWS_NATIVE"}},
        {"no shadow type: no split spheres", kDirectional, kShadowNone, false, false, false, false, 1,
         {"SHADOWS_DEPTH"}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        GetDeviceCaps().hasNativeShadowMap = test.native;
        GetDeviceCaps().isDesktopGL = test.desktopGL;
        SetProjection(test.projection);
        GlobalShaderState state;
        // Seven shadow bits start enabled, as if left over from another light. Any that the call
        // failed to clear would appear as an extra name in the comparison.
        for (int index = 5; index <= 11; ++index)
            state.m_Keywords.Enable(index);
        state.m_Keywords.Enable(3); // a light keyword stays as it is

        ApplyShadowKeywordBits(state, test.light, test.shadowType, test.screenSpace, test.soft);
        EXPECT_EQ(test.expected, Enabled(state));
        EXPECT_TRUE(state.m_Keywords.IsEnabled(3));
    }
}

TEST_F(ShadowKeywordsTest, ClearLeavesOnlyShadowsOff)
{
    GlobalShaderState state;
    for (int index = 0; index <= 14; ++index)
        state.m_Keywords.Enable(index);
    // SHADOWS_OFF starts disabled, so the clear has to enable it itself and cannot pass by leaving
    // it alone.
    state.m_Keywords.Disable(5);
    ClearShadowKeywordBits(state);
    EXPECT_EQ((std::vector<std::string>{"SHADOWS_OFF"}), Enabled(state));
    // Indices 4 and 13 lie just outside the shadow range 5 to 12, so they catch a clear that
    // reaches one index too far on either side.
    EXPECT_TRUE(state.m_Keywords.IsEnabled(4));
    EXPECT_TRUE(state.m_Keywords.IsEnabled(13));
}
