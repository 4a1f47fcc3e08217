/*
 * Fills and queries one static table that pairs each manager slot with a class ID and a live
 * manager pointer. BuildGlobalManagerTable has to run first, since the loaders take a class ID of
 * -1 to mean that the slot stays empty. The file loaders read the stored managers through the
 * persistent manager bridge, sort them by class and pick one per slot; validation and the fill
 * after a scene load work from the live objects instead. The table does not own its managers:
 * overwriting or clearing a pointer destroys nothing.
 */
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Objects/PersistentManagerBridge.h"

#include <algorithm>
#include <functional>

namespace
{
// Indexed by slot, so the order must match GlobalManagerSlot. A name also has to equal the
// registered class name, because BuildGlobalManagerTable looks the ID up by it.
constexpr const char* kSlotClassNames[kGlobalManagerCount] = {
    "PlayerSettings",
    "InputManager",
    "TagManager",
    "AudioManager",
    "ScriptMapper",
    "MonoManager",
    "GraphicsSettings",
    "TimeManager",
    "DelayedCallManager",
    "PhysicsManager",
    "BuildSettings",
    "QualitySettings",
    "ResourceManager",
    "NetworkManager",
    "MasterServerInterface",
    "NavMeshAreas",
    "Physics2DSettings",
    "OrvixAdsSettings",
    "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager",
    "OrvixAnalyticsManager",
    "SceneSettings",
    "RenderSettings",
    "LightmapSettings",
    "NavMeshSettings",
};

// The settings managers needed before graphics, in loading order.
constexpr int kNoGraphicsSlots[] = {
    kManagerPlayerSettings,   kManagerInputManager,    kManagerBuildSettings,
    kManagerGraphicsSettings, kManagerQualitySettings, kManagerRuntimeInitializeOnLoadManager};

constexpr const char* kPersistentManagerMissing = "the persistent manager is not available";

// Value initialization nulls the pointers but would leave the class IDs at 0, so they are set to
// -1, the mark of a slot without a class. Being constexpr, it lets s_Table be ready before any
// dynamic initializer runs.
constexpr GlobalManagerTable MakeEmptyTable()
{
    GlobalManagerTable table{};
    for (int& classID : table.classIDs)
        classID = -1;
    return table;
}

constinit GlobalManagerTable s_Table = MakeEmptyTable();

bool IsValidSlot(int slot)
{
    return slot >= 0 && slot < kGlobalManagerCount;
}

// Bit n stands for slot n: the mask 0x41 selects slots 0 and 6. The slot must stay below 32, the
// width of the mask.
bool IsSlotInMask(std::uint32_t mask, int slot)
{
    return (mask >> slot) & 1u;
}

struct LoadedManager
{
    int classID;
    InstanceID instanceID;
};

// Holds the persistent manager's lock for a scope, so that listing a file and loading from it
// happen under one lock and each way out of the scope releases it.
class PersistentManagerAutoLock
{
public:
    explicit PersistentManagerAutoLock(IPersistentManagerBridge& bridge) : m_Bridge(bridge)
    {
        m_Bridge.Lock();
    }
    ~PersistentManagerAutoLock() { m_Bridge.Unlock(); }
    PersistentManagerAutoLock(const PersistentManagerAutoLock&) = delete;
    PersistentManagerAutoLock& operator=(const PersistentManagerAutoLock&) = delete;

private:
    IPersistentManagerBridge& m_Bridge;
};

// Lists the stored objects of the file, loads every GlobalGameManager among
// them and returns (class ID, instance ID) pairs sorted by class ID. False
// when no persistent manager is installed.
bool LoadGlobalManagerObjects(const char* fileName, dynamic_array<LoadedManager>& loaded)
{
    IPersistentManagerBridge* persistent = GetPersistentManagerBridge();
    if (persistent == nullptr)
        return false;
    {
        PersistentManagerAutoLock lock(*persistent);
        dynamic_array<std::int64_t> pathIDs(kMemManager);
        dynamic_array<int> classIDs(kMemManager);
        persistent->ListFileObjects(fileName, pathIDs, classIDs);
        // The two arrays are parallel; taking the shorter length keeps the index valid in both.
        const std::size_t count = std::min(pathIDs.size(), classIDs.size());
        for (std::size_t i = 0; i < count; ++i)
        {
            // The class is tested from the listing, before loading, so this loop does not load
            // objects of other classes.
            if (!IsDerivedFromClassID(classIDs[i], GlobalGameManager::kClassID))
                continue;
            const InstanceID instanceID = persistent->LoadFileObject(fileName, pathIDs[i]);
            // The ID is recorded without checking that the load worked; FindLoadedManager later
            // finds out whether a live object stands behind it.
            loaded.push_back({classIDs[i], instanceID});
        }
    }
    // FindLoadedManager's binary search relies on this order. The stable sort keeps listing order
    // within a class, so the first one listed wins when a class occurs twice.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const LoadedManager& a, const LoadedManager& b)
                     { return a.classID < b.classID; });
    return true;
}

// The first loaded pair of exactly that class, when its object is live and
// of that class.
GameManager* FindLoadedManager(const dynamic_array<LoadedManager>& loaded, int classID)
{
    // lower_bound gives the first entry whose class ID is not below the wanted one. With IDs 5,
    // 11, 11, 30, asking for 11 gives the second entry; asking for 12 gives 30, which the equality
    // test below rejects.
    const LoadedManager* found = std::lower_bound(loaded.begin(), loaded.end(), classID,
                                                  [](const LoadedManager& entry, int wanted)
                                                  { return entry.classID < wanted; });
    if (found == loaded.end() || found->classID != classID)
        return nullptr;
    Object* object = FindObjectInInstanceIDMap(found->instanceID);
    if (object == nullptr || !object->IsDerivedFrom(classID) ||
        !object->IsDerivedFrom(GameManager::kClassID))
        return nullptr;
    return static_cast<GameManager*>(object);
}

// Creates a manager from code with its defaults: Reset, OnAfterLoad (0) and
// its class name. Null after a report when its class cannot be created.
GameManager* CreateManagerFromCode(int classID)
{
    // The class is checked before anything is created, because the result is cast to GameManager
    // without a further test.
    ORVIX_PRECONDITION(IsDerivedFromClassID(classID, GameManager::kClassID), nullptr,
                       "Class ID %d is not a game manager", classID);
    Object* object =
        Object::CreateByClassID(classID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
    ORVIX_CHECK(object != nullptr, nullptr,
                "Manager %s (class ID %d) cannot be created from code: its class has no "
                "factory in this build",
                ClassIDToString(classID), classID);
    object->Reset();
    object->OnAfterLoad(kAfterLoadDefault);
    object->SetName(ClassIDToString(classID));
    return static_cast<GameManager*>(object);
}

std::string PersistentManagerMissingText()
{
    return FormatString("Global managers cannot be loaded: %s", kPersistentManagerMissing);
}
} // namespace

GlobalManagerTable& GetGlobalManagerTable()
{
    return s_Table;
}

const char* GetGlobalManagerSlotClassName(int slot)
{
    return IsValidSlot(slot) ? kSlotClassNames[slot] : nullptr;
}

// Only class IDs are written, so manager pointers already in the table stay. The classes must be
// registered before this runs, or their slots get -1.
void BuildGlobalManagerTable()
{
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        s_Table.classIDs[slot] = ClassNameToID(kSlotClassNames[slot]);
}

void ClearUnlinkedGlobalManagerSlots()
{
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const ClassInfo* info = FindClassInfo(s_Table.classIDs[slot]);
        if (info == nullptr || info->factory == nullptr)
            s_Table.classIDs[slot] = -1;
    }
}

void ClearGlobalManagerPointers()
{
    for (GameManager*& manager : s_Table.managers)
        manager = nullptr;
}

GameManager* GetGlobalManagerByIndex(int slot)
{
    ORVIX_PRECONDITION(IsValidSlot(slot), nullptr, "Global manager slot %d is not in 0..%d", slot,
                       kGlobalManagerCount - 1);
    return s_Table.managers[slot];
}

GameManager* GetGlobalManagerFromTable(int slot)
{
    return GetGlobalManagerByIndex(slot);
}

bool IsGlobalManagerSet(int slot)
{
    return GetGlobalManagerByIndex(slot) != nullptr;
}

// The previous manager is neither destroyed nor told. Null empties the slot, which is how
// GameManager::PrepareForDelete removes a manager that is going away.
void SetGlobalManager(int slot, GameManager* manager)
{
    ORVIX_PRECONDITION(IsValidSlot(slot), , "Global manager slot %d is not in 0..%d", slot,
                       kGlobalManagerCount - 1);
    s_Table.managers[slot] = manager;
}

std::string LoadGlobalManagersNoGraphics(const char* fileName)
{
    dynamic_array<LoadedManager> loaded(kMemManager);
    if (!LoadGlobalManagerObjects(fileName, loaded))
        return PersistentManagerMissingText();
    // The position counts loading order, not slots: a failure on kManagerBuildSettings reports
    // slot 10 and i=2.
    for (int position = 0; position < static_cast<int>(std::size(kNoGraphicsSlots)); ++position)
    {
        const int slot = kNoGraphicsSlots[position];
        // A slot whose class this build lacks stays empty, as in the player
        // loader below.
        if (s_Table.classIDs[slot] == -1)
        {
            s_Table.managers[slot] = nullptr;
            continue;
        }
        GameManager* manager = FindLoadedManager(loaded, s_Table.classIDs[slot]);
        // Unlike PlayerLoadGlobalManagers, this loader creates nothing from code, so one absent
        // manager ends the load. Slots filled earlier in the loop keep their managers.
        if (manager == nullptr)
            return FormatString("Could..... not preload global game manager #%i   i=%i", slot,
                                position);
        s_Table.managers[slot] = manager;
    }
    return std::string();
}

std::string PlayerLoadGlobalManagers(const char* fileName, std::uint32_t slotMask)
{
    dynamic_array<LoadedManager> loaded(kMemManager);
    if (!LoadGlobalManagerObjects(fileName, loaded))
        return FormatString("PlayerLoadGlobalManagers: %s\n", kPersistentManagerMissing);

    // The loop ends at slot 20, so mask bits for the per-scene slots load nothing here, though
    // ValidateGlobalManagers still acts on them.
    for (int slot = 0; slot <= kLastGlobalManagerSlot; ++slot)
    {
        if (!IsSlotInMask(slotMask, slot))
            continue;
        const int classID = s_Table.classIDs[slot];
        if (classID == -1)
        {
            s_Table.managers[slot] = nullptr;
            continue;
        }
        GameManager* manager = FindLoadedManager(loaded, classID);
        if (manager == nullptr)
        {
            ConsolePrint("Loading manager failed, creating from code %d\n", classID);
            // This may return null when the class cannot be created; the slot is then stored empty
            // and the validation below decides the result.
            manager = CreateManagerFromCode(classID);
        }
        s_Table.managers[slot] = manager;
    }

    // Validation also rewrites the masked slots from the live objects, so the pointers stored by
    // the loop are provisional.
    const std::string errors = ValidateGlobalManagers(slotMask);
    if (!errors.empty())
        return FormatString("PlayerLoadGlobalManagers: %s\n", errors.c_str());

    // Reached only when validation found no errors, so a failed load reserves no ranges.
    GetPersistentManagerBridge()->ReserveInstanceIDRanges();
    return std::string();
}

std::string ValidateGlobalManagers(std::uint32_t slotMask)
{
    dynamic_array<Object*> managers(kMemManager);
    ListObjectsOfClass(GameManager::kClassID, managers, false);

    std::string errors;
    // All 25 slots are walked, but a slot outside the mask keeps its pointer and adds no error.
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        if (!IsSlotInMask(slotMask, slot))
            continue;
        const int classID = s_Table.classIDs[slot];
        // Emptied first, so a slot whose manager is missing or doubled ends up null rather than
        // keeping an old pointer.
        s_Table.managers[slot] = nullptr;
        if (classID == -1)
            continue;
        Object* found = nullptr;
        int count = 0;
        for (Object* object : managers)
        {
            // Derived classes count too, so an object of a subclass can fill the slot or make it
            // doubled. FillGlobalManagerTableFromLoadedObjects compares the exact class instead.
            if (object->IsDerivedFrom(classID))
            {
                if (count++ == 0)
                    found = object;
            }
        }
        // Only a single match is stored. Two live TagManager objects leave slot 2 null and add "
        // Too many instances of TagManager"; the same case in slots 21 to 24 leaves the slot null
        // without an error text.
        if (count == 1)
            s_Table.managers[slot] = static_cast<GameManager*>(found);
        else if (slot <= kLastGlobalManagerSlot)
            errors += (count == 0 ? " Missing " : " Too many instances of ") +
                      std::string(kSlotClassNames[slot]);
    }
    return errors;
}

void FillGlobalManagerTableFromLoadedObjects(SceneLoadContext* context)
{
    // The context is finished before the live managers are listed below. Without a persistent
    // manager the error is logged and the table is still filled.
    if (context != nullptr)
    {
        IPersistentManagerBridge* persistent = GetPersistentManagerBridge();
        if (persistent != nullptr)
            persistent->FinishLoadContext(*context);
        else
            ReportLogMessage(PersistentManagerMissingText().c_str(), 0, "", __LINE__, kLogModeError,
                             0);
    }

    dynamic_array<Object*> managers(kMemManager);
    ListObjectsOfClass(GameManager::kClassID, managers, false);

    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const int classID = s_Table.classIDs[slot];
        if (classID == -1)
        {
            s_Table.managers[slot] = nullptr;
            continue;
        }
        // The group of exactly this class, ordered by address: its first.
        Object* first = nullptr;
        int count = 0;
        for (Object* object : managers)
        {
            if (object->GetCachedClassID() != classID)
                continue;
            // The lowest address wins whatever order the objects were listed in. std::less is used
            // because it orders unrelated pointers, which the built-in < does not guarantee.
            if (count++ == 0 || std::less<Object*>()(object, first))
                first = object;
        }
        if (count == 0)
        {
            s_Table.managers[slot] = CreateManagerFromCode(classID);
            continue;
        }
        // Doubled managers are only reported: the slot still gets the first by address, where
        // ValidateGlobalManagers would leave it null.
        if (count > 1)
        {
            const std::string message =
                FormatString("Multiple managers are loaded of type: %s", kSlotClassNames[slot]);
            ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, 0);
        }
        s_Table.managers[slot] = static_cast<GameManager*>(first);
    }
}

void CollectLevelManagerIDs(dynamic_array<InstanceID>& output)
{
    // Per-scene managers are recognized by their base class, not by slot number, and the IDs are
    // appended to whatever output already holds.
    for (GameManager* manager : s_Table.managers)
    {
        if (manager != nullptr && manager->IsDerivedFrom(LevelGameManager::kClassID))
            output.push_back(manager->GetInstanceID());
    }
}

void DestroyLevelManagers()
{
    // IDs are gathered before anything is destroyed, so the loop does not walk the table while
    // managers go away, and a repeated entry is looked up again instead of being used as a stale
    // pointer.
    dynamic_array<InstanceID> instanceIDs(kMemManager);
    CollectLevelManagerIDs(instanceIDs);
    // A manager is neither a component nor a GameObject: checked destruction
    // comes down to DestroyObjectNow. A manager held in two slots is listed
    // twice and found only the first time.
    for (InstanceID instanceID : instanceIDs)
        DestroyObjectNow(FindObjectInInstanceIDMap(instanceID));
}
