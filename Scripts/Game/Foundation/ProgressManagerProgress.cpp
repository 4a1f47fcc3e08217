// The progress half of the progress manager: the catalogue merge, the
// selections and what an obtained item changes.
#include "Scripts/Game/Boot/AnalyticsEvents.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/RacerLevelStore.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/RecordLookup.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Foundation/TimeRewards.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/OrvixEngine/Debug.h"

#include <cmath>

namespace Kelvandor
{
using System::String;

namespace
{
enum class SortKey
{
    Price,
    Id,
};

ShopCatalogue* Catalogue()
{
    return ScriptNullCheck(ScriptNullCheck(BootLoader::instance)->dataTable3);
}

// Returns true for NaN, infinity and any negative price; 0 passes and means a free item. A refused
// item never enters the caller's list of ids, so its saved record is dropped too. NaN must not get
// further: it compares as neither less nor greater, and the price sort would have no consistent
// order.
bool Refused(String* id, float price)
{
    if (std::isfinite(price) && price >= 0.0f)
        return false;
    OrvixEngine::Debug::LogError(String::Concat("Shop item ", id, " has an unusable price (", price,
                                                "); the progress leaves it out"));
    return true;
}

ItemRecord* NewRecord(String* id, float price, bool owned)
{
    auto* record = ScriptNew<ItemRecord>();
    record->id = id;
    record->owned = owned;
    record->selected = price == 0.0f;
    record->price = price;
    return record;
}

// The item merge: prices follow, new items owned and selected when free, the
// records of items gone dropped, then sorted. With allOwned (the track rule)
// found and new records are owned and found prices stay.
template <class Item>
RecordList<ItemRecord*>* Merge(RecordList<Item*>* catalogue, RecordList<ItemRecord*>* saved,
                               SortKey key, bool allOwned = false)
{
    if (saved == nullptr)
        saved = ScriptNew<RecordList<ItemRecord*>>();
    auto* listed = ScriptNew<RecordList<String*>>();
    if (catalogue != nullptr)
    {
        // Example: the saved list holds A and B, the catalogue lists B at 250 and C at 0. Without
        // allOwned, B takes the price 250 and keeps its flags, C is added owned and selected, and
        // A goes out in the second loop.
        for (Item* item : *catalogue)
        {
            if (item == nullptr || Refused(item->id, item->price))
                continue;
            listed->Add(item->id);
            // An id listed twice finds the record added for its first entry, so it yields one
            // record and not two.
            if (ItemRecord* found = FirstWithId<ItemRecord>(saved, item->id))
            {
                if (allOwned)
                    found->owned = true;
                else
                    found->price = item->price;
            }
            else
                saved->Add(NewRecord(item->id, item->price, allOwned || item->price == 0.0f));
        }
    }
    // The records themselves move to the new list, so owned and selected survive the merge. An
    // item dropped here loses its record, and if the catalogue lists it again later it starts as
    // new.
    auto* kept = ScriptNew<RecordList<ItemRecord*>>();
    for (ItemRecord* record : *saved)
    {
        if (record != nullptr && listed->Contains(record->id))
            kept->Add(record);
    }
    // By id the order is that of text, so of two ids with the same stem the one ending in 10 comes
    // before the one ending in 2. SelectTrack and SelectUpgrade take places in this sorted list.
    if (key == SortKey::Price)
        kept->Sort([](ItemRecord* a, ItemRecord* b)
                   { return a->price < b->price ? -1 : (b->price < a->price ? 1 : 0); });
    else
        kept->Sort([](ItemRecord* a, ItemRecord* b) { return String::Compare(a->id, b->id); });
    return kept;
}

ItemRecord* Special(ShopItem* item)
{
    if (item == nullptr || Refused(item->id, item->price))
        return nullptr;
    auto* record = ScriptNew<ItemRecord>();
    record->id = item->id;
    record->price = item->price;
    return record;
}

// Accepts null, as a look-up in the catalogue may find nothing. The price is cut to a whole
// number: 499.9 is reported as 499.
void ReportSink(ShopItem* item)
{
    if (item != nullptr)
        AnalyticsEvents::ResourceSinkEvent(item->currencyId, static_cast<std::int32_t>(item->price),
                                           item->itemType, item->id);
}

// Racers have no currency or type of their own in the catalogue.
void ReportRacerSink(RacerItem* racer)
{
    if (racer != nullptr)
        AnalyticsEvents::ResourceSinkEvent(EconomyConstants::CurrencyAId(),
                                           static_cast<std::int32_t>(racer->price),
                                           ORVIX_STR("racer"), racer->id);
}

// Takes the place of any callback the popup had. It clears itself before hiding the purchase
// popup, so a later hide of the same popup does not run it again.
void HideCoinPurchaseOnClose(ScreenBase* popup)
{
    if (popup == nullptr)
        return;
    popup->hiddenCallback = ScriptLambda<ScreenHiddenCallback>(
        [popup](bool)
        {
            popup->hiddenCallback = nullptr;
            PopupDispatcher::Hide(PopupType::CoinPurchase);
        });
}
} // namespace

void ProgressManager::SyncWithCatalogue()
{
    ShopCatalogue* catalogue = Catalogue();
    ProgressData* progress = ScriptNullCheck(data);
    progress->version = catalogue->version;
    RaceController* settings = RaceContext::raceController;
    // Test mode marks every accepted track owned, and since Merge never takes ownership away, the
    // next save keeps them owned after test mode ends.
    const bool allTracks = settings != nullptr && settings->testMode;
    progress->tracks = Merge(catalogue->tracks, progress->tracks, SortKey::Id, allTracks);

    RecordList<RacerRecord*>* racers = progress->racers;
    if (racers == nullptr)
        racers = ScriptNew<RecordList<RacerRecord*>>();
    auto* listed = ScriptNew<RecordList<String*>>();
    if (catalogue->racers != nullptr)
    {
        for (RacerItem* item : *catalogue->racers)
        {
            if (item == nullptr || Refused(item->id, item->price))
                continue;
            listed->Add(item->id);
            RacerRecord* racer = FirstWithId<RacerRecord>(racers, item->id);
            if (racer != nullptr)
                racer->price = item->price;
            else
            {
                racer = ScriptNew<RacerRecord>();
                racer->id = item->id;
                racer->owned = item->price == 0.0f;
                racer->selected = item->price == 0.0f;
                racer->price = item->price;
                racers->Add(racer);
            }
            // Each racer has its own upgrade records, so an upgrade may be owned on one racer and
            // not on another. Where a racer has no list yet, Merge makes one.
            racer->upgrades = Merge(catalogue->upgrades, racer->upgrades, SortKey::Id);
            racer->racerValue = item->racerValue;
        }
    }
    // Racers are not sorted: saved ones keep their order and new ones follow, so a place here need
    // not match the catalogue's. SelectRacer therefore goes from catalogue place to record by id.
    auto* kept = ScriptNew<RecordList<RacerRecord*>>();
    for (RacerRecord* racer : *racers)
    {
        if (racer != nullptr && listed->Contains(racer->id))
            kept->Add(racer);
    }
    progress->racers = kept;

    progress->packsA = Merge(catalogue->packsA, progress->packsA, SortKey::Price);
    progress->packsB = Merge(catalogue->packsB, progress->packsB, SortKey::Price);
    progress->specialA = Special(catalogue->specialA);
    progress->specialB = Special(catalogue->specialB);
    progress->specialC = Special(catalogue->specialC);
}

// Both `index` and `selectedRacer` are places in the catalogue, and each must name a racer that
// has a record.
void ProgressManager::SelectRacer(std::int32_t index)
{
    RecordList<RacerItem*>* catalogue = ScriptNullCheck(Catalogue()->racers);
    RacerItem* old = ScriptNullCheck(catalogue->get_Item(selectedRacer));
    RacerItem* wanted = ScriptNullCheck(catalogue->get_Item(index));
    RecordList<RacerRecord*>* racers = ScriptNullCheck(ScriptNullCheck(data)->racers);
    RacerRecord* current = ScriptNullCheck(FirstWithId<RacerRecord>(racers, old->id));
    // Clearing comes first, because both may be the same record: ReselectRacer passes the current
    // index, and clearing last would leave the racer unselected.
    current->selected = false;
    RacerRecord* chosen = ScriptNullCheck(FirstWithId<RacerRecord>(racers, wanted->id));
    if (chosen->owned)
        chosen->selected = true;
    // selectedRacer is not part of the saved data, only the flags are. It changes before the
    // broadcast, so a listener that reads it finds the new index.
    Save();
    selectedRacer = index;
    EventMessenger<std::int32_t>::Broadcast(EventNames::ItemSelected(), index,
                                            BroadcastMode::ListenerOptional);
}

void ProgressManager::SelectTrack(std::int32_t index)
{
    RecordList<ItemRecord*>* tracks = ScriptNullCheck(ScriptNullCheck(data)->tracks);
    ScriptNullCheck(tracks->get_Item(selectedTrack))->selected = false;
    ScriptNullCheck(tracks->get_Item(index))->selected = true;
    Save();
    selectedTrack = index;
    EventMessenger<std::int32_t>::Broadcast(EventNames::TrackSelected(), index,
                                            BroadcastMode::ListenerOptional);
}

void ProgressManager::SelectUpgrade(std::int32_t index)
{
    RacerItem* racer =
        ScriptNullCheck(ScriptNullCheck(Catalogue()->racers)->get_Item(selectedRacer));
    RacerRecord* record = ScriptNullCheck(
        FirstWithId<RacerRecord>(ScriptNullCheck(ScriptNullCheck(data)->racers), racer->id));
    RecordList<ItemRecord*>* upgrades = ScriptNullCheck(record->upgrades);
    ItemRecord* chosen = ScriptNullCheck(upgrades->get_Item(index));
    // The flags of the whole list are cleared, so choosing an upgrade that is not owned leaves the
    // racer with none selected; the event carries the index in either case.
    for (ItemRecord* upgrade : *upgrades)
    {
        if (upgrade != nullptr)
            upgrade->selected = false;
    }
    if (chosen->owned)
        chosen->selected = true;
    Save();
    EventMessenger<std::int32_t>::Broadcast(EventNames::ColourSelected(), index,
                                            BroadcastMode::ListenerOptional);
}

// A full selection again: the flag is set if the racer is owned, the data saved and the event
// sent, so listeners hear of the current racer without a change of index.
void ProgressManager::ReselectRacer()
{
    SelectRacer(selectedRacer);
}

void ProgressManager::ReselectTrack()
{
    SelectTrack(selectedTrack);
}

// Runs when the inventory reports a bought item. The blocks below are independent tests and not a
// chain, so an id found in several places takes effect in each.
void ProgressManager::OnItemObtained(String* itemId)
{
    ProgressData* progress = ScriptNullCheck(data);
    ShopCatalogue* catalogue = Catalogue();
    // Every look-up first: a step's changes never hide a later match.
    const std::int32_t racerIndex = IndexWithId(progress->racers, itemId);
    RacerRecord* selected = progress->racers != nullptr && selectedRacer >= 0 &&
                                    selectedRacer < progress->racers->get_Count()
                                ? progress->racers->get_Item(selectedRacer)
                                : nullptr;
    const std::int32_t upgradeIndex =
        selected != nullptr ? IndexWithId(selected->upgrades, itemId) : -1;
    const std::int32_t trackIndex = IndexWithId(progress->tracks, itemId);
    ItemRecord* pack = FirstWithId<ItemRecord>(progress->packsA, itemId);
    const bool specialA =
        progress->specialA != nullptr && String::Equals(progress->specialA->id, itemId);
    const bool specialB =
        progress->specialB != nullptr && String::Equals(progress->specialB->id, itemId);
    const bool specialC =
        progress->specialC != nullptr && String::Equals(progress->specialC->id, itemId);

    if (racerIndex >= 0)
    {
        // Must precede SelectRacer, which selects only an owned racer and whose Save also stores
        // this flag.
        progress->racers->get_Item(racerIndex)->owned = true;
        SelectRacer(racerIndex);
        ReportRacerSink(FirstWithId<RacerItem>(catalogue->racers, itemId));
        EventMessenger<std::int32_t>::Broadcast(EventNames::ItemBought(), racerIndex,
                                                BroadcastMode::ListenerOptional);
    }
    if (upgradeIndex >= 0)
    {
        selected->upgrades->get_Item(upgradeIndex)->owned = true;
        SelectUpgrade(upgradeIndex);
        ReportSink(FirstWithId<UpgradeItem>(catalogue->upgrades, itemId));
        EventMessenger<std::int32_t>::Broadcast(EventNames::VariantUnlocked(), upgradeIndex,
                                                BroadcastMode::ListenerOptional);
    }
    if (trackIndex >= 0)
    {
        progress->tracks->get_Item(trackIndex)->owned = true;
        // The save store's entry of this very track: its number is its place
        // among the entries, which need not follow the text order of the ids.
        SaveStore* store = SaveStore::Instance;
        // With no save store or no data the list is null and the loop does not run; the track
        // still becomes owned and selected in the progress.
        RecordList<TrackEntry*>* entries =
            OrvixEngine::Object::op_Implicit(store) && store->data != nullptr ? store->data->entries
                                                                              : nullptr;
        for (std::int32_t i = 0; entries != nullptr && i < entries->get_Count(); ++i)
        {
            TrackEntry* entry = entries->get_Item(i);
            if (entry != nullptr && entry->record0 != nullptr &&
                String::Equals(entry->record0->trackId, itemId))
            {
                // Track numbers start at 1: a match at i = 3 unlocks number 4.
                ScriptNullCheck(store->GetRecord(1, i + 1))->unlocked = true;
                store->Save();
                break;
            }
        }
        SelectTrack(trackIndex);
        ReportSink(FirstWithId<TrackItem>(catalogue->tracks, itemId));
        EventMessenger<std::int32_t>::Broadcast(EventNames::TrackConfirmEvent(), trackIndex,
                                                BroadcastMode::ListenerOptional);
    }
    if (pack != nullptr)
    {
        // The popup only shows the amount, 0 when the catalogue has no such pack; no balance
        // changes in this block.
        PackItem* item = FirstWithId<PackItem>(catalogue->packsA, itemId);
        HideCoinPurchaseOnClose(
            PopupDispatcher::Show(PopupType::CurrencyReward, EconomyConstants::CurrencyBId(),
                                  nullptr, item != nullptr ? item->amount : 0, nullptr, false));
        ReportSink(item);
    }
    if (specialA)
    {
        if (GameFlow* flow = GameFlow::instance)
            flow->SwitchToState(7);
        ReportSink(catalogue->specialA);
    }
    if (specialB)
    {
        // The size of this pack differs per purchase, so the popup takes the amount that
        // BuyCurrencyPackWithMainCurrency stored: after a call with 18 it shows 18.
        HideCoinPurchaseOnClose(PopupDispatcher::Show(PopupType::CurrencyReward,
                                                      EconomyConstants::CurrencyBId(), nullptr,
                                                      lastPackAmount, nullptr, false));
        ReportSink(catalogue->specialB);
    }
    if (specialC)
    {
        // The experience is added before the event goes out, so listeners find the new state.
        BuyNextLevel();
        EventMessenger<>::Broadcast(EventNames::UnlockFinished(), BroadcastMode::ListenerOptional);
        ReportSink(catalogue->specialC);
    }
}

void ProgressManager::BuyNextLevel()
{
    RacerLevelStore* levels = ScriptNullCheck(RacerLevelStore::Instance);
    RacerStats* stats = ScriptNullCheck(levels->GetCurrentRacerStats());
    // Both steps are read before the experience is added, as afterwards the next step could be a
    // different one. A null from any of these look-ups stops the purchase with the stats
    // unchanged.
    LevelStep* current = ScriptNullCheck(levels->GetCurrentStep());
    LevelStep* next = ScriptNullCheck(levels->GetNextStep());
    OrvixEngine::Debug::Log(String::Concat("Level bought, experience added: ", next->xpCost));
    stats->AddBoughtXp(next->xpCost);
    levels->Save();
    // For a move from level 4 to 5 this asks for the steps between 4 and 5; it is set before
    // ProgressUpdated so that listeners find it.
    levels->SetLevelUpSteps(levels->GetStepsBetween(current->level, next->level));
    EventMessenger<>::Broadcast(EventNames::ProgressUpdated(), BroadcastMode::ListenerOptional);
    AnalyticsEvents::DesignEvent(ORVIX_STR("LevelBought"), stats->id,
                                 String::Concat("Level", next->level),
                                 static_cast<float>(TimeRewards::DaysSinceStart()));
}
} // namespace Kelvandor
