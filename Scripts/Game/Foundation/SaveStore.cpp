/*
 * Keeps the player's per-track records for two race modes and saves them as one JSON text. Once
 * boot has finished, the saved text is read, matched against the boot loader's level and track
 * tables and written back; until then no entry list has been set up. Look-ups turn a track number
 * into a level name and scan the entries for it. The unlock methods change the found records in
 * place and save the whole store, and UnlockNextLevel then tells listeners which tracks opened.
 */
#include "Scripts/Game/Foundation/SaveStore.h"

#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/StoreText.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/PlayerPrefs.h"

namespace Kelvandor
{
using System::String;

namespace
{
// The start state is read once, here, so a changed startsUnlocked does not alter a record that is
// already saved. Track id, title, info and index stay unset until Refresh fills them.
TrackResult* NewRecord(ModeConfig* config, TrackMode mode)
{
    auto* record = ScriptNew<TrackResult>();
    record->levelName = config->levelName;
    record->mode = mode;
    record->beatMapNumber = config->beatMapNumber;
    record->unlocked = config->startsUnlocked;
    return record;
}

// Overwrites what comes from the catalogue and leaves levelName, mode and unlocked alone, so each
// boot can renew the texts without touching progress. The index counts from 0, unlike track
// numbers.
void Refresh(TrackResult* record, ModeConfig* config, std::int32_t index, TrackItem* track)
{
    record->beatMapNumber = config->beatMapNumber;
    record->index = index;
    record->trackId = track->id;
    record->title = track->title;
    record->info = track->info;
}
} // namespace

void SaveStore::Ctor()
{
    data = ScriptNew<TrackSaveData>();
}

void SaveStore::Awake()
{
    Instance = this;
    EventMessenger<>::AddListener(
        EventNames::BootFinished(),
        ScriptDelegateNew<EventCallback<>, &SaveStore::OnContentReady>(this));
}

void SaveStore::OnContentReady()
{
    // The order matters: the sync needs the list that Load sets up, and the save stores what the
    // sync added or refreshed.
    Load();
    SyncWithCatalogue();
    Save();
}

void SaveStore::Load()
{
    // Set before parsing, so that the early return below still leaves a list the sync can fill.
    ScriptNullCheck(data)->entries = ScriptNew<RecordList<TrackEntry*>>();
    auto* loaded = StoreText::Parse<TrackSaveData>(ReadText(), SaveStoreKey(),
                                                   ORVIX_STR("Track progress store"));
    if (loaded == nullptr)
        return;
    // A text of an earlier layout may lack the list.
    if (loaded->entries == nullptr)
        loaded->entries = ScriptNew<RecordList<TrackEntry*>>();
    data = loaded;
}

void SaveStore::SyncWithCatalogue()
{
    BootLoader* boot = ScriptNullCheck(BootLoader::instance);
    LevelSet* levelSet = ScriptNullCheck(boot->dataTable1);
    ShopCatalogue* catalogue = ScriptNullCheck(boot->dataTable3);
    RecordList<TrackEntry*>* entries = ScriptNullCheck(ScriptNullCheck(data)->entries);
    RecordList<LevelConfig*>* levels = ScriptNullCheck(levelSet->levels);
    RecordList<TrackItem*>* tracks = ScriptNullCheck(catalogue->tracks);

    data->levelSetId = levelSet->id;
    const std::int32_t levelCount = levels->get_Count();
    // By position, even an entry whose track the catalogue lists lower down:
    // the list must end at the catalogue's size.
    while (entries->get_Count() > levelCount)
        entries->RemoveAt(entries->get_Count() - 1);

    for (std::int32_t i = 0; i < levelCount; ++i)
    {
        LevelConfig* level = ScriptNullCheck(levels->get_Item(i));
        // Fewer track items than levels: the list's index error.
        TrackItem* track = ScriptNullCheck(tracks->get_Item(i));
        ModeConfig* mode0 = ScriptNullCheck(level->mode0);
        ModeConfig* mode1 = ScriptNullCheck(level->mode1);
        // The search goes by track id, not position, so progress follows a track that moves: an
        // entry made at index 4 whose track is now at index 1 is found on the pass i = 1 and gets
        // index 1. The entry keeps its place in the list, so list order need not be level order.
        TrackEntry* match = nullptr;
        for (TrackEntry* entry : *entries)
        {
            if (String::Equals(ScriptNullCheck(ScriptNullCheck(entry)->record0)->trackId,
                               track->id))
            {
                match = entry;
                break;
            }
        }
        if (match == nullptr)
        {
            match = ScriptNew<TrackEntry>();
            match->name = level->name;
            match->record0 = NewRecord(mode0, TrackMode::Mode0);
            match->record1 = NewRecord(mode1, TrackMode::Mode1);
            entries->Add(match);
        }
        // A new entry gets its track id only here; without it the next boot's search would not
        // match the entry and would add a second one.
        Refresh(match->record0, mode0, i, track);
        Refresh(ScriptNullCheck(match->record1), mode1, i, track);
    }
}

void SaveStore::Save()
{
    WriteText(GameJson::SerializeObject(data));
}

void SaveStore::WriteText(String* text)
{
    OrvixEngine::PlayerPrefs::SetString(SaveStoreKey(), text);
}

String* SaveStore::ReadText()
{
    return OrvixEngine::PlayerPrefs::GetString(SaveStoreKey());
}

// Number 7 becomes the prefix followed by 7, and the whole name must be equal, so number 1 does
// not find level 12. Null when no entry bears the name.
TrackEntry* SaveStore::FindEntry(std::int32_t number)
{
    String* name = String::Concat(LevelNamePrefix(), number);
    for (TrackEntry* entry : *ScriptNullCheck(ScriptNullCheck(data)->entries))
    {
        if (String::Equals(ScriptNullCheck(entry)->name, name))
            return entry;
    }
    return nullptr;
}

TrackResult* SaveStore::GetRecord(std::int32_t mode, std::int32_t number)
{
    TrackEntry* entry = FindEntry(number);
    if (mode == 0)
        return ScriptNullCheck(entry)->record0;
    if (mode == 1)
        return ScriptNullCheck(entry)->record1;
    OrvixEngine::Debug::LogError(String::Concat(
        "No track record for this race mode; current track ", RaceContext::songId.Get()));
    return nullptr;
}

TrackResult* SaveStore::GetRecordForCurrentMode(std::int32_t number)
{
    return GetRecord(RaceContext::mode, number);
}

std::int32_t SaveStore::GetTrackCount()
{
    return ScriptNullCheck(ScriptNullCheck(data)->entries)->get_Count();
}

void SaveStore::UnlockNextLevel()
{
    const std::int32_t current = RaceContext::songId;
    const std::int32_t previous = RaceContext::previousSongId;
    const bool lastTrack = RaceContext::allSongsDone;
    OrvixEngine::Debug::Log(
        String::Concat(lastTrack ? "Last track reached: from " : "Track reached: from ", previous,
                       " to ", current));
    if (lastTrack)
    {
        // An already open record ends the call, so neither the save nor the event is repeated.
        TrackResult* record = ScriptNullCheck(GetRecord(1, current));
        if (record->unlocked)
            return;
        record->Unlock();
        Save();
        EventMessenger<std::int32_t>::Broadcast(EventNames::LevelUnlockedEvent(), current,
                                                BroadcastMode::ListenerOptional);
        return;
    }
    // Each record on its own: a reached track that starts unlocked must not
    // keep the completed one locked in mode 1.
    TrackResult* completed = ScriptNullCheck(GetRecord(1, previous));
    TrackResult* reached = ScriptNullCheck(GetRecordForCurrentMode(current));
    // Taken before the Unlock calls, because the flags choose the events below. Going from track 3
    // to track 4 in mode 0 opens track 3 in mode 1 and track 4 in mode 0; if track 4 was open
    // already, only the event for 3 is sent.
    const bool openCompleted = !completed->unlocked;
    const bool openReached = !reached->unlocked;
    if (!openCompleted && !openReached)
        return;
    completed->Unlock();
    reached->Unlock();
    // Saved before the broadcasts, so the new state is written even if a listener raises.
    Save();
    if (openCompleted)
        EventMessenger<std::int32_t>::Broadcast(EventNames::LevelUnlockedEvent(), previous,
                                                BroadcastMode::ListenerOptional);
    if (openReached)
        EventMessenger<std::int32_t>::Broadcast(EventNames::TrackUnlocked(), current,
                                                BroadcastMode::ListenerOptional);
}

void SaveStore::EnsureFirstTrackUnlocked()
{
    // Only once the shop progress is loaded.
    ScriptNullCheck(ScriptNullCheck(ProgressManager::Instance)->data);
    // In mode 1 both look-ups give the same record. In mode 0 they differ, and both must be open
    // for the save to be skipped. No event is sent from here.
    TrackResult* modeOne = ScriptNullCheck(GetRecord(1, 1));
    TrackResult* current = ScriptNullCheck(GetRecordForCurrentMode(1));
    if (modeOne->unlocked && current->unlocked)
        return;
    modeOne->Unlock();
    current->Unlock();
    Save();
}

namespace
{

ORVIX_SCRIPT_CLASS(TrackEntry, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(name, record0, record1);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(TrackSaveData, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(levelSetId, entries);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(SaveStore, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(Instance);
    ORVIX_FIELDS(data);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, OnContentReady, Load, SyncWithCatalogue, Save, WriteText, ReadText,
                  FindEntry, GetRecord, GetRecordForCurrentMode, GetTrackCount, UnlockNextLevel,
                  EnsureFirstTrackUnlocked);
}
} // namespace
} // namespace Kelvandor
