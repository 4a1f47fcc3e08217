// Brings the process up as the engine's first start-up stage does: main
// thread, memory router, then the start-up callbacks (common string index,
// name-conversion and converter registries), and fills the converters as the
// persistent manager does when it is constructed.
#include "Runtime/Core/Memory/MemoryRouter.h"
#include "Runtime/Serialization/Transfer/Kinds/Converters.h"
#include "Runtime/Services/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Services/Sync/ThreadId.h"

#include <gtest/gtest.h>

namespace
{
class SerializationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        SetMainThreadID();
        MemoryRouter& router = GetMemoryRouter();
        if (!router.AreDefaultAllocatorsMade())
            router.ThreadInitialize(0);
        RunStartupCallbacks();
        RegisterDefaultConverters();
    }
};

::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new SerializationEnvironment);
} // namespace
