// The start scene's boot behaviour: the content catalog and the loaded data
// tables the rest of the game reads through its static instance, and the
// catalog's look-ups. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Boot/BundleLoaderBase.h"
#include "Scripts/Game/Boot/ContentCatalog.h"

#include <cstdint>

namespace OrvixEngine
{
struct AssetBundle;
struct TextAsset;
struct WWW;
} // namespace OrvixEngine

namespace Kelvandor
{
struct LevelSet;
struct RaceTuningTable;
struct ShopCatalogue;
struct EffectsTable;
struct RewardConfig;
struct SongTable;
struct BootLoader;

// FetchCatalog's coroutine.
struct CatalogFetchRoutine : ScriptIterator
{
    BootLoader* owner;
    OrvixEngine::WWW* request;

    bool MoveNext_Impl();
};

struct BootLoader : BundleLoaderBase
{
    // The loader that woke last.
    static inline BootLoader* instance;
    // The downloaded catalog bundle, kept loaded (the bundle manager does
    // not know it); null until a download succeeded.
    static inline OrvixEngine::AssetBundle* catalogBundle;

    // The catalog text shipped with the application, used when downloaded
    // content is off.
    OrvixEngine::TextAsset* builtInCatalog;
    // Null until FetchCatalog read one.
    ContentCatalog* catalog;
    SongTable* dataTable0;
    LevelSet* dataTable1;
    RaceTuningTable* dataTable2;
    ShopCatalogue* dataTable3;
    EffectsTable* dataTable4;
    RewardConfig* dataTable5;

    void Awake();

    // The first named group of that name, its first entry of that key
    // (song id 0). A missing catalog, group or entry raises
    // KeyNotFoundException naming the group and the key.
    CatalogRef FindEntry(System::String* groupName, System::String* entryKey);
    // The same in the song group SongGroupPrefix + songId in decimal.
    CatalogRef FindSongEntry(std::int32_t songId, System::String* entryKey);
    // Sets `catalog`: the built-in text with downloaded content off; online
    // the catalog bundle through the download cache (its text then stored);
    // offline the stored text. A failure leaves it unset and logs why.
    System::Collections::IEnumerator* FetchCatalog();

    // The catalog a text describes; null, with the reader's error logged,
    // for an empty text or one that is not a catalog.
    static ContentCatalog* ReadCatalog(System::String* text);
};
} // namespace Kelvandor
