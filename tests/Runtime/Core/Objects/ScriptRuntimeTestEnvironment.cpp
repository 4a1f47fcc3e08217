// Starts the script runtime once for the process, as the engine's start-up
// does, so that wrapper links and run-on-load calls go to the real runtime.
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

namespace
{
class ScriptRuntimeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RequireForAllTests(ScriptRuntimeStart("ZOLVAC Root Domain"), "starting the script runtime");
    }
    void TearDown() override { ScriptRuntimeStop(); }
};

::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new ScriptRuntimeEnvironment);
} // namespace
