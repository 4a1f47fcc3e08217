// Helpers for tests that watch the conservative collector: they keep stale
// copies of object addresses out of the frames a collection scans.
#pragma once

#include "Platform/ScriptRuntime/ScriptRuntime.h"

#include <cstring>

// Wipes the stack region that earlier calls used, so that their leftovers
// are not taken for references.
__attribute__((noinline)) inline void ScrubStackForCollection()
{
    volatile char scratch[16384];
    std::memset(const_cast<char*>(scratch), 0, sizeof(scratch));
}

// A full collection from a clean stack, then the finalisers it queued.
inline void CollectAndFinalize()
{
    ScrubStackForCollection();
    ScriptGCCollect();
    ScriptGCWaitForPendingFinalizers();
}
