/*
 * Checks the stored form, defaults and lookups of the ads settings. A settings object with known
 * values is written and compared with a fixture, and each reader must then rebuild those values
 * from either byte order. Further tests cover resetting, a shortened record, the platform bit mask
 * and the game IDs. The fixture values come from a single helper, so the helper and the hex files
 * have to change together.
 */
#include "Runtime/Services/Settings/OrvixAdsSettings.h"

#include "SettingsTestSupport.h"

namespace
{
class OrvixAdsSettingsTest : public SettingsTest
{
protected:
    OrvixAdsSettings* NewAdsSettings() { return CreateObject<OrvixAdsSettings>(); }

    // The values of OrvixAdsSettings.hex.
    OrvixAdsSettings* NewFixtureSettings()
    {
        OrvixAdsSettings* settings = NewAdsSettings();
        settings->m_Enabled = true;
        settings->m_InitializeOnStartup = false;
        settings->m_TestMode = true;
        // The mask is 0x80000000 + 0x100 + 0x4. Including the top bit shows that the field is
        // handled as unsigned 32-bit data.
        settings->m_EnabledPlatforms = 0x80000104u;
        settings->m_IosGameId = "1234567";
        settings->m_AndroidGameId = "android-9";
        return settings;
    }
};

void ExpectSameSettings(const OrvixAdsSettings& expected, const OrvixAdsSettings& actual)
{
    EXPECT_EQ(expected.m_Enabled, actual.m_Enabled);
    EXPECT_EQ(expected.m_InitializeOnStartup, actual.m_InitializeOnStartup);
    EXPECT_EQ(expected.m_TestMode, actual.m_TestMode);
    EXPECT_EQ(expected.m_EnabledPlatforms, actual.m_EnabledPlatforms);
    EXPECT_EQ(expected.m_IosGameId, actual.m_IosGameId);
    EXPECT_EQ(expected.m_AndroidGameId, actual.m_AndroidGameId);
}
} // namespace

TEST_F(OrvixAdsSettingsTest, MatchesItsFixturesInEveryReader)
{
    OrvixAdsSettings* defaults = NewAdsSettings();
    // Writing an untouched object pins down the default values, so changing a default also means
    // changing this fixture.
    EXPECT_EQ(ReadHexFixture("Fixtures/OrvixAdsSettingsDefaults.hex"), Written(*defaults));

    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/OrvixAdsSettings.hex");
    OrvixAdsSettings* written = NewFixtureSettings();
    EXPECT_EQ(fixture, Written(*written));

    OrvixAdsSettings* plain = NewAdsSettings();
    ASSERT_TRUE(ReadPlain(*plain, fixture));
    ExpectSameSettings(*written, *plain);

    TypeTree tree;
    GenerateTypeTree(*written, tree, kTransferNoFlags);
    EXPECT_STREQ("unsigned int", tree.Root().FindChildByPath("m_EnabledPlatforms").Type());
    EXPECT_STREQ("string", tree.Root().FindChildByPath("m_AndroidGameId").Type());

    const std::vector<std::uint8_t> swappedFixture =
        ReadHexFixture("Fixtures/OrvixAdsSettingsSwapped.hex");
    // The swapped bytes come from their own file, so the swapping helper is tested against
    // independent data before the readers rely on it.
    EXPECT_EQ(swappedFixture, SwappedCopy(tree, fixture)) << "the hand-written other byte order";
    OrvixAdsSettings* swapped = NewAdsSettings();
    ASSERT_TRUE(ReadSwapped(*swapped, swappedFixture));
    ExpectSameSettings(*written, *swapped);

    OrvixAdsSettings* converted = NewAdsSettings();
    ReadConverting(*converted, tree, fixture);
    ExpectSameSettings(*written, *converted);
    OrvixAdsSettings* convertedSwapped = NewAdsSettings();
    // The type tree is the same for both byte orders. Only the flag tells the converting reader to
    // reverse the values it reads.
    ReadConverting(*convertedSwapped, tree, swappedFixture, kTransferSwapEndianness);
    ExpectSameSettings(*written, *convertedSwapped);

    // Round trip: what was read writes the same bytes again.
    EXPECT_EQ(fixture, Written(*swapped));
}

TEST_F(OrvixAdsSettingsTest, ResetRestoresTheDefaultsAndATruncatedRecordIsRefused)
{
    OrvixAdsSettings* settings = NewFixtureSettings();
    settings->Reset();
    // The object starts from the fixture values, so it can match a new object only if Reset has
    // put the changed fields back.
    ExpectSameSettings(*NewAdsSettings(), *settings);

    std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/OrvixAdsSettings.hex");
    fixture.resize(fixture.size() - 6); // the Android game ID's text cut short
    OrvixAdsSettings* cut = NewAdsSettings();
    EXPECT_FALSE(ReadPlain(*cut, fixture));
}

TEST_F(OrvixAdsSettingsTest, PlatformBitsWrapAtThirtyTwoAndGameIdsExistForTwoPlatforms)
{
    OrvixAdsSettings* settings = NewFixtureSettings(); // bits 2, 8 and 31
    // Only the low five bits of the number select a bit: 40 becomes 8 and -1 becomes 31, both set,
    // while 41 becomes 9, which is clear.
    const std::pair<int, bool> platforms[] = {{8, true},  {40, true}, {2, true}, {31, true},
                                              {-1, true}, {9, false}, {41, false}, {0, false}};
    for (const auto& [platform, enabled] : platforms)
        EXPECT_EQ(enabled, settings->IsPlatformEnabled(platform)) << platform;

    EXPECT_EQ("1234567", settings->GetGameId(8));
    // Bit 11 is not set in the mask, yet the ID is returned, so the game ID lookup does not depend
    // on the platform being enabled.
    EXPECT_EQ("android-9", settings->GetGameId(11));
    // The capture starts after the two valid lookups, so the single error counted belongs to
    // platform 5.
    LogCapture log;
    EXPECT_EQ("Invalid Game Id", settings->GetGameId(5));
    EXPECT_EQ(1, log.Count("Error: Trying to get gameId on unsupported platform"));
}
