// The video offers in the game tests' engine on a recording ad SDK: the
// menu's widget sliding in while a video is ready and out on a failed one or
// its close, driven by the reward granter's gift countdown (the text every
// half second, the objects, the button and the graphic's fade), and its watch
// button granting the gift once; popup 0 with the input off and the menu
// suspended while it is up, its label written once, its pulse following the
// ready video and its hide always telling false.
#include "Scripts/Game/Screens/VideoOfferWidget.h"
#include "Scripts/Game/Screens/Offers/VideoRewardPopup.h"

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
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/RaceCameraRig.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Race/StoredTimestamp.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "tests/Classes/Ads/RecordingAdSdk.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VideoOffersTests
{
using namespace KelvandorTests;
using Kelvandor::EconomyConstants;
using Kelvandor::PopupDispatcher;
using Kelvandor::PopupType;
using Kelvandor::RaceContext;
using Kelvandor::VideoOfferWidget;
using Kelvandor::VideoRewardPopup;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;

// A null text gives an empty string, so a label nobody has written fails its comparison instead of
// crashing. The copy runs over get_Length units, so the result doesn't depend on a terminating
// zero.
std::u16string Units(System::String* text)
{
    return text == nullptr ? std::u16string()
                           : std::u16string(text->GetChars(), text->GetChars() + text->get_Length());
}

// Sends a result straight onto the closed-video event, past the ad controller, so a test can make
// the offers react without a show being asked for. The mode lets the send succeed with no listener
// left, which the widget test needs after Close. In these tests 0 is a failed video, 1 a skipped
// one and 2 a finished one.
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
    // Derived fixtures call this first, because their widgets and popups need the granter, the
    // controller and the recording SDK in place when they wake.
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // The listener table is static, so entries left by an earlier test would still be called
        // with objects that are gone.
        Kelvandor::EventMessengerTable::listeners->Clear();
        SetAdSdk(&m_Sdk);
        Kelvandor::AdvertisingSdk::pendingShow = nullptr;
        // The object is made off and turned on once both components are attached, so neither wakes
        // before the other exists.
        GameObject* services = Keep(Make("Services", nullptr, false));
        m_Granter = services->AddComponent<Kelvandor::RewardGranter>();
        m_Ads = services->AddComponent<Kelvandor::RewardedAdController>();
        services->SetActive(true);
        m_Granter->giftEntry = ScriptNew<Kelvandor::RewardEntry>();
        m_Granter->giftEntry->id = EconomyConstants::CurrencyBId();
        m_Granter->giftEntry->amount = 25;
        // Ninety minutes is what the countdown test reads back as 01:30:00, or as 01:29 and some
        // seconds once the clock has moved.
        m_Granter->giftEntry->intervalMinutes = 90.0f;
        m_Granter->giftIntervalMinutes = 90.0f;
        m_Granter->nextGiftTime = ScriptNew<Kelvandor::StoredTimestamp>();
        RaceContext::bootDone = true;
    }

    // Undoes the static state before the scene goes. The SDK pointer has to be cleared because
    // m_Sdk is a member of the fixture and dies with it.
    void TearDown() override
    {
        Kelvandor::EventMessengerTable::listeners->Clear();
        RaceContext::bootDone = false;
        Kelvandor::AdvertisingSdk::pendingShow = nullptr;
        SetAdSdk(nullptr);
        GameScriptTest::TearDown();
    }

    // Makes a child with a RectTransform, which the sliding panel and the graphics use. The parent
    // must not be null, since its transform is read at once.
    GameObject* Child(const char* name, GameObject* parent)
    {
        GameObject* child = Make(name, parent->get_transform());
        child->AddComponent<RectTransform>();
        return child;
    }

    // Owned by the fixture and lent to the platform through SetAdSdk. Tests set canShow to say
    // whether a video is ready and read Calls to see what was asked of it.
    RecordingAdSdk m_Sdk;
    Kelvandor::RewardGranter* m_Granter = nullptr;
    Kelvandor::RewardedAdController* m_Ads = nullptr;
};

class VideoOfferWidgetTest : public VideoOfferTest
{
protected:
    // Builds the widget on an object that stays off until its fields are filled, so its wake finds
    // them set.
    void SetUp() override
    {
        VideoOfferTest::SetUp();
        GameObject* owner = Keep(Make("VideoOffer", nullptr, false));
        owner->AddComponent<RectTransform>();
        m_Widget = owner->AddComponent<VideoOfferWidget>();
        GameObject* panel = Child("Panel", owner);
        m_Widget->panel = panel;
        m_Rect = panel->GetComponent<RectTransform>();
        // x 200 is the resting place outside and 0 the one inside. The y of -175 is there so the
        // tests can tell that the slide moves x alone.
        m_Rect->set_anchoredPosition(Vector2{200.0f, -175.0f});
        panel->SetActive(false);
        m_Widget->availabilityGraphic =
            Child("Highlight", panel)->AddComponent<OrvixEngine::UI::Image>();
        // Starts transparent, with three different colour channels, so a fade that overwrote the
        // colour instead of just the alpha would show.
        m_Widget->availabilityGraphic->set_color(OrvixEngine::Color{1.0f, 0.5f, 0.25f, 0.0f});
        GameObject* watch = Child("Watch", panel);
        m_Widget->watchButton = watch->AddComponent<OrvixEngine::UI::Button>();
        m_Widget->availableObject = Child("Available", watch);
        m_Widget->amountText =
            Child("Amount", m_Widget->availableObject)->AddComponent<OrvixEngine::UI::Text>();
        m_Widget->countdownText = Child("Countdown", panel)->AddComponent<OrvixEngine::UI::Text>();
        // The field takes the Text component itself, not its object, which is why CountdownOn goes
        // through get_gameObject.
        m_Widget->countdownObject = m_Widget->countdownText;
        owner->SetActive(true);
        // Ties the granter to this widget: StartGiftCountdown and the checks after it reach the
        // texts, the button and the fade through giftPanel.
        m_Granter->giftPanel = m_Widget;
    }

    // Tweens and the granter's repeating check are stopped before the base tears the scene down,
    // so none of them runs on an object that is gone.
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
    // The bounds half a unit from either end show the panel is moving without tying the test to an
    // easing curve. After 0.75 s in total it must stand exactly at 0.
    RunSeconds(0.35);
    EXPECT_GT(X(), 0.5f);
    EXPECT_LT(X(), 199.5f) << "on its way in";
    RunSeconds(0.4);
    EXPECT_FLOAT_EQ(0.0f, X());
    EXPECT_FLOAT_EQ(-175.0f, Y());

    // A skipped or finished video keeps it in; a failed one slides it out
    // and turns it off once there, 0.5 s later.
    BroadcastAdResult(1);
    // A slide-out takes 0.5 s, so 0.2 s would already have moved the panel; x still at 0 means
    // none was started.
    RunSeconds(0.2);
    EXPECT_FLOAT_EQ(0.0f, X());
    BroadcastAdResult(0);
    // At 0.4 s the slide-out is still running and the panel must stay on, or it would vanish
    // before it is out. The next 0.2 s pass the 0.5 s mark.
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
    // canShow isn't set here: the slide-in rests on the recording SDK's starting value, and the
    // check on partway fails if that is not ready.
    m_Widget->Open();
    RunSeconds(0.3);
    // Kept to show the direction after Close: were the slide-in still running, x would go on
    // falling below this value.
    const float partway = X();
    EXPECT_LT(partway, 199.5f);
    m_Widget->Close();
    EXPECT_FALSE(m_Widget->isOpen);
    RunSeconds(0.3);
    EXPECT_GT(X(), partway) << "the slide-in no longer runs";
    RunSeconds(0.3);
    EXPECT_FLOAT_EQ(200.0f, X());
    EXPECT_FALSE(PanelOn());
    // KillTweensOf returns how many tweens it ended, so 0 shows that both the replaced slide-in
    // and the finished slide-out are gone.
    EXPECT_EQ(0, TweenKit::Tweens::KillTweensOf(m_Rect)) << "no tween left on the panel";

    // Closed, the widget no longer hears the results.
    BroadcastAdResult(2);
    // 0.8 s is longer than either slide takes, so a panel that had begun to move would be seen.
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
    // The widget finds the controller through this static, so clearing it is enough to take the
    // controller away while the component lives on in the scene.
    Kelvandor::RewardedAdController::instance = nullptr;
    // Must be made before Open, because the report is written during that call.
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
    // The amount is a marker glyph, the separator and the digits shifted into another character
    // range. The popup's label test spells the same 25 out as characters 10050 and 10053.
    EXPECT_EQ(Units(System::String::Concat(
                  Kelvandor::GlyphOffsetEncoder::MarkerGlyph(), Kelvandor::GiftAmountSeparator,
                  Kelvandor::GlyphOffsetEncoder::EncodeRange10000(ScriptStringNew("25")))),
              Units(m_Widget->amountText->get_text()));
    // The first check runs on the next frame, then every 0.5 s.
    RunSeconds(0.05);
    // Either text is right, since the clock may have passed a second between the start and the
    // first check. The rfind from position 0 is a test for the prefix.
    const std::u16string first = Units(m_Widget->countdownText->get_text());
    EXPECT_TRUE(first == u"01:30:00" || first.rfind(u"01:29:", 0) == 0);
    // A marker in place of the time makes the next write visible even if it would give the same
    // seconds as before.
    m_Widget->countdownText->set_text(ScriptStringNew("mark"));
    // This ends 0.45 s after the start, just short of the second check; the 0.1 s that follows
    // takes it to 0.55 s, past it.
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
    // Makes the offer available as the granter would when the gift is due, which also turns the
    // watch button on.
    m_Widget->SetAvailable(true);
    // Drops what Open may have asked of the SDK, so the calls read below come from the button.
    m_Sdk.ClearCalls();
    m_Widget->watchButton->get_onClick()->Invoke();
    ASSERT_FALSE(m_Sdk.Calls().empty());
    EXPECT_EQ(0u, m_Sdk.Calls().back().rfind("show", 0)) << m_Sdk.Calls().back();
    Kelvandor::RewardList* asked = m_Ads->pendingRewards;
    ASSERT_NE(nullptr, asked);
    ASSERT_EQ(1, asked->get_Count());
    // Compares pointers: the list must hold the granter's own entry, not one with equal values.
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

// Popup 0 over a menu with the game flow's input and the race camera rig.
class VideoRewardPopupTest : public VideoOfferTest
{
protected:
    // Builds what the popup switches while shown, the camera and the input, and then the popup
    // itself, assembled off and turned on once its fields are set.
    void SetUp() override
    {
        VideoOfferTest::SetUp();
        Kelvandor::RaceContext::StaticCtor();
        GameObject* rigObject = Keep(Make("Rig", nullptr, false));
        // Off: a camera that draws needs a graphics device, and the rig only
        // switches the component.
        GameObject* cameraObject = Make("MainCamera", rigObject->get_transform());
        cameraObject->SetActive(false);
        m_Camera = cameraObject->AddComponent<OrvixEngine::Camera>();
        m_Rig = rigObject->AddComponent<Kelvandor::RaceCameraRig>();
        m_Rig->mainCamera = m_Camera;
        rigObject->SetActive(true);
        GameObject* flowObject = Keep(Make("GameFlow", nullptr, false));
        m_Input = flowObject->AddComponent<Kelvandor::InputController>();
        m_Flow = flowObject->AddComponent<Kelvandor::GameFlow>();
        m_Flow->input = m_Input;
        Kelvandor::GameFlow::instance = m_Flow;
        flowObject->SetActive(true);
        // Input starts on, so polling found false in a test is the popup's doing.
        m_Input->EnableInput();

        GameObject* owner = Keep(Make("VideoReward", nullptr, false));
        owner->AddComponent<RectTransform>();
        m_Popup = owner->AddComponent<VideoRewardPopup>();
        GameObject* root = Child("Root", owner);
        m_Popup->rootObject = root;
        m_Popup->backdrop = Child("Backdrop", root)->AddComponent<OrvixEngine::UI::Image>();
        GameObject* content = Child("Content", root);
        m_Popup->contentObject = content;
        m_Popup->contentTransform = content->get_transform();
        m_Popup->closeButton = Child("Close", content)->AddComponent<OrvixEngine::UI::Button>();
        // No scroll view: its rebuild pass would draw the texts, which needs a
        // graphics device (the game scene's popup has one).
        m_Popup->startupObject = Child("Startup", owner);
        m_Popup->labelWords = ScriptNew<Kelvandor::VideoRewardLabelWords>();
        m_Popup->labelWords->first = ScriptStringNew("Watch");
        m_Popup->labelWords->second = ScriptStringNew("Free gift");
        m_Popup->videoOffer = ScriptNew<Kelvandor::VideoRewardOffer>();
        m_Popup->videoOffer->offerLabel =
            Child("Offer", content)->AddComponent<OrvixEngine::UI::Text>();
        GameObject* watch = Child("Watch", content);
        m_Popup->videoOffer->watchButton = watch->AddComponent<OrvixEngine::UI::Button>();
        // The pulsing group sits on an inactive child.
        GameObject* glow = Child("Glow", watch);
        glow->SetActive(false);
        // No field of the popup is set to this group, so the popup has to find it below the watch
        // button by itself, inactive objects included.
        m_Group = glow->AddComponent<OrvixEngine::CanvasGroup>();
        m_Popup->videoReadyObject = Child("Ready", content);
        owner->SetActive(true);
        m_Popup->Open();
        // Lets PopupDispatcher::Show find this popup by its type, which the first test relies on;
        // the others call Show on the popup directly.
        VideoRewardPopup::RegisterPopupRow();
    }

    // Ends the show sequence, if one was made, and the pulse, then clears the three static
    // instances, which would otherwise point at objects of a scene that is gone.
    void TearDown() override
    {
        if (m_Popup->showSequence != nullptr)
            m_Popup->showSequence->Kill();
        TweenKit::Tweens::KillTweensOf(m_Group);
        VideoRewardPopup::instance = nullptr;
        Kelvandor::GameFlow::instance = nullptr;
        Kelvandor::RaceCameraRig::instance = nullptr;
        VideoOfferTest::TearDown();
    }

    // The camera's enabled switch stands for the menu being drawn. It can be read although the
    // camera's object is inactive, since it belongs to the component.
    bool MenuShown() { return m_Camera->get_enabled(); }
    float ContentY() { return m_Popup->contentTransform->get_localPosition().y; }

    VideoRewardPopup* m_Popup = nullptr;
    Kelvandor::GameFlow* m_Flow = nullptr;
    Kelvandor::InputController* m_Input = nullptr;
    Kelvandor::RaceCameraRig* m_Rig = nullptr;
    OrvixEngine::Camera* m_Camera = nullptr;
    OrvixEngine::CanvasGroup* m_Group = nullptr;
};

TEST_F(VideoRewardPopupTest, WhileShownTheInputIsOffAndTheMenuSuspendedAfterThreeTenths)
{
    EXPECT_EQ(m_Popup, VideoRewardPopup::instance);
    EXPECT_EQ(m_Popup, PopupDispatcher::Show(PopupType::VideoReward));
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::VideoReward)) << "not tracked";
    EXPECT_FALSE(m_Input->polling);
    // No frame has run yet, so -700 is where Show itself puts the content before the slide.
    EXPECT_FLOAT_EQ(-700.0f, ContentY());
    // 0.26 s and then 0.34 s in total bracket the 0.3 s at which the menu is suspended.
    RunSeconds(0.26);
    EXPECT_TRUE(MenuShown()) << "not before 0.3 s";
    RunSeconds(0.08);
    EXPECT_FALSE(MenuShown());

    // The hide: input back, the menu restored, the content at 0, the
    // callback told false though the dispatcher's kind of hide says true.
    std::vector<bool> flags;
    m_Popup->hiddenCallback = ScriptLambda<Kelvandor::ScreenHiddenCallback>(
        [&flags](bool flag) { flags.push_back(flag); });
    // Hides with true, yet the callback must get false. No time is run before the checks, so the
    // input, the camera and the content have to be put back within the call.
    m_Popup->Hide(true, 2.0f);
    EXPECT_TRUE(m_Input->polling);
    EXPECT_TRUE(MenuShown());
    EXPECT_FLOAT_EQ(0.0f, ContentY());
    EXPECT_EQ(std::vector<bool>{false}, flags);
    // The close button goes through the same hide, and the callback is told again although the
    // popup is already hidden.
    m_Popup->closeButton->get_onClick()->Invoke();
    EXPECT_EQ((std::vector<bool>{false, false}), flags);
    // The callback holds a reference to the local flags, so it has to be dropped before the test
    // returns.
    m_Popup->hiddenCallback = nullptr;
}

TEST_F(VideoRewardPopupTest, AHideWithinThreeTenthsCancelsTheSuspension)
{
    m_Popup->Show(1.6f);
    RunSeconds(0.2);
    // Hidden at 0.2 s and checked at 0.5 s: a suspension left pending would have switched the
    // camera off at 0.3 s, with nothing left to turn it on again.
    m_Popup->Hide(false, 2.0f);
    RunSeconds(0.3);
    EXPECT_TRUE(MenuShown());
    EXPECT_TRUE(m_Input->polling);
}

TEST_F(VideoRewardPopupTest, TheOfferLabelKeepsTheFirstAmountAfterTheGiftEntryChanges)
{
    // "WATCH", the separator, 25 in the numbers' range.
    const std::u16string label = u"WATCH" +
                                 Units(ScriptStringNew(Kelvandor::ScreenTexts::VideoRewardLabelSeparator)) +
                                 char16_t(10050) + char16_t(10053);
    m_Popup->Show(1.6f);
    EXPECT_EQ(label, Units(m_Popup->videoOffer->offerLabel->get_text()));
    EXPECT_TRUE(m_Popup->labelFilled);
    m_Popup->Hide(false, 2.0f);
    RunSeconds(0.5);
    // Changes the same entry the first label was made from, so a label written afresh on the
    // second Show would end in other digits.
    m_Granter->giftEntry->amount = 40;
    m_Popup->Show(1.6f);
    EXPECT_EQ(label, Units(m_Popup->videoOffer->offerLabel->get_text()));
}

TEST_F(VideoRewardPopupTest, WithoutAVideoNoPulseAndALaterReadyResultStartsIt)
{
    m_Sdk.canShow = false;
    m_Popup->Show(1.6f);
    EXPECT_FALSE(m_Popup->videoReadyObject->get_activeSelf());
    // Long enough for a pulse to be visible: the ready case below has dropped under 0.95 after 0.6
    // s.
    RunSeconds(0.9);
    EXPECT_FLOAT_EQ(1.0f, m_Group->get_alpha()) << "no pulse";

    m_Sdk.canShow = true;
    // The ready object is checked with no frame run in between, so the popup has to ask about the
    // video again within the broadcast.
    BroadcastAdResult(1);
    EXPECT_TRUE(m_Popup->videoReadyObject->get_activeSelf());
    RunSeconds(0.6);
    EXPECT_LT(m_Group->get_alpha(), 0.95f) << "pulsing";
    // The video no longer ready: the pulse ends where it stands.
    m_Sdk.canShow = false;
    BroadcastAdResult(0);
    EXPECT_FALSE(m_Popup->videoReadyObject->get_activeSelf());
    // Taken right after the pulse ends, whatever its phase. The alpha must stay there and is not
    // set back to 1.
    const float alpha = m_Group->get_alpha();
    RunSeconds(0.5);
    EXPECT_FLOAT_EQ(alpha, m_Group->get_alpha());

    // The startup object went off one second after the wake.
    EXPECT_FALSE(m_Popup->startupObject->get_activeSelf());
}

TEST_F(VideoRewardPopupTest, WatchingAsksForTheGiftEntryNotDoubled)
{
    m_Popup->Show(1.6f);
    m_Popup->videoOffer->watchButton->get_onClick()->Invoke();
    // Read from the controller, which holds the request until a result comes. The popup must ask
    // for the same entry with the same flag and context as the menu's widget does.
    Kelvandor::RewardList* asked = m_Ads->pendingRewards;
    ASSERT_NE(nullptr, asked);
    ASSERT_EQ(1, asked->get_Count());
    EXPECT_EQ(m_Granter->giftEntry, asked->get_Item(0));
    EXPECT_FALSE(m_Ads->pendingFlag);
    EXPECT_EQ(nullptr, m_Ads->pendingContext);
}
} // namespace VideoOffersTests
