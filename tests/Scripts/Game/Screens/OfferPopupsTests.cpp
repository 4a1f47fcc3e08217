// The coin purchase popup (2) and the gift popup (13) in the game tests'
// engine: the item, amount and price lines unit by unit; the dispatcher's
// show with the pack's id, units and price text, the buy button that buys
// the pack with coins (twice when pressed twice) while the popup stays up;
// a price text that is not a number; a type without its row; the gift
// popup shown and hidden by the dispatcher.
#include "Scripts/Game/Screens/Offers/CoinPurchasePopup.h"
#include "Scripts/Game/Screens/Offers/GiftPopup.h"

#include "Platform/TweenKit/Tween.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/VirtualInventory.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/Popups/RewardMessagePopup.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/MemoryPreferences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace OfferPopupsTests
{
using namespace KelvandorTests;
using Kelvandor::CoinPurchasePopup;
using Kelvandor::EconomyConstants;
using Kelvandor::GiftPopup;
using Kelvandor::PopupDispatcher;
using Kelvandor::PopupType;
using Kelvandor::ScreenTexts::CurrencyColourEnd;
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;

// Copies exactly GetLength() UTF-16 units, so expected and shown lines are compared unit by unit
// and an embedded zero would not cut the text short.
std::u16string Units(System::String* text)
{
    return std::u16string(ScriptNullCheck(text)->GetChars(),
                          static_cast<size_t>(text->GetLength()));
}

// Widens one byte to one UTF-16 unit, which is right for ASCII only: a character that takes two
// bytes in UTF-8 would come out as two wrong units.
std::u16string Plain(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The +40000 word as the bitmap font's bold style holds it.
std::u16string Word40000(const char* word)
{
    // 'A' (65) becomes 40065. An ASCII word stays at or below 40127 and so fits in one 16-bit unit
    // per letter; an empty word gives an empty string.
    std::u16string units;
    for (const char* c = word; *c != '\0'; ++c)
        units += static_cast<char16_t>(*c + 40000);
    return units;
}

// 0.4 x 255 = 102 (0x66): the second currency's colour tag.
constexpr const char16_t* kColourTag = u"<color=#0066FFFF>";
constexpr char16_t kCurrencyBGlyph = char16_t(50001);
constexpr char16_t kCoinGlyph = char16_t(50012);
// Used both as the pack record's itemId and as the item id given to the show, so a buy press and
// the record the test inspects must refer to the same pack.
constexpr const char* kPackId = "currency_second_exchange";

class OfferPopupsTest : public GameScriptTest
{
protected:
    // The order matters: SetCoins writes to both the player's record and the inventory, so both
    // must exist before it runs, and the popups are built and opened last, once the objects behind
    // the static pointers are in place.
    void SetUp() override
    {
        GameScriptTest::SetUp();
        SetPreferenceStore(&m_Prefs);
        m_Controller =
            Keep(Make("Race", nullptr, false))->AddComponent<Kelvandor::RaceController>();
        // These components give 00, 66, FF, FF in kColourTag; a change to this colour needs the
        // same change there.
        m_Controller->highlightColour = Color{0.0f, 0.4f, 1.0f, 1.0f};
        Kelvandor::RaceContext::raceController = m_Controller;

        // The exchange pack: units of the second currency for coins.
        m_Inventory = Root(ScriptNew<Kelvandor::VirtualInventory>());
        // The pack starts with amount 1 and price 40, unlike the 7 and 80 of the purchase test, so
        // finding 7 and 80 on it afterwards proves that the purchase wrote them. The rooted
        // inventory's packs list keeps it reachable.
        m_Pack = ScriptNew<Kelvandor::CurrencyPack>();
        m_Pack->itemId = ScriptStringNew(kPackId);
        m_Pack->givenCurrencyId = EconomyConstants::CurrencyBId();
        m_Pack->currencyId = EconomyConstants::CurrencyAId();
        m_Pack->currencyAmount = 1;
        m_Pack->price = 40;
        m_Inventory->packs->Add(m_Pack);
        m_Progress =
            Keep(Make("Progress", nullptr, false))->AddComponent<Kelvandor::ProgressManager>();
        m_Progress->data = ScriptNew<Kelvandor::ProgressData>();
        m_Progress->inventory = m_Inventory;
        Kelvandor::ProgressManager::Instance = m_Progress;
        m_Player = Keep(Make("Player", nullptr, false))->AddComponent<Kelvandor::PlayerStore>();
        m_Player->data = ScriptNew<Kelvandor::PlayerRecord>();
        Kelvandor::PlayerStore::Instance = m_Player;
        // Enough for two purchases at 80: 500 - 80 - 80 leaves 340.
        SetCoins(500);

        BuildCoinPurchase();
        BuildGift();
        // Another program's test may have replaced or dropped the rows.
        CoinPurchasePopup::RegisterPopupRow();
        GiftPopup::RegisterPopupRow();
    }

    // Hides go first, while the popups and the other objects still stand. The static pointers are
    // cleared before the base TearDown, so the next test cannot reach this test's objects through
    // them.
    void TearDown() override
    {
        PopupDispatcher::Hide(PopupType::CoinPurchase);
        PopupDispatcher::Hide(PopupType::Gift);
        // The casts give the braced list a single element type, since the two members point to
        // different classes. The null check covers a SetUp that stopped before building a popup.
        for (Kelvandor::ScreenBase* popup : {static_cast<Kelvandor::ScreenBase*>(m_Purchase),
                                             static_cast<Kelvandor::ScreenBase*>(m_Gift)})
        {
            // The show sequence must not outlive the popup's objects.
            if (popup != nullptr && popup->showSequence != nullptr)
                popup->showSequence->Kill();
        }
        // One test removes this row; putting it back leaves the shared table as SetUp had it.
        CoinPurchasePopup::RegisterPopupRow();
        CoinPurchasePopup::instance = nullptr;
        GiftPopup::instance = nullptr;
        Kelvandor::RaceContext::raceController = nullptr;
        Kelvandor::ProgressManager::Instance = nullptr;
        Kelvandor::PlayerStore::Instance = nullptr;
        GameScriptTest::TearDown();
        // The store points at the member m_Prefs, which is destroyed with the fixture, so the
        // pointer has to be dropped here at the latest.
        SetPreferenceStore(nullptr);
    }

    // The coin count is held twice, in the player's record and as the inventory's balance; writing
    // both keeps them in step. Needs m_Player->data and m_Inventory to be set.
    void SetCoins(std::int32_t coins)
    {
        m_Player->data->mainCurrencyCount = coins;
        m_Inventory->SetBalance(EconomyConstants::CurrencyAId(), coins);
    }

    GameObject* Child(const char* name, GameObject* parent)
    {
        GameObject* child = Make(name, parent->get_transform());
        child->AddComponent<RectTransform>();
        return child;
    }

    // Root, backdrop, content and close button, as the game scene lays a popup out.
    GameObject* Frame(Kelvandor::ScreenBase* popup, GameObject* owner)
    {
        // Fills in the four references shared by both popups and returns the content object, so
        // the caller can hang its own controls under it. Call it before the owner is activated: a
        // screen that wakes without these objects raises a NullReferenceException.
        GameObject* root = Child("Root", owner);
        popup->rootObject = root;
        popup->backdrop = Child("Backdrop", root)->AddComponent<OrvixEngine::UI::Image>();
        GameObject* content = Child("Content", root);
        popup->contentObject = content;
        popup->closeButton = Child("Close", content)->AddComponent<OrvixEngine::UI::Button>();
        return content;
    }

    // The owner is made inactive, gets its component and its references, and is activated only
    // then, so the popup wakes with its lines, button and currency names already set.
    void BuildCoinPurchase()
    {
        GameObject* owner = Keep(Make("CoinPurchase", nullptr, false));
        owner->AddComponent<RectTransform>();
        m_Purchase = owner->AddComponent<CoinPurchasePopup>();
        GameObject* content = Frame(m_Purchase, owner);
        m_Purchase->buyButton = Child("Buy", content)->AddComponent<OrvixEngine::UI::Button>();
        m_Purchase->itemLine = Child("Item", content)->AddComponent<OrvixEngine::UI::Text>();
        m_Purchase->amountLine = Child("Amount", content)->AddComponent<OrvixEngine::UI::Text>();
        m_Purchase->priceLine = Child("Price", content)->AddComponent<OrvixEngine::UI::Text>();
        // The pack gives the second currency, so the lines are expected to carry "Gems"; "Coins"
        // would show up if the wrong name were picked.
        auto* names = ScriptNew<Kelvandor::CurrencyNames>();
        names->currencyA = ScriptStringNew("Coins");
        names->currencyB = ScriptStringNew("Gems");
        m_Purchase->itemInfo = names;
        owner->SetActive(true);
        // The menus' panel sets open it.
        m_Purchase->Open();
    }

    // Same order as the purchase popup, but the frame's references are enough here.
    void BuildGift()
    {
        GameObject* owner = Keep(Make("Gift", nullptr, false));
        owner->AddComponent<RectTransform>();
        m_Gift = owner->AddComponent<GiftPopup>();
        Frame(m_Gift, owner);
        owner->SetActive(true);
        m_Gift->Open();
    }

    // Keeps the currency, the pack id and the amount 7 fixed and varies the price, which travels
    // as text and is parsed during the show. A text that cannot be parsed therefore raises from
    // this call.
    Kelvandor::ScreenBase* ShowOffer(const char* priceText)
    {
        return PopupDispatcher::Show(PopupType::CoinPurchase, EconomyConstants::CurrencyBId(),
                                     ScriptStringNew(kPackId), 7, ScriptStringNew(priceText),
                                     false);
    }

    MemoryPreferences m_Prefs;
    Kelvandor::RaceController* m_Controller = nullptr;
    Kelvandor::VirtualInventory* m_Inventory = nullptr;
    Kelvandor::CurrencyPack* m_Pack = nullptr;
    Kelvandor::ProgressManager* m_Progress = nullptr;
    Kelvandor::PlayerStore* m_Player = nullptr;
    CoinPurchasePopup* m_Purchase = nullptr;
    GiftPopup* m_Gift = nullptr;
};

// One input pair, amount and name, with the expected parts written out by hand, so the check does
// not lean on the encoder it tests.
struct AmountCase
{
    std::int32_t amount;
    const char16_t* name;
    // The amount's digits at 10000 + their code, the thousands comma at 20044.
    std::u16string digits;
    std::u16string lowerName;
};

TEST_F(OfferPopupsTest, TheItemAndAmountLinesCarryTheGlyphTheEncodedAmountAndThePlainLowerName)
{
    // '7' is code 55, so 7 becomes 10055. 1250 is grouped to "1,250": '1' 49 gives 10049, ',' 44
    // gives 20044, then 10050, 10053 and 10048. The accented capital in the second name shows that
    // lower-casing reaches beyond ASCII.
    const AmountCase cases[] = {
        {7, u"Gems", {char16_t(10055)}, u"gems"},
        {1250,
         u"STAR\u00C9S",
         {char16_t(10049), char16_t(20044), char16_t(10050), char16_t(10053), char16_t(10048)},
         u"star\u00E9s"},
    };
    for (const AmountCase& c : cases)
    {
        const std::u16string units(c.name);
        // Built from UTF-16 units with an explicit length, because the accented letter does not
        // fit the one-byte-per-letter route of Plain.
        System::String* name =
            ScriptStringNewUTF16(units.data(), static_cast<std::int32_t>(units.size()));
        // The item line has no amount and no space between glyph and name. Its leading word is
        // shifted by 40000, while the lower-cased name stays in plain units.
        EXPECT_EQ(Word40000(Kelvandor::ScreenTexts::CoinPurchaseItemWord) + kColourTag +
                      kCurrencyBGlyph + c.lowerName + Plain(CurrencyColourEnd),
                  Units(CoinPurchasePopup::ItemText(name)))
            << c.amount;
        // Here the digits follow the glyph directly and one space parts them from the name; the
        // colour tag encloses glyph, amount and name together.
        EXPECT_EQ(Word40000(Kelvandor::ScreenTexts::CoinPurchaseAmountWord) + kColourTag +
                      kCurrencyBGlyph + c.digits + u" " + c.lowerName + Plain(CurrencyColourEnd),
                  Units(CoinPurchasePopup::AmountText(c.amount, name)))
            << c.amount;
    }
}

TEST_F(OfferPopupsTest, ThePriceLineIsTheGroupedPriceItsJoinAndTheCoinGlyph)
{
    const std::u16string tail = Plain(Kelvandor::ScreenTexts::CoinPurchasePriceJoin) +
                                kCoinGlyph + Plain(Kelvandor::ScreenTexts::CoinPurchasePriceClose);
    // Unlike the amount line, the price keeps plain digits. 80 needs no comma and 1200 gets one;
    // neither shows decimals.
    EXPECT_EQ(u"80" + tail, Units(CoinPurchasePopup::PriceText(80.0f)));
    EXPECT_EQ(u"1,200" + tail, Units(CoinPurchasePopup::PriceText(1200.0f)));
}

TEST_F(OfferPopupsTest, TheDispatchersShowFillsThePurchaseAndTheBuyButtonBuysThePackEachPress)
{
    // Must exist before the show, or the report counted below would be missed.
    ReportCapture reports;
    EXPECT_EQ(m_Purchase, CoinPurchasePopup::instance);
    EXPECT_EQ(m_Purchase, ShowOffer("80"));
    EXPECT_EQ(m_Purchase, PopupDispatcher::CurrentPopup(PopupType::CoinPurchase));
    EXPECT_EQ(std::string(kPackId), ScriptStringToUTF8(m_Purchase->itemId));
    EXPECT_EQ(7, m_Purchase->amount);
    EXPECT_FLOAT_EQ(80.0f, m_Purchase->price);
    EXPECT_EQ(1, reports.CountContaining("CoinPurchasePopup: item currency_second_exchange, "
                                         "amount 7, price 80"));
    // The shown lines are compared with the popup's own text builders, whose output the two tests
    // above check unit by unit. This test therefore proves which values reach them.
    System::String* gems = ScriptStringNew("Gems");
    EXPECT_EQ(Units(CoinPurchasePopup::ItemText(gems)), Units(m_Purchase->itemLine->get_text()));
    EXPECT_EQ(Units(CoinPurchasePopup::AmountText(7, gems)),
              Units(m_Purchase->amountLine->get_text()));
    EXPECT_EQ(Units(CoinPurchasePopup::PriceText(80.0f)),
              Units(m_Purchase->priceLine->get_text()));
    // At 1.6x the content shows 0.35 / 1.6 s in.
    RunSeconds(0.3);
    EXPECT_TRUE(m_Purchase->contentObject->get_activeSelf());

    // The pack is bought with its amount and price set from the show.
    m_Purchase->buyButton->get_onClick()->Invoke();
    EXPECT_EQ(7, m_Pack->currencyAmount);
    EXPECT_EQ(80, m_Pack->price);
    EXPECT_EQ(7, m_Progress->lastPackAmount);
    // 500 - 80 = 420 coins, and the second currency goes from 0 to 7.
    EXPECT_EQ(420, m_Inventory->GetBalance(EconomyConstants::CurrencyAId()));
    EXPECT_EQ(7, m_Inventory->GetBalance(EconomyConstants::CurrencyBId()));
    RunSeconds(0.5);
    EXPECT_TRUE(m_Purchase->contentObject->get_activeSelf()) << "the popup stays up";
    EXPECT_EQ(m_Purchase, PopupDispatcher::CurrentPopup(PopupType::CoinPurchase));
    // Nothing guards a second press: the economy is asked again.
    m_Purchase->buyButton->get_onClick()->Invoke();
    // The second press charges and gives the same again: 420 - 80 = 340 and 7 + 7 = 14.
    EXPECT_EQ(340, m_Inventory->GetBalance(EconomyConstants::CurrencyAId()));
    EXPECT_EQ(14, m_Inventory->GetBalance(EconomyConstants::CurrencyBId()));
}

TEST_F(OfferPopupsTest, APriceTextThatIsNoNumberRaisesFormatExceptionNamingIt)
{
    // The first text ends in the letter O, not a zero, so a parser that stopped at the first bad
    // character would wrongly accept it as 8.
    for (const char* text : {"8O", ""})
    {
        // Stays empty when nothing is thrown or the exception is of another type; an empty message
        // cannot match an expected text ending in "8O".
        std::string message;
        try
        {
            ShowOffer(text);
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            // Another exception type gives null here and is not rethrown, so it surfaces through
            // the comparison below.
            if (auto* e = ScriptCatch<System::FormatException>(wrapper))
                message = ScriptStringToUTF8(e->get_Message());
        }
        EXPECT_EQ(std::string(Kelvandor::ScreenTexts::CoinPurchaseBadPriceText) + text, message);
    }
    // A good text afterwards reads as before.
    ShowOffer("2.5e1");
    // 2.5 x 10 = 25: exponents are accepted, and the failed shows before it do not block a later
    // one.
    EXPECT_FLOAT_EQ(25.0f, m_Purchase->price);
}

TEST_F(OfferPopupsTest, WithoutItsRowTheCoinPurchaseShowsNothingAndReturnsNothing)
{
    // The row table outlives the test, so TearDown registers this row again.
    PopupDispatcher::UnregisterRow(PopupType::CoinPurchase);
    EXPECT_EQ(nullptr, ShowOffer("80"));
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::CoinPurchase));
    // A null id shows that the call ended before the popup received any of its values.
    EXPECT_EQ(nullptr, m_Purchase->itemId);
    // Longer than the 0.35 / 1.6 = 0.22 s the content takes to appear, so a show that had started
    // after all would be seen.
    RunSeconds(0.3);
    EXPECT_FALSE(m_Purchase->rootObject->get_activeSelf());
}

TEST_F(OfferPopupsTest, TheGiftPopupShowsThroughTheDispatcherAt16AndHidesWithTrue)
{
    std::vector<bool> flags;
    EXPECT_EQ(m_Gift, GiftPopup::instance);
    EXPECT_EQ(m_Gift, PopupDispatcher::Show(PopupType::Gift));
    EXPECT_EQ(m_Gift, PopupDispatcher::CurrentPopup(PopupType::Gift));
    RunSeconds(0.3);
    EXPECT_TRUE(m_Gift->contentObject->get_activeSelf()) << "shown at 1.6x";
    m_Gift->hiddenCallback = ScriptLambda<Kelvandor::ScreenHiddenCallback>(
        [&flags](bool flag) { flags.push_back(flag); });
    PopupDispatcher::Hide(PopupType::Gift);
    // No time is run after the hide, so the callback has to come from within the Hide call itself.
    EXPECT_EQ(std::vector<bool>{true}, flags);
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::Gift));
    // The lambda holds a reference to the local flags; a callback left in place could write to it
    // after the test has returned.
    m_Gift->hiddenCallback = nullptr;
}
} // namespace OfferPopupsTests
