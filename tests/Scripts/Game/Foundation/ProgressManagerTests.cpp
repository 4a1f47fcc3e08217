/*
 * Runs the progress manager over a test shop catalogue and checks its records, its saved text and
 * the events, popups and analytics reports it sends. The fixture hands the catalogue to the boot
 * object and adds the manager; the boot broadcast then merges the catalogue with any saved text,
 * so it must come before a test reads the records. Events and popup calls go into one shared log,
 * which keeps their order. The popup rows capture nothing and reach the fixture through file-level
 * pointers, which SetUp fills and TearDown clears.
 */
#include "Scripts/Game/Foundation/ProgressManager.h"

#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Foundation/StoreText.h"
#include "Scripts/Game/Foundation/VirtualInventory.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Foundation/StoreTestSupport.h"
#include "tests/Scripts/Game/Support/AnalyticsCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace KelvandorTests
{
namespace
{
using Kelvandor::EventMessenger;
using Kelvandor::ItemRecord;
using Kelvandor::PopupDispatcher;
using Kelvandor::PopupRow;
using Kelvandor::PopupType;
using Kelvandor::ProgressManager;
using Kelvandor::ScreenBase;
using Strings = std::vector<std::string>;

ScreenBase* s_Reward = nullptr;
ScreenBase* s_Purchase = nullptr;
CallLog* s_Popups = nullptr;

System::String* S(const char* text)
{
    return ScriptStringNew(text);
}

// "id:owned,selected,price" for each record.
template <class List> Strings States(List* records)
{
    // The price is cut to a whole number to keep the text short, so 900.0 reads as
    // "racer_c:--,900". The list's order is kept, which lets the tests check sorting too.
    Strings states;
    for (auto* record : *records)
        states.push_back(Text(record->id) + ":" + (record->owned ? "o" : "-") +
                         (record->selected ? "s" : "-") + "," +
                         std::to_string(static_cast<int>(record->price)));
    return states;
}

class ProgressManagerTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_Catalogue = ReadTable<Kelvandor::ShopCatalogue>(StoreFixture("shop_progress.json"));
        // The tests keep m_Catalogue and change it in place; the manager sees such a change at the
        // next boot broadcast.
        m_Boot->dataTable3 = m_Catalogue;
        m_Manager = m_Scene->AddComponent<ProgressManager>();
        ASSERT_NE(nullptr, m_Manager);
        m_Log = Root(ScriptNew<CallLog>());
        // Each recorder is named after its event, so a log entry such as "ItemSelected(2)" shows
        // both the event and the index it carried.
        for (auto name :
             {Kelvandor::EventNames::ItemSelected(), Kelvandor::EventNames::TrackSelected(),
              Kelvandor::EventNames::ColourSelected(), Kelvandor::EventNames::ItemBought(),
              Kelvandor::EventNames::VariantUnlocked(), Kelvandor::EventNames::TrackConfirmEvent()})
            EventMessenger<std::int32_t>::AddListener(
                name,
                NewRecorder(ScriptStringToUTF8(name).c_str(), m_Log)->Callback<std::int32_t>());
        // The popup rows write to the same log as the event listeners, so Take shows both kinds in
        // the order they came.
        s_Popups = m_Log;
        s_Reward = Keep(Make("Reward", nullptr, false))->AddComponent<ScreenBase>();
        s_Purchase = Keep(Make("Purchase", nullptr, false))->AddComponent<ScreenBase>();
        // The reward row notes only the currency and the amount it was asked to show, as in
        // "popup3(currency_second,10)".
        PopupRow reward;
        reward.type = PopupType::CurrencyReward;
        reward.instance = [] { return s_Reward; };
        reward.show = [](ScreenBase*, System::String* currency, System::Object*,
                         std::int32_t amount, System::String*, bool)
        { NewRecorder("popup3", s_Popups)->Record(currency, amount); };
        ASSERT_TRUE(PopupDispatcher::RegisterRow(reward));
        PopupRow purchase;
        purchase.type = PopupType::CoinPurchase;
        purchase.instance = [] { return s_Purchase; };
        purchase.show = [](ScreenBase*, System::String*, System::Object*, std::int32_t,
                           System::String*, bool) {};
        // Showing the purchase popup leaves no entry, only hiding it does, so a test can open it
        // without disturbing the log.
        purchase.hide = [](ScreenBase*) { NewRecorder("hide2", s_Popups)->Record(); };
        ASSERT_TRUE(PopupDispatcher::RegisterRow(purchase));
    }
    void TearDown() override
    {
        // The rows sit in the static dispatcher and would outlive the fixture, calling through
        // pointers that are null by then. They go first, before the pointers are cleared and the
        // base class cleans up.
        PopupDispatcher::UnregisterRow(PopupType::CurrencyReward);
        PopupDispatcher::UnregisterRow(PopupType::CoinPurchase);
        s_Reward = s_Purchase = nullptr;
        s_Popups = nullptr;
        StoreTest::TearDown();
    }
    Strings Take()
    {
        // Reads and empties the log in one step, so each check sees only what came since the one
        // before.
        Strings texts = Texts(m_Log);
        m_Log->Clear();
        return texts;
    }
    // Reads the manager's field at each call, so a test does not hold on to data that a later boot
    // broadcast may have replaced.
    Kelvandor::ProgressData* Data() const { return m_Manager->data; }

    Kelvandor::ShopCatalogue* m_Catalogue = nullptr;
    ProgressManager* m_Manager = nullptr;
    CallLog* m_Log = nullptr;
};

TEST_F(ProgressManagerTest, TheFirstStartOwnsAndSelectsTheFreeItemsAndSavesTheGoldenText)
{
    BroadcastBootFinished();
    EXPECT_EQ(Stored(ProgressManager::ProgressStoreKey()).value_or("(none)"),
              StoreFixture("progress_first_start.json"));
    // Two free racers start selected together; ids sort as text.
    EXPECT_EQ(States(Data()->racers), (Strings{"racer_a:os,0", "racer_b:os,0", "racer_c:--,900"}));
    // The free paint is owned and selected although racer_c itself is not owned: upgrades follow
    // their own price.
    EXPECT_EQ(States(Data()->racers->get_Item(2)->upgrades),
              (Strings{"paint_base:os,0", "paint_red:--,5"}));
    // As text "track_10" comes before "track_2", because '1' sorts before '2'. A track's place in
    // this list is therefore not its number.
    EXPECT_EQ(Text(Data()->tracks->get_Item(1)->id), "track_10");
    // The packs do not follow the text order: pack_small stands before pack_big. With no free pack
    // among them, none starts owned.
    EXPECT_EQ(States(Data()->packsA), (Strings{"pack_small:--,100", "pack_big:--,500"}));
}

TEST_F(ProgressManagerTest, PricesFollowGoneItemsGoReAddedOnesAreNewAndSpecialsStartAnew)
{
    BroadcastBootFinished();
    Data()->racers->get_Item(2)->owned = true;
    Data()->specialA->owned = true;
    Data()->specialA->selected = true;
    // The records were changed by hand, so they must be saved here for the next boot broadcast to
    // read them back.
    m_Manager->Save();

    m_Catalogue->racers->get_Item(2)->price = 950.0f;
    // Entry 0 of the catalogue's packs is pack_big and entry 1 is pack_small, the reverse of the
    // saved records, as the states expected below show.
    m_Catalogue->packsA->get_Item(0)->price = 0.0f;
    Kelvandor::PackItem* gone = m_Catalogue->packsA->get_Item(1);
    m_Catalogue->packsA->RemoveAt(1);
    BroadcastBootFinished();
    // The price comes from the catalogue and the ownership from the saved record, so a bought
    // racer stays bought when its price changes.
    EXPECT_EQ(States(Data()->racers).back(), "racer_c:o-,950");
    // A price that drops to 0 leaves the old record's state alone.
    EXPECT_EQ(States(Data()->packsA), Strings{"pack_big:--,0"});
    // Both marks were saved as true, yet they are false again: the special's state is not carried
    // over from one start to the next.
    EXPECT_FALSE(Data()->specialA->owned);
    EXPECT_FALSE(Data()->specialA->selected);

    gone->price = 0.0f;
    m_Catalogue->packsA->Add(gone);
    BroadcastBootFinished();
    // Both packs now cost 0 and still differ. pack_big kept its old record, while the record of
    // pack_small was dropped with the catalogue entry, so it counts as new and starts owned and
    // selected.
    EXPECT_EQ(States(Data()->packsA), (Strings{"pack_big:--,0", "pack_small:os,0"}));
}

TEST_F(ProgressManagerTest, CorruptProgressAndInventoryTextsAreKeptAsideAndRunOnEmpty)
{
    const std::string bad = StoreFixture("corrupt.json");
    Store(ProgressManager::ProgressStoreKey(), bad);
    Store(Kelvandor::VirtualInventory::InventoryStoreKey(), bad);
    auto* inventory = ScriptNew<Kelvandor::VirtualInventory>();
    // The inventory is loaded by a direct call, while the manager reads its text at the boot
    // broadcast; each must set its own corrupt text aside.
    inventory->Load();
    EXPECT_EQ(inventory->data->balances->get_Count(), 0);
    BroadcastBootFinished();
    for (System::String* key :
         {ProgressManager::ProgressStoreKey(), Kelvandor::VirtualInventory::InventoryStoreKey()})
        EXPECT_EQ(Stored(Kelvandor::StoreText::CorruptKey(key)).value_or("(none)"), bad)
            << Text(key);
    // After setting the text aside the manager goes on as on a first start and saves over the
    // usual key.
    EXPECT_EQ(Stored(ProgressManager::ProgressStoreKey()).value_or("(none)"),
              StoreFixture("progress_first_start.json"));
}

TEST_F(ProgressManagerTest, AllTracksOwnedInTestModeAndBadPricesAreLeftOut)
{
    auto* race = Keep(Make("Race"))->AddComponent<Kelvandor::RaceController>();
    Kelvandor::RaceContext::raceController = race;
    // Test mode is read while the boot broadcast is handled, so the controller and its flag must
    // be in place before it.
    race->testMode = true;
    m_Catalogue->tracks->get_Item(3)->price = -5.0f;
    BroadcastBootFinished();
    // The context is static, so the pointer is taken back as soon as the start is over and does
    // not reach other tests.
    Kelvandor::RaceContext::raceController = nullptr;
    // The track priced -5 gets no record at all, not even in test mode, which makes the other
    // tracks owned.
    EXPECT_EQ(Data()->tracks->get_Count(), 9);
    for (ItemRecord* track : *Data()->tracks)
        EXPECT_TRUE(track->owned) << Text(track->id);
    EXPECT_TRUE(Data()->tracks->get_Item(0)->selected);
    // Test mode changes ownership only; the selection stays with the first track.
    EXPECT_FALSE(Data()->tracks->get_Item(1)->selected);
}

TEST_F(ProgressManagerTest, SelectionsSaveSendTheirIndexAndOnlyOwnedRacersAndUpgradesSelect)
{
    BroadcastBootFinished();
    // Emptied so that finding the key after the first broadcast proves that the selection itself
    // saved.
    m_Prefs.values.clear();
    EventMessenger<std::int32_t>::Broadcast(Kelvandor::EventNames::CarouselIndexChanged(), 2,
                                            Kelvandor::BroadcastMode::ListenerOptional);
    // racer_c is not owned, so its mark stays off, although index 2 becomes selectedRacer and goes
    // out in the event. Of the two racers marked at the start, racer_a loses its mark and racer_b
    // keeps it.
    EXPECT_EQ(States(Data()->racers), (Strings{"racer_a:o-,0", "racer_b:os,0", "racer_c:--,900"}));
    EXPECT_EQ(m_Manager->selectedRacer, 2);
    EXPECT_TRUE(Stored(ProgressManager::ProgressStoreKey()).has_value());
    EventMessenger<std::int32_t>::Broadcast(Kelvandor::EventNames::TrackRequested(), 4,
                                            Kelvandor::BroadcastMode::ListenerOptional);
    // Unlike racers and upgrades, a track is marked as selected without being owned.
    EXPECT_TRUE(Data()->tracks->get_Item(4)->selected);
    EXPECT_FALSE(Data()->tracks->get_Item(4)->owned);
    EXPECT_FALSE(Data()->tracks->get_Item(0)->selected);
    // The colour belongs to the racer chosen above, index 2. Its paint_red is not owned, so
    // paint_base loses the mark and paint_red does not get it, yet ColourSelected(1) is still
    // sent.
    EventMessenger<std::int32_t>::Broadcast(Kelvandor::EventNames::ColourChosen(), 1,
                                            Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_EQ(States(Data()->racers->get_Item(2)->upgrades),
              (Strings{"paint_base:o-,0", "paint_red:--,5"}));
    EXPECT_EQ(Take(), (Strings{"ItemSelected(2)", "TrackSelected(4)", "ColourSelected(1)"}));

    // Out of range: the index error, nothing saved, no event.
    m_Prefs.values.clear();
    // The three racers have the indices 0 to 2, so 3 is the first one out of range. The error has
    // to come before the index is stored, or selectedRacer would point at no record.
    EXPECT_ANY_THROW(m_Manager->SelectRacer(3));
    EXPECT_ANY_THROW(m_Manager->SelectTrack(10));
    EXPECT_EQ(m_Manager->selectedRacer, 2);
    EXPECT_EQ(m_Manager->selectedTrack, 4);
    EXPECT_FALSE(Stored(ProgressManager::ProgressStoreKey()).has_value());
    EXPECT_TRUE(Take().empty());

    // A new start selects from 0 again.
    auto* again = Keep(Make("Again"))->AddComponent<ProgressManager>();
    // The indices belong to the component: this new manager stands at 0 while the first one is
    // still at 2 and 4.
    EXPECT_EQ(again->selectedRacer, 0);
    EXPECT_EQ(again->selectedTrack, 0);
}

TEST_F(ProgressManagerTest, EachObtainedKindChangesItsRecordSendsItsEventAndOneSinkReport)
{
    Kelvandor::SaveStore* saves = m_Scene->AddComponent<Kelvandor::SaveStore>();
    ASSERT_NE(nullptr, saves);
    // The level table has to be set before the boot broadcast, so that the save store has records
    // for the track unlocks checked at the end.
    m_Boot->dataTable1 = ReadTable<Kelvandor::LevelSet>(StoreFixture("levels_ten.json"));
    BroadcastBootFinished();
    // A flow without states: a switch says which id it was asked for.
    ASSERT_NE(nullptr, Keep(Make("Flow"))->AddComponent<Kelvandor::GameFlow>());
    AnalyticsCapture analytics;
    // Drops what the start itself logged, so the first case sees only its own events.
    Take();
    // The exchange item takes its amount from this field, which is why its popup shows 7;
    // pack_small shows its own 10.
    m_Manager->lastPackAmount = 7;
    struct Case
    {
        const char* id;
        Strings events;
        const char* sink;
    };
    // The order matters: racer_c comes first and becomes the selected racer, and paint_red is then
    // unlocked among its upgrades. The events carry the place in the records' list, so track_10 is
    // sent as 1. The special sends no event, only its report.
    const Case cases[] = {
        {"racer_c",
         {"ItemSelected(2)", "ItemBought(2)"},
         R"("currency":"currency_main","amount":900.0,"itemType":"racer","itemId":"racer_c")"},
        {"paint_red",
         {"ColourSelected(1)", "VariantUnlocked(1)"},
         R"("currency":"currency_second","amount":5.0,"itemType":"upgrade","itemId":"paint_red")"},
        {"track_10",
         {"TrackSelected(1)", "TrackConfirmEvent(1)"},
         R"("currency":"currency_second","amount":100.0,"itemType":"track","itemId":"track_10")"},
        {"pack_small",
         {"popup3(currency_second,10)"},
         R"("currency":"currency_main","amount":100.0,"itemType":"pack","itemId":"pack_small")"},
        {"currency_second_exchange",
         {"popup3(currency_second,7)"},
         R"("currency":"currency_main","amount":40.0,"itemType":"pack","itemId":"currency_second_exchange")"},
        {"special_continue",
         {},
         R"("currency":"currency_main","amount":30.0,"itemType":"special","itemId":"special_continue")"},
    };
    for (const Case& c : cases)
    {
        // The count before the call shows that each item adds exactly one report. It is an ASSERT
        // below because the next check reads the last report.
        const std::size_t before = analytics.Events().size();
        m_Manager->OnItemObtained(S(c.id));
        EXPECT_EQ(Take(), c.events) << c.id;
        ASSERT_EQ(analytics.Events().size(), before + 1) << c.id;
        // "flow":2 is part of the searched text and stands directly before the currency, so the
        // order of the report's fields is checked along with their values.
        EXPECT_NE(analytics.Events().back().find(std::string("\"flow\":2,") + c.sink),
                  std::string::npos)
            << analytics.Events().back();
    }
    // In all six cases together the flow is asked for state 7 exactly once; having no states, it
    // logs the id.
    EXPECT_EQ(1, std::count(AnalyticsCapture::Lines().begin(), AnalyticsCapture::Lines().end(),
                            Text(Kelvandor::GameFlow::StateNotFoundMessage()) + "7"));
    // The instance is static, so it is cleared before this test's flow object goes away.
    Kelvandor::GameFlow::instance = nullptr;
    EXPECT_TRUE(Data()->racers->get_Item(2)->owned);
    EXPECT_TRUE(Data()->racers->get_Item(2)->selected);
    EXPECT_TRUE(Data()->racers->get_Item(2)->upgrades->get_Item(1)->selected);
    // The track with id track_10 is the save store's tenth entry, not its
    // second (its place among the text-sorted ids).
    EXPECT_TRUE(saves->GetRecord(1, 10)->unlocked);
    // track_10 has index 1 in the sorted list. Counting from that index would have unlocked record
    // 2, so this record must still be locked.
    EXPECT_FALSE(saves->GetRecord(1, 2)->unlocked);
    // The reward popup's close hides the purchase popup.
    PopupDispatcher::Show(PopupType::CoinPurchase);
    // The pack cases left this callback on the reward screen. It is checked first because the next
    // line calls through it.
    ASSERT_NE(nullptr, s_Reward->hiddenCallback);
    s_Reward->hiddenCallback->Invoke(false);
    EXPECT_EQ(Take(), Strings{"hide2()"});
    // The callback clears itself after one call, so closing the reward popup a second time cannot
    // hide a purchase popup opened later.
    EXPECT_EQ(nullptr, s_Reward->hiddenCallback);
    // An unknown id changes nothing and sends nothing.
    m_Manager->OnItemObtained(S("nothing"));
    EXPECT_TRUE(Take().empty());
}
} // namespace
} // namespace KelvandorTests
