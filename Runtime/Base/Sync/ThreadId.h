// Identity of the calling thread and of the main thread (the thread that ran
// the first engine initialisation). Written once at start-up, read anywhere.
#pragma once

#include <cstdint>

typedef std::uint64_t ThreadId;

ThreadId GetCurrentThreadID();
// Records the calling thread as the main thread.
void SetMainThreadID();
ThreadId GetMainThreadID();
// Before SetMainThreadID, no thread is the main thread.
bool CurrentThreadIsMainThread();
