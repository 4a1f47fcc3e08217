// The reward message popup in the game tests' engine, filled through the
// dispatcher: the reward lines by number of rewards (UTF-16 units of the
// pieces checked), the lines back after a message without rewards, the
// split title and the close button; with a recording ad SDK the video
// button's pulse, its stop, and a watched video that pays the rewards
// doubled and hides the popup once the granter's popup 10 is gone.
#include "Scripts/Game/Screens/Popups/RewardMessagePopup.h"

#include "Platform/AdSDK/AdSdk.h"
#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/AdvertisingSdk.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Boot/RewardedAdController.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/Popups/CurrencyDisplay.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Advertisements/OrvixAdsInternal.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Classes/Ads/RecordingAdSdk.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/MemoryPreferences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace RewardMessagePopupTests
{
using namespace KelvandorTests;
using Kelvandor::EconomyConstants;
using Kelvandor::PopupDispatcher;
using Kelvandor::PopupType;
using Kelvandor::RewardEntry;
using Kelvandor::RewardItem;
using Kelvandor::RewardMessagePopup;
using OrvixEngine::CanvasGroup;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using System::String;
namespace ScreenTexts = Kelvandor::ScreenTexts;

using Units = std::vector<std::int32_t>;

// Copies the text's UTF-16 units into 32-bit integers, so that a failed comparison lists readable
// numbers even for units such as 50000 that have no printable form here. The text must not be
// null, as its length is read at once.
Units UnitsOf(String* text)
{
    Units units;
    for (std::int32_t i = 0; i < text->GetLength(); ++i)
        units.push_back(text->GetChars()[i]);
    return units;
}

// One unit per byte, so this gives the game's units for ASCII text alone; a multi-byte character
// would come out as several units. The cast through unsigned char keeps a byte above 127 from
// turning negative where char is signed.
Units Plain(const char* text)
{
    Units units;
    for (const char* c = text; *c != 0; ++c)
        units.push_back(static_cast<unsigned char>(*c));
    return units;
}

// A number's digits in the numbers' range.
Units Number(const char* digits)
{
    // The digit's own character code is shifted, not its value: '2' is 50 and '5' is 53, so "25"
    // gives 10050 and 10053.
    Units units;
    for (const char* c = digits; *c != 0; ++c)
        units.push_back(*c + 10000);
    return units;
}

// Appends the parts in the order given. Taking an initializer list of Units lets a braced number
// such as {0xC350} stand between named parts as a piece of one unit.
Units Join(std::initializer_list<Units> parts)
{
    Units all;
    for (const Units& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The pieces, unit by unit: the colour tag of the currency's colour, its
// icon, the amount in the numbers' range (unit + 10000), the separator, the
// lower-cased name and the closing tag.
const Units kColourA = Plain("<color=#FF7F00FF>");
// The hex digits follow from the colours SetUp gives the race controller: here 0.0, 0.8, 1.0 with
// 0.8 x 255 = 204 = CC. In the first colour 0.5 x 255 = 127.5 is expected as 7F, which is 127, so
// the fraction is dropped. Changing a colour in SetUp means changing these tags.
const Units kColourB = Plain("<color=#00CCFFFF>");
const Units kColourEnd = Plain("</color>");
// The digits must already be shifted by Number. PieceA(Number("25")) gives the tag, 50000 for the
// icon, 10050, 10053, " coins" and the closing tag. The name comes from "Coins" in SetUp, which
// the popup is expected to lower-case.
Units PieceA(const Units& digits)
{
    return Join({kColourA, {0xC350}, digits, Plain(" coins"), kColourEnd});
}
// The same layout for the second currency: icon unit 50001, the highlight colour's tag and "Gems"
// in lower case.
Units PieceB(const Units& digits)
{
    return Join({kColourB, {0xC351}, digits, Plain(" gems"), kColourEnd});
}

// Builds the record the dispatcher hands to the popup. The rewards keep the order they are passed
// in, which matters because a message with three of them is shown by its first entry. With no
// rewards the list is empty rather than null.
RewardItem* Message(const char* id, std::vector<std::pair<String*, std::int32_t>> rewards,
                    bool closable = true, const char* title = "Welcome")
{
    auto* item = ScriptNew<RewardItem>();
    item->id = ScriptStringNew(id);
    item->title = ScriptStringNew(title);
    item->body = ScriptStringNew("A gift");
    item->rewards = ScriptNew<Kelvandor::RecordList<RewardEntry*>>();
    for (const auto& [currency, amount] : rewards)
    {
        auto* entry = ScriptNew<RewardEntry>();
        entry->sourceLabel = ORVIX_STR("reward");
        entry->id = currency;
        entry->amount = amount;
        item->rewards->Add(entry);
    }
    // The options list is there even for a message that can't be closed; it is then merely empty.
    // The close button is expected on with the one "OK" entry and off without it.
    item->options = ScriptNew<Kelvandor::RecordList<String*>>();
    if (closable)
        item->options->Add(ORVIX_STR("OK"));
    return item;
}

// Popup 10 as the granter shows it: its text and numbers recorded.
Kelvandor::ScreenBase* s_ReceivedPopup = nullptr;
// The lambdas of the test's popup 10 row capture nothing and reach the running test through these
// two statics. This one points at a vector local to that test, so TearDown has to clear it before
// another show could write through it.
std::vector<std::string>* s_ReceivedShows = nullptr;

// Wires a whole popup by hand, with its texts, buttons and canvas groups, and opens it. The tests
// then send messages through the dispatcher and read the result back from the same components. An
// ad controller is added only by the tests that need one.
class RewardMessagePopupTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // The store and the ad SDK are handed over by address and live in this fixture, so
        // TearDown must take both back before the fixture is destroyed.
        SetPreferenceStore(&m_Prefs);
        SetAdSdk(&m_Sdk);
        Kelvandor::AdvertisingSdk::pendingShow = nullptr;
        // The listener table is static and outlasts a test. Entries left by an earlier test would
        // otherwise be called by this test's broadcasts.
        Kelvandor::EventMessengerTable::listeners->Clear();
        m_Controller =
            Keep(Make("RaceController", nullptr, false))->AddComponent<Kelvandor::RaceController>();
        // The locked colour dresses the first currency and the highlight colour the second. They
        // differ, so a piece drawn with the wrong currency's colour fails the comparison.
        m_Controller->lockedColour = OrvixEngine::Color{1.0f, 0.5f, 0.0f, 1.0f};
        m_Controller->highlightColour = OrvixEngine::Color{0.0f, 0.8f, 1.0f, 1.0f};
        Kelvandor::RaceContext::raceController = m_Controller;
        // Starts each test without an ad controller, so the plain text tests show that the lines
        // are filled without one.
        Kelvandor::RewardedAdController::instance = nullptr;

        // The owner is made inactive and turned on after its fields are wired, so nothing that
        // runs on activation meets a half-built popup.
        m_Owner = Keep(Make("Message", nullptr, false));
        m_Owner->AddComponent<RectTransform>();
        GameObject* root = Child("Root", m_Owner);
        GameObject* content = Child("Content", root);
        m_Popup = m_Owner->AddComponent<RewardMessagePopup>();
        m_Popup->rootObject = root;
        m_Popup->contentObject = content;
        m_Popup->closeButton = Child("Close", content)->AddComponent<OrvixEngine::UI::Button>();
        m_Popup->titleText = Child("Title", content)->AddComponent<OrvixEngine::UI::Text>();
        m_Popup->bodyText = Child("Body", content)->AddComponent<OrvixEngine::UI::Text>();
        // The parent of the single-reward object, the bonus text and the watch button. Turning it
        // off hides all three on screen while their own active flags stay as they were.
        m_Popup->videoElement = Child("Video", content);
        m_Popup->singleRewardObject = Child("Single", m_Popup->videoElement);
        m_Popup->rewardText = Child("Reward", content)->AddComponent<OrvixEngine::UI::Text>();
        m_Popup->bonusText =
            Child("Bonus", m_Popup->videoElement)->AddComponent<OrvixEngine::UI::Text>();
        m_Popup->dismissButton = Child("Dismiss", content)->AddComponent<OrvixEngine::UI::Button>();
        GameObject* watch = Child("Watch", m_Popup->videoElement);
        m_Popup->watchVideoButton = watch->AddComponent<OrvixEngine::UI::Button>();
        // No popup field is set to this group or to Pair below, so the popup has to find both
        // through the hierarchy. Glow is created first and is the one the pulse runs on. Pair is
        // inactive and still expected to be found, as the two-reward test reads its alpha after a
        // show.
        m_Pulse = Child("Glow", watch)->AddComponent<CanvasGroup>();
        m_Pair = Child("Pair", watch)->AddComponent<CanvasGroup>();
        m_Pair->get_gameObject()->SetActive(false);
        m_Display = Child("Icons", watch)->AddComponent<Kelvandor::CurrencyDisplay>();
        Child("IconA", m_Display->get_gameObject());
        Child("IconB", m_Display->get_gameObject());
        m_Popup->currencyNames = ScriptNew<Kelvandor::CurrencyNames>();
        m_Popup->currencyNames->currencyA = ORVIX_STR("Coins");
        m_Popup->currencyNames->currencyB = ORVIX_STR("Gems");
        m_Owner->SetActive(true);
        // Opening comes last, once the fields and the owner are ready. It is also what makes the
        // popup hear the ad results, until Close.
        m_Popup->Open();
    }

    // The order counts: the replaced popup row goes back first, then the popup closes and its
    // tweens are killed while its objects still exist, and the base class tears down last.
    void TearDown() override
    {
        // Set only by the test that puts its own popup 10 into the dispatcher, so for the others
        // this block is skipped and the registered row stays untouched.
        if (s_ReceivedPopup != nullptr)
        {
            // The real popup 10's row again, when the game registered one.
            if (m_HadReceivedRow)
                PopupDispatcher::RegisterRow(m_ReceivedRow);
            else
                PopupDispatcher::UnregisterRow(PopupType::RewardReceived);
        }
        s_ReceivedPopup = nullptr;
        s_ReceivedShows = nullptr;
        // Closed while the listener table is still intact; the table is cleared a few steps
        // further down.
        m_Popup->Close();
        // The show and the endless pulse would call into this test's
        // destroyed objects from the next test's frames.
        if (m_Popup->showSequence != nullptr)
            m_Popup->showSequence->Kill();
        TweenKit::Tweens::KillTweensOf(m_Pulse);
        Kelvandor::RewardedAdController::instance = nullptr;
        Kelvandor::AdvertisingSdk::pendingShow = nullptr;
        Kelvandor::RaceContext::raceController = nullptr;
        Kelvandor::EventMessengerTable::listeners->Clear();
        // Both globals point into this fixture's members, which are gone soon after this method
        // returns.
        SetAdSdk(nullptr);
        SetPreferenceStore(nullptr);
        GameScriptTest::TearDown();
    }

    // Each child gets a RectTransform before any other component is added to it.
    GameObject* Child(const char* name, GameObject* parent)
    {
        GameObject* child = Make(name, parent->get_transform());
        child->AddComponent<RectTransform>();
        return child;
    }

    // The ad controller with the granter and the stores a grant pays into.
    void AddAdController()
    {
        // The granter and the stores share one object with the ad controller and are added before
        // it, so they are in place by the time a test completes a video.
        GameObject* services = Keep(Make("Services"));
        m_Players = services->AddComponent<Kelvandor::PlayerStore>();
        services->AddComponent<Kelvandor::ProgressManager>();
        services->AddComponent<Kelvandor::RewardGranter>();
        m_Ads = services->AddComponent<Kelvandor::RewardedAdController>();
    }

    // Reads the object's own flag, not its parents'. The bonus text can therefore count as shown
    // here while the video element above it is off.
    bool Shown(OrvixEngine::UI::Text* line) { return line->get_gameObject()->get_activeSelf(); }
    Units Line(OrvixEngine::UI::Text* line) { return UnitsOf(line->get_text()); }

    MemoryPreferences m_Prefs;
    RecordingAdSdk m_Sdk;
    Kelvandor::RaceController* m_Controller = nullptr;
    GameObject* m_Owner = nullptr;
    RewardMessagePopup* m_Popup = nullptr;
    CanvasGroup* m_Pulse = nullptr;
    CanvasGroup* m_Pair = nullptr;
    Kelvandor::CurrencyDisplay* m_Display = nullptr;
    Kelvandor::PlayerStore* m_Players = nullptr;
    Kelvandor::RewardedAdController* m_Ads = nullptr;
    // The popup 10 row that was registered before a test replaced it. It holds something to
    // restore only when m_HadReceivedRow is true.
    Kelvandor::PopupRow m_ReceivedRow;
    bool m_HadReceivedRow = false;
};

// Runs without an ad controller: the reward and bonus lines are filled whether or not a video
// could be shown.
TEST_F(RewardMessagePopupTest, OneRewardShowsItsAmountAndTheDoubledBonusInItsColourWithItsIcon)
{
    EXPECT_EQ(m_Popup, PopupDispatcher::ShowMessage(
                           Message("daily_1", {{EconomyConstants::CurrencyAId(), 25}})));
    EXPECT_EQ(m_Popup, PopupDispatcher::CurrentPopup(PopupType::RewardMessage));
    EXPECT_TRUE(Shown(m_Popup->rewardText));
    EXPECT_TRUE(Shown(m_Popup->bonusText));
    EXPECT_EQ(Join({Plain(ScreenTexts::RewardSingleLead), PieceA(Number("25"))}),
              Line(m_Popup->rewardText));
    // The word and the factor are shifted into different ranges, while the opening, separator and
    // closing parts stay plain. As the expected header uses the game's own encoder, this checks
    // how the parts are put together; the shifts are checked with literal numbers in the title
    // test.
    const Units header =
        UnitsOf(String::Concat(ScriptStringNew(ScreenTexts::BonusHeaderOpen),
                               Kelvandor::GlyphOffsetEncoder::EncodeRange40000(
                                   ScriptStringNew(ScreenTexts::BonusHeaderWord)),
                               ScriptStringNew(ScreenTexts::BonusHeaderSeparator),
                               Kelvandor::GlyphOffsetEncoder::EncodeRange10000(
                                   ScriptStringNew(ScreenTexts::BonusHeaderFactor)),
                               ScriptStringNew(ScreenTexts::BonusHeaderClose)));
    // The bonus is the amount a watched video would pay: 2 x 25 = 50, in the same colour and with
    // the same icon as the reward line.
    EXPECT_EQ(Join({header, PieceA(Number("50"))}), Line(m_Popup->bonusText));
    // The display's index follows the reward's currency: 0 for the first, 1 for the second.
    EXPECT_EQ(0, m_Display->currency);
    EXPECT_EQ("daily_1", ScriptStringToUTF8(m_Popup->messageKind));

    // The second currency sets the display to 1.
    PopupDispatcher::ShowMessage(Message("daily_2", {{EconomyConstants::CurrencyBId(), 3}}));
    EXPECT_EQ(1, m_Display->currency);
    EXPECT_EQ(Join({Plain(ScreenTexts::RewardSingleLead), PieceB(Number("3"))}),
              Line(m_Popup->rewardText));
}

TEST_F(RewardMessagePopupTest, TwoRewardsMakeOneLineAndThreeShowOnlyTheFirst)
{
    // A marker text and an odd alpha: the text must survive a two-reward show, which writes no
    // bonus line, and the alpha must be overwritten with 1.0.
    m_Popup->bonusText->set_text(ORVIX_STR("before"));
    m_Pair->set_alpha(0.3f);
    PopupDispatcher::ShowMessage(Message(
        "welcome", {{EconomyConstants::CurrencyAId(), 500}, {EconomyConstants::CurrencyBId(), 5}}));
    const Units separator = Plain(ScreenTexts::RewardPairSeparator);
    // Between the two pieces the separator is expected twice, and the pieces follow the order of
    // the message's rewards.
    EXPECT_EQ(Join({Plain(ScreenTexts::RewardPairLead), PieceA(Number("500")), separator, separator,
                    PieceB(Number("5"))}),
              Line(m_Popup->rewardText));
    EXPECT_EQ("before", ScriptStringToUTF8(m_Popup->bonusText->get_text()));
    EXPECT_EQ(1.0f, m_Pair->get_alpha());
    EXPECT_TRUE(m_Popup->videoElement->get_activeSelf());
    EXPECT_FALSE(m_Popup->singleRewardObject->get_activeSelf());

    // Three: as one reward of the first entry; an unknown currency adds no piece.
    PopupDispatcher::ShowMessage(Message("milestone", {{EconomyConstants::CurrencyBId(), 7},
                                                       {EconomyConstants::CurrencyAId(), 100},
                                                       {EconomyConstants::CurrencyAId(), 200}}));
    EXPECT_EQ(Join({Plain(ScreenTexts::RewardSingleLead), PieceB(Number("7"))}),
              Line(m_Popup->rewardText));
    // The header was compared in full in the first test, so just the end of the line is compared
    // here: twice 7 is 14, in the second currency's piece.
    const Units bonus = Line(m_Popup->bonusText);
    const Units doubled = PieceB(Number("14"));
    // Must stop the test on failure. With a shorter line the subtraction below would step in front
    // of the vector's beginning.
    ASSERT_GE(bonus.size(), doubled.size());
    EXPECT_EQ(doubled,
              Units(bonus.end() - static_cast<std::ptrdiff_t>(doubled.size()), bonus.end()));
    PopupDispatcher::ShowMessage(Message("odd", {{ORVIX_STR("trophy"), 1}}));
    EXPECT_EQ(Plain(ScreenTexts::RewardSingleLead), Line(m_Popup->rewardText));
}

TEST_F(RewardMessagePopupTest, AMessageWithoutRewardsHidesBothLinesAndTheNextOneShowsThemAgain)
{
    AddAdController();
    m_Sdk.canShow = true;
    // Turned off by hand first, so finding it on after the show proves that the popup switched it
    // on and that it was not simply left on.
    m_Popup->videoElement->SetActive(false);
    PopupDispatcher::ShowMessage(Message("version_notice_1", {}));
    EXPECT_FALSE(Shown(m_Popup->rewardText));
    EXPECT_FALSE(Shown(m_Popup->bonusText));
    // The video element still follows the ad controller.
    EXPECT_TRUE(m_Popup->videoElement->get_activeSelf());
    EXPECT_TRUE(m_Popup->singleRewardObject->get_activeSelf());

    PopupDispatcher::ShowMessage(Message("daily_1", {{EconomyConstants::CurrencyAId(), 25}}));
    EXPECT_TRUE(Shown(m_Popup->rewardText));
    EXPECT_TRUE(Shown(m_Popup->bonusText));
    // Hides the lines once more, so that the two-reward message has to bring the reward line back
    // by itself and doesn't profit from the single reward shown before.
    PopupDispatcher::ShowMessage(Message("version_notice_1", {}));
    PopupDispatcher::ShowMessage(Message(
        "welcome", {{EconomyConstants::CurrencyAId(), 1}, {EconomyConstants::CurrencyBId(), 1}}));
    EXPECT_TRUE(Shown(m_Popup->rewardText));
}

TEST_F(RewardMessagePopupTest, TheTitleSplitsIntoNumberAndWordAndTheCloseButtonFollowsTheOptions)
{
    struct Case
    {
        const char* title;
        Units units;
    };
    // The part before the bar goes to the numbers' range and the part after it to the words'
    // range, and the bar itself is dropped: '1' is 49 and gives 10049, 'N' is 78 and gives 40078.
    // Without a bar the whole title is the word. In "1|A|B" the third part is left out.
    const Case cases[] = {
        {"12|NEW", {10049, 10050, 40078, 40069, 40087}},
        {"NEW", {40078, 40069, 40087}},
        {"1|A|B", {10049, 40065}},
    };
    for (const Case& c : cases)
    {
        PopupDispatcher::ShowMessage(Message("daily_1", {}, true, c.title));
        EXPECT_EQ(c.units, Line(m_Popup->titleText)) << c.title;
    }
    // Still the state from the last title case, whose message carried the "OK" option.
    EXPECT_TRUE(m_Popup->closeButton->get_gameObject()->get_activeSelf());
    PopupDispatcher::ShowMessage(Message("daily_1", {}, false));
    EXPECT_FALSE(m_Popup->closeButton->get_gameObject()->get_activeSelf());
    EXPECT_EQ(UnitsOf(Kelvandor::GlyphOffsetEncoder::EncodeRange40000(ORVIX_STR("A gift"))),
              Line(m_Popup->bodyText));

    // The dismiss button hides it through the dispatcher.
    m_Popup->dismissButton->get_onClick()->Invoke();
    // The dispatcher lets go of the popup at once, but the root object goes off later, when the
    // hide has played. Hence the half second before the next check.
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::RewardMessage));
    RunSeconds(0.5);
    EXPECT_FALSE(m_Popup->rootObject->get_activeSelf());
}

TEST_F(RewardMessagePopupTest, AReadyVideoPulsesTheFirstGroupAndANotReadyOneStopsItWhereItIs)
{
    AddAdController();
    m_Sdk.canShow = true;
    // Starts away from full, so the 1.0 right after the show must have been written by the popup.
    m_Pulse->set_alpha(0.5f);
    PopupDispatcher::ShowMessage(Message("daily_1", {{EconomyConstants::CurrencyAId(), 25}}));
    EXPECT_EQ(1.0f, m_Pulse->get_alpha());
    EXPECT_TRUE(m_Popup->singleRewardObject->get_activeSelf());
    // The three samples, at 0.4, 0.8 and 1.2 s after the show, read 1.0, 0.2 and 1.0: a fall and a
    // rise of 0.4 s each. The small steps of 0.01 s fit the tolerance, since a straight fade over
    // 0.8 in 0.4 s moves 0.02 in one step.
    RunSeconds(0.4, 0.01);
    EXPECT_NEAR(1.0f, m_Pulse->get_alpha(), 0.02f);
    RunSeconds(0.4, 0.01);
    EXPECT_NEAR(0.2f, m_Pulse->get_alpha(), 0.02f);
    RunSeconds(0.4, 0.01);
    EXPECT_NEAR(1.0f, m_Pulse->get_alpha(), 0.02f);
    RunSeconds(0.2, 0.01);
    // Taken during the next fall. The bound makes sure that the pulse is really under way, as a
    // pulse resting at 1.0 would pass the later equality without having been stopped.
    const float midway = m_Pulse->get_alpha();
    EXPECT_LT(midway, 0.95f);

    // A closed video that leaves none ready: the pulse stops where it is.
    m_Sdk.canShow = false;
    // Sent directly, with no video shown before it. The popup reacts to the message by asking
    // again whether a video is ready, and the answer has just changed.
    Kelvandor::EventMessenger<std::int32_t>::Broadcast(Kelvandor::EventNames::RewardedVideoClosed(),
                                                       0,
                                                       Kelvandor::BroadcastMode::ListenerOptional);
    RunSeconds(0.3, 0.01);
    // Compared exactly: once the pulse has stopped, nothing may write the alpha any more, neither
    // to finish the fade nor to reset it.
    EXPECT_EQ(midway, m_Pulse->get_alpha());
    EXPECT_TRUE(m_Popup->videoElement->get_activeSelf());
    EXPECT_FALSE(m_Popup->singleRewardObject->get_activeSelf());

    // Closed, the popup no longer hears the ad results.
    m_Popup->Close();
    // A video is ready again, so a popup that still listened would turn the single-reward object
    // back on.
    m_Sdk.canShow = true;
    Kelvandor::EventMessenger<std::int32_t>::Broadcast(Kelvandor::EventNames::RewardedVideoClosed(),
                                                       0,
                                                       Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_FALSE(m_Popup->singleRewardObject->get_activeSelf());
}

// Follows the whole chain: the click shows the video, its completion makes the granter pay and
// show popup 10, and the end of popup 10 hides the message popup.
TEST_F(RewardMessagePopupTest, AWatchedVideoPaysTheRewardsDoubledAndHidesThePopupAfterPopupTen)
{
    AddAdController();
    std::vector<std::string> received;
    s_ReceivedShows = &received;
    // The row is copied out before RegisterRow replaces it, so TearDown can put it back or, if
    // there was none, unregister the test's own.
    m_HadReceivedRow = PopupDispatcher::FindRow(PopupType::RewardReceived, m_ReceivedRow);
    GameObject* receivedOwner = Keep(Make("Received", nullptr, false));
    s_ReceivedPopup = receivedOwner->AddComponent<Kelvandor::ScreenBase>();
    s_ReceivedPopup->rootObject = Child("Root", receivedOwner);
    s_ReceivedPopup->contentObject = Child("Content", s_ReceivedPopup->rootObject);
    // Active: its 3 s hide runs as its coroutine.
    receivedOwner->SetActive(true);
    {
        Kelvandor::PopupRow row;
        row.type = PopupType::RewardReceived;
        row.instance = [] { return s_ReceivedPopup; };
        row.showResult =
            [](Kelvandor::ScreenBase*, String* text, std::int32_t first, std::int32_t second)
        {
            s_ReceivedShows->push_back(ScriptStringToUTF8(text) + " " + std::to_string(first) +
                                       " " + std::to_string(second));
        };
        // Passes the end of the hide on to whoever waits for popup 10. The check covers a hide
        // that nobody waits for.
        row.hide = [](Kelvandor::ScreenBase* popup)
        {
            if (popup->hiddenCallback != nullptr)
                popup->hiddenCallback->Invoke(true);
        };
        ASSERT_TRUE(PopupDispatcher::RegisterRow(row));
    }
    m_Sdk.canShow = true;
    RewardItem* message = Message("daily_1", {{EconomyConstants::CurrencyAId(), 25}});
    PopupDispatcher::ShowMessage(message);
    // Long enough to be past the first 0.4 s and inside a fall, so the full alpha after the click
    // shows that the click itself reset the pulse.
    RunSeconds(0.6, 0.01);
    m_Popup->watchVideoButton->get_onClick()->Invoke();
    EXPECT_EQ(1.0f, m_Pulse->get_alpha());
    // rfind with position 0 can match only at the start, so a result of 0 means that the last
    // recorded SDK call begins with "show".
    EXPECT_EQ(0u, m_Sdk.Calls().back().rfind("show", 0)) << m_Sdk.Calls().back();
    // The flag asks for the doubled payment. The list is compared by pointer: the controller holds
    // the message's own rewards, not a copy.
    EXPECT_TRUE(m_Ads->pendingFlag);
    EXPECT_EQ(message->rewards, m_Ads->pendingRewards);

    OrvixEngine::Advertisements::OrvixAdsInternal::CallOrvixAdsVideoCompleted(ORVIX_STR("key"),
                                                                              false);
    RunSeconds(0.1);
    // One show, with the doubled amount 2 x 25 = 50 in the first place and 0 for the second
    // currency. The store below already holds the 50, so the payment doesn't wait for popup 10 to
    // go.
    EXPECT_EQ((std::vector<std::string>{"currency_main 50 0"}), received);
    EXPECT_EQ(50, m_Players->data->mainCurrencyCount);
    // The message popup stays the current one for as long as popup 10 is up.
    EXPECT_EQ(m_Popup, PopupDispatcher::CurrentPopup(PopupType::RewardMessage));
    // Popup 10 hides itself 3 s after it shows; then the follow-up hides 12.
    RunSeconds(3.1);
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::RewardMessage));
    RunSeconds(0.5);
    EXPECT_FALSE(m_Popup->rootObject->get_activeSelf());
}
} // namespace RewardMessagePopupTests
