// The registration table behind StartupShutdownRegistrar. Only the registrar
// and its tests use it.
#pragma once

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"

#include <cstdint>

struct StartupShutdownEntry
{
    std::int32_t order;
    void* userData;
    StartupShutdownCallback startup;
    StartupShutdownCallback shutdown;
    bool started;
};

// Plain data, zero-initialised before any static constructor runs, so
// registrations from static constructors of any translation unit are safe.
struct StartupShutdownTable
{
    std::int32_t count;
    StartupShutdownEntry entries[kMaxStartupShutdownEntries];
};

StartupShutdownTable& GetStartupShutdownTable();
