// The process-wide engine of the shader, material, sprite and harmonics tests
// of script code (see ScriptMaterialsSupport.h).
#include "tests/artifacts/generated/common/runtime/ScriptMaterialsSupport.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Mono/ScriptingRuntimeStartup.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/EngineStartup.h"

namespace
{
// Brings the engine up once for all tests of this binary. It is registered while globals are
// initialised, so SetUp runs before the first test. The steps depend on their order: runtime
// first, then the classes, then the manager that loads the script assembly, and the shader state
// last.
class ScriptMaterialsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartEngineBaseForTests();
        // Handed over before the runtime starts, so the bindings are known by the time it
        // initialises.
        SetScriptBindingRegistration(&RegisterScriptBindings);
        const char* const arguments[] = {""};
        RequireForAllTests(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments),
                           "starting the scripting runtime");
        // Classes are registered before they are initialised, and the message table is created
        // before the post-initialisation step but built only after it.
        RegisterEngineClasses();
        InitializeAllClasses();
        BuildGlobalManagerTable();
        CreateMessageDispatchTable();
        PostInitializeAllClasses();
        BuildMessageDispatchTable();
        auto* manager = static_cast<MonoManager*>(Object::CreateByClassID(
            MonoManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        RequireForAllTests(manager != nullptr, "creating the scripting manager");
        // The assembly name must be in the list before OnAfterLoad below works with it.
        manager->GetAssemblyNames().push_back("OrvixEngine.dll");
        // The manager is placed in its global slot before it loads, so code that looks it up
        // meanwhile finds it.
        SetGlobalManager(kManagerMonoManager, manager);
        {
            // The scripting API is not complete: its missing classes are reported.
            ReportCapture quiet;
            manager->OnAfterLoad(kAfterLoadDefault);
        }
        GlobalShaderState::Create();
    }
};

::testing::Environment* const g_ScriptMaterialsEnvironment =
    ::testing::AddGlobalTestEnvironment(new ScriptMaterialsEnvironment);
} // namespace
