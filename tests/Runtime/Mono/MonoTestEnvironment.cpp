// The scripting bridge's tests run with the engine services, the engine
// classes and the engine messages' indices, the script runtime started as
// the player starts it (which installs it behind the object model's
// scripting bridge), and a MonoManager in its global manager slot listing
// the engine assembly and the tests' own image.
#include "MonoTestEnvironment.h"

#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Mono/ScriptingRuntimeStartup.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

MonoManager* CreateTestMonoManager(std::initializer_list<const char*> assemblyNames)
{
    auto* manager = static_cast<MonoManager*>(Object::CreateByClassID(
        MonoManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (manager == nullptr)
        return nullptr;
    for (const char* name : assemblyNames)
        manager->GetAssemblyNames().push_back(name);
    return manager;
}

BindingRegistrationRecord g_BindingRegistration;

namespace
{
int RegisterTestBindings()
{
    ++g_BindingRegistration.calls;
    g_BindingRegistration.runtimeWasStarted = ScriptRuntimeIsStarted();
    return 0;
}

class MonoEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartEngineBaseForTests();
        SetScriptBindingRegistration(&RegisterTestBindings);
        const char* const arguments[] = {""};
        RequireForAllTests(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments),
                           "starting the scripting runtime");
        RegisterEngineClasses();
        InitializeAllClasses();
        BuildGlobalManagerTable();
        // The script method cache gives every engine message a slot.
        CreateMessageDispatchTable();
        MonoManager* manager = CreateTestMonoManager({"OrvixEngine.dll", "MonoTests.dll"});
        RequireForAllTests(manager != nullptr, "creating the scripting manager");
        SetGlobalManager(kManagerMonoManager, manager);
        // The scripting API is not complete: its missing classes are reported.
        ReportCapture quiet;
        manager->OnAfterLoad(kAfterLoadDefault);
    }
    void TearDown() override
    {
        DestroyObjectNow(GetMonoManagerPtr());
        DestroyMessageDispatchTable();
        CleanupScriptingRuntime();
        // The engine services started with the base (shader keywords and
        // property names, when linked) free their tables.
        RunShutdownCallbacks();
    }
};

::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new MonoEnvironment);
} // namespace
