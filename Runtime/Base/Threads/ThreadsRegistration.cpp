// What the thread layer registers with the start-up/shut-down registrar: one
// start-up and one shut-down callback, both empty on this platform (a port
// whose threads need process-wide set-up puts it here).
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"

namespace
{
void StartupThreads(void* /*userData*/) {}

void ShutdownThreads(void* /*userData*/) {}

StartupShutdownRegistrar s_ThreadsRegistrar(StartupThreads, ShutdownThreads);
} // namespace
