/*
 * Tears down the running scene in a fixed order: the loaded records, the GameObjects, the
 * per-scene managers, then the callbacks that follow the destruction. Objects are remembered by
 * instance ID, not by pointer, because destroying one may take others on the list with it.
 * Whatever must survive has to be persistent or carry the hide flag before the call.
 */
#include "Runtime/Services/SceneManager/DestroyPreviousSceneObjects.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Services/SceneManager/LoadedLevelState.h"

namespace
{
Orvix::GameObject* FindGameObject(InstanceID instanceID)
{
    Object* object = FindObjectInInstanceIDMap(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(Orvix::GameObject::kClassID))
        return nullptr;
    return static_cast<Orvix::GameObject*>(object);
}
} // namespace

void DestroyPreviousSceneObjects()
{
    const std::uint64_t start = GetMonotonicNanoseconds();
    GetLoadedLevelState().RemoveLoadedScenes();

    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    ListObjectsOfClass(Orvix::GameObject::kClassID, gameObjects, false);
    dynamic_array<InstanceID> doomed(kMemTempAlloc);
    for (Object* object : gameObjects)
    {
        if (object->IsPersistent() || (object->GetHideFlags() & kDontUnloadHideFlag) != 0)
            continue;
        doomed.push_back(object->GetInstanceID());
    }

    // Roots first, each with its hierarchy; then whatever is left (objects
    // below a kept root).
    for (InstanceID instanceID : doomed)
    {
        // Looked up afresh each time: an object that went with an earlier root yields null and is
        // skipped.
        Orvix::GameObject* gameObject = FindGameObject(instanceID);
        if (gameObject == nullptr)
            continue;
        Transform* transform = gameObject->GetTransform();
        // If root A has child B, both go in this pass. If root K is kept but its child C is not, C
        // has a parent and waits for the second pass.
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyObjectChecked(gameObject);
    }
    for (InstanceID instanceID : doomed)
    {
        if (Orvix::GameObject* gameObject = FindGameObject(instanceID))
            DestroyObjectChecked(gameObject);
    }

    // The per-scene managers; their slots are emptied so that nothing reads
    // a destroyed manager before the new scene fills them.
    dynamic_array<InstanceID> levelManagers(kMemTempAlloc);
    // Gathered before the slots are emptied; the managers are then destroyed by ID, without
    // needing the table.
    CollectLevelManagerIDs(levelManagers);
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        GameManager* manager = GetGlobalManagerFromTable(slot);
        if (manager != nullptr && manager->IsDerivedFrom(LevelGameManager::kClassID))
            SetGlobalManager(slot, nullptr);
    }
    for (InstanceID instanceID : levelManagers)
        DestroyObjectChecked(FindObjectInInstanceIDMap(instanceID));

    GetAfterSceneDestructionCallbacks().Invoke();

    const std::uint64_t end = GetMonotonicNanoseconds();
    // The difference is in nanoseconds: 2,500,000 become 0.0025 seconds and print as about 2.5 ms.
    ConsolePrint("UnloadTime: %f ms\n",
                 static_cast<float>(static_cast<double>(end - start) * 1e-9) * 1000.0);
}
