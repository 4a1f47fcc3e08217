#include "tests/Support/EngineClasses.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"

void InitializeEngineClassesForTests()
{
    RegisterEngineClasses();
    InitializeAllClasses();
    BuildGlobalManagerTable();
    CreateMessageDispatchTable();
    PostInitializeAllClasses();
    BuildMessageDispatchTable();
}
