// The scripting bridge's tests run with the engine services, the engine
// classes and the script runtime started, and the runtime installed behind
// the object model's scripting bridge.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Mono/ScriptingObjectBridgeRuntime.h"
#include "tests/Platform/ScriptRuntime/ScriptTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
class MonoEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(StartEngineServicesAndScriptRuntime());
        RegisterEngineClasses();
        InitializeAllClasses();
        InstallScriptingObjectBridge();
    }
    void TearDown() override
    {
        UninstallScriptingObjectBridge();
        ScriptRuntimeStop();
    }
};

::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new MonoEnvironment);
} // namespace
