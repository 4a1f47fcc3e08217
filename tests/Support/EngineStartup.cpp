#include "tests/Support/EngineStartup.h"

#include "Runtime/Core/Memory/MemoryRouter.h"
#include "Runtime/Services/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Services/Sync/ThreadId.h"

void StartEngineBaseForTests()
{
    SetMainThreadID();
    MemoryRouter& router = GetMemoryRouter();
    if (!router.AreDefaultAllocatorsMade())
        router.ThreadInitialize(0);
    RunStartupCallbacks();
}
