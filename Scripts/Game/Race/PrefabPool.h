// The scene's pool of ready-made prefab instances, so that nothing is
// created or destroyed while the music plays. Three families (general,
// track segments, menu items), each an entry array with one first-in
// first-out free list per entry at the same index; an entry and its list are
// appended and removed together. Instances are matched to entries by name:
// every instance carries exactly its prefab's name, and the first entry
// whose prefab has that name (ordinal) wins. A parked instance is inactive,
// under `poolRoot` and in its list once. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct Texture2D;
}

namespace Kelvandor
{
struct BootLoader;

struct PoolEntry : System::Object
{
    // A label; matching uses the prefab's name.
    System::String* key;
    OrvixEngine::GameObject* prefab;
    // Instances made at set-up; 0 or less means the pool's defaultCount.
    std::int32_t count;

    void Ctor() {}
};

struct PrefabPool : OrvixEngine::MonoBehaviour
{
    using FreeList = System::Collections::Generic::List<OrvixEngine::GameObject*>;
    using Entries = ScriptArray<PoolEntry*>;
    using FreeLists = ScriptArray<FreeList*>;

    static inline PrefabPool* instance;

    Entries* generalEntries;
    Entries* segmentEntries;
    Entries* itemEntries;
    FreeLists* generalFree;
    FreeLists* segmentFree;
    FreeLists* itemFree;
    std::int32_t defaultCount;
    OrvixEngine::GameObject* poolRoot;

    void Ctor() { defaultCount = 3; }

    void Awake();
    // Fills the general family again; nothing of the game calls it.
    void Refill();
    // New free lists for the general entries, each filled with its count.
    void FillPrefabPools();

    // A parked instance at the scene root, activated; with grow a new copy
    // when the list is empty; null for an unknown name.
    OrvixEngine::GameObject* Spawn(System::String* name, bool grow);
    void Despawn(OrvixEngine::GameObject* instance);
    // As Spawn, logging the name when it gives nothing.
    OrvixEngine::GameObject* SpawnSegment(System::String* name, bool grow);
    void DespawnSegment(OrvixEngine::GameObject* instance);
    // The item family; a created instance is handed out active at the root.
    OrvixEngine::GameObject* SpawnContent(System::String* name, bool create);
    void DespawnContent(OrvixEngine::GameObject* instance);

    // The content operations (PrefabPoolContent.cpp). The segment family
    // holds the level pools of the songs' track segments, keyed by the
    // segment's asset name; "level" is the song id.
    // Once at boot, in this order: the carousel's items; the collection's
    // tiles (BuildCollectionItems); the hit effects of every racer item's
    // theme, from the item variants' bundle: 12 of the tap effect and 4 of
    // the hold effect each.
    void BuildContentPools();
    // The song carousel's list items: one entry named like its list-item
    // prefab, an instance per song of the songs table showing the song's
    // cover as its image's override sprite, each parked. Nothing without the
    // carousel or its prefab; a cover missing from its bundle is reported
    // and its item keeps the prefab's look.
    void BuildCarouselItems();
    // The collection popup's tiles, three entries of its tile prefab: one
    // tile per racer item showing the item's picture, one per song showing
    // its cover and one per song showing the catalogue's placeholder
    // texture. The entries share the prefab, so every tile is parked in the
    // first entry's list, in that order, which is the order the popup's
    // three grids take them in. Nothing without the popup or its prefab; a
    // missing texture is reported and its tile keeps the prefab's look.
    void BuildCollectionItems();
    // The song record's segment names not pooled yet, two parked instances
    // each; a name without a level digit is reported and skipped.
    void PrepareLevelPools(std::int32_t songId);
    // The song's live segments given back; the pools of names song 1 does not
    // share destroyed with their instances.
    void ReleaseLevelPools(std::int32_t songId);
    // The segment prefab of that asset name from its song's bundle; null
    // when it is not there.
    ORVIX_VIRTUAL(FindLevelPrefab) OrvixEngine::GameObject* FindLevelPrefab_Impl(System::String* name);
    // The prefab of that asset name among the bundle's loaded assets; null
    // when it is not there.
    ORVIX_VIRTUAL(FindContentPrefab)
    OrvixEngine::GameObject* FindContentPrefab_Impl(System::String* bundle, System::String* asset);
    // The texture of that asset name among the bundle's loaded assets;
    // null when it is not there.
    ORVIX_VIRTUAL(FindContentTexture)
    OrvixEngine::Texture2D* FindContentTexture_Impl(System::String* bundle, System::String* asset);
    // The level digit of an asset name: the sixth character of the part
    // before the first '-'; -1 when that part is shorter or it is no digit.
    static std::int32_t LevelDigit(System::String* name);

    static constexpr std::int32_t kLevelPoolCount = 2;
    static constexpr std::int32_t kTapEffectCount = 12;
    static constexpr std::int32_t kHoldEffectCount = 4;
    static System::String* LevelPrefabLog() { return ORVIX_STR("Level pool prefab: "); }
    static System::String* BadLevelNameError()
    {
        return ORVIX_STR("Level pool skips a segment name without a level digit: ");
    }
    static System::String* MissingLevelPrefabError()
    {
        return ORVIX_STR("Level pools not prepared, no segment prefab ");
    }
    static System::String* MissingSongRecordError()
    {
        return ORVIX_STR("Level pools not prepared, no song record for song ");
    }
    static System::String* MissingEffectPrefabError()
    {
        return ORVIX_STR("Content pool has no theme effect prefab ");
    }
    static System::String* MissingCoverError()
    {
        return ORVIX_STR("Content pool has no cover texture for the carousel item of song ");
    }
    // The collection's three entry names: item pictures, song covers,
    // placeholders.
    static System::String* CollectionItemsEntry() { return ORVIX_STR("CollectionItems"); }
    static System::String* CollectionCoversEntry() { return ORVIX_STR("CollectionCovers"); }
    static System::String* CollectionPlaceholdersEntry()
    {
        return ORVIX_STR("CollectionPlaceholders");
    }
    static System::String* MissingItemPictureError()
    {
        return ORVIX_STR("Content pool has no picture texture for the collection tile of item ");
    }
    static System::String* MissingCollectionCoverError()
    {
        return ORVIX_STR("Content pool has no cover texture for the collection tile of song ");
    }
    static System::String* MissingPlaceholderError()
    {
        return ORVIX_STR("Content pool has no placeholder texture for the collection tiles: ");
    }
    static System::String* ReleaseLogPart1() { return ORVIX_STR("Releasing level pool "); }
    static System::String* ReleaseLogPart2() { return ORVIX_STR(": "); }
    static System::String* ReleaseLogPart3() { return ORVIX_STR(", level pools: "); }

    // The debug line of a segment spawn that gives nothing, before the name.
    static System::String* SegmentMissingLog();
    // The debug line of a refused give-back of a parked instance.
    static System::String* AlreadyParkedLog();

private:
    // The index of the first entry whose prefab is named `name`, or -1.
    static std::int32_t FindEntry(Entries* entries, System::String* name);
    OrvixEngine::GameObject* Take(Entries* entries, FreeLists* lists, System::String* name,
                                  bool grow);
    void Park(Entries* entries, FreeLists* lists, OrvixEngine::GameObject* instance);
    bool IsParked(OrvixEngine::GameObject* instance);
    // A new entry of the item family, with its list.
    void AppendContentEntry(System::String* key, OrvixEngine::GameObject* prefab,
                            std::int32_t count);
    // A song's cover texture from its song bundle; null when the song has
    // none or the bundle does not hold it.
    OrvixEngine::Texture2D* LevelCover(BootLoader* loader, std::int32_t level);
    // A new entry and its empty list appended to the family.
    static void Append(Entries*& entries, FreeLists*& lists, PoolEntry* entry);
    // The index of the first entry whose key is `name`, or -1.
    static std::int32_t FindKey(Entries* entries, System::String* name);
    // One empty list per entry, for a family whose lists are missing.
    static FreeLists* NewFreeLists(Entries* entries);
};
} // namespace Kelvandor
