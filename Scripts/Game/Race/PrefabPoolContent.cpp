// The prefab pool's content operations: the carousel's items, the
// collection's tiles and the theme effects built once by the boot, and the
// level pools of a song's track segments, prepared when the song's content
// is loaded and released when it is left.
#include "Scripts/Game/Race/PrefabPool.h"

#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/BundleManager.h"
#include "Scripts/Game/Boot/ContentKeys.h"
#include "Scripts/Game/Boot/SongTable.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Race/BeatObject.h"
#include "Scripts/Game/Race/BeatObjectSpawner.h"
#include "Scripts/Game/Race/ThemeSwapper.h"
#include "Scripts/Game/Race/TrackStreamer.h"
#include "Scripts/Game/Screens/Menu/CollectionPopup.h"
#include "Scripts/Game/Screens/SongCarouselScreen.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Texture.h"

namespace Kelvandor
{
namespace
{
using OrvixEngine::Debug;
using OrvixEngine::GameObject;
using OrvixEngine::Object;
using System::String;
using NameList = System::Collections::Generic::List<String*>;

// Callers get a plain null to test, whether the static was never set or op_Implicit rejects the
// object it still points to.
BootLoader* LevelPoolLoader()
{
    return Object::op_Implicit(BootLoader::instance) ? BootLoader::instance : nullptr;
}

// Null stands both for no loader and for an unknown song, so PrepareLevelPools reports the two
// cases with the same message.
SongRecord* LevelPoolSongRecord(std::int32_t songId)
{
    BootLoader* loader = LevelPoolLoader();
    return loader != nullptr ? loader->FindSongRecord(songId) : nullptr;
}

// The record's distinct segment names in first-seen order.
NameList* LevelPoolNames(SongRecord* record)
{
    // A missing record or segment table gives an empty list and not null, so callers can loop over
    // the result or ask it for Contains without a test.
    auto* names = ScriptNew<NameList>();
    if (record == nullptr || record->segments == nullptr)
        return names;
    for (SongSegment* segment : *record->segments)
    {
        // Segments without a name are dropped here, which lets the callers use each name unguarded
        // as a key and in messages.
        if (segment != nullptr && segment->name != nullptr && !names->Contains(segment->name))
            names->Add(segment->name);
    }
    return names;
}

// The copy takes the prefab's exact name before anyone parks it, because a give-back finds the
// entry through the instance's name. With another name the copy would match no entry.
GameObject* NewPoolInstance(GameObject* prefab)
{
    GameObject* copy = Object::Instantiate(prefab);
    copy->set_name(prefab->get_name());
    return copy;
}

// A missing table counts as 0 songs. Song ids run from 1 up to and including this count, so the
// loops over it start at 1 and do not run at all for 0.
std::int32_t LevelPoolSongCount(BootLoader* loader)
{
    SongTable* songs = loader->dataTable0;
    return songs != nullptr && songs->songs != nullptr ? songs->songs->get_Count() : 0;
}

// The item's image shows the whole texture as its override sprite; false,
// with the prefab's look kept, without a texture or an image.
bool ShowWholeTexture(GameObject* item, OrvixEngine::Texture2D* texture)
{
    // Both the texture and the image are tested before a sprite is made, so a failed call leaves
    // the item untouched.
    OrvixEngine::UI::Image* image = item->GetComponent<OrvixEngine::UI::Image>();
    if (!Object::op_Implicit(texture) || !Object::op_Implicit(image))
        return false;
    // The rectangle is in texture pixels: a 512 by 256 texture gives 0, 0, 512, 256 with the pivot
    // in the middle. Each call makes a new sprite, so a song's carousel item and its collection
    // tile have separate sprites over one texture.
    image->set_overrideSprite(OrvixEngine::Sprite::Create(
        texture,
        OrvixEngine::Rect{0.0f, 0.0f, static_cast<float>(texture->get_width()),
                          static_cast<float>(texture->get_height())},
        OrvixEngine::Vector2{0.5f, 0.5f}));
    return true;
}
} // namespace

std::int32_t PrefabPool::LevelDigit(String* name)
{
    // The pool's level is the song digit the boot reads from segment names.
    return BootLoader::SegmentSongId(name);
}

// Arrays have a fixed length, so both are copied into new ones that are one longer, and the
// caller's two references are replaced. Code that kept the old arrays does not see the new entry.
// The copying grows with the family, which suits set-up and loading, not play.
void PrefabPool::Append(Entries*& entries, FreeLists*& lists, PoolEntry* entry)
{
    const std::int32_t count = entries == nullptr ? 0 : entries->Length();
    Entries* grownEntries = ScriptArrayNew<PoolEntry*>(count + 1);
    FreeLists* grownLists = ScriptArrayNew<FreeList*>(count + 1);
    for (std::int32_t i = 0; i < count; ++i)
    {
        grownEntries->AtUnchecked(i) = entries->AtUnchecked(i);
        // Repairs a list array that is missing or too short. With 3 entries and 2 lists, index 2
        // gets a fresh list here and index 3 the new entry's list, so both arrays leave with
        // length 4.
        grownLists->AtUnchecked(i) =
            lists != nullptr && i < lists->Length() ? lists->AtUnchecked(i) : ScriptNew<FreeList>();
    }
    grownEntries->AtUnchecked(count) = entry;
    grownLists->AtUnchecked(count) = ScriptNew<FreeList>();
    // Both references change only when both arrays are complete, which keeps each entry and its
    // list at the same index.
    entries = grownEntries;
    lists = grownLists;
}

// Compares the entry's key, not the prefab's name that spawning and giving back go by. The segment
// operations use it to tell whether a name is already pooled. Null entries are passed over, and a
// null name finds nothing.
std::int32_t PrefabPool::FindKey(Entries* entries, String* name)
{
    if (entries == nullptr || name == nullptr)
        return -1;
    for (std::int32_t i = 0; i < entries->Length(); ++i)
    {
        PoolEntry* entry = entries->AtUnchecked(i);
        if (entry != nullptr && String::Equals(entry->key, name))
            return i;
    }
    return -1;
}

void PrefabPool::BuildCarouselItems()
{
    BootLoader* loader = LevelPoolLoader();
    SongCarouselScreen* carousel = Object::op_Implicit(SongCarouselScreen::instance)
                                       ? SongCarouselScreen::instance
                                       : nullptr;
    GameObject* prefab = carousel != nullptr ? carousel->listItemPrefab : nullptr;
    if (loader == nullptr || !Object::op_Implicit(prefab))
        return;
    const std::int32_t levels = LevelPoolSongCount(loader);
    if (levels <= 0)
        return;
    // The entry has to exist before the first DespawnContent below, which looks for it by the
    // prefab's name.
    AppendContentEntry(SongCarouselScreen::ItemPrefabName(), prefab, levels);
    for (std::int32_t level = 1; level <= levels; ++level)
    {
        // The boot loaded every cover from its song's bundle before this step.
        GameObject* item = NewPoolInstance(prefab);
        // A failed cover is only logged and the item is parked all the same. The list therefore
        // keeps one item per song in song order: with 3 songs its places 0, 1 and 2 belong to
        // songs 1, 2 and 3.
        if (!ShowWholeTexture(item, LevelCover(loader, level)))
            Debug::LogError(String::Concat(MissingCoverError(), level));
        DespawnContent(item);
    }
}

void PrefabPool::BuildCollectionItems()
{
    BootLoader* loader = LevelPoolLoader();
    CollectionPopup* popup =
        Object::op_Implicit(CollectionPopup::instance) ? CollectionPopup::instance : nullptr;
    GameObject* prefab = popup != nullptr ? popup->tilePrefab : nullptr;
    if (loader == nullptr || !Object::op_Implicit(prefab))
        return;
    ShopCatalogue* catalogue = loader->dataTable3;
    RecordList<RacerItem*>* items = catalogue != nullptr ? catalogue->racers : nullptr;
    // Without a catalogue the count is 0, so the loop below does not touch the null list.
    const std::int32_t themes = items != nullptr ? items->get_Count() : 0;
    const std::int32_t levels = LevelPoolSongCount(loader);

    // The items' pictures, loaded by the boot from each item's bundle.
    AppendContentEntry(CollectionItemsEntry(), prefab, themes);
    for (std::int32_t i = 0; i < themes; ++i)
    {
        RacerItem* item = items->get_Item(i);
        String* name = item != nullptr ? item->name : nullptr;
        OrvixEngine::Texture2D* picture = nullptr;
        // An item without a name skips the lookup but still gets a tile, so the tiles after it
        // keep their places. Its error line then carries a null name.
        if (name != nullptr)
        {
            String* bundle = loader->FindEntry(ContentKeys::ItemGroupName, name).value;
            picture = FindContentTexture(bundle, BootLoader::ItemPictureName(name));
        }
        GameObject* tile = NewPoolInstance(prefab);
        if (!ShowWholeTexture(tile, picture))
            Debug::LogError(String::Concat(MissingItemPictureError(), name));
        DespawnContent(tile);
    }

    // The prefab is the same as in the entry above, so these tiles join that entry's list. With 2
    // racer items and 3 songs, places 0-1 hold pictures, 2-4 covers and 5-7 placeholders, while
    // the lists of this entry and the next stay empty. Changing the order of the three blocks
    // changes what each grid shows.
    AppendContentEntry(CollectionCoversEntry(), prefab, levels);
    for (std::int32_t level = 1; level <= levels; ++level)
    {
        GameObject* tile = NewPoolInstance(prefab);
        if (!ShowWholeTexture(tile, LevelCover(loader, level)))
            Debug::LogError(String::Concat(MissingCollectionCoverError(), level));
        DespawnContent(tile);
    }

    // One texture of the listed ones, which the boot loaded first.
    OrvixEngine::Texture2D* placeholder = nullptr;
    String* placeholderName = catalogue != nullptr ? catalogue->placeholderTexture : nullptr;
    // Looked up once and shared by all placeholder tiles. With no songs there is no tile to fill,
    // so neither the lookup nor the error below takes place.
    if (levels > 0 && placeholderName != nullptr)
    {
        placeholder = FindContentTexture(
            loader->FindEntry(ContentKeys::ItemGroupName, ContentKeys::TextureBundleKey).value,
            placeholderName);
    }
    AppendContentEntry(CollectionPlaceholdersEntry(), prefab, levels);
    // Reported once for the whole group, also when the catalogue names no texture. That is why the
    // loop below ignores the result of ShowWholeTexture.
    if (levels > 0 && !Object::op_Implicit(placeholder))
        Debug::LogError(String::Concat(MissingPlaceholderError(), placeholderName));
    for (std::int32_t level = 1; level <= levels; ++level)
    {
        GameObject* tile = NewPoolInstance(prefab);
        ShowWholeTexture(tile, placeholder);
        DespawnContent(tile);
    }
}

// Only records the entry and its empty list. The count creates nothing by itself; the caller makes
// and parks that many instances.
void PrefabPool::AppendContentEntry(String* key, GameObject* prefab, std::int32_t count)
{
    auto* entry = ScriptNew<PoolEntry>();
    entry->key = key;
    entry->prefab = prefab;
    entry->count = count;
    Append(itemEntries, itemFree, entry);
}

// The loader must not be null; the callers have tested it. A song without a record, assets or
// texture name gives null before any bundle is asked, and the caller then reports the missing
// cover.
OrvixEngine::Texture2D* PrefabPool::LevelCover(BootLoader* loader, std::int32_t level)
{
    SongRecord* record = loader->FindSongRecord(level);
    String* textureName =
        record != nullptr && record->assets != nullptr ? record->assets->textureName : nullptr;
    if (textureName == nullptr)
        return nullptr;
    return FindContentTexture(loader->FindSongEntry(level, ContentKeys::SongBundleKey).value,
                              textureName);
}

void PrefabPool::BuildContentPools()
{
    BuildCarouselItems();
    BuildCollectionItems();
    // The two builders above test the loader for themselves, so this early return skips nothing
    // but the hit effects.
    BootLoader* loader = LevelPoolLoader();
    if (loader == nullptr || loader->dataTable3 == nullptr || loader->dataTable3->racers == nullptr)
        return;
    String* bundle = loader->FindEntry(ContentKeys::ItemGroupName, ContentKeys::ItemVariantBundleKey)
                         .value;
    // An effect's asset name is prefix, lower-case kind name, separator and item id. Index 0 is
    // the tap effect and 1 the hold effect, and `counts` uses the same index.
    String* prefixes[] = {
        String::Concat(BeatObject::HitEffectPrefix(),
                       BeatObjectSpawner::KindName(0)->ToLowerInvariant(),
                       BeatObject::HitEffectSeparator()),
        String::Concat(BeatObject::HitEffectPrefix(),
                       BeatObjectSpawner::KindName(1)->ToLowerInvariant(),
                       BeatObject::HitEffectSeparator())};
    const std::int32_t counts[] = {kTapEffectCount, kHoldEffectCount};
    for (RacerItem* item : *loader->dataTable3->racers)
    {
        if (item == nullptr || item->id == nullptr)
            continue;
        for (std::int32_t k = 0; k < 2; ++k)
        {
            String* assetName = String::Concat(prefixes[k], item->id);
            GameObject* prefab = FindContentPrefab(bundle, assetName);
            // A missing prefab costs only this one effect; the item's other effect and the later
            // items are still built. If all are found, 5 items give 10 entries and 5 * (12 + 4) =
            // 80 parked instances.
            if (!Object::op_Implicit(prefab))
            {
                Debug::LogError(String::Concat(MissingEffectPrefabError(), assetName));
                continue;
            }
            auto* entry = ScriptNew<PoolEntry>();
            entry->key = assetName;
            entry->prefab = prefab;
            entry->count = counts[k];
            Append(itemEntries, itemFree, entry);
            for (std::int32_t n = 0; n < counts[k]; ++n)
                DespawnContent(NewPoolInstance(prefab));
        }
    }
}

GameObject* PrefabPool::FindContentPrefab_Impl(String* bundle, String* asset)
{
    return BundleManager::GetAsset<GameObject>(bundle, asset);
}

OrvixEngine::Texture2D* PrefabPool::FindContentTexture_Impl(String* bundle, String* asset)
{
    return BundleManager::GetAsset<OrvixEngine::Texture2D>(bundle, asset);
}

GameObject* PrefabPool::FindLevelPrefab_Impl(String* name)
{
    BootLoader* loader = LevelPoolLoader();
    if (loader == nullptr)
        return nullptr;
    // The bundle follows from the segment's own name, not from the song being prepared. The lookup
    // goes through the virtual FindContentPrefab, so replacing that one also changes the level
    // prefabs.
    return FindContentPrefab(loader->SegmentBundleRef(name).value, name);
}

void PrefabPool::PrepareLevelPools(std::int32_t songId)
{
    SongRecord* record = LevelPoolSongRecord(songId);
    if (record == nullptr)
    {
        Debug::LogError(String::Concat(MissingSongRecordError(), songId));
        return;
    }
    // Names that already have an entry are left out, so preparing a song twice, or one that shares
    // segments with a pooled song, adds no second entry.
    auto* collected = ScriptNew<NameList>();
    for (String* name : *LevelPoolNames(record))
    {
        if (FindKey(segmentEntries, name) < 0)
            collected->Add(name);
    }
    for (String* name : *collected)
    {
        // Checked before the catalog is asked: a name from downloaded content
        // that carries no level must not end the boot.
        const std::int32_t level = LevelDigit(name);
        if (level < 0)
        {
            Debug::LogError(String::Concat(BadLevelNameError(), name));
            continue;
        }
        GameObject* prefab = FindLevelPrefab(name);
        // Unlike a bad name, a missing prefab ends the whole preparation. If B is missing from A,
        // B, C, then A stays pooled and C is not tried; a later call takes up B and C again.
        if (!Object::op_Implicit(prefab))
        {
            Debug::LogError(String::Concat(MissingLevelPrefabError(), name, " for song ", songId));
            return;
        }
        Debug::Log(String::Concat(LevelPrefabLog(), name));
        auto* entry = ScriptNew<PoolEntry>();
        entry->key = name;
        entry->prefab = prefab;
        entry->count = kLevelPoolCount;
        // Appended before the copies are made, since DespawnSegment needs the entry to park them
        // in.
        Append(segmentEntries, segmentFree, entry);
        for (std::int32_t n = 0; n < kLevelPoolCount; ++n)
        {
            GameObject* copy = NewPoolInstance(prefab);
            ScriptArray<ThemeSwapper*>* themed = copy->GetComponentsInChildren<ThemeSwapper>(true);
            // The song id given to the theme swappers is the digit from the segment's name, not
            // `songId`: a segment whose name says 2 gets 2 even when song 5 is being prepared. It
            // is set before parking, so a spawned copy is ready.
            for (std::int32_t k = 0; themed != nullptr && k < themed->Length(); ++k)
                themed->At(k)->SetSongId(level);
            DespawnSegment(copy);
        }
    }
}

void PrefabPool::ReleaseLevelPools(std::int32_t songId)
{
    NameList* names = LevelPoolNames(LevelPoolSongRecord(songId));
    // Song 1's segments stay pooled for good. Releasing song 1 itself therefore only gives back
    // its live segments and destroys no pool.
    NameList* kept = LevelPoolNames(LevelPoolSongRecord(1));
    TrackStreamer* track =
        Object::op_Implicit(TrackStreamer::instance) ? TrackStreamer::instance : nullptr;
    for (std::int32_t i = 0; i < names->get_Count(); ++i)
    {
        String* name = names->get_Item(i);
        std::int32_t index = FindKey(segmentEntries, name);
        if (index < 0)
            continue;
        // Live segments go back first, also for names that are kept. For the others this puts the
        // instances into the free lists, where the loop below finds and destroys them.
        if (track != nullptr)
            track->DespawnSegmentsNamed(name, false);
        if (kept->Contains(name))
            continue;
        const std::int32_t poolCount = segmentEntries->Length();
        Debug::Log(String::Concat(String::Concat(ReleaseLogPart1(), i, ReleaseLogPart2(), name),
                                  String::Concat(ReleaseLogPart3(), poolCount)));
        // Searches every list of the family and not just the one at `index`, because an instance
        // is parked by its prefab's name while `index` was found by key.
        for (std::int32_t l = 0; segmentFree != nullptr && l < segmentFree->Length(); ++l)
        {
            FreeList* list = segmentFree->AtUnchecked(l);
            if (list == nullptr)
                continue;
            // Runs from the end because RemoveAt shifts the later elements down; going forward
            // would skip the element after each removed one.
            for (std::int32_t n = list->get_Count() - 1; n >= 0; --n)
            {
                GameObject* parked = list->get_Item(n);
                if (!Object::op_Implicit(parked) || !String::Equals(parked->get_name(), name))
                    continue;
                // Out of the list before it is destroyed, so that no later spawn can be handed a
                // destroyed instance.
                list->RemoveAt(n);
                Object::Destroy(parked);
            }
        }
        // The giving back above may not have moved the entry; look again.
        index = FindKey(segmentEntries, name);
        const std::int32_t count = segmentEntries->Length();
        Entries* fewerEntries = ScriptArrayNew<PoolEntry*>(count - 1);
        FreeLists* fewerLists = ScriptArrayNew<FreeList*>(count - 1);
        // `out` falls one behind `e` once the removed entry is passed. With 4 entries and index 1,
        // entries 0, 2 and 3 move to places 0, 1 and 2, each together with its list.
        for (std::int32_t e = 0, out = 0; e < count; ++e)
        {
            if (e == index)
                continue;
            fewerEntries->AtUnchecked(out) = segmentEntries->AtUnchecked(e);
            fewerLists->AtUnchecked(out) = segmentFree != nullptr && e < segmentFree->Length()
                                               ? segmentFree->AtUnchecked(e)
                                               : ScriptNew<FreeList>();
            ++out;
        }
        segmentEntries = fewerEntries;
        segmentFree = fewerLists;
    }
}
} // namespace Kelvandor
