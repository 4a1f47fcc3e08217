/*
 * Keeps instances of prefabs for reuse in three families: general, segment and item. A family is
 * an array of entries with a parallel array of free lists, so an entry's index also finds its
 * list. The public spawn and despawn methods choose the family, while Take and Park do the work.
 * An instance finds its way back by name, so it must keep the name of its prefab while it is out.
 * Awake sets the root and the lists that Park depends on.
 */
#include "Scripts/Game/Race/PrefabPool.h"

#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::GameObject;
using OrvixEngine::Object;
using System::String;

String* PrefabPool::SegmentMissingLog()
{
    return ORVIX_STR("Segment pool has nothing for ");
}
String* PrefabPool::AlreadyParkedLog()
{
    return ORVIX_STR("Pool refused an instance given back while parked: ");
}

void PrefabPool::Awake()
{
    instance = this;
    // Set before the pools are filled, because Park moves the new copies under this object.
    poolRoot = get_gameObject();
    // The families filled later start with a list per entry the scene gave.
    if (segmentFree == nullptr)
        segmentFree = NewFreeLists(segmentEntries);
    if (itemFree == nullptr)
        itemFree = NewFreeLists(itemEntries);
    FillPrefabPools();
}

void PrefabPool::Refill()
{
    FillPrefabPools();
}

void PrefabPool::FillPrefabPools()
{
    // Made before the null test, so without entries generalFree is an empty array and not null.
    generalFree = NewFreeLists(generalEntries);
    if (generalEntries == nullptr)
        return;
    for (std::int32_t i = 0; i < generalEntries->Length(); ++i)
    {
        PoolEntry* entry = generalEntries->AtUnchecked(i);
        // An entry without a prefab gets no copies, but its empty list stays so that the later
        // indices still match.
        if (entry == nullptr || !Object::op_Implicit(entry->prefab))
            continue;
        // With a defaultCount of 5, an entry count of 0 or -1 makes 5 copies and a count of 2
        // makes 2.
        const std::int32_t count = entry->count <= 0 ? defaultCount : entry->count;
        for (std::int32_t n = 0; n < count; ++n)
        {
            GameObject* copy = Object::Instantiate(entry->prefab);
            // Despawn looks the entry up by this name; under another name the copy would be left
            // active and outside the pool.
            copy->set_name(entry->prefab->get_name());
            Despawn(copy);
        }
    }
}

PrefabPool::FreeLists* PrefabPool::NewFreeLists(Entries* entries)
{
    const std::int32_t count = entries == nullptr ? 0 : entries->Length();
    FreeLists* lists = ScriptArrayNew<FreeList*>(count);
    for (std::int32_t i = 0; i < count; ++i)
        lists->AtUnchecked(i) = ScriptNew<FreeList>();
    return lists;
}

// Gives the index of the first entry whose prefab has this name, or -1. If two entries share a
// name, Take and Park both use the first one's list.
std::int32_t PrefabPool::FindEntry(Entries* entries, String* name)
{
    if (entries == nullptr || name == nullptr)
        return -1;
    for (std::int32_t i = 0; i < entries->Length(); ++i)
    {
        PoolEntry* entry = entries->AtUnchecked(i);
        if (entry != nullptr && Object::op_Implicit(entry->prefab) &&
            String::Equals(entry->prefab->get_name(), name))
            return i;
    }
    return -1;
}

GameObject* PrefabPool::Take(Entries* entries, FreeLists* lists, String* name, bool grow)
{
    const std::int32_t index = FindEntry(entries, name);
    if (index < 0)
        return nullptr;
    // A missing or too short list array counts as an empty list, so Take can still create a copy
    // if grow is set.
    FreeList* free =
        lists != nullptr && index < lists->Length() ? lists->AtUnchecked(index) : nullptr;
    if (free != nullptr && free->get_Count() > 0)
    {
        // Taken from the front while Park adds at the back: if A and then B were given back, A
        // goes out first.
        GameObject* parked = free->get_Item(0);
        free->RemoveAt(0);
        parked->get_transform()->SetParent(nullptr, true);
        parked->SetActive(true);
        return parked;
    }
    // Here the name is known but no instance is free. The caller gets null, as for an unknown
    // name.
    if (!grow)
        return nullptr;
    GameObject* prefab = entries->AtUnchecked(index)->prefab;
    GameObject* copy = Object::Instantiate(prefab);
    // The new copy enters no list yet; it joins the pool when it is first given back.
    copy->set_name(prefab->get_name());
    return copy;
}

// Both conditions are needed: an instance that was merely switched off during play is not under
// the root, so it can still be given back.
bool PrefabPool::IsParked(GameObject* instance)
{
    // The instance's own state, no list search: parked means inactive under the root.
    return !instance->get_activeSelf() && Object::op_Implicit(poolRoot) &&
           Object::op_Equality(instance->get_transform()->get_parent(), poolRoot->get_transform());
}

void PrefabPool::Park(Entries* entries, FreeLists* lists, GameObject* instance)
{
    if (!Object::op_Implicit(instance))
        return;
    const std::int32_t index = FindEntry(entries, instance->get_name());
    // An instance whose name matches no entry of this family is left as it is, still active if it
    // was.
    if (index < 0)
        return;
    if (IsParked(instance))
    {
        // A second give-back would let the instance out twice.
        if (OrvixEngine::Debug::get_isDebugBuild())
            OrvixEngine::Debug::LogWarning(
                String::Concat(AlreadyParkedLog(), instance->get_name()));
        return;
    }
    // Deactivating and moving under the root together make IsParked true, which is what stops a
    // second give-back from adding the instance again.
    instance->SetActive(false);
    instance->get_transform()->SetParent(ScriptNullCheck(poolRoot)->get_transform(), true);
    // The lookup is checked, so the family's list array must be at least as long as its entries.
    ScriptNullCheck(ScriptNullCheck(lists)->At(index))->Add(instance);
}

GameObject* PrefabPool::Spawn(String* name, bool grow)
{
    return Take(generalEntries, generalFree, name, grow);
}

void PrefabPool::Despawn(GameObject* instance)
{
    Park(generalEntries, generalFree, instance);
}

GameObject* PrefabPool::SpawnSegment(String* name, bool grow)
{
    GameObject* spawned = Take(segmentEntries, segmentFree, name, grow);
    // Logged for an unknown name and for an empty list without grow alike. Null is still returned,
    // so callers have to test for it.
    if (spawned == nullptr)
        OrvixEngine::Debug::Log(String::Concat(SegmentMissingLog(), name));
    return spawned;
}

void PrefabPool::DespawnSegment(GameObject* instance)
{
    Park(segmentEntries, segmentFree, instance);
}

GameObject* PrefabPool::SpawnContent(String* name, bool create)
{
    // Take activates a reused instance itself but leaves a new copy in whatever state it was
    // created, hence the test below.
    GameObject* spawned = Take(itemEntries, itemFree, name, create);
    // A created copy is handed out like a pooled one: active, at the root.
    if (spawned != nullptr && !spawned->get_activeSelf())
        spawned->SetActive(true);
    return spawned;
}

void PrefabPool::DespawnContent(GameObject* instance)
{
    Park(itemEntries, itemFree, instance);
}

namespace
{
ORVIX_SCRIPT_CLASS(PoolEntry, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(key, prefab, count);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(PrefabPool, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(generalEntries, segmentEntries, itemEntries, generalFree, segmentFree, itemFree,
                 defaultCount, poolRoot);
    ORVIX_CONSTRUCTOR();
    ORVIX_VIRTUALS(FindLevelPrefab, FindContentPrefab, FindContentTexture);
    ORVIX_METHODS(Awake, Refill, FillPrefabPools, Spawn, Despawn, SpawnSegment, DespawnSegment,
                  SpawnContent, DespawnContent, BuildContentPools, BuildCollectionItems,
                  PrepareLevelPools, ReleaseLevelPools, LevelDigit);
}
} // namespace
} // namespace Kelvandor
