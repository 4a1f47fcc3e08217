#include "tests/Support/EngineClasses.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"

#include <vector>

void InitializeEngineClassesForTests(void (*registerHandlers)())
{
    RegisterEngineClasses();
    InitializeAllClasses();
    BuildGlobalManagerTable();
    CreateMessageDispatchTable();
    if (registerHandlers != nullptr)
        registerHandlers();
    PostInitializeAllClasses();
    BuildMessageDispatchTable();
}

void StartEngineObjectsForTest(void (*registerHandlers)())
{
    // A fixture of another kind may have left its classes up (the manager
    // tests keep theirs across tests): they are cleaned up first, or their
    // second start replaces what the first made (the font library).
    CleanupAllClasses();
    RunStartupCallbacks();
    DestroyObjectRegistry();
    CreateObjectRegistry();
    ClearGlobalManagerPointers();
    InitializeEngineClassesForTests(registerHandlers);
}

void DestroyAllObjectsForTest(const Object* kept)
{
    // Collected first: destroying an object may destroy others with it.
    std::vector<InstanceID> leftovers;
    if (InstanceIDMap* map = GetInstanceIDMap())
    {
        for (const auto& [instanceID, object] : *map)
            if (object != kept)
                leftovers.push_back(instanceID);
    }
    for (InstanceID instanceID : leftovers)
        DestroyObjectNow(FindObjectInInstanceIDMap(instanceID));
}

void StopEngineObjectsForTest()
{
    DestroyAllObjectsForTest();
    DestroyMessageDispatchTable();
    CleanupAllClasses();
    ClearGlobalManagerPointers();
    DestroyObjectRegistry();
}
