#include "bench/Support/ScriptingManagerBench.h"

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeStartup.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

namespace
{
int NoBindings()
{
    return 0;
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
    return true;
}
