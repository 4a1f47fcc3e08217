// Brings the process up as the engine's first start-up stage does: main
// thread, memory router, then the start-up callbacks (common string index,
// name-conversion and converter registries), and fills the converters as the
// persistent manager does when it is constructed.
#include "Runtime/Core/Transfer/Kinds/Converters.h"
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

namespace
{
class SerializationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartEngineBaseForTests();
        RegisterDefaultConverters();
    }
};

::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new SerializationEnvironment);
} // namespace
