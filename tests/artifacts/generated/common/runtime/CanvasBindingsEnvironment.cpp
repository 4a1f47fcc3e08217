// The process-wide engine of the canvas binding tests (see
// CanvasBindingsSupport.h).
#include "tests/artifacts/generated/common/runtime/CanvasBindingsSupport.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeStartup.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/UI/CanvasGroup.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/SizedScreen.h"

#include <memory>

namespace
{
// Counts up for the whole run and is never reset, so a test has to compare the values before and
// after its own step.
int s_GroupDimensionsChanges = 0;

// Ignores its arguments: a message to any canvas group adds one, whichever object it was sent to.
void CountGroupDimensionsChange(Object*, int, MessageData&)
{
    ++s_GroupDimensionsChanges;
}

// GoogleTest runs this SetUp once, before the first test. There is no matching TearDown, so the
// engine stays up for every test of the program.
class CanvasBindingsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartEngineBaseForTests();
        JobSchedulerCreate();
        // The registration function is handed over before the runtime starts, so it is in place
        // when the runtime wants its bindings.
        SetScriptBindingRegistration(&RegisterScriptBindings);
        const char* const arguments[] = {""};
        RequireForAllTests(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments),
                           "starting the scripting runtime");
        RegisterEngineClasses();
        InitializeAllClasses();
        BuildGlobalManagerTable();
        CreateMessageDispatchTable();
        PostInitializeAllClasses();
        // A probe on the canvas group: what the canvas tells its hierarchy.
        MessageDispatchTable::RegisterNativeHandler(UI::CanvasGroup::kClassID,
                                                    kMessageOnRectTransformDimensionsChange,
                                                    &CountGroupDimensionsChange, kMessageParameterNone);
        // The table is built only after the probe is added above; the handler has to be registered
        // between creating the table and building it.
        BuildMessageDispatchTable();
        auto* manager = static_cast<MonoManager*>(Object::CreateByClassID(
            MonoManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        RequireForAllTests(manager != nullptr, "creating the scripting manager");
        // The manager needs its assembly names before OnAfterLoad runs below, and it is made the
        // global manager before that too.
        for (const char* name : {"OrvixEngine.dll", "CanvasBindingTests.dll"})
            manager->GetAssemblyNames().push_back(name);
        SetGlobalManager(kManagerMonoManager, manager);
        {
            // The scripting API is not complete: its missing classes are reported.
            ReportCapture quiet;
            manager->OnAfterLoad(kAfterLoadDefault);
        }
        // Width and height are the same constant, so the screen is square.
        InitScreenManager(std::make_unique<SizedScreen>(kCanvasBindingScreen, kCanvasBindingScreen));
        GlobalShaderState::Create();
        RequireForAllTests(GetCanvasManagerPtr() != nullptr, "creating the canvas manager");
    }
};

::testing::Environment* const g_CanvasBindingsEnvironment =
    ::testing::AddGlobalTestEnvironment(new CanvasBindingsEnvironment);
} // namespace

// Gives the tests read access to a counter that is private to this source.
int CanvasGroupDimensionsChangeCount()
{
    return s_GroupDimensionsChanges;
}
