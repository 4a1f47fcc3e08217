// The ad bridge's script-facing calls without a running player: the options
// text, and how Show asks, selects and shows through the SDK.
#include "Classes/Ads/AdsBridge.h"
#include "tests/Classes/Ads/RecordingAdSdk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Writes the options in the container's own order, which the expected texts below show to be
// sorted by key: ":x" comes out ahead of "k:v:w" though it was given later.
std::string OptionsText(const AdSdkOptions& options)
{
    std::string text;
    for (const auto& [key, value] : options)
        text += "[" + key + "=" + value + "]";
    return text;
}

// Items are split at commas and each at its first colon: "k:v:w" gives key k with value "v:w",
// ":x" an empty key, "y:" an empty value. Of two equal keys the later one wins.
TEST(AdsBridge, OptionsTextSplitsIntoKeysAndValuesSkippingItemsWithoutAColon)
{
    struct Case
    {
        const char* text;
        // False only for the empty text. "plain" yields no option yet still counts as having
        // options, and AdsShow passes that difference on.
        bool hasOptions;
        const char* options;
    };
    const Case cases[] = {
        {"a:1,b:2", true, "[a=1][b=2]"},
        {"", false, ""},
        {",a:1,,b", true, "[a=1]"},
        {"a:1,a:2", true, "[a=2]"},
        {"k:v:w,:x,y:", true, "[=x][k=v:w][y=]"},
        {"plain", true, ""},
    };
    for (const Case& c : cases)
    {
        // Starts with an entry that is in none of the texts, so a parse that added to the old
        // contents, or left them alone for an empty text, would show.
        AdSdkOptions options{{"stale", "1"}};
        EXPECT_EQ(c.hasOptions, ParseAdsOptions(c.text, options)) << c.text;
        EXPECT_EQ(c.options, OptionsText(options)) << c.text;
    }
}

// The bridge holds a bare pointer to m_Sdk, so TearDown takes it back before the member is
// destroyed.
class AdsShowTest : public ::testing::Test
{
protected:
    void SetUp() override { SetAdSdk(&m_Sdk); }
    void TearDown() override { SetAdSdk(nullptr); }
    RecordingAdSdk m_Sdk;
};

// The recorded list holds the question alone: after a refusal no zone is selected and Show is not
// called.
TEST_F(AdsShowTest, AZoneThatCannotShowShowsNothing)
{
    m_Sdk.canShow = false;
    EXPECT_FALSE(AdsShow("video", "coins", "a:1"));
    EXPECT_EQ(std::vector<std::string>{"can show video"}, m_Sdk.Calls());
    EXPECT_FALSE(AdsCanShow("rewardedVideo"));
}

// With neither zone nor reward no zone is selected. A reward alone still selects the empty zone,
// hence the two spaces in "zone  reward gems". Empty options text becomes a null pointer, while
// "plain" becomes an empty set.
TEST_F(AdsShowTest, ARewardItemSelectsTheZoneWithItAndOptionsReachTheSdk)
{
    struct Case
    {
        const char* zone;
        const char* reward;
        const char* options;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"video", "coins", "a:1,b:2", {"can show video", "zone video reward coins", "show a=1 b=2"}},
        {"video", "", "", {"can show video", "zone video", "show without options"}},
        {"", "", "plain", {"can show ", "show"}},
        {"", "gems", "", {"can show ", "zone  reward gems", "show without options"}},
    };
    for (const Case& c : cases)
    {
        // One SDK serves all cases, so its record has to be emptied before each.
        m_Sdk.ClearCalls();
        EXPECT_TRUE(AdsShow(c.zone, c.reward, c.options)) << c.zone << "/" << c.reward;
        EXPECT_EQ(c.calls, m_Sdk.Calls()) << c.zone << "/" << c.reward;
    }
    m_Sdk.shows = false;
    EXPECT_FALSE(AdsShow("video", "", "")) << "the SDK's answer";

    m_Sdk.ClearCalls();
    AdsSetLogLevel(true);
    AdsSetCampaignDataURL("https://example.com/campaigns");
    EXPECT_EQ((std::vector<std::string>{"debug 1", "campaign https://example.com/campaigns"}), m_Sdk.Calls());
}
} // namespace
