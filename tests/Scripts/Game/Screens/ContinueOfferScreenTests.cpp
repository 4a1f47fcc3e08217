// The continue offer in the game tests' engine over the real economy, the
// reward granter and the rewarded ad controller on a recording ad SDK, a
// game audio heard through its clips and a game flow of states that count
// their entries: the price by base and continues used, the count from 5 to
// 0 with its ticks and flashes, state 5 at its end, state 18 after a
// finished video, the coin purchase popup's offer, close and purchase, the handler
// taken off the shared popup after a purchase, the continue bought through
// the suspend state's screen list (state 7 closes the screen), and a scene
// without the ad controller.
#include "Scripts/Game/Screens/Offers/ContinueOfferScreen.h"

#include "Platform/AdSDK/AdSdk.h"
#include "Platform/TweenKit/Tween.h"
#include "Scripts/Game/Boot/AdvertisingSdk.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Boot/RewardedAdController.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/VirtualInventory.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/GameStates.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Screens/Offers/CoinPurchasePopup.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/Popups/RewardMessagePopup.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Advertisements/OrvixAdsInternal.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Classes/Ads/RecordingAdSdk.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameAudioSupport.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/ManualAudio.h"
#include "tests/Scripts/Game/Support/MemoryPreferences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace ContinueOfferScreenTests
{
using namespace KelvandorTests;
using Kelvandor::CoinPurchasePopup;
using Kelvandor::ContinueOfferScreen;
using Kelvandor::GlyphOffsetEncoder;
using Kelvandor::PopupDispatcher;
using Kelvandor::PopupType;
using Kelvandor::RaceContext;
using Kelvandor::ScreenBase;
using OrvixEngine::Color;
using OrvixEngine::GameObject;

// The id ties together two entries that SetUp makes: the item record in specialA and the virtual
// good in the inventory. They must stay equal for a purchase of the continue to reach both.
constexpr const char* kContinueItem = "continue_item";
constexpr const char* kExchangePack = "currency_second_exchange";

std::u16string Units(System::String* text)
{
    return std::u16string(ScriptNullCheck(text)->GetChars(),
                          static_cast<size_t>(text->GetLength()));
}

std::u16string Plain(const char* text)
{
    // Widens each char to one UTF-16 unit without decoding, so it holds for plain ASCII text only.
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The label style's digits: '0' is 40048.
std::u16string LabelDigits(const char* digits)
{
    // Each digit moves up by 40000: '5' is 53 and becomes 40053. Any other character would move by
    // the same amount, so callers pass digits only.
    std::u16string units;
    for (const char* c = digits; *c != '\0'; ++c)
        units += static_cast<char16_t>(*c + 40000);
    return units;
}

// Compares the four channels exactly, alpha included, so a colour part of the way through a blend
// does not count as the same.
bool SameColour(const Color& a, const Color& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// SetUp hands this to the race controller as highlightColour. The tests then look for the same
// value on the text and the fills, which shows that the screen takes its flash from the
// controller.
const Color kFlash{1.0f, 0.25f, 0.1f, 1.0f};

// A state that only counts its entries.
struct CountingState : Kelvandor::GameState
{
    // Goes up on each entry instead of being a flag, so a state entered twice reads 2 and the
    // tests can prove that a switch happened exactly once.
    std::int32_t entered;

    // These do nothing on purpose: an entry into state 5, 7 or 18 leaves a count behind and starts
    // no game logic that could disturb the screen under test.
    void Prepare_Impl() {}
    void BuildScreenList_Impl() {}
    void Enter_Impl() { ++entered; }
    void Exit_Impl() {}
};

namespace
{
// Describes the state to the script runtime: its parent, its field and its four overrides, which
// are listed without the _Impl suffix that the methods carry.
ORVIX_SCRIPT_CLASS(CountingState, "Kelvandor.Tests.dll", "ContinueOfferScreenTests")
{
    builder.Parent<Kelvandor::GameState>();
    ORVIX_FIELDS(entered);
    ORVIX_OVERRIDES(Prepare, BuildScreenList, Enter, Exit);
}
} // namespace

// The price is base^(used + 1), held between 2 and 64. With base 2 and 3 continues used it is 2^4
// = 16. With base 1.5 and none used, 1.5 is lifted to 2, while one used gives 2.25, which shows
// that the result is not rounded to a whole number.
TEST(ContinueOfferPrice, IsTheBaseRaisedToTheContinuesUsedPlusOneClampedToTwoAndSixtyFour)
{
    struct Case
    {
        float base;
        std::int32_t used;
        float price;
    };
    // The rows cover both limits: 100 falls to 64 and 0.5^3 = 0.125 rises to 2, while 2^6 lands on
    // 64 itself. Every expected price is exact in binary, so EXPECT_EQ on floats needs no
    // tolerance.
    for (const Case& c :
         {Case{2.0f, 0, 2.0f}, Case{2.0f, 3, 16.0f}, Case{2.0f, 5, 64.0f}, Case{1.5f, 0, 2.0f},
          Case{1.5f, 1, 2.25f}, Case{100.0f, 0, 64.0f}, Case{0.5f, 2, 2.0f}})
    {
        EXPECT_EQ(c.price, ContinueOfferScreen::PriceFor(c.base, c.used))
            << c.base << " " << c.used;
    }
    // The number in the numbers range, the join, the marker glyph, the close.
    EXPECT_EQ(Units(GlyphOffsetEncoder::EncodeRange10000(ScriptStringNew("16"))) +
                  Plain(Kelvandor::ScreenTexts::ContinuePriceJoin) + char16_t(50013) +
                  Plain(Kelvandor::ScreenTexts::ContinuePriceClose),
              Units(ContinueOfferScreen::PriceLine(16.0f)));
    EXPECT_EQ(LabelDigits("5"), Units(ContinueOfferScreen::CountLine(5)));
}

class ContinueOfferScreenTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        RaceContext::StaticCtor();
        Kelvandor::EventMessengerTable::listeners->Clear();
        SetPreferenceStore(&m_Prefs);
        SetAdSdk(&m_Sdk);
        // Static state outlives a test, so a show left pending by an earlier one is dropped before
        // this fixture uses the ad code.
        Kelvandor::AdvertisingSdk::pendingShow = nullptr;
        m_Sound.Start(kSoundThemeFolder);
        // A fatal assertion inside a helper returns from that helper only. This check makes SetUp
        // stop as well, before any audio is built on a sound engine that failed to start.
        ASSERT_FALSE(HasFatalFailure());
        m_Audio = MakeGameAudio(Keep(Make("Audio", nullptr, false)), m_Sound);

        m_Boot = Keep(Make("Boot", nullptr, false))->AddComponent<Kelvandor::BootLoader>();
        auto* catalogue = ScriptNew<Kelvandor::ShopCatalogue>();
        catalogue->racers = ScriptNew<Kelvandor::RecordList<Kelvandor::RacerItem*>>();
        m_Boot->dataTable3 = catalogue;
        Kelvandor::BootLoader::instance = m_Boot;

        // Awake wires the inventory's purchases to the progress side.
        GameObject* services = Keep(Make("Services"));
        // The lines below read data and inventory straight off the new component, so both must
        // exist by the time AddComponent returns.
        m_Progress = services->AddComponent<Kelvandor::ProgressManager>();
        Kelvandor::ProgressData* data = m_Progress->data;
        // The record's price of 0 is not what the player pays: the tests expect the price computed
        // from continuePriceBase and the continues used.
        data->specialA = Record(kContinueItem, 0.0f);
        // 40 is the cost in coins of one unit of the second currency, so a player who is 22 units
        // short is offered the exchange for 22 * 40 = 880.
        data->specialB = Record(kExchangePack, 40.0f);
        data->tracks = ScriptNew<Kelvandor::RecordList<Kelvandor::ItemRecord*>>();
        data->racers = ScriptNew<Kelvandor::RecordList<Kelvandor::RacerRecord*>>();
        data->packsA = ScriptNew<Kelvandor::RecordList<Kelvandor::ItemRecord*>>();
        data->packsB = ScriptNew<Kelvandor::RecordList<Kelvandor::ItemRecord*>>();
        // With base 2 the price doubles with each continue used: 2 for the first, 16 after three
        // and 32 after four. The tests below choose their balances around these figures.
        m_Progress->continuePriceBase = 2.0f;
        m_Inventory = m_Progress->inventory;
        auto* good = ScriptNew<Kelvandor::VirtualGood>();
        good->itemId = ScriptStringNew(kContinueItem);
        good->currencyId = Kelvandor::EconomyConstants::CurrencyBId();
        m_Inventory->goods->Add(good);
        auto* pack = ScriptNew<Kelvandor::CurrencyPack>();
        pack->itemId = ScriptStringNew(kExchangePack);
        // The direction matters: the pack gives currency B, in which the continue is priced, and
        // is paid for in currency A.
        pack->givenCurrencyId = Kelvandor::EconomyConstants::CurrencyBId();
        pack->currencyId = Kelvandor::EconomyConstants::CurrencyAId();
        m_Inventory->packs->Add(pack);
        m_Players = services->AddComponent<Kelvandor::PlayerStore>();
        m_Players->data = ScriptNew<Kelvandor::PlayerRecord>();
        Kelvandor::PlayerStore::Instance = m_Players;
        m_Granter = services->AddComponent<Kelvandor::RewardGranter>();
        m_Ads = services->AddComponent<Kelvandor::RewardedAdController>();

        m_Controller = Keep(Make("Race"))->AddComponent<Kelvandor::RaceController>();
        m_Controller->highlightColour = kFlash;
        // No continues used, so a test that leaves this alone gets a price of 2. Tests that need
        // another price set it before they open the screen.
        m_Controller->continueCount = 0;
        RaceContext::raceController = m_Controller;

        BuildFlow();
        BuildScreen();
        BuildCoinPopup();
        // Another test may have replaced or dropped the popup's row.
        CoinPurchasePopup::RegisterPopupRow();
    }

    void TearDown() override
    {
        // Tweens outlive the scene's objects: a later test's frames must not
        // drive them into destroyed images.
        if (m_Screen->countdownTween != nullptr)
            m_Screen->countdownTween->Kill();
        // The opening sequences are tweens apart from the countdown and need the same treatment.
        // The null checks cover a popup that was not built because SetUp stopped early, and a
        // screen with no sequence.
        for (ScreenBase* screen :
             {static_cast<ScreenBase*>(m_Screen), static_cast<ScreenBase*>(m_CoinPopup)})
        {
            if (screen != nullptr && screen->showSequence != nullptr)
                screen->showSequence->Kill();
        }
        // One test removes the popup's row from the dispatcher. The table is shared by the whole
        // process, so the row goes back here, whichever test ran.
        CoinPurchasePopup::RegisterPopupRow();
        CoinPurchasePopup::instance = nullptr;
        Kelvandor::AdvertisingSdk::pendingShow = nullptr;
        // The SDK is a member of the fixture, so the global pointer has to be cleared before the
        // fixture is destroyed.
        SetAdSdk(nullptr);
        // These statics point at objects of this test's scene. Left set, they would lead the next
        // test to objects that are gone.
        RaceContext::raceController = nullptr;
        Kelvandor::BootLoader::instance = nullptr;
        Kelvandor::ProgressManager::Instance = nullptr;
        Kelvandor::PlayerStore::Instance = nullptr;
        Kelvandor::RewardGranter::instance = nullptr;
        Kelvandor::RewardedAdController::instance = nullptr;
        Kelvandor::GameFlow::instance = nullptr;
        Kelvandor::SceneObjectRegistry::instance = nullptr;
        Kelvandor::EventMessengerTable::listeners->Clear();
        GameScriptTest::TearDown();
        m_Sound.Stop();
        // Comes after the base class's TearDown, so the store is still in place while the scene is
        // taken down, yet is let go before m_Prefs is destroyed with the fixture.
        SetPreferenceStore(nullptr);
    }

    static Kelvandor::ItemRecord* Record(const char* id, float price)
    {
        auto* record = ScriptNew<Kelvandor::ItemRecord>();
        record->id = ScriptStringNew(id);
        record->price = price;
        return record;
    }

    // Both the inventory's balance and the player store's copy.
    void SetSecondBalance(std::int32_t amount)
    {
        m_Inventory->SetBalance(Kelvandor::EconomyConstants::CurrencyBId(), amount);
        m_Players->data->secondCurrencyCount = amount;
    }

    // The scene's coin purchase popup; its Awake makes it the row's instance.
    void BuildCoinPopup()
    {
        // Made inactive so that the fields can be filled in first; SetActive further down then
        // lets Awake run on a complete popup.
        GameObject* owner = Keep(Make("CoinPurchase", nullptr, false));
        owner->AddComponent<OrvixEngine::RectTransform>();
        m_CoinPopup = owner->AddComponent<CoinPurchasePopup>();
        GameObject* root = Child("Root", owner);
        m_CoinPopup->rootObject = root;
        GameObject* content = Child("Content", root);
        m_CoinPopup->contentObject = content;
        m_CoinPopup->closeButton = Child("Close", content)->AddComponent<OrvixEngine::UI::Button>();
        m_CoinPopup->buyButton = Child("Buy", content)->AddComponent<OrvixEngine::UI::Button>();
        m_CoinPopup->itemLine = Child("Item", content)->AddComponent<OrvixEngine::UI::Text>();
        m_CoinPopup->amountLine = Child("Amount", content)->AddComponent<OrvixEngine::UI::Text>();
        m_CoinPopup->priceLine = Child("Price", content)->AddComponent<OrvixEngine::UI::Text>();
        auto* names = ScriptNew<Kelvandor::CurrencyNames>();
        // The two names differ so that the amount line shows which currency was used: the exchange
        // gives currency B, so the tests expect "Gems" there.
        names->currencyA = ScriptStringNew("Coins");
        names->currencyB = ScriptStringNew("Gems");
        m_CoinPopup->itemInfo = names;
        owner->SetActive(true);
        // Opens the popup without an offer: itemId stays null, and Offered goes on answering
        // "nothing" until the dispatcher shows a real one.
        m_CoinPopup->Open();
    }

    // What the economy offered, as the popup took it at its last show.
    std::string Offered()
    {
        // A null itemId means that no offer has been taken. A test can set it back to null to
        // prove that a later offer is a new one and not what the last show left behind.
        if (m_CoinPopup->itemId == nullptr)
            return "nothing";
        char price[32];
        // %g drops the empty decimals, so 880.0f prints as "880". The figure is the price of the
        // whole offer, not of one unit.
        std::snprintf(price, sizeof price, "%g", static_cast<double>(m_CoinPopup->price));
        return ScriptStringToUTF8(m_CoinPopup->itemId) + " " + std::to_string(m_CoinPopup->amount) +
               " " + price;
    }

    // States 5, 7 and 18 count their entries; 6 is the real suspend kind.
    void BuildFlow()
    {
        // The states are added as children and given their ids while the flow object is inactive.
        // CollectStates runs after that, so it finds all four with their ids set.
        GameObject* flowObject = Keep(Make("Flow", nullptr, false));
        for (std::int32_t id : {5, 7, 18})
        {
            auto* state = Make("State", flowObject->get_transform())->AddComponent<CountingState>();
            state->stateId = static_cast<Kelvandor::GameStateId>(id);
        }
        Make("State6", flowObject->get_transform())
            ->AddComponent<Kelvandor::RaceSuspendState>()
            ->stateId = Kelvandor::GameStateId::EnergyOut;
        m_Flow = flowObject->AddComponent<Kelvandor::GameFlow>();
        flowObject->SetActive(true);
        m_Flow->CollectStates();
        Kelvandor::GameFlow::instance = m_Flow;
    }
    std::int32_t Entered(std::int32_t id)
    {
        // The -1 covers a state that is not a counting one, such as the real state 6, so a
        // mistaken id cannot pass for a state with no entries.
        auto* state = ScriptCast<CountingState>(m_Flow->FindState(id));
        return state != nullptr ? state->entered : -1;
    }

    // The screen under the registry, as on the game's race canvas.
    void BuildScreen()
    {
        // The canvas stays inactive until every control is assigned, so the screen does not wake
        // with half its fields empty.
        GameObject* canvas = Keep(Make("Canvas", nullptr, false));
        canvas->AddComponent<OrvixEngine::RectTransform>();
        GameObject* owner = Child("ContinueOffer", canvas);
        m_Screen = owner->AddComponent<ContinueOfferScreen>();
        ASSERT_NE(nullptr, m_Screen);
        GameObject* root = Child("Root", owner);
        GameObject* content = Child("Content", root);
        m_Screen->rootObject = root;
        m_Screen->contentObject = content;
        m_Screen->countdownFill = Child("Fill", content)->AddComponent<OrvixEngine::UI::Image>();
        m_Screen->countText = Child("Count", content)->AddComponent<OrvixEngine::UI::Text>();
        GameObject* pay = Child("Pay", content);
        m_Screen->coinButton = pay->AddComponent<OrvixEngine::UI::Button>();
        m_Screen->continuePriceText = Child("Price", pay)->AddComponent<OrvixEngine::UI::Text>();
        GameObject* video = Child("VideoOffer", content);
        // The element is kept by its RectTransform, and VideoElementShown goes from there to the
        // game object. Button, fill and count are its children, so hiding the element hides them
        // too.
        m_Screen->videoOfferElement = video->GetComponent<OrvixEngine::RectTransform>();
        m_Screen->videoButton = Child("Watch", video)->AddComponent<OrvixEngine::UI::Button>();
        m_Screen->videoFill = Child("Fill", video)->AddComponent<OrvixEngine::UI::Image>();
        m_Screen->videoCountText = Child("Count", video)->AddComponent<OrvixEngine::UI::Text>();
        // Added while the canvas is still inactive, with the whole screen already below it;
        // SetActive then turns on both together.
        m_Registry = canvas->AddComponent<Kelvandor::SceneObjectRegistry>();
        canvas->SetActive(true);
    }

    std::u16string CountShown() { return Units(m_Screen->countText->get_text()); }
    bool Flashing() { return SameColour(kFlash, m_Screen->countText->get_color()); }
    bool VideoElementShown()
    {
        // activeSelf is the element's own flag, whatever its parents' state, so it tells what the
        // screen decided about the video offer.
        return m_Screen->videoOfferElement->get_gameObject()->get_activeSelf();
    }

    // Sound 10 heard since the last call.
    int Ticks()
    {
        int ticks = 0;
        // Taking the clips empties the list, so each call covers only the time since the one
        // before. A call whose result is ignored serves to discard earlier sounds.
        for (const auto& [clip, playing] : TakeGivenClips(m_Audio, m_Sound))
        {
            (void)playing;
            ticks += clip == m_Audio->sound10Clip ? 1 : 0;
        }
        return ticks;
    }

    // These three belong to the fixture, and the globals set in SetUp hold plain pointers to the
    // first two, which is why TearDown clears them.
    MemoryPreferences m_Prefs;
    RecordingAdSdk m_Sdk;
    ManualAudio m_Sound;
    Kelvandor::GameAudio* m_Audio = nullptr;
    Kelvandor::BootLoader* m_Boot = nullptr;
    Kelvandor::ProgressManager* m_Progress = nullptr;
    Kelvandor::VirtualInventory* m_Inventory = nullptr;
    Kelvandor::PlayerStore* m_Players = nullptr;
    Kelvandor::RewardGranter* m_Granter = nullptr;
    Kelvandor::RewardedAdController* m_Ads = nullptr;
    Kelvandor::RaceController* m_Controller = nullptr;
    Kelvandor::GameFlow* m_Flow = nullptr;
    Kelvandor::SceneObjectRegistry* m_Registry = nullptr;
    ContinueOfferScreen* m_Screen = nullptr;
    CoinPurchasePopup* m_CoinPopup = nullptr;
};

TEST_F(ContinueOfferScreenTest, TheCountShowsFiveToZeroTicksEachSecondFlashesAndEndsInStateFive)
{
    // Three continues used give 2^4 = 16. It is set before Open, where the screen works out its
    // price.
    m_Controller->continueCount = 3;
    m_Screen->Open();
    EXPECT_TRUE(m_Screen->priceReady);
    EXPECT_EQ(16.0f, m_Screen->continuePrice);
    EXPECT_EQ(Units(ContinueOfferScreen::PriceLine(16.0f)),
              Units(m_Screen->continuePriceText->get_text()));
    // A ready video: the count beside the video element, which counts too.
    EXPECT_TRUE(VideoElementShown());
    EXPECT_TRUE(m_Screen->videoCountText->get_gameObject()->get_activeSelf());
    // With a video on offer the count moves 165 to the left to make room for the video element;
    // without one it stands at x = 0, as a later test checks.
    const OrvixEngine::Vector2 at =
        m_Screen->countText->GetComponent<OrvixEngine::RectTransform>()->get_anchoredPosition();
    EXPECT_EQ(-165.0f, at.x);
    EXPECT_EQ(32.0f, at.y);
    EXPECT_EQ(LabelDigits("5"), CountShown());
    EXPECT_EQ(LabelDigits("5"), Units(m_Screen->videoCountText->get_text()));
    // Discards whatever was heard while the screen opened, so the loop counts only the ticks of
    // the countdown.
    Ticks();

    // Sampled 0.1 s and 0.4 s into each second: the flash is on only in the
    // first fifth of the seconds after the first.
    const char* shown[] = {"5", "4", "3", "2", "1"};
    // Each pass runs 0.1 + 0.3 + 0.6 = 1 s, which keeps the samples at the same points of every
    // second. The 0.01 s steps are fine enough to land inside a flash of 0.2 s.
    for (int second = 0; second < 5; ++second)
    {
        RunSeconds(0.1, 0.01);
        EXPECT_EQ(LabelDigits(shown[second]), CountShown()) << second;
        EXPECT_EQ(second > 0, Flashing()) << second;
        EXPECT_EQ(second > 0, SameColour(kFlash, m_Screen->countdownFill->get_color())) << second;
        EXPECT_EQ(second > 0, SameColour(kFlash, m_Screen->videoFill->get_color())) << second;
        // Both rings must show the same fraction at the same moment, so the two counts cannot
        // drift apart.
        EXPECT_EQ(m_Screen->countdownFill->get_fillFraction(),
                  m_Screen->videoFill->get_fillFraction());
        RunSeconds(0.3, 0.01);
        EXPECT_FALSE(Flashing()) << second;
        EXPECT_EQ(LabelDigits(shown[second]), Units(m_Screen->videoCountText->get_text()));
        // The first second has no tick, because the 5 is there from the start. The changes to 4,
        // 3, 2 and 1 give one each, and the change to 0 after the loop gives the fifth.
        EXPECT_EQ(second > 0 ? 1 : 0, Ticks()) << "sound 10 at the loop's end, " << second;
        EXPECT_EQ(0, Entered(5));
        RunSeconds(0.6, 0.01);
    }
    RunSeconds(0.1, 0.01);
    EXPECT_EQ(LabelDigits("0"), CountShown());
    EXPECT_EQ(1, Ticks());
    EXPECT_EQ(1, Entered(5)) << "the count's end";
    // Two more seconds show that the end of the count switches the state once and does not repeat.
    RunSeconds(2.0);
    EXPECT_EQ(1, Entered(5));
}

TEST_F(ContinueOfferScreenTest, AFinishedVideoContinuesInStateEighteenAndTheCountStaysPaused)
{
    m_Screen->Open();
    // At 1.5 s the count is in its second second and shows 4.
    RunSeconds(1.5);
    m_Sdk.ClearCalls();
    m_Screen->videoButton->get_onClick()->Invoke();
    ASSERT_FALSE(m_Sdk.Calls().empty());
    // rfind with position 0 matches only at the very start, so a result of 0 means that the last
    // recorded call begins with "show".
    EXPECT_EQ(0u, m_Sdk.Calls().back().rfind("show", 0)) << m_Sdk.Calls().back();
    EXPECT_TRUE(m_Screen->countdownTween->m_IsPaused);
    // Without the pause the count would stand at 2.5 s by now and show 3.
    RunSeconds(1.0);
    EXPECT_EQ(LabelDigits("4"), CountShown()) << "held while the video plays";
    // The recording SDK does not finish a video by itself, so the test raises the completion
    // callback in its place.
    OrvixEngine::Advertisements::OrvixAdsInternal::CallOrvixAdsVideoCompleted(ORVIX_STR("key"),
                                                                              false);
    RunSeconds(0.5);
    EXPECT_EQ(1, Entered(18));
    // 3.5 s of the count were left, so had it gone on after the video it would have ended within
    // these 5 s and entered state 5.
    RunSeconds(5.0);
    EXPECT_EQ(0, Entered(5));
    EXPECT_EQ(1, Entered(18));
}

TEST_F(ContinueOfferScreenTest, WithoutAReadyVideoTheCountStandsAloneAndTheVideoElementIsHidden)
{
    // Set before Open, since the screen decides there whether to offer the video.
    m_Sdk.canShow = false;
    m_Screen->Open();
    EXPECT_FALSE(VideoElementShown());
    EXPECT_FALSE(m_Screen->videoCountText->get_gameObject()->get_activeSelf());
    const OrvixEngine::Vector2 at =
        m_Screen->countText->GetComponent<OrvixEngine::RectTransform>()->get_anchoredPosition();
    EXPECT_EQ(0.0f, at.x);
    EXPECT_EQ(32.0f, at.y);
    // 1.1 s is 0.1 s into the second second, inside the flash. The visible count must flash while
    // the fill of the hidden element is left alone.
    RunSeconds(1.1, 0.01);
    EXPECT_TRUE(Flashing());
    EXPECT_FALSE(SameColour(kFlash, m_Screen->videoFill->get_color()))
        << "the hidden element keeps its colour";
    // Brings the total to 5.1 s, just past the end of the count.
    RunSeconds(4.0);
    EXPECT_EQ(1, Entered(5));
}

TEST_F(ContinueOfferScreenTest, WithoutTheAdControllerTheCountShowsFiveAndDoesNotRun)
{
    // SetUp has already made the controller, so clearing the instance is enough to imitate a scene
    // without one.
    Kelvandor::RewardedAdController::instance = nullptr;
    ReportCapture capture;
    m_Screen->Open();
    EXPECT_EQ(1, capture.CountContaining(Kelvandor::ScreenTexts::ContinueNoAdControllerLog));
    EXPECT_EQ(LabelDigits("5"), CountShown());
    // No tween is made at all, as opposed to one that is paused, so the 6 s below cannot bring the
    // count to its end.
    EXPECT_EQ(nullptr, m_Screen->countdownTween);
    RunSeconds(6.0);
    EXPECT_EQ(0, Entered(5));
}

TEST_F(ContinueOfferScreenTest, AShortBalanceOffersTheExchangeWhoseCloseResumesAndPurchaseRestarts)
{
    SetSecondBalance(10);
    // Four continues used give 2^5 = 32, and a balance of 10 leaves the player 22 short.
    m_Controller->continueCount = 4;
    m_Screen->Open();
    EXPECT_EQ(32.0f, m_Screen->continuePrice);
    RunSeconds(2.5);
    EXPECT_EQ(LabelDigits("3"), CountShown());

    // 22 units short at 40 coins each, shown in the second currency.
    m_Screen->coinButton->get_onClick()->Invoke();
    EXPECT_EQ(m_CoinPopup, m_Screen->coinPopup);
    EXPECT_EQ("currency_second_exchange 22 880", Offered());
    EXPECT_EQ(Units(CoinPurchasePopup::AmountText(22, ScriptStringNew("Gems"))),
              Units(m_CoinPopup->amountLine->get_text()));
    EXPECT_TRUE(m_Screen->countdownTween->m_IsPaused);
    // Making the offer charges nothing: the balance is still the 10 set at the start.
    EXPECT_EQ(10, m_Inventory->GetBalance(Kelvandor::EconomyConstants::CurrencyBId()));
    // Only 2.5 s of the count were left, so a count that kept running behind the popup would have
    // ended here.
    RunSeconds(3.0);
    EXPECT_EQ(LabelDigits("3"), CountShown());

    // Closed without a purchase: the count goes on from where it stood.
    m_CoinPopup->Hide(false, 2.0f);
    EXPECT_EQ(nullptr, m_CoinPopup->hiddenCallback);
    EXPECT_FALSE(m_Screen->countdownTween->m_IsPaused);
    // 2.5 s before the popup plus 0.6 s after it make 3.1 s, so the count shows 2. The 3 s spent
    // in the popup are not counted.
    RunSeconds(0.6);
    EXPECT_EQ(LabelDigits("2"), CountShown());

    // A purchase: the count starts again at 5 and runs its whole five seconds.
    m_CoinPopup->itemId = nullptr;
    m_Screen->coinButton->get_onClick()->Invoke();
    ASSERT_EQ("currency_second_exchange 22 880", Offered()) << "offered again";
    RunSeconds(1.0);
    m_CoinPopup->Hide(true, 2.0f);
    // Checked before any more time runs: the restart sets the digit and the full ring at once
    // instead of waiting for the next frame.
    EXPECT_EQ(LabelDigits("5"), CountShown());
    EXPECT_EQ(1.0f, m_Screen->countdownFill->get_fillFraction());
    // 4.8 s and then 5.2 s after the purchase bracket the end of a full count. Had the old count
    // merely resumed, state 5 would have come far sooner.
    RunSeconds(4.8);
    EXPECT_EQ(0, Entered(5));
    RunSeconds(0.4);
    EXPECT_EQ(1, Entered(5));
}

// The popup is shared: after a purchase the screen's handler must not stay
// on it, or a later show by any other screen restarts a closed count whose
// end switches the game to state 5.
TEST_F(ContinueOfferScreenTest, AfterAPurchaseAnotherCallersPopupLeavesTheClosedScreenAlone)
{
    // With no balance and no continues used the player lacks the whole price of 2, so the offer is
    // 2 units for 80 coins.
    SetSecondBalance(0);
    m_Screen->Open();
    m_Screen->coinButton->get_onClick()->Invoke();
    ASSERT_EQ(m_CoinPopup, m_Screen->coinPopup);
    ASSERT_EQ("currency_second_exchange 2 80", Offered());
    m_CoinPopup->Hide(true, 2.0f);
    EXPECT_EQ(nullptr, m_CoinPopup->hiddenCallback);
    m_Screen->Close();
    RunSeconds(1.0);

    // Another screen's offer, bought.
    EXPECT_EQ(m_CoinPopup, PopupDispatcher::Show(
                               PopupType::CoinPurchase, Kelvandor::EconomyConstants::CurrencyBId(),
                               ScriptStringNew(kExchangePack), 5, ScriptStringNew("200"), false));
    EXPECT_EQ("currency_second_exchange 5 200", Offered());
    m_CoinPopup->Hide(true, 2.0f);
    // Longer than a full count, so a restart caused by the second purchase would have reached
    // state 5 by now.
    RunSeconds(6.0);
    EXPECT_EQ(0, Entered(5));
    // The first purchase reset this to 5 and the screen closed before any time ran. A count
    // started again by the second purchase would have brought it down.
    EXPECT_EQ(5, m_Screen->secondsLeft);
}

// A dispatcher without the popup's row shows nothing and gives nothing back.
TEST_F(ContinueOfferScreenTest, APopupThatCannotBeShownAddsNoHandlerAndTheCountStaysPaused)
{
    PopupDispatcher::UnregisterRow(PopupType::CoinPurchase);
    SetSecondBalance(0);
    m_Screen->Open();
    m_Screen->coinButton->get_onClick()->Invoke();
    EXPECT_EQ(nullptr, m_Screen->coinPopup);
    EXPECT_EQ(nullptr, m_CoinPopup->hiddenCallback);
    EXPECT_EQ("nothing", Offered());
    // The count was paused for the offer. With no popup there is no handler to hear a close, so
    // nothing resumes it here.
    EXPECT_TRUE(m_Screen->countdownTween->m_IsPaused);
}

// The game's own path: the suspend state opens its screens 1 s after its
// entry; a balance that covers the price buys the continue item, whose
// purchase switches to state 7, and leaving the suspend state closes the
// screen with its count.
TEST_F(ContinueOfferScreenTest, ACoveredPriceBuysTheContinueAndStateSevenClosesTheScreen)
{
    SetSecondBalance(50);
    m_Flow->SwitchToState(6);
    // The switch alone does not open the screen; the state waits a second, which the 1.1 s below
    // just covers.
    EXPECT_FALSE(m_Screen->isOpen);
    RunSeconds(1.1);
    ASSERT_TRUE(m_Screen->isOpen) << "opened by the suspend state's screen list";
    EXPECT_EQ(2.0f, m_Screen->continuePrice);
    m_Screen->coinButton->get_onClick()->Invoke();
    // The balance of 50 covers the price of 2, so the purchase goes straight through and the
    // exchange is not offered.
    EXPECT_EQ("nothing", Offered());
    // 50 - 2 = 48: the computed price is charged, not the 0 in the item's record.
    EXPECT_EQ(48, m_Inventory->GetBalance(Kelvandor::EconomyConstants::CurrencyBId()));
    EXPECT_EQ(1, Entered(7));
    EXPECT_EQ(7, RaceContext::stateId.Get());
    EXPECT_FALSE(m_Screen->isOpen);
    // Killed, not just paused: a paused count could be resumed later and switch a running race to
    // state 5.
    EXPECT_TRUE(m_Screen->countdownTween->m_IsKilled);
    RunSeconds(6.0);
    EXPECT_EQ(0, Entered(5));
}
} // namespace ContinueOfferScreenTests
