// The results' reward popups in the game tests' engine: each reward line
// checked unit by unit (keys first, second and both with 25 and 3: the
// words' range, the colour codes of the race controller's two colours, the
// glyphs, the encoded digits), one line on after shows with other keys, a
// key of no line, the video offer's pulse restarted by a closed video and
// the video asked with the granter's third reward, the bonus popup hidden by
// its after-video routine, popup 10 hiding itself 3 s after its show, and
// the currency reward popup's amount line faded in.
#include "Scripts/Game/Screens/Results/BonusRewardPopup.h"
#include "Scripts/Game/Screens/Results/CurrencyRewardPopup.h"
#include "Scripts/Game/Screens/Results/RewardLine.h"
#include "Scripts/Game/Screens/Results/RewardReceivedPopup.h"

#include "Platform/AdSDK/AdSdk.h"
#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/AdvertisingSdk.h"
#include "Scripts/Game/Boot/RewardedAdController.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Classes/Ads/RecordingAdSdk.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/ScriptRaises.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace RewardPopupsTests
{
using namespace KelvandorTests;
using Kelvandor::BonusRewardPopup;
using Kelvandor::CurrencyRewardPopup;
using Kelvandor::EconomyConstants;
using Kelvandor::PopupDispatcher;
using Kelvandor::PopupType;
using Kelvandor::RaceContext;
using Kelvandor::RewardLine;
using Kelvandor::RewardReceivedPopup;
using OrvixEngine::Color;
using OrvixEngine::GameObject;

// A null text becomes an empty string, so a line that was never filled shows up as a failed
// comparison and not as a crash of the test.
std::u16string UnitsOf(System::String* text)
{
    return text == nullptr
               ? std::u16string()
               : std::u16string(text->GetChars(), text->GetChars() + text->get_Length());
}

// "YOU EARNED " and "AND " in the words' range (+40000).
const std::u16string kMessage =
    u"\x9C99\x9C8F\x9C95\x9C60\x9C85\x9C81\x9C92\x9C8E\x9C85\x9C84\x9C60";
// Each unit is the letter's code plus 40000: 'A' is 65 and gives 40065 = 9C81, and the space is 32
// and gives 9C60. It opens the second row of the line for both currencies.
const std::u16string kSecondMessage = u"\x9C81\x9C8E\x9C84\x9C60";
// 25 of the first currency in its colour, 3 of the second in its colour:
// glyph 50000 or 50001, the digits at 10000 + their code, the upper-cased name.
const std::u16string kFirstRun = u"<color=#FF3300FF>\xC350\x2742\x2745 COINS";
// 9 in the tag's digits never appears by chance: 0.4 x 255 = 102 = 66 in hex, and the digit '3' is
// 51, so 10051 = 2743. The space after the digit also ends the hex escape, which would otherwise
// swallow any hex digits that follow.
const std::u16string kSecondRun = u"<color=#0066FFFF>\xC351\x2743 GEMS";

// Holds the three result popups side by side, each with its own objects, and drives them mostly
// through their dispatcher rows. The granter and the ad controller are there for the bonus popup's
// video offer.
class RewardPopupsTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::EventMessengerTable::listeners->Clear();
        SetAdSdk(&m_Sdk);
        Kelvandor::AdvertisingSdk::pendingShow = nullptr;
        m_Controller =
            Keep(Make("Race", nullptr, false))->AddComponent<Kelvandor::RaceController>();
        // Set before the popups are built. 0.2 x 255 = 51 = 33 in hex gives the first currency's
        // FF3300, and 0.4 gives the second's 0066FF.
        m_Controller->lockedColour = Color{1.0f, 0.2f, 0.0f, 1.0f};
        m_Controller->highlightColour = Color{0.0f, 0.4f, 1.0f, 1.0f};
        RaceContext::raceController = m_Controller;

        GameObject* services = Keep(Make("Services", nullptr, false));
        m_Granter = services->AddComponent<Kelvandor::RewardGranter>();
        m_Ads = services->AddComponent<Kelvandor::RewardedAdController>();
        // Activated once both components are on the object, so neither starts without the other in
        // place.
        services->SetActive(true);
        // The entry that the bonus popup's video button asks for. Its amount of 4 differs from the
        // 25 and 3 used in the shows, and the video test compares the entry by pointer.
        m_Granter->rewardEntry3 = ScriptNew<Kelvandor::RewardEntry>();
        m_Granter->rewardEntry3->id = EconomyConstants::CurrencyBId();
        m_Granter->rewardEntry3->amount = 4;

        m_Bonus = BuildBonus();
        m_Received = BuildReceived();
        m_Currency = BuildCurrency();
        // The rows are what the dispatcher uses to reach the popups, so they are registered before
        // the first show of any test.
        BonusRewardPopup::RegisterPopupRow();
        RewardReceivedPopup::RegisterPopupRow();
        CurrencyRewardPopup::RegisterPopupRow();
        RunSeconds(0.04);
    }

    // The popups leave static traces: listeners, the dispatcher's current entries and their
    // instance pointers. These are cleared by hand before the base class tears the engine down, or
    // the next test would meet pointers to this test's objects.
    void TearDown() override
    {
        // The next test's frames must not step this test's tweens.
        Kelvandor::ScreenBase* screens[] = {m_Bonus, m_Received, m_Currency};
        for (Kelvandor::ScreenBase* screen : screens)
        {
            if (screen->showSequence != nullptr)
                screen->showSequence->Kill();
        }
        // These fades are killed by their target, apart from the show sequences above: the video
        // button's pulse and the fade-in of the two amount texts.
        System::Object* targets[] = {m_VideoGroup, m_Currency->firstAmountText,
                                     m_Currency->secondAmountText};
        for (System::Object* target : targets)
        {
            // The group is null after the test that destroys it.
            if (target != nullptr)
                TweenKit::Tweens::KillTweensOf(target);
        }
        Kelvandor::EventMessengerTable::listeners->Clear();
        // The slots, indexed by the popup's number, are emptied directly. Going through Hide would
        // run the popups' own hide code in the middle of the clean-up.
        for (PopupType type : {PopupType::BonusReward, PopupType::RewardReceived})
            PopupDispatcher::current.Get()->At(static_cast<std::int32_t>(type)) = nullptr;
        RaceContext::raceController = nullptr;
        BonusRewardPopup::instance = nullptr;
        RewardReceivedPopup::instance = nullptr;
        CurrencyRewardPopup::instance = nullptr;
        Kelvandor::AdvertisingSdk::pendingShow = nullptr;
        SetAdSdk(nullptr);
        GameScriptTest::TearDown();
    }

    GameObject* Child(const char* name, GameObject* parent)
    {
        GameObject* child = Make(name, parent->get_transform());
        child->AddComponent<OrvixEngine::RectTransform>();
        return child;
    }

    // Makes the part that the three popups share and hands the owner back still inactive. The
    // caller wires the remaining fields and must then activate it.
    template <class T> T* Screen(const char* name, GameObject*& owner)
    {
        owner = Keep(Make(name, nullptr, false));
        owner->AddComponent<OrvixEngine::RectTransform>();
        T* screen = owner->AddComponent<T>();
        screen->rootObject = Child("Root", owner);
        screen->contentObject = Child("Content", screen->rootObject);
        return screen;
    }

    // Index 0 is the first currency's line, 1 the second's and 2 the line for both. The particles
    // sit below the line's object, so switching that object off takes them along.
    ScriptArray<RewardLine*>* Lines(GameObject* parent)
    {
        auto* lines = ScriptArrayNew<RewardLine*>(3);
        for (std::int32_t i = 0; i < 3; ++i)
        {
            auto* line = ScriptNew<RewardLine>();
            line->lineObject = Child("Line", parent);
            line->lineText = line->lineObject->AddComponent<OrvixEngine::UI::Text>();
            line->lineParticles =
                Child("Sparkle", line->lineObject)->AddComponent<OrvixEngine::ParticleSystem>();
            lines->At(i) = line;
        }
        return lines;
    }

    // Index 0 names the first currency and index 1 the second. The names are in mixed case, so the
    // expected "COINS" and "GEMS" also check the upper-casing.
    static ScriptArray<System::String*>* Names()
    {
        auto* names = ScriptArrayNew<System::String*>(2);
        names->At(0) = ORVIX_STR("Coins");
        names->At(1) = ORVIX_STR("Gems");
        return names;
    }

    // The canvas group is placed under the button and assigned to no field, so the popup has to
    // look it up there. The offer object is a separate child of the content, so it can go off
    // while the button stays.
    BonusRewardPopup* BuildBonus()
    {
        GameObject* owner = nullptr;
        auto* popup = Screen<BonusRewardPopup>("BonusReward", owner);
        popup->rewardLines = Lines(popup->contentObject);
        popup->currencyNames = Names();
        GameObject* video = Child("Video", popup->contentObject);
        popup->videoButton = video->AddComponent<OrvixEngine::UI::Button>();
        m_VideoGroup = Child("Glow", video)->AddComponent<OrvixEngine::CanvasGroup>();
        popup->videoOffer = Child("Offer", popup->contentObject);
        owner->SetActive(true);
        return popup;
    }

    RewardReceivedPopup* BuildReceived()
    {
        GameObject* owner = nullptr;
        auto* popup = Screen<RewardReceivedPopup>("RewardReceived", owner);
        popup->rewardLines = Lines(popup->contentObject);
        popup->currencyNames = Names();
        owner->SetActive(true);
        return popup;
    }

    // This popup has no line table. It has one message text and one amount text per currency, and
    // a show is expected to leave just the matching amount on.
    CurrencyRewardPopup* BuildCurrency()
    {
        GameObject* owner = nullptr;
        auto* popup = Screen<CurrencyRewardPopup>("CurrencyReward", owner);
        popup->messageText =
            Child("Message", popup->contentObject)->AddComponent<OrvixEngine::UI::Text>();
        popup->firstAmountText =
            Child("FirstAmount", popup->contentObject)->AddComponent<OrvixEngine::UI::Text>();
        popup->secondAmountText =
            Child("SecondAmount", popup->contentObject)->AddComponent<OrvixEngine::UI::Text>();
        popup->currencyNames = Names();
        owner->SetActive(true);
        return popup;
    }

    // The lines' objects as 0 and 1, line 0 first.
    static std::string LinesOn(ScriptArray<RewardLine*>* lines)
    {
        // One character per line, so a failed comparison shows the whole pattern: "001" means that
        // only the line for both currencies is on.
        std::string state;
        for (std::int32_t i = 0; i < lines->Length(); ++i)
            state += lines->At(i)->lineObject->get_activeSelf() ? '1' : '0';
        return state;
    }

    RecordingAdSdk m_Sdk;
    Kelvandor::RaceController* m_Controller = nullptr;
    Kelvandor::RewardGranter* m_Granter = nullptr;
    Kelvandor::RewardedAdController* m_Ads = nullptr;
    BonusRewardPopup* m_Bonus = nullptr;
    RewardReceivedPopup* m_Received = nullptr;
    CurrencyRewardPopup* m_Currency = nullptr;
    // Kept here because no popup field refers to it. The test that destroys the group sets this to
    // null, which TearDown checks.
    OrvixEngine::CanvasGroup* m_VideoGroup = nullptr;
};

// The key is a function and not a string, so the string is fetched when the show is made. The line
// is both the expected shownLine and the index of the text to compare.
struct LineCase
{
    System::String* (*key)();
    std::int32_t line;
    std::u16string units;
};

// Gives the constant the same signature as the currency ids, so all three keys fit in one table.
System::String* BothKey()
{
    return ScriptStringNew(Kelvandor::RewardBothText);
}

// Both amounts, 25 and 3, are passed with every key. The first key must use the 25 alone, the
// second the 3 alone, and the third both.
TEST_F(RewardPopupsTest, EachKeyFillsItsOwnLineWithTheCurrencyPiecesUnitByUnit)
{
    const LineCase cases[] = {
        {&EconomyConstants::CurrencyAId, 0, kMessage + kFirstRun + u"</color>"},
        {&EconomyConstants::CurrencyBId, 1, kMessage + kSecondRun + u"</color>"},
        // The both line names the second currency first.
        {&BothKey, 2,
         kMessage + kSecondRun + u"</color>\n" + kSecondMessage + kFirstRun + u"</color>"},
    };
    for (const LineCase& c : cases)
    {
        PopupDispatcher::ShowResultPopup(PopupType::BonusReward, c.key(), 25, 3);
        EXPECT_EQ(c.line, m_Bonus->shownLine);
        EXPECT_EQ(c.units, UnitsOf(m_Bonus->rewardLines->At(c.line)->lineText->get_text()))
            << c.line;
        // The same expected units for the second popup: the two popups must word their lines
        // alike.
        PopupDispatcher::ShowResultPopup(PopupType::RewardReceived, c.key(), 25, 3);
        EXPECT_EQ(c.line, m_Received->shownLine);
        EXPECT_EQ(c.units, UnitsOf(m_Received->rewardLines->At(c.line)->lineText->get_text()))
            << c.line;
    }
}

TEST_F(RewardPopupsTest, AfterShowsWithOtherKeysOnlyTheLastKeysLineIsOnInBothPopups)
{
    // Popup 10 once left the first line on beside the second: every show
    // now starts from all lines off.
    for (PopupType type : {PopupType::BonusReward, PopupType::RewardReceived})
    {
        PopupDispatcher::ShowResultPopup(type, EconomyConstants::CurrencyAId(), 25, 0);
        PopupDispatcher::ShowResultPopup(type, BothKey(), 25, 3);
    }
    EXPECT_EQ("001", LinesOn(m_Bonus->rewardLines));
    EXPECT_EQ("001", LinesOn(m_Received->rewardLines));

    // The hide turns the shown line off again.
    PopupDispatcher::Hide(PopupType::RewardReceived);
    EXPECT_EQ("000", LinesOn(m_Received->rewardLines));
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::RewardReceived));

    // A key of no line leaves every line off; the popup still shows.
    EXPECT_EQ(m_Bonus, PopupDispatcher::ShowResultPopup(PopupType::BonusReward,
                                                        ORVIX_STR("currency_other"), 25, 3));
    EXPECT_EQ("000", LinesOn(m_Bonus->rewardLines));
    // Lets the show get going before the root is checked, so an unknown key is seen to affect the
    // lines alone and not the popup.
    RunSeconds(0.1);
    EXPECT_TRUE(m_Bonus->rootObject->get_activeSelf());
}

TEST_F(RewardPopupsTest, RewardReceivedHidesItselfThreeSecondsAfterItsShow)
{
    std::vector<bool> flags;
    PopupDispatcher::ShowResultPopup(PopupType::RewardReceived, EconomyConstants::CurrencyBId(), 0,
                                     3);
    // Set after the show and before any frame runs, so it is in place well before the popup's own
    // timer ends.
    m_Received->hiddenCallback = ScriptLambda<Kelvandor::ScreenHiddenCallback>(
        [&flags](bool flag) { flags.push_back(flag); });
    // The two runs enclose the timer: at 2.9 s nothing may have happened, and at 3.1 s the hide
    // must be done. The vector with a single true also shows that the callback came just once.
    RunSeconds(2.9);
    EXPECT_TRUE(flags.empty());
    EXPECT_EQ("010", LinesOn(m_Received->rewardLines));
    RunSeconds(0.2);
    EXPECT_EQ(std::vector<bool>{true}, flags);
    EXPECT_EQ("000", LinesOn(m_Received->rewardLines));
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::RewardReceived));
    // The lambda refers to the local vector, so it must not stay on the popup after this test
    // returns.
    m_Received->hiddenCallback = nullptr;
}

TEST_F(RewardPopupsTest, TheVideoOfferPulsesWhileReadyAndAClosedVideoRestartsItFromFull)
{
    // Opened explicitly because the button's click and the closed-video message are needed below;
    // the tests that only read lines do without it.
    m_Bonus->Open();
    PopupDispatcher::ShowResultPopup(PopupType::BonusReward, EconomyConstants::CurrencyAId(), 25,
                                     0);
    EXPECT_TRUE(m_Bonus->videoOffer->get_activeSelf());
    EXPECT_FLOAT_EQ(1.0f, m_VideoGroup->get_alpha());
    // Sampled in the middle of the pulse. A value below 0.9 shows that it is running, which also
    // means that the recording SDK reports a video as ready without being told to.
    RunSeconds(0.7);
    EXPECT_LT(m_VideoGroup->get_alpha(), 0.9f);

    // The click asks for the granter's third reward, not doubled.
    m_Sdk.ClearCalls();
    // The recorded calls were emptied just before, so the last one must come from this click. The
    // check for an empty list stops the test before back() would read from it.
    m_Bonus->videoButton->get_onClick()->Invoke();
    ASSERT_FALSE(m_Sdk.Calls().empty());
    EXPECT_EQ(0u, m_Sdk.Calls().back().rfind("show", 0)) << m_Sdk.Calls().back();
    ASSERT_NE(nullptr, m_Ads->pendingRewards);
    // A list of exactly one entry, and that entry is the granter's own object. The false flag
    // below marks the reward as not doubled.
    EXPECT_EQ(1, m_Ads->pendingRewards->get_Count());
    EXPECT_EQ(m_Granter->rewardEntry3, m_Ads->pendingRewards->get_Item(0));
    EXPECT_FALSE(m_Ads->pendingFlag);
    // What the granter starts when popup 10 of a granted video hides.
    EXPECT_NE(nullptr, ScriptAs<Kelvandor::BonusRewardHideRoutine>(m_Ads->pendingContext));

    // A skipped video closes: the pulse starts again from alpha 1.0.
    m_Ads->OnShowResult(1);
    // Read without running a frame: the reset to full happens while the result is handled. The
    // popup also stays current, since a skipped video pays nothing and so starts no hide.
    EXPECT_FLOAT_EQ(1.0f, m_VideoGroup->get_alpha());
    EXPECT_EQ(m_Bonus, PopupDispatcher::CurrentPopup(PopupType::BonusReward));

    // No video ready: the offer goes, the pulse stops where it is.
    m_Sdk.canShow = false;
    // Moves the restarted pulse away from full before the message arrives, with no video ready
    // from here on.
    RunSeconds(0.6);
    Kelvandor::EventMessenger<std::int32_t>::Broadcast(Kelvandor::EventNames::RewardedVideoClosed(),
                                                       0,
                                                       Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_FALSE(m_Bonus->videoOffer->get_activeSelf());
    // Two equal readings half a second apart show that the pulse has really stopped; a running one
    // would have moved on.
    const float alpha = m_VideoGroup->get_alpha();
    RunSeconds(0.5);
    EXPECT_FLOAT_EQ(alpha, m_VideoGroup->get_alpha());

    // Closing ends the pulse with the button at full alpha.
    m_Sdk.canShow = true;
    // Starts the stopped pulse again directly, without a message, so that Close has a running
    // pulse to end.
    m_Bonus->SetVideoOffer(true);
    RunSeconds(0.6);
    m_Bonus->Close();
    EXPECT_FLOAT_EQ(1.0f, m_VideoGroup->get_alpha());
    // Checks once more after a while: a pulse that was reset but not killed would have left 1.0
    // again.
    RunSeconds(0.5);
    EXPECT_FLOAT_EQ(1.0f, m_VideoGroup->get_alpha());
}

// Runs the routine that the video click leaves with the ad controller, here without a video or a
// granter's popup before it.
TEST_F(RewardPopupsTest, TheAfterVideoRoutineHidesTheBonusPopupAndItsLine)
{
    std::vector<bool> flags;
    PopupDispatcher::ShowResultPopup(PopupType::BonusReward, EconomyConstants::CurrencyBId(), 0, 3);
    m_Bonus->hiddenCallback = ScriptLambda<Kelvandor::ScreenHiddenCallback>(
        [&flags](bool flag) { flags.push_back(flag); });
    // No frame is run before the checks below, so the routine must hide the popup in its first
    // step, inside StartCoroutine itself.
    m_Bonus->StartCoroutine(m_Bonus->HideAfterVideoRoutine());
    // The override hides with (true, 2.0) whatever the dispatcher asks.
    EXPECT_EQ(std::vector<bool>{true}, flags);
    EXPECT_EQ("000", LinesOn(m_Bonus->rewardLines));
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::BonusReward));
    // As the lambda holds a reference to the local vector, it is taken off the popup before the
    // vector goes.
    m_Bonus->hiddenCallback = nullptr;
}

TEST_F(RewardPopupsTest, TheCurrencyRewardShowsOnlyTheKeysAmountLineFadingInOverHalfASecond)
{
    // The amount is 3 of the second currency, so the message ends in the run already used for the
    // reward lines and the second amount text is the one to appear.
    EXPECT_EQ(m_Currency,
              PopupDispatcher::Show(PopupType::CurrencyReward, EconomyConstants::CurrencyBId(),
                                    nullptr, 3, nullptr, false));
    // "YOU RECEIVED " in the words' range, then the currency's run.
    EXPECT_EQ(u"\x9C99\x9C8F\x9C95\x9C60\x9C92\x9C85\x9C83\x9C85\x9C89\x9C96\x9C85\x9C84\x9C60" +
                  kSecondRun + u"</color>",
              UnitsOf(m_Currency->messageText->get_text()));
    // The amount line's number is plain.
    EXPECT_EQ(u"<color=#0066FFFF>3</color>", UnitsOf(m_Currency->secondAmountText->get_text()));
    EXPECT_TRUE(m_Currency->secondAmountText->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(m_Currency->firstAmountText->get_gameObject()->get_activeSelf());
    // The fade starts from fully transparent, read here before any frame has run.
    EXPECT_FLOAT_EQ(0.0f, m_Currency->secondAmountText->get_color().a);
    RunSeconds(0.25);
    // Halfway through the 0.5 s fade. The wide bounds, 0.3 to 1.0, leave room for an eased curve.
    // After 0.55 s in all the alpha must be exactly full.
    const float halfway = m_Currency->secondAmountText->get_color().a;
    EXPECT_GT(halfway, 0.3f);
    EXPECT_LT(halfway, 1.0f);
    RunSeconds(0.3);
    EXPECT_FLOAT_EQ(1.0f, m_Currency->secondAmountText->get_color().a);

    // A key of neither currency changes nothing.
    System::String* before = m_Currency->messageText->get_text();
    // Called directly, past the dispatcher. With an unknown key both the message and the active
    // amount text must stay as the last show left them.
    m_Currency->FillAmount(ORVIX_STR("currency_other"), 9);
    EXPECT_EQ(UnitsOf(before), UnitsOf(m_Currency->messageText->get_text()));
    EXPECT_TRUE(m_Currency->secondAmountText->get_gameObject()->get_activeSelf());
}
TEST_F(RewardPopupsTest, MissingVideoPiecesAreScriptErrorsAtOpenAndRefreshButNotAtClose)
{
    // Without a canvas group under the button every refresh raises; the
    // listeners' removal looks for one first.
    OrvixEngine::Object::DestroyImmediate(m_VideoGroup);
    // Cleared along with the object, so TearDown doesn't look for tweens on a destroyed target.
    m_VideoGroup = nullptr;
    // Both directions need the group: starting the pulse and stopping it each raise without one.
    EXPECT_TRUE(
        RaisesScript<System::NullReferenceException>([this] { m_Bonus->SetVideoOffer(true); }));
    EXPECT_TRUE(
        RaisesScript<System::NullReferenceException>([this] { m_Bonus->SetVideoOffer(false); }));
    // Neither call is expected to raise without the group, and the popup must end up closed. Of
    // the two missing pieces, only the button is needed to open.
    m_Bonus->Open();
    m_Bonus->Close();
    EXPECT_FALSE(m_Bonus->isOpen);

    // Without the button the open is the script error.
    m_Bonus->videoButton = nullptr;
    // The button has to be there for the open to succeed; a missing one raises at once and not at
    // the first click.
    EXPECT_TRUE(RaisesScript<System::NullReferenceException>([this] { m_Bonus->Open(); }));
}
} // namespace RewardPopupsTests
