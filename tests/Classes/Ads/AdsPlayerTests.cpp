// Ads in a running player on the sample data: the ads settings loaded from
// "mainData", the bindings by name, the SDK's events carried from a worker
// thread into the script by the next frame with the pause changed only on
// the main thread, and the banner and interstitial notes. Handlers on the
// ads class's events record what reaches script code; the banner and
// interstitial classes (OrvixEngine.iOS.ADBannerView, ADInterstitialAd) are
// stand-ins registered here that record their calls: the script layer has
// no classes of that name yet. They go when it has.
#include "Classes/Ads/AdsBridge.h"
#include "Classes/Ads/OrvixADBanner.h"
#include "Classes/Ads/OrvixInterstitialAd.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Services/Settings/OrvixAdsSettings.h"
#include "Scripts/OrvixEngine/Advertisements/OrvixAdsInternal.h"
#include "Scripts/OrvixEngine/Advertisements/OrvixAdsManager.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "tests/Classes/Ads/RecordingAdSdk.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Classes/UI/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
std::vector<std::string> s_ScriptCalls;

// Each call with the pause state the script sees.
void RecordScriptCall(const std::string& call)
{
    // The pause state is read at the moment of the call. A pause that begins and ends within one
    // frame can be seen only this way, as it is over by the time the frame returns.
    s_ScriptCalls.push_back(call + (PlayerIsPaused() ? " (paused)" : ""));
}
} // namespace

namespace OrvixEngine::iOS
{
// Static methods without arguments, found by the names under which they are registered below, so a
// renamed one must be changed there as well.
struct ADBannerView : System::Object
{
    static void FireBannerWasClicked() { RecordScriptCall("BannerWasClicked"); }
    static void FireBannerWasLoaded() { RecordScriptCall("BannerWasLoaded"); }
    static void FireBannerFailedToLoad() { RecordScriptCall("BannerFailedToLoad"); }
};
struct ADInterstitialAd : System::Object
{
    static void FireInterstitialWasLoaded() { RecordScriptCall("InterstitialWasLoaded"); }
};
} // namespace OrvixEngine::iOS

namespace
{
using OrvixEngine::Advertisements::OrvixAdsInternal;
using ScriptBanner = OrvixEngine::iOS::ADBannerView;
using ScriptInterstitial = OrvixEngine::iOS::ADInterstitialAd;

constexpr const char* kEngineImage = "OrvixEngine.dll";
// Registration objects at namespace scope are built before the tests run, and so before SetUp
// starts the player that needs to know the classes.
const ScriptClassRegistration<ScriptBanner> s_Banner(kEngineImage, "OrvixEngine.iOS", "ADBannerView",
                                                     [](ScriptClassBuilder<ScriptBanner>& builder)
                                                     {
                                                         builder.Method<&ScriptBanner::FireBannerWasClicked>("FireBannerWasClicked");
                                                         builder.Method<&ScriptBanner::FireBannerWasLoaded>("FireBannerWasLoaded");
                                                         builder.Method<&ScriptBanner::FireBannerFailedToLoad>("FireBannerFailedToLoad");
                                                     });
const ScriptClassRegistration<ScriptInterstitial>
    s_Interstitial(kEngineImage, "OrvixEngine.iOS", "ADInterstitialAd",
                   [](ScriptClassBuilder<ScriptInterstitial>& builder)
                   { builder.Method<&ScriptInterstitial::FireInterstitialWasLoaded>("FireInterstitialWasLoaded"); });

// The bindings are looked up by the full script signature, so these calls also check the text
// under which each function is registered. Script booleans travel as 32-bit integers, with 0 for
// false and 1 for true.
ScriptBinding<std::int32_t()> s_GetEnabled("OrvixEngine.Advertisements.OrvixAdsManager::get_enabled()");
ScriptBinding<std::int32_t(std::int32_t)> s_IsPlatformEnabled(
    "OrvixEngine.Advertisements.OrvixAdsManager::IsPlatformEnabled(System.Int32)");
ScriptBinding<std::int32_t()> s_GetInitializeOnStartup(
    "OrvixEngine.Advertisements.OrvixAdsManager::get_initializeOnStartup()");
ScriptBinding<System::String*(std::int32_t)> s_GetGameId(
    "OrvixEngine.Advertisements.OrvixAdsManager::GetGameId(System.Int32)");
// The two integers stand for the System.Boolean parameters in the signature. The recording SDK
// shows where they go: a first flag of 1 arrives as "test 1", a second of 0 as "debug 0".
ScriptBinding<void(System::String*, std::int32_t, std::int32_t, System::String*)> s_Init(
    "OrvixEngine.Advertisements.OrvixAdsInternal::Init(System.String,System.Boolean,System.Boolean,System.String)");
ScriptBinding<std::int32_t(System::String*, System::String*, System::String*)> s_Show(
    "OrvixEngine.Advertisements.OrvixAdsInternal::Show(System.String,System.String,System.String)");
ScriptBinding<std::int32_t(System::String*)> s_CanShowAds(
    "OrvixEngine.Advertisements.OrvixAdsInternal::CanShowAds(System.String)");

// One recording handler on each of the six ads events.
void AddRecordingAdsHandlers()
{
    using OrvixEngine::Advertisements::OrvixAdsDelegate;
    using OrvixEngine::Advertisements::OrvixAdsVideoCompletedDelegate;
    OrvixAdsInternal::add_onCampaignsAvailable(
        ScriptLambda<OrvixAdsDelegate>([] { RecordScriptCall("CampaignsAvailable"); }));
    OrvixAdsInternal::add_onCampaignsFetchFailed(
        ScriptLambda<OrvixAdsDelegate>([] { RecordScriptCall("CampaignsFetchFailed"); }));
    OrvixAdsInternal::add_onShow(ScriptLambda<OrvixAdsDelegate>([] { RecordScriptCall("Show"); }));
    OrvixAdsInternal::add_onHide(ScriptLambda<OrvixAdsDelegate>([] { RecordScriptCall("Hide"); }));
    OrvixAdsInternal::add_onVideoStarted(
        ScriptLambda<OrvixAdsDelegate>([] { RecordScriptCall("VideoStarted"); }));
    // This event alone carries arguments. The quotes around the key make an empty one visible,
    // which is also how a null key from the SDK comes out.
    OrvixAdsInternal::add_onVideoCompleted(ScriptLambda<OrvixAdsVideoCompletedDelegate>(
        [](System::String* rewardItemKey, bool skipped)
        {
            RecordScriptCall("VideoCompleted '" + ScriptStringToUTF8(rewardItemKey) + "' " +
                             (skipped ? "skipped" : "watched"));
        }));
}

// The banner needs a parent to be built, but these tests look only at notes and the pause state,
// so the size is fixed and layouts go uncounted.
class FakeMainView : public AdSuperview
{
public:
    AdSize BoundsSize() const override { return AdSize{480.0, 320.0}; }
    void LayoutSubviews() override {}
};

// Each test needs a player of its own, and a player can start once per process. Run together in
// one process, all tests after the first are therefore skipped, so they have to be run one per
// process to be covered.
class AdsPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (InProcessPlayer::StartedBefore())
            GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
        InProcessPlayer::Start();
        // A fatal failure inside Start only returns from Start. Without this check SetUp would go
        // on to add handlers to a player that did not come up.
        ASSERT_FALSE(HasFatalFailure());
        // The handlers need the running script layer, so they follow Start; the record is emptied
        // last to drop whatever the start itself caused.
        AddRecordingAdsHandlers();
        s_ScriptCalls.clear();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, so both calls here have to be fit for a
        // process in which this test started no player.
        SetAdSdk(nullptr);
        InProcessPlayer::Forget();
    }
};

// Settings are read as the sample file gives them. After that Init, CanShowAds and Show all run
// without an SDK, and they must answer with zeros and not fail.
TEST_F(AdsPlayerTest, TheSampleHoldsAdsSettingsAndInitSaysThereIsNoAdSdkHere)
{
    const OrvixAdsSettings* settings = GetOrvixAdsSettingsIfExists();
    ASSERT_NE(nullptr, settings) << "global manager slot 17";
    // The typed getter and the manager table must lead to the same object, or a change made
    // through one would be missed through the other.
    EXPECT_EQ(settings, GetGlobalManagerByIndex(kManagerOrvixAdsSettings));
    EXPECT_GT(settings->GetInstanceID(), 0) << "loaded from mainData";
    EXPECT_EQ(0, s_GetEnabled());
    EXPECT_EQ(1, s_GetInitializeOnStartup());
    EXPECT_EQ(1, s_IsPlatformEnabled(40));
    EXPECT_EQ("", ScriptStringToUTF8(s_GetGameId(8)));
    EXPECT_EQ("", ScriptStringToUTF8(s_GetGameId(5))) << "scripts get no placeholder text";

    // Placed before Init, so that the text covers all three bridge calls and the message can be
    // counted across them.
    ConsoleCapture console;
    s_Init(ScriptStringNew("1234567"), 1, 0, ScriptStringNew("7.4.2p3"));
    EXPECT_TRUE(IsAdsBridgeStarted());
    EXPECT_EQ(0, s_CanShowAds(ScriptStringNew("video")));
    EXPECT_EQ(0, s_Show(ScriptStringNew("video"), ScriptStringNew(""), ScriptStringNew("")));
    const std::string text = console.Text();
    const std::size_t said = text.find("No ad SDK is present on this platform");
    EXPECT_NE(std::string::npos, said);
    // The search resumes one character after the first hit, so it finds any second copy of the
    // message.
    EXPECT_EQ(std::string::npos, text.find("No ad SDK is present", said + 1)) << "said once";
    EXPECT_EQ(std::string::npos, text.find("1234567")) << "the game ID is not logged";
    PlayerRunFrame();
    // Without an SDK no event can be queued, so even a full frame brings nothing to the handlers.
    EXPECT_TRUE(s_ScriptCalls.empty());
}

// Changes the loaded settings object in place and reads the values back through the managed class,
// which shows that the class keeps no copy of its own.
TEST_F(AdsPlayerTest, TheManagedAdsManagerReadsTheSettingsAndAnUnsupportedPlatformHasNoGameId)
{
    using OrvixEngine::Advertisements::OrvixAdsManager;
    OrvixAdsSettings* settings = GetOrvixAdsSettingsIfExists();
    ASSERT_NE(nullptr, settings);
    settings->m_Enabled = true;
    settings->m_TestMode = true;
    // Sets bit 8 alone, which is 256. Platform 8 passes, and so does 40, because 40 modulo 32 is
    // 8; platforms 9 and 0 look at bits that are clear.
    settings->m_EnabledPlatforms = 1u << 8;
    settings->m_IosGameId = "1234567";
    settings->m_AndroidGameId = "android-9";
    EXPECT_TRUE(OrvixAdsManager::get_enabled());
    EXPECT_TRUE(OrvixAdsManager::get_testMode());
    EXPECT_TRUE(OrvixAdsManager::get_initializeOnStartup());
    const std::pair<int, bool> platforms[] = {{8, true}, {40, true}, {9, false}, {0, false}};
    for (const auto& [platform, enabled] : platforms)
        EXPECT_EQ(enabled, OrvixAdsManager::IsPlatformEnabled(platform)) << platform;
    // The game ID depends on the platform number and not on the enabled mask: 11 gets the Android
    // ID though only bit 8 is set.
    EXPECT_EQ("1234567", ScriptStringToUTF8(OrvixAdsManager::GetGameId(8)));
    EXPECT_EQ("android-9", ScriptStringToUTF8(OrvixAdsManager::GetGameId(11)));
    ConsoleCapture console;
    EXPECT_EQ("", ScriptStringToUTF8(OrvixAdsManager::GetGameId(0)));
    EXPECT_NE(std::string::npos, console.Text().find("Error: Trying to get gameId on unsupported platform"));
    // Puts the defaults back, as the object belongs to the player and not to this test.
    settings->Reset();
}

// Follows events from a foreign thread into the script. The SDK's callbacks only queue; the next
// frame runs the queue in order, and pausing and resuming happen there between the script calls.
TEST_F(AdsPlayerTest, SdkEventsFromAWorkerReachTheScriptInOrderNextFrameAndPauseOnlyOnTheMainThread)
{
    RecordingAdSdk sdk;
    SetAdSdk(&sdk);
    s_Init(ScriptStringNew("game-1"), 1, 0, ScriptStringNew("7.4.2p3"));
    // Every argument differs from the first call, so if the second Init reached the SDK at all,
    // the list below would show it. The list also fixes the order: everything is set before the
    // start.
    s_Init(ScriptStringNew("game-2"), 0, 1, ScriptStringNew("other"));
    EXPECT_EQ((std::vector<std::string>{"version 7.4.2p3", "delegate", "debug 0", "test 1", "start game-1"}),
              sdk.Calls())
        << "the second Init changes nothing";
    AdSdkDelegate* adsDelegate = sdk.Delegate();
    ASSERT_NE(nullptr, adsDelegate);

    // Ten events go in and seven script calls come out: the two "will" events for showing and
    // hiding, and the one for leaving the application, have no handler to reach.
    std::thread sdkThread(
        [adsDelegate]
        {
            adsDelegate->AdsFetchCompleted();
            adsDelegate->AdsVideoStarted();
            adsDelegate->AdsWillShow();
            adsDelegate->AdsDidShow();
            adsDelegate->AdsVideoCompleted("coins", false);
            adsDelegate->AdsVideoCompleted(nullptr, true);
            adsDelegate->AdsWillHide();
            adsDelegate->AdsDidHide();
            adsDelegate->AdsWillLeaveApplication();
            adsDelegate->AdsFetchFailed();
        });
    // Joined before any check, so an event that ran script code or paused directly on the worker
    // would already have left its trace.
    sdkThread.join();
    EXPECT_TRUE(s_ScriptCalls.empty()) << "nothing runs before the next frame";
    EXPECT_FALSE(PlayerIsPaused()) << "the SDK's thread never touches the pause state";

    PlayerRunFrame();
    // "Show" is heard before the pause takes hold and "Hide" after it has been lifted, so only the
    // two completions between them carry the paused mark.
    EXPECT_EQ((std::vector<std::string>{"CampaignsAvailable", "VideoStarted", "Show",
                                        "VideoCompleted 'coins' watched (paused)",
                                        "VideoCompleted '' skipped (paused)", "Hide", "CampaignsFetchFailed"}),
              s_ScriptCalls);
    EXPECT_FALSE(PlayerIsPaused());

    // An ad still on screen at the end of the frame keeps the player paused.
    s_ScriptCalls.clear();
    // The did-show event by itself is enough for both the script's "Show" and the pause; in the
    // same way did-hide below gives "Hide" and the resume.
    std::thread([adsDelegate] { adsDelegate->AdsDidShow(); }).join();
    // Still running, because the pause is part of the queued work and waits for the frame.
    EXPECT_FALSE(PlayerIsPaused());
    PlayerRunFrame();
    EXPECT_TRUE(PlayerIsPaused());
    std::thread([adsDelegate] { adsDelegate->AdsDidHide(); }).join();
    PlayerRunFrame();
    EXPECT_FALSE(PlayerIsPaused());
    EXPECT_EQ((std::vector<std::string>{"Show", "Hide"}), s_ScriptCalls);
    // A frame with nothing new, to catch work left in the queue after it ran.
    PlayerRunFrame();
    EXPECT_EQ(2u, s_ScriptCalls.size()) << "each job runs once";
}

// Banner and interstitial events take a shorter way than the SDK's: the pause changes at once
// inside the delegate call, and only the note for the script waits for the next frame.
TEST_F(AdsPlayerTest, BannerAndInterstitialNotesReachTheScriptOnceInTheNextFrame)
{
    FakeMainView mainView;
    OrvixADBanner banner(mainView, 1, kAdTypeBanner);
    OrvixInterstitialAd interstitial(nullptr, true);
    ADBannerViewDelegate& bannerDelegate = banner;

    bannerDelegate.BannerViewDidLoadAd(banner.view());
    interstitial.InterstitialAdDidLoad(*interstitial.interstitial());
    // Had a note been delivered straight from the delegate call, it would be recorded here
    // already.
    EXPECT_TRUE(s_ScriptCalls.empty());
    PlayerRunFrame();
    EXPECT_EQ((std::vector<std::string>{"BannerWasLoaded", "InterstitialWasLoaded"}), s_ScriptCalls);
    PlayerRunFrame();
    EXPECT_EQ(2u, s_ScriptCalls.size()) << "once";

    s_ScriptCalls.clear();
    // The click both pauses now and leaves a note; the finish further down resumes but adds no
    // note, so the final list has two entries and not three.
    EXPECT_TRUE(bannerDelegate.BannerViewActionShouldBegin(banner.view(), false));
    EXPECT_TRUE(PlayerIsPaused());
    bannerDelegate.BannerViewActionDidFinish(banner.view());
    EXPECT_FALSE(PlayerIsPaused());
    {
        ConsoleCapture console;
        bannerDelegate.BannerViewDidFailToReceiveAd(banner.view(), AdError{"No fill"});
    }
    PlayerRunFrame();
    EXPECT_EQ((std::vector<std::string>{"BannerWasClicked", "BannerFailedToLoad"}), s_ScriptCalls);
}
} // namespace
