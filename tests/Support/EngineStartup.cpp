#include "tests/Support/EngineStartup.h"

#include "Runtime/Base/Memory/MemoryRouter.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Sync/ThreadId.h"

void StartEngineBaseForTests()
{
    SetMainThreadID();
    MemoryRouter& router = GetMemoryRouter();
    if (!router.AreDefaultAllocatorsMade())
        router.ThreadInitialize(0);
    RunStartupCallbacks();
}
