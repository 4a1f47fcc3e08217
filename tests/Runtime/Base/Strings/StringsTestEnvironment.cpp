// Brings the process up as the engine's first start-up stage does: main
// thread, memory router with the main thread's temporary stack, then the
// start-up callbacks (which build the common string index).
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

namespace
{
class EngineStartupEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { StartEngineBaseForTests(); }
};

// GoogleTest owns registered environments.
::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new EngineStartupEnvironment);
} // namespace
