// The game scene's boot behaviour: waits for the connection check's first
// answer, loads the catalog, the bundles, the six data tables and the content
// they name, announces BootFinished, loads the current song's content, starts
// the services and hands over to the game flow. The rest of the game reads
// the catalog and the tables through its static instance. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/Game/Boot/BundleLoaderBase.h"
#include "Scripts/Game/Boot/ConnectionVerifier.h"
#include "Scripts/Game/Boot/ContentCatalog.h"

#include <cstdint>

namespace OrvixEngine
{
struct AssetBundle;
struct GameObject;
struct Object;
struct RectTransform;
struct TextAsset;
struct WWW;
} // namespace OrvixEngine

namespace System
{
struct Type;
}

namespace Kelvandor
{
struct LevelSet;
struct RaceTuningTable;
struct ShopCatalogue;
struct EffectsTable;
struct RewardConfig;
struct SongRecord;
struct SongTable;
struct BootLoader;

// FetchCatalog's coroutine.
struct CatalogFetchRoutine : ScriptIterator
{
    BootLoader* owner;
    OrvixEngine::WWW* request;

    bool MoveNext_Impl();
};

// The boot's coroutines, one object per kind; `kind` picks the routine.
struct BootRoutineState : ScriptIterator
{
    enum Kind : std::int32_t
    {
        kDelayedBoot,
        kBoot,
        kLoadContent,
        kGroupList,
        kGroup,
        kListedTextures,
        kItemAssets,
        kSongTextures,
        kItemVariants,
        kProgress,
    };

    BootLoader* owner;
    std::int32_t kind;
    RecordList<CatalogGroup*>* groups;
    CatalogGroup* group;
    std::int32_t index;
    // The bundle a content step loads from, its local flag and the asset
    // name being loaded.
    System::String* bundle;
    bool isLocal;
    System::String* asset;
    System::Type* type;
    // How many loads a content step makes.
    std::int32_t count;
    // The progress cycle's bar width, start time and length in seconds.
    float width;
    float start;
    float duration;

    bool MoveNext_Impl();

private:
    bool RunDelayedBoot();
    bool RunBoot();
    bool RunLoadContent();
    bool RunGroups();
    bool RunContentStep();
    bool RunProgress();
    // Ends the routine from inside a loop.
    bool Stop();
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
    // Carries an image and a rectangle transform.
    OrvixEngine::GameObject* loadingBar;
    // Objects of the application itself, searched by name for song id -1;
    // null reads as empty.
    System::Collections::Generic::List<OrvixEngine::Object*>* builtInObjects;
    // Null until FetchCatalog read one.
    ContentCatalog* catalog;
    SongTable* dataTable0;
    LevelSet* dataTable1;
    RaceTuningTable* dataTable2;
    ShopCatalogue* dataTable3;
    EffectsTable* dataTable4;
    RewardConfig* dataTable5;
    // The all-assets bundles loaded as a whole, one reference each; song 1's
    // are never removed. Made on first use.
    System::Collections::Generic::List<CatalogRef>* loadedSongBundles;
    // The boot routine has been started; cleared when it stopped for
    // missing content, so the next Online status starts it again.
    bool bootStarted;
    // The frame the current loading step began in.
    float stepStartFrame;
    OrvixEngine::RectTransform* loadingBarRect;
    // The boot stopped for missing content: it never hands over, and only an
    // Online status starts it again.
    bool bootFailed;
    // GameFlow::StartGame was called: later missing content (a song the game
    // flow loads) is only reported.
    bool handedOver;

    void Awake();
    // The instance, the bar's rect and the connection status listener.
    void Setup();
    // Starts the boot at the first status other than Checking, or 4 s after
    // a Checking.
    void OnConnectionStatus(ConnectionStatus status);
    System::Collections::IEnumerator* DelayedBoot();
    System::Collections::IEnumerator* BootRoutine();
    System::Collections::IEnumerator* LoadContent();
    System::Collections::IEnumerator* LoadGroupListBundles(RecordList<CatalogGroup*>* groups);
    System::Collections::IEnumerator* LoadGroupBundles(CatalogGroup* group);
    System::Collections::IEnumerator* LoadListedTextures();
    System::Collections::IEnumerator* LoadItemAssets();
    System::Collections::IEnumerator* LoadSongTextures();
    System::Collections::IEnumerator* LoadItemVariantAssets();
    // One cycle of the loading bar, as long in seconds as the last step
    // took frames divided by 45.
    System::Collections::IEnumerator* AnimateProgress();
    // Stops a fresh enumerator (which stops nothing) and starts a new cycle;
    // earlier cycles keep running.
    void StartProgressAnimation();
    // Logs at error level what is missing, turns the bar red and stops the
    // boot short of the hand-over until the next Online status.
    void ReportMissingContent(System::String* what);

    // An item's picture in its bundle: ItemPicturePrefix, then the item's
    // name without its first three characters.
    static System::String* ItemPictureName(System::String* itemName);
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

    // Song content (SongContent.cpp)
    // The first record of the songs table named SongGroupPrefix + songId in
    // decimal; null when there is none (or no table).
    SongRecord* FindSongRecord(std::int32_t songId);
    // One song's beat map, music clip and track segments, loaded and handed
    // to the song player, the game audio and the track streamer. Content
    // that cannot be had is reported by name and ends the routine.
    System::Collections::IEnumerator* LoadSongContent(std::int32_t songId);
    // The song's segment prefabs, each distinct name loaded once, and each
    // all-assets bundle once; then the specs registered with the streamer.
    System::Collections::IEnumerator* LoadSongSegments(std::int32_t songId);
    // The catalog entries of the song whose id a segment name carries (see
    // SegmentSongId). A name that carries none raises ArgumentException
    // naming it; a missing entry raises as FindSongEntry does.
    CatalogRef SegmentBundleRef(System::String* segmentName);
    CatalogRef SegmentAllAssetsRef(System::String* segmentName);
    // Gives up the loaded assets of every song but song 1 (the bundles stay
    // open, so a later LoadSongContent loads them again).
    void UnloadOtherSongs();
    // Song -1: the first of builtInObjects with that name, the catalog
    // untouched. Any other: the object of that name in the song's
    // all-assets load. Null when there is none.
    OrvixEngine::Object* GetSongObject(std::int32_t songId, System::String* assetName);
    template <class T> T* GetSongAsset(std::int32_t songId, System::String* assetName)
    {
        return ScriptAs<T>(GetSongObject(songId, assetName));
    }
    // The sixth character of the name's part before its first hyphen (the
    // whole name when it has none) read as a decimal digit; -1 when that
    // part is shorter or the character is no digit 0-9.
    static std::int32_t SegmentSongId(System::String* segmentName);
};
} // namespace Kelvandor
