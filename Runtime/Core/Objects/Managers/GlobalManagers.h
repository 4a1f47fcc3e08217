// The global manager table: 25 slots, each holding the one manager of a fixed
// kind (null when empty) beside that kind's class ID (-1 when the class is
// not registered in this build). Slots 0-20 hold project-wide managers loaded
// from "mainData"; slots 21-24 per-scene managers loaded with every scene.
// Loading from a file goes through the persistent manager bridge; until the
// persistent manager is installed the loaders answer "not available".
// Main thread, except that the stored managers are listed and loaded under
// the persistent manager's lock.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"

#include <cstdint>
#include <string>

struct SceneLoadContext;

enum GlobalManagerSlot : int
{
    kManagerPlayerSettings = 0,
    kManagerInputManager = 1,
    kManagerTagManager = 2,
    kManagerAudioManager = 3,
    kManagerScriptMapper = 4,
    kManagerMonoManager = 5,
    kManagerGraphicsSettings = 6,
    kManagerTimeManager = 7,
    kManagerDelayedCallManager = 8,
    kManagerPhysicsManager = 9,
    kManagerBuildSettings = 10,
    kManagerQualitySettings = 11,
    kManagerResourceManager = 12,
    kManagerNetworkManager = 13,
    kManagerMasterServerInterface = 14,
    kManagerNavMeshAreas = 15,
    kManagerPhysics2DSettings = 16,
    kManagerOrvixAdsSettings = 17,
    kManagerRuntimeInitializeOnLoadManager = 18,
    kManagerCloudWebServicesManager = 19,
    kManagerOrvixAnalyticsManager = 20,
    kManagerSceneSettings = 21,
    kManagerRenderSettings = 22,
    kManagerLightmapSettings = 23,
    kManagerNavMeshSettings = 24,
    kGlobalManagerCount = 25,
    // Slots up to this one are loaded from "mainData" and reported by name.
    kLastGlobalManagerSlot = 20,
};

struct GlobalManagerTable
{
    GameManager* managers[kGlobalManagerCount];
    int classIDs[kGlobalManagerCount];
};

GlobalManagerTable& GetGlobalManagerTable();
// The class name that fills the slot ("PlayerSettings", ...), or null.
const char* GetGlobalManagerSlotClassName(int slot);

// Sets every slot's class ID to the ID registered under its class name (-1
// when that class is not registered).
void BuildGlobalManagerTable();
// Sets the class ID of every slot whose class has no code in this build (a
// table row without a factory) to -1: such a manager can be neither read from
// a file nor made from code, so its slot stays empty. The player calls it
// after BuildGlobalManagerTable.
void ClearUnlinkedGlobalManagerSlots();
// Zeroes the 25 pointers.
void ClearGlobalManagerPointers();

// The slot's manager or null (also for a slot outside 0..24, after a report).
GameManager* GetGlobalManagerByIndex(int slot);
GameManager* GetGlobalManagerFromTable(int slot);
bool IsGlobalManagerSet(int slot);
void SetGlobalManager(int slot, GameManager* manager);

// Typed getter: the slot's manager when it is a T (by cached class ID).
template <class T> T* GetGlobalManagerAs(int slot);

// Loads the six settings managers needed before graphics (slots 0, 1, 10, 6,
// 11, 18 in this order) from the file; a slot whose class is not in this
// build (class ID -1) stays empty. Empty on success; else the text
// "Could..... not preload global game manager #<slot>   i=<position>".
std::string LoadGlobalManagersNoGraphics(const char* fileName);
// Loads every slot 0-20 whose bit is set in the mask, creating from code the
// managers the file lacks; validates; on success reserves the instance-ID
// ranges. Empty on success; else "PlayerLoadGlobalManagers: <text>\n".
std::string PlayerLoadGlobalManagers(const char* fileName, std::uint32_t slotMask);
// Re-stores every masked slot from the live managers; the concatenated
// " Missing <name>" / " Too many instances of <name>" entries of slots 0-20
// (empty when each kind was found once).
std::string ValidateGlobalManagers(std::uint32_t slotMask);
// After a scene load: lets the persistent manager finish the context (when
// one is given), then fills every slot from the live managers, creating
// missing ones from code and reporting doubled ones.
void FillGlobalManagerTableFromLoadedObjects(SceneLoadContext* context);

// The instance IDs of the occupied slots holding per-scene managers.
void CollectLevelManagerIDs(dynamic_array<InstanceID>& output);
// Destroys those managers (the scene loader, before a scene replaces the
// current one).
void DestroyLevelManagers();

template <class T> T* GetGlobalManagerAs(int slot)
{
    GameManager* manager = GetGlobalManagerByIndex(slot);
    if (manager == nullptr || !manager->IsDerivedFrom(T::kClassID))
        return nullptr;
    return static_cast<T*>(manager);
}
