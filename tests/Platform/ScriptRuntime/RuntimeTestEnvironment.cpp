// The script runtime's tests (and those of the managed scripting API) run
// with the engine services and the runtime started once per process.
#include "tests/Platform/ScriptRuntime/ScriptTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
class ScriptRuntimeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RequireForAllTests(StartEngineServicesAndScriptRuntime(), "starting the script runtime");
    }
    // As the engine's shut-down: the finalisers of what is still alive give
    // back their native memory (LeakSanitizer counts what stays), then the stop.
    void TearDown() override
    {
        ScriptRuntimeFinalizeAll();
        ScriptRuntimeStop();
    }
};

// GoogleTest owns registered environments.
::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new ScriptRuntimeEnvironment);
} // namespace
