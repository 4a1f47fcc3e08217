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

namespace Kelvandor
{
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
    // One empty list per entry, for a family whose lists are missing.
    static FreeLists* NewFreeLists(Entries* entries);
};
} // namespace Kelvandor
