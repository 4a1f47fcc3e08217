// The video offers in the game tests' engine on a recording ad SDK: the
// menu's widget sliding in while a video is ready and out on a failed one or
// its close, driven by the reward granter's gift countdown (the text every
// half second, the objects, the button and the graphic's fade), and its watch
// button granting the gift once.
#include "Scripts/Game/Screens/VideoOfferWidget.h"

#include "Platform/AdSDK/AdSdk.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/AdvertisingSdk.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Boot/RewardedAdController.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/Foundation/GameClock.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Race/StoredTimestamp.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "tests/Classes/Ads/RecordingAdSdk.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace VideoOffersTests
{
using namespace KelvandorTests;
using Kelvandor::EconomyConstants;
using Kelvandor::RaceContext;
using Kelvandor::VideoOfferWidget;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;

std::u16string Units(System::String* text)
{
    return text == nullptr ? std::u16string()
                           : std::u16string(text->GetChars(), text->GetChars() + text->get_Length());
}

void BroadcastAdResult(std::int32_t result)
{
    Kelvandor::EventMessenger<std::int32_t>::Broadcast(
        Kelvandor::EventNames::RewardedVideoClosed(), result,
        Kelvandor::BroadcastMode::ListenerOptional);
}

// The ad SDK, the reward granter with its gift entry and the ad controller
// every offer stands on.
class VideoOfferTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::EventMessengerTable::listeners->Clear();
        SetAdSdk(&m_Sdk);
        Kelvandor::AdvertisingSdk::pendingShow = nullptr;
        GameObject* services = Keep(Make("Services", nullptr, false));
        m_Granter = services->AddComponent<Kelvandor::RewardGranter>();
        m_Ads = services->AddComponent<Kelvandor::RewardedAdController>();
        services->SetActive(true);
        m_Granter->giftEntry = ScriptNew<Kelvandor::RewardEntry>();
        m_Granter->giftEntry->id = EconomyConstants::CurrencyBId();
        m_Granter->giftEntry->amount = 25;
        m_Granter->giftEntry->intervalMinutes = 90.0f;
        m_Granter->giftIntervalMinutes = 90.0f;
        m_Granter->nextGiftTime = ScriptNew<Kelvandor::StoredTimestamp>();
        RaceContext::bootDone = true;
    }

    void TearDown() override
    {
        Kelvandor::EventMessengerTable::listeners->Clear();
        RaceContext::bootDone = false;
        Kelvandor::AdvertisingSdk::pendingShow = nullptr;
        SetAdSdk(nullptr);
        GameScriptTest::TearDown();
    }

    GameObject* Child(const char* name, GameObject* parent)
    {
        GameObject* child = Make(name, parent->get_transform());
        child->AddComponent<RectTransform>();
        return child;
    }

    RecordingAdSdk m_Sdk;
    Kelvandor::RewardGranter* m_Granter = nullptr;
    Kelvandor::RewardedAdController* m_Ads = nullptr;
};

class VideoOfferWidgetTest : public VideoOfferTest
{
protected:
    void SetUp() override
    {
        VideoOfferTest::SetUp();
        GameObject* owner = Keep(Make("VideoOffer", nullptr, false));
        owner->AddComponent<RectTransform>();
        m_Widget = owner->AddComponent<VideoOfferWidget>();
        GameObject* panel = Child("Panel", owner);
        m_Widget->panel = panel;
        m_Rect = panel->GetComponent<RectTransform>();
        m_Rect->set_anchoredPosition(Vector2{200.0f, -175.0f});
        panel->SetActive(false);
        m_Widget->availabilityGraphic =
            Child("Highlight", panel)->AddComponent<OrvixEngine::UI::Image>();
        m_Widget->availabilityGraphic->set_color(OrvixEngine::Color{1.0f, 0.5f, 0.25f, 0.0f});
        GameObject* watch = Child("Watch", panel);
        m_Widget->watchButton = watch->AddComponent<OrvixEngine::UI::Button>();
        m_Widget->availableObject = Child("Available", watch);
        m_Widget->amountText =
            Child("Amount", m_Widget->availableObject)->AddComponent<OrvixEngine::UI::Text>();
        m_Widget->countdownText = Child("Countdown", panel)->AddComponent<OrvixEngine::UI::Text>();
        m_Widget->countdownObject = m_Widget->countdownText;
        owner->SetActive(true);
        m_Granter->giftPanel = m_Widget;
    }

    void TearDown() override
    {
        TweenKit::Tweens::KillTweensOf(m_Rect);
        TweenKit::Tweens::KillTweensOf(m_Widget->availabilityGraphic);
        m_Granter->CancelInvoke();
        VideoOfferTest::TearDown();
    }

    float X() { return m_Rect->get_anchoredPosition().x; }
    float Y() { return m_Rect->get_anchoredPosition().y; }
    bool PanelOn() { return m_Widget->panel->get_activeSelf(); }
    float Alpha() { return m_Widget->availabilityGraphic->get_color().a; }
    bool CountdownOn() { return m_Widget->countdownObject->get_gameObject()->get_activeSelf(); }

    VideoOfferWidget* m_Widget = nullptr;
    RectTransform* m_Rect = nullptr;
};

TEST_F(VideoOfferWidgetTest, OpenWithAReadyVideoSlidesInAndAFailedResultSlidesOutAndTurnsItOff)
{
    m_Sdk.canShow = true;
    m_Widget->Open();
    EXPECT_TRUE(m_Widget->isOpen);
    EXPECT_TRUE(PanelOn());
    RunSeconds(0.35);
    EXPECT_GT(X(), 0.5f);
    EXPECT_LT(X(), 199.5f) << "on its way in";
    RunSeconds(0.4);
    EXPECT_FLOAT_EQ(0.0f, X());
    EXPECT_FLOAT_EQ(-175.0f, Y());

    // A skipped or finished video keeps it in; a failed one slides it out
    // and turns it off once there, 0.5 s later.
    BroadcastAdResult(1);
    RunSeconds(0.2);
    EXPECT_FLOAT_EQ(0.0f, X());
    BroadcastAdResult(0);
    RunSeconds(0.4);
    EXPECT_TRUE(PanelOn());
    EXPECT_GT(X(), 0.5f);
    RunSeconds(0.2);
    EXPECT_FLOAT_EQ(200.0f, X());
    EXPECT_FLOAT_EQ(-175.0f, Y());
    EXPECT_FALSE(PanelOn());
}

TEST_F(VideoOfferWidgetTest, CloseDuringTheSlideInReplacesItsTweenAndWithoutAVideoItStaysOut)
{
    m_Widget->Open();
    RunSeconds(0.3);
    const float partway = X();
    EXPECT_LT(partway, 199.5f);
    m_Widget->Close();
    EXPECT_FALSE(m_Widget->isOpen);
    RunSeconds(0.3);
    EXPECT_GT(X(), partway) << "the slide-in no longer runs";
    RunSeconds(0.3);
    EXPECT_FLOAT_EQ(200.0f, X());
    EXPECT_FALSE(PanelOn());
    EXPECT_EQ(0, TweenKit::Tweens::KillTweensOf(m_Rect)) << "no tween left on the panel";

    // Closed, the widget no longer hears the results.
    BroadcastAdResult(2);
    RunSeconds(0.8);
    EXPECT_FALSE(PanelOn());

    // No video ready: the open leaves it out.
    m_Sdk.canShow = false;
    m_Widget->Open();
    RunSeconds(0.8);
    EXPECT_FLOAT_EQ(200.0f, X());
    EXPECT_FALSE(PanelOn());
}

TEST_F(VideoOfferWidgetTest, WithoutAnAdControllerRefreshReportsAndLeavesThePanel)
{
    Kelvandor::RewardedAdController::instance = nullptr;
    ReportCapture reports;
    m_Widget->Open();
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::ScreenTexts::VideoOfferNoAdControllerLog));
    EXPECT_TRUE(m_Widget->isOpen) << "the other panels of the state still open";
    RunSeconds(0.8);
    EXPECT_FALSE(PanelOn());
    EXPECT_FLOAT_EQ(200.0f, X());
    Kelvandor::RewardedAdController::instance = m_Ads;
}

TEST_F(VideoOfferWidgetTest, TheGrantersCountdownWritesEveryHalfSecondAndFlipsTheAvailability)
{
    m_Widget->Open();
    // The countdown starts: the objects, the button and the fade at once.
    m_Granter->StartGiftCountdown();
    EXPECT_FALSE(m_Widget->availableObject->get_activeSelf());
    EXPECT_TRUE(CountdownOn());
    EXPECT_FALSE(m_Widget->watchButton->get_interactable());
    EXPECT_EQ(Units(System::String::Concat(
                  Kelvandor::GlyphOffsetEncoder::MarkerGlyph(), Kelvandor::GiftAmountSeparator,
                  Kelvandor::GlyphOffsetEncoder::EncodeRange10000(ScriptStringNew("25")))),
              Units(m_Widget->amountText->get_text()));
    // The first check runs on the next frame, then every 0.5 s.
    RunSeconds(0.05);
    const std::u16string first = Units(m_Widget->countdownText->get_text());
    EXPECT_TRUE(first == u"01:30:00" || first.rfind(u"01:29:", 0) == 0);
    m_Widget->countdownText->set_text(ScriptStringNew("mark"));
    RunSeconds(0.4);
    EXPECT_EQ(u"mark", Units(m_Widget->countdownText->get_text())) << "not before 0.5 s";
    RunSeconds(0.1);
    EXPECT_NE(u"mark", Units(m_Widget->countdownText->get_text()));

    // Due: available, the button on and the graphic faded in over 0.5 s.
    m_Granter->nextGiftTime->value =
        Kelvandor::GameClock::Now().Add(System::TimeSpan::FromSeconds(-1.0));
    RunSeconds(0.5);
    EXPECT_TRUE(m_Widget->availableObject->get_activeSelf());
    EXPECT_FALSE(CountdownOn());
    EXPECT_TRUE(m_Widget->watchButton->get_interactable());
    RunSeconds(0.55);
    EXPECT_FLOAT_EQ(1.0f, Alpha());
    EXPECT_FLOAT_EQ(0.5f, m_Widget->availabilityGraphic->get_color().g) << "its colour kept";

    // Counting again: faded out over 0.5 s.
    m_Widget->SetAvailable(false);
    RunSeconds(0.25);
    EXPECT_GT(Alpha(), 0.0f);
    EXPECT_LT(Alpha(), 1.0f);
    RunSeconds(0.3);
    EXPECT_FLOAT_EQ(0.0f, Alpha());
}

TEST_F(VideoOfferWidgetTest, WatchingAsksForTheGiftEntryNotDoubledAndAFinishedVideoGrantsItOnce)
{
    m_Widget->Open();
    m_Widget->SetAvailable(true);
    m_Sdk.ClearCalls();
    m_Widget->watchButton->get_onClick()->Invoke();
    ASSERT_FALSE(m_Sdk.Calls().empty());
    EXPECT_EQ(0u, m_Sdk.Calls().back().rfind("show", 0)) << m_Sdk.Calls().back();
    Kelvandor::RewardList* asked = m_Ads->pendingRewards;
    ASSERT_NE(nullptr, asked);
    ASSERT_EQ(1, asked->get_Count());
    EXPECT_EQ(m_Granter->giftEntry, asked->get_Item(0));
    EXPECT_FALSE(m_Ads->pendingFlag);
    EXPECT_EQ(nullptr, m_Ads->pendingContext);

    // A finished video grants the list and restarts the gift's countdown (the
    // grant's stores and popup 10 are not in this scene: their errors are logged).
    m_Ads->OnShowResult(2);
    RunSeconds(0.05);
    EXPECT_EQ(asked, m_Granter->lastGrantedItems);
    EXPECT_FALSE(m_Widget->availableObject->get_activeSelf()) << "counting again";
    EXPECT_TRUE(m_Granter->countdownShown);
    // A repeated result grants nothing again.
    m_Granter->lastGrantedItems = nullptr;
    m_Ads->OnShowResult(2);
    RunSeconds(0.05);
    EXPECT_EQ(nullptr, m_Granter->lastGrantedItems);
}
} // namespace VideoOffersTests
