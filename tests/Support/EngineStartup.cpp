/*
 * Runs the first engine start-up steps for test programs, and ends the process when a required
 * step fails.
 */
#include "tests/Support/EngineStartup.h"

#include "Runtime/Base/Memory/MemoryRouter.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Sync/ThreadId.h"

#include <cstdio>
#include <cstdlib>

void StartEngineBaseForTests()
{
    SetMainThreadID();
    MemoryRouter& router = GetMemoryRouter();
    if (!router.AreDefaultAllocatorsMade())
        router.ThreadInitialize(0);
    RunStartupCallbacks();
}

void RequireForAllTests(bool succeeded, const char* step)
{
    if (succeeded)
        return;
    std::fprintf(stderr, "Test start-up failed: %s; no test of this program can run\n", step);
    std::fflush(stderr);
    // _Exit runs no static destructors or atexit handlers and need not flush streams, hence the
    // explicit flush before it.
    std::_Exit(1);
}
