/*
 * Checks how money moves through grants, purchases, offers, loading and saving. Each currency is
 * held twice: as a balance in the inventory and as a copy in the player store, and the tests
 * compare the two after each path. The progress manager starts the grants and purchases, the
 * inventory decides whether a good is bought, and balance changes reach the copies through the
 * manager. When the second currency falls short, a purchase opens a popup offer instead, which the
 * fixture records as text rather than showing it.
 */
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/VirtualInventory.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Scripts/Game/Foundation/StoreTestSupport.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/AnalyticsCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KelvandorTests
{
namespace
{
using Kelvandor::EconomyConstants;
using Kelvandor::ItemRecord;
using Kelvandor::PlayerStore;
using Kelvandor::PopupDispatcher;
using Kelvandor::PopupRow;
using Kelvandor::PopupType;
using Kelvandor::ProgressManager;
using Kelvandor::ScreenBase;
using Kelvandor::VirtualInventory;

// The popup row's callbacks capture nothing and reach the running test through these two pointers,
// which are valid only between SetUp and TearDown.
ScreenBase* s_Offer = nullptr;
std::vector<std::string>* s_Offers = nullptr;

System::String* S(const char* text)
{
    return ScriptStringNew(text);
}

// Wires a catalogue, the player store, the progress manager and its inventory together, and
// registers a popup row that writes every offer into m_Offers.
class EconomyTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_Catalogue = ReadTable<Kelvandor::ShopCatalogue>(StoreFixture("shop_economy.json"));
        m_Boot->dataTable3 = m_Catalogue;
        m_Player = m_Scene->AddComponent<PlayerStore>();
        m_Manager = m_Scene->AddComponent<ProgressManager>();
        ASSERT_NE(nullptr, m_Manager);
        m_Inventory = m_Manager->inventory;
        // Filled by hand, because no test has broadcast the end of the boot yet; the last test
        // checks that the broadcast does the same.
        m_Inventory->FillCatalogue(m_Catalogue);
        // The records the progress side keeps for the exchange and the tracks.
        m_Manager->data->specialB = Record("currency_second_exchange", 40.0f);
        m_Manager->data->tracks = ScriptNew<Kelvandor::RecordList<ItemRecord*>>();
        // These prices are fractional or larger than any pack on purpose: the offer tests derive
        // their shortfalls from them.
        m_Manager->data->tracks->Add(Record("track_01", 12.5f));
        m_Manager->data->tracks->Add(Record("track_03", 65.0f));

        m_Offers.clear();
        s_Offers = &m_Offers;
        s_Offer = Keep(Make("Offer", nullptr, false))->AddComponent<ScreenBase>();
        PopupRow row;
        row.type = PopupType::CoinPurchase;
        row.instance = [] { return s_Offer; };
        row.show = [](ScreenBase*, System::String* currency, System::Object* item,
                      std::int32_t amount, System::String* text, bool flag)
        {
            // Writes the currency, the pack, the amount and the price text in that order, for
            // example "currency_second currency_second_exchange 3 120". A set flag adds " flag",
            // so an offer that carries it fails the exact comparisons.
            s_Offers->push_back(ScriptStringToUTF8(currency) + " " +
                                ScriptStringToUTF8(ScriptCast<System::String>(item)) + " " +
                                std::to_string(amount) + " " + ScriptStringToUTF8(text) +
                                (flag ? " flag" : ""));
        };
        ASSERT_TRUE(PopupDispatcher::RegisterRow(row));
    }
    void TearDown() override
    {
        // The row is removed before the pointers its callbacks use are cleared.
        PopupDispatcher::UnregisterRow(PopupType::CoinPurchase);
        s_Offer = nullptr;
        s_Offers = nullptr;
        StoreTest::TearDown();
    }

    static ItemRecord* Record(const char* id, float price)
    {
        auto* record = ScriptNew<ItemRecord>();
        record->id = S(id);
        record->price = price;
        return record;
    }
    // Both the inventory and the copies.
    void SetBalances(std::int32_t main, std::int32_t second)
    {
        m_Inventory->SetBalance(EconomyConstants::CurrencyAId(), main);
        m_Inventory->SetBalance(EconomyConstants::CurrencyBId(), second);
        // The copies are written directly, so a test can start with both sides equal, or set the
        // inventory apart afterwards to make them disagree.
        m_Player->data->mainCurrencyCount = main;
        m_Player->data->secondCurrencyCount = second;
    }
    std::int32_t MainCopy() const { return m_Player->data->mainCurrencyCount; }
    std::int32_t SecondCopy() const { return m_Player->data->secondCurrencyCount; }
    void Start(System::Collections::IEnumerator* routine) { m_Manager->StartCoroutine(routine); }

    Kelvandor::ShopCatalogue* m_Catalogue = nullptr;
    PlayerStore* m_Player = nullptr;
    ProgressManager* m_Manager = nullptr;
    VirtualInventory* m_Inventory = nullptr;
    std::vector<std::string> m_Offers;
};

TEST_F(EconomyTest, GrantsGoThroughTheInventoryAndAGrantOfZeroWaitsOneFrameMore)
{
    AnalyticsCapture analytics;
    // The grant of zero is started first and still reports last: starting reports nothing, the
    // first run delivers only the 250, and the next one the zero.
    Start(ScriptAs<System::Collections::IEnumerator>(
        m_Manager->GiveSecondCurrencyRoutine(0, ProgressManager::GrantItemType(), S("gift"))));
    Start(ScriptAs<System::Collections::IEnumerator>(
        m_Manager->GiveMainCurrencyRoutine(250, ProgressManager::GrantItemType(), S("daily"))));
    EXPECT_TRUE(analytics.Events().empty());
    RunSeconds(0.02);
    ASSERT_EQ(analytics.Events().size(), 1u);
    EXPECT_EQ(MainCopy(), 250);
    EXPECT_EQ(m_Inventory->GetBalance(EconomyConstants::CurrencyAId()), 250);
    RunSeconds(0.02);
    // In the order of reporting, not of starting. A grant of zero is reported as well, with an
    // amount of 0.0, and leaves the copy at 0.
    const std::vector<std::string> expected = {
        R"({"kind":"resource","flow":1,"currency":"currency_main","amount":250.0,"itemType":"grant","itemId":"daily"})",
        R"({"kind":"resource","flow":1,"currency":"currency_second","amount":0.0,"itemType":"grant","itemId":"gift"})",
    };
    EXPECT_EQ(analytics.Events(), expected);
    EXPECT_EQ(SecondCopy(), 0);

    Start(ScriptAs<System::Collections::IEnumerator>(m_Manager->GiveFixedMainCurrencyRoutine()));
    RunSeconds(0.06);
    // The fixed grant adds to the 250 already there and reports under its own item id.
    EXPECT_EQ(MainCopy(), 250 + ProgressManager::kFixedGrantAmount);
    EXPECT_NE(analytics.Events().back().find("\"itemId\":\"starter_grant\""), std::string::npos);
}

TEST_F(EconomyTest, AGoodTheInventoryRefusesIsNotReportedAsBought)
{
    // The player store's copy covers the price, the inventory's balance does not.
    SetBalances(100, 0);
    m_Inventory->SetBalance(EconomyConstants::CurrencyAId(), 50);
    // The manager's answer has to follow the inventory's refusal: false, no item, and the 50
    // untouched.
    EXPECT_FALSE(m_Manager->BuyGoodWithMainCurrency(S("racer_a"), 100));
    EXPECT_EQ(m_Inventory->GetItemCount(S("racer_a")), 0);
    EXPECT_EQ(m_Inventory->GetBalance(EconomyConstants::CurrencyAId()), 50);
}

TEST_F(EconomyTest, AnExactMainBalanceBuysAndAShortOneBuysNothing)
{
    SetBalances(100, 0);
    EXPECT_FALSE(m_Manager->BuyGoodWithMainCurrency(S("racer_a"), 101));
    EXPECT_EQ(MainCopy(), 100);
    // A balance equal to the price is enough and leaves 0; one unit less, as in the call before,
    // changes nothing.
    EXPECT_TRUE(m_Manager->BuyGoodWithMainCurrency(S("racer_a"), 100));
    EXPECT_EQ(MainCopy(), 0);
    EXPECT_EQ(m_Inventory->GetItemCount(S("racer_a")), 1);

    // 99.9 against 99 is short as floats; against 100 it buys at 99.
    SetBalances(99, 0);
    // The refused purchase must not leave traces either, so lastPackAmount is still 0.
    m_Manager->BuyCurrencyPackWithMainCurrency(S("currency_second_small"), 7, 99.9f);
    EXPECT_EQ(SecondCopy(), 0);
    EXPECT_EQ(m_Manager->lastPackAmount, 0);
    m_Manager->BuyCurrencyPackWithMainCurrency(S("currency_second_small"), 7, 99.0f);
    EXPECT_EQ(MainCopy(), 0);
    EXPECT_EQ(SecondCopy(), 7);
    SetBalances(100, 0);
    // The comparison uses 99.9 but the charge drops the fraction: 100 - 99 leaves 1. The second
    // balance was reset to 0 just before, so the copy shows 6 and not 13.
    m_Manager->BuyCurrencyPackWithMainCurrency(S("currency_second_small"), 6, 99.9f);
    EXPECT_EQ(MainCopy(), 1);
    EXPECT_EQ(SecondCopy(), 6);
    EXPECT_EQ(m_Manager->lastPackAmount, 6);
    EXPECT_EQ(m_Inventory->FindPack(S("currency_second_small"))->price, 99);
    // The changed pack outlives a new catalogue fill.
    m_Inventory->FillCatalogue(m_Catalogue);
    EXPECT_EQ(m_Inventory->FindPack(S("currency_second_small"))->price, 99);
    EXPECT_EQ(m_Inventory->FindPack(S("currency_second_small"))->currencyAmount, 6);
}

TEST_F(EconomyTest, AShortSecondBalanceOffersTheUnitsThatCoverTheWholeShortfall)
{
    struct Case
    {
        std::int32_t balance;
        float price;
        const char* offer;
    };
    // The units are the shortfall rounded up and the last number is units times the exchange
    // record's price of 40. For 12.5 against 10 the shortfall is 2.5, so 3 units for 120; for 10.4
    // it is 0.4, so 1 unit for 40; 2 against 0 needs exactly 2 units for 80.
    for (const Case& c : {Case{10, 12.5f, "currency_second currency_second_exchange 3 120"},
                          Case{10, 10.4f, "currency_second currency_second_exchange 1 40"},
                          Case{0, 2.0f, "currency_second currency_second_exchange 2 80"}})
    {
        m_Offers.clear();
        SetBalances(0, c.balance);
        // A result that is not null means that an offer was made; the balance stays as it was,
        // since nothing has been bought yet.
        EXPECT_NE(nullptr, m_Manager->BuyGoodWithSecondCurrency(S("track_01"), c.price));
        EXPECT_EQ(m_Offers, std::vector<std::string>{c.offer}) << c.price;
        EXPECT_EQ(SecondCopy(), c.balance);
    }
    m_Offers.clear();
    SetBalances(0, 10);
    // Null here goes with a completed purchase: 10 covers 10 exactly, the copy falls to 0 and the
    // item is counted.
    EXPECT_EQ(nullptr, m_Manager->BuyGoodWithSecondCurrency(S("track_01"), 10.0f));
    EXPECT_TRUE(m_Offers.empty());
    EXPECT_EQ(SecondCopy(), 0);
    EXPECT_EQ(m_Inventory->GetItemCount(S("track_01")), 1);
}

TEST_F(EconomyTest, TheTrackOfferIsTheSmallestPackAboveTheShortfallElseTheLastPack)
{
    struct Case
    {
        std::int32_t balance;
        const char* track;
        const char* offer;
    };
    // The shortfall is the record's price less the balance: track_01 12.5, track_03 65.
    for (const Case& c : {// Shortfall 5: the pack of exactly 5 is no candidate.
                          // 65 - 60 leaves 5, so the pack of 8 is offered. 12.5 - 11 leaves 1.5,
                          // for which the pack of 3 is the smallest above, and 12.5 - 8 leaves
                          // 4.5, for which the pack of 5 now qualifies.
                          Case{60, "track_03", "currency_second currency_second_eight 8 240"},
                          Case{11, "track_01", "currency_second currency_second_small 3 100"},
                          Case{8, "track_01", "currency_second currency_second_five 5 150"},
                          // Shortfall 60: nothing covers it; the last second-currency pack in
                          // the inventory's order (the exchange pack), not the bigger first.
                          Case{5, "track_03", "currency_second currency_second_exchange 1 40"}})
    {
        m_Offers.clear();
        SetBalances(0, c.balance);
        EXPECT_NE(nullptr, m_Manager->BuyWithSecondCurrency(S(c.track)));
        EXPECT_EQ(m_Offers, std::vector<std::string>{c.offer}) << c.balance << " " << c.track;
    }
    m_Offers.clear();
    // A balance of 12 buys track_01 although its record says 12.5, and nothing is left over. No
    // offer may appear in this case.
    SetBalances(0, 12);
    EXPECT_EQ(nullptr, m_Manager->BuyWithSecondCurrency(S("track_01")));
    EXPECT_TRUE(m_Offers.empty());
    EXPECT_EQ(SecondCopy(), 0);
}

TEST_F(EconomyTest, AShortTrackPurchaseWithoutAnySecondCurrencyPackIsReportedAndOffersNothing)
{
    // Without packs there is not even a last one to fall back on, as there was for the shortfall
    // of 60.
    m_Inventory->packs->Clear();
    m_Offers.clear();
    SetBalances(0, 5);
    ReportCapture reports;
    // Null is returned here too, so it does not by itself mean that the track was bought. The
    // report, the item count of 0 and the unchanged 5 tell the two outcomes apart.
    EXPECT_EQ(nullptr, m_Manager->BuyWithSecondCurrency(S("track_03")));
    EXPECT_EQ(1, reports.CountContaining("No second-currency pack to offer for track_03"));
    EXPECT_TRUE(m_Offers.empty());
    EXPECT_EQ(m_Inventory->GetItemCount(S("track_03")), 0);
    EXPECT_EQ(SecondCopy(), 5);
}

TEST_F(EconomyTest, OnlyTheTwoCurrenciesMoveTheCopiesAndANegativeAmountLowersThem)
{
    SetBalances(50, 20);
    // An unknown currency id must fall through both branches; treating it as either currency would
    // show up as a changed 50 or 20.
    m_Manager->OnCurrencyBalanceChanged(S("currency_other"), 99, 99);
    EXPECT_EQ(MainCopy(), 50);
    EXPECT_EQ(SecondCopy(), 20);
    m_Manager->OnCurrencyBalanceChanged(EconomyConstants::CurrencyAId(), 30, -20);
    m_Manager->OnCurrencyBalanceChanged(EconomyConstants::CurrencyBId(), 15, -5);
    EXPECT_EQ(MainCopy(), 30);
    EXPECT_EQ(SecondCopy(), 15);
    // Both stores saved the changed copy.
    EXPECT_NE(Stored(PlayerStore::PlayerStoreKey()).value_or("").find("\"secondCurrencyCount\":15"),
              std::string::npos);
    EXPECT_TRUE(Stored(ProgressManager::ProgressStoreKey()).has_value());
}

TEST_F(EconomyTest, BuyIfAffordableBuysNothingWhenShortAndTheCatalogueRefusesBadPrices)
{
    // One below the price of 100, then exactly at it. The call returns nothing to check, so the
    // copy and the item count show whether it bought.
    SetBalances(99, 0);
    m_Manager->BuyIfAffordable(S("racer_a"));
    EXPECT_EQ(MainCopy(), 99);
    EXPECT_EQ(m_Inventory->GetItemCount(S("racer_a")), 0);
    SetBalances(100, 0);
    m_Manager->BuyIfAffordable(S("racer_a"));
    EXPECT_EQ(MainCopy(), 0);
    EXPECT_EQ(m_Inventory->GetItemCount(S("racer_a")), 1);
    // The fill kept no good for track_02, and buying an id the inventory does not know returns
    // false.
    EXPECT_EQ(nullptr, m_Inventory->FindGood(S("track_02")));
    EXPECT_FALSE(m_Inventory->Buy(S("track_02")));
}

TEST_F(EconomyTest, AfterALoadTheInventoryHoldsTheSavedCountsAndTheCopiesStay)
{
    // The saved text has to be in place before Load reads it. The balances in it, 321 and 12,
    // differ from the fixture's, so a skipped load cannot pass.
    Store(PlayerStore::PlayerStoreKey(), R"({"mainCurrencyCount":321,"secondCurrencyCount":12})");
    auto* log = ScriptNew<CallLog>();
    Kelvandor::EventMessenger<System::String*>::AddListener(
        Kelvandor::EventNames::CurrencyChanged(),
        NewRecorder("currency", log)->Callback<System::String*>());
    m_Player->Load();
    EXPECT_EQ(m_Inventory->GetBalance(EconomyConstants::CurrencyAId()), 321);
    EXPECT_EQ(m_Inventory->GetBalance(EconomyConstants::CurrencyBId()), 12);
    EXPECT_EQ(MainCopy(), 321);
    EXPECT_EQ(SecondCopy(), 12);
    // Handing the loaded counts to the inventory must not be announced as a currency change;
    // listeners would otherwise take a load for a grant or a purchase.
    EXPECT_TRUE(Texts(log).empty());
}

TEST_F(EconomyTest, TheInventoryTextHoldsBalancesItemsAndChangedPacks)
{
    SetBalances(500, 0);
    m_Manager->BuyGoodWithMainCurrency(S("racer_a"), 100);
    m_Manager->BuyCurrencyPackWithMainCurrency(S("currency_second_five"), 5, 150.0f);
    // Compares the complete stored text, so a change in field order or number format fails here as
    // well. The purchases have written it themselves; the test calls no save.
    EXPECT_EQ(Stored(VirtualInventory::InventoryStoreKey()).value_or("(none)"),
              StoreFixture("inventory_after_buys.json"));
    // A new inventory reads it back.
    auto* other = ScriptNew<VirtualInventory>();
    other->Load();
    // 500 less 100 for the racer and 150 for the pack leaves 250, and the pack brought 5 of the
    // second currency.
    EXPECT_EQ(other->GetBalance(EconomyConstants::CurrencyAId()), 250);
    EXPECT_EQ(other->GetBalance(EconomyConstants::CurrencyBId()), 5);
    EXPECT_EQ(other->GetItemCount(S("racer_a")), 1);
}
} // namespace
} // namespace KelvandorTests

namespace KelvandorTests
{
namespace
{
TEST_F(EconomyTest, ContentReadyFillsTheCatalogueAndTakesTheContinuePriceBase)
{
    // Filling from an empty catalogue drops the goods, so finding racer_a again later proves that
    // the broadcast refilled them from the table SetUp gave to the boot object.
    m_Inventory->FillCatalogue(ReadTable<Kelvandor::ShopCatalogue>("{}"));
    EXPECT_EQ(nullptr, m_Inventory->FindGood(S("racer_a")));
    // Set before the broadcast, because the price base is taken from this table when the boot is
    // announced as finished.
    m_Boot->dataTable2 = ReadTable<Kelvandor::RaceTuningTable>(R"({"continuePriceBase":2.5})");
    BroadcastBootFinished();
    EXPECT_NE(nullptr, m_Inventory->FindGood(S("racer_a")));
    EXPECT_NE(nullptr, m_Inventory->FindPack(S("currency_second_exchange")));
    EXPECT_FLOAT_EQ(m_Manager->continuePriceBase, 2.5f);
    EXPECT_TRUE(Stored(ProgressManager::ProgressStoreKey()).has_value());
}
} // namespace
} // namespace KelvandorTests
