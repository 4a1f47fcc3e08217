// The player's progress per track and race mode, kept as one JSON text in the
// player preferences: whether a track is unlocked in a mode, last and best
// results, plays, timing and the beat-map number. One component of the start
// scene, reached through `Instance`; whoever changes a record calls `Save`.
// On the boot's finished event it loads its text, brings the entries in line
// with the level set and the shop's track list, and saves. Tracks are
// numbered from 1: the number ends the entry's level name. Main thread.
#pragma once

#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Kelvandor
{
struct TrackEntry : System::Object
{
    // The level's name when the entry was made; never changed afterwards.
    System::String* name;
    TrackResult* record0;
    TrackResult* record1;

    void Ctor() {}
};

// The saved text's root object.
struct TrackSaveData : System::Object
{
    System::String* levelSetId;
    RecordList<TrackEntry*>* entries;

    void Ctor() {}
};

struct SaveStore : OrvixEngine::MonoBehaviour
{
    static inline SaveStore* Instance;

    TrackSaveData* data;

    static System::String* SaveStoreKey() { return ORVIX_STR("TrackProgress"); }
    // The catalogue's level names are this prefix and the track number.
    static System::String* LevelNamePrefix() { return ORVIX_STR("Level"); }

    void Ctor();
    void Awake();
    void OnContentReady();
    // A new empty list, then the saved text when there is one.
    void Load();
    // Entries for the level set's levels, matched by track id; the tail by
    // position beyond the level count is removed. Saves nothing.
    void SyncWithCatalogue();
    void Save();
    static void WriteText(System::String* text);
    // The empty text when nothing is saved.
    static System::String* ReadText();
    TrackEntry* FindEntry(std::int32_t number);
    // Mode 0 or 1; any other mode logs an error and gives null.
    TrackResult* GetRecord(std::int32_t mode, std::int32_t number);
    TrackResult* GetRecordForCurrentMode(std::int32_t number);
    std::int32_t GetTrackCount();
    // The race reached another track: the completed one opens in mode 1, the
    // reached one in the current mode (on the last track only its mode 1).
    void UnlockNextLevel();
    // Track 1 unlocked in mode 1 and in the current mode.
    void EnsureFirstTrackUnlocked();
};
} // namespace Kelvandor
