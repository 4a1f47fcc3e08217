/*
 * Brings script classes up for a benchmark and takes the whole engine state down again. The start
 * registers an empty binding function, starts the runtime, then loads the assemblies through a
 * MonoManager in its global slot. The stop depends on s_Started and removes live objects in
 * several filtered passes before it touches the classes and the runtime, because destroying an
 * object still needs both.
 */
#include "bench/Support/ScriptingManagerBench.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeStartup.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

namespace
{
// Registered in place of the real bindings: it adds nothing and returns 0.
int NoBindings()
{
    return 0;
}

// Set only as the last step of a start and cleared first thing in the stop, so a second stop
// returns at once.
bool s_Started = false;

// Destroys the live objects that the predicate accepts. It works from a list of ids taken
// beforehand, not from pointers: destroying one GameObject hierarchy also removes children and
// components that are still in the list, and their ids then look up as null and are skipped.
template <class Takes> void DestroyLiveObjects(Takes takes)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ListInstanceIDsOfClass(0, ids, true);
    for (InstanceID id : ids)
    {
        Object* object = FindObjectInInstanceIDMap(id);
        if (object != nullptr && takes(*object))
        {
            if (auto* gameObject = dynamic_cast<Orvix::GameObject*>(object))
                DestroyGameObjectHierarchy(*gameObject);
            else
                DestroyObjectNow(object);
        }
    }
}
} // namespace

bool StartScriptingManagerForBench(const char* assemblyName)
{
    StartEngineBaseForTests();
    SetScriptBindingRegistration(&NoBindings);
    if (!InitializeScriptingRuntime("", "", 0, nullptr))
        return false;
    InitializeEngineClassesForTests();
    auto* manager = static_cast<MonoManager*>(Object::CreateByClassID(
        MonoManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (manager == nullptr)
        return false;
    manager->GetAssemblyNames().push_back("OrvixEngine.dll");
    manager->GetAssemblyNames().push_back(assemblyName);
    SetGlobalManager(kManagerMonoManager, manager);
    manager->OnAfterLoad(kAfterLoadDefault);
    s_Started = true;
    return true;
}

void StopScriptingManagerForBench()
{
    if (!s_Started)
        return;
    s_Started = false;
    // The player's order: GameObjects with their components, then assets and
    // script objects' native objects, the managers last slot first, the
    // classes, then the runtime, whose finalisers free what script objects
    // still own while the object bridge is there.
    DestroyLiveObjects([](const Object& object)
                       { return dynamic_cast<const Orvix::GameObject*>(&object) != nullptr; });
    DestroyLiveObjects([](const Object& object)
                       { return !object.IsDerivedFrom(GameManager::kClassID); });
    // Counts down to slot 1; slot 0 is not visited.
    for (int slot = kGlobalManagerCount - 1; slot >= 1; --slot)
    {
        if (GameManager* manager = GetGlobalManagerFromTable(slot))
        {
            DestroyObjectNow(manager);
            SetGlobalManager(slot, nullptr);
        }
    }
    // Takes what the filters above left, such as a manager that sits in no slot.
    DestroyLiveObjects([](const Object&) { return true; });
    DestroyMessageDispatchTable();
    CleanupAllClasses();
    ClearGlobalManagerPointers();
    CleanupScriptingRuntime();
    RunShutdownCallbacks();
}
