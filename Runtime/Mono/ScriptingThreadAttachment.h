// Attachment of threads other than the main thread to the script runtime,
// counted per thread: up to four threads at a time, in a table under one
// mutex. A thread that cannot get an entry runs without the runtime.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

inline constexpr int kMaxScriptingAttachedThreads = 4;

// The calling thread's runtime thread: its entry's count is raised, or a free
// entry is claimed with a new attachment (count 1). Null when all entries
// belong to other threads.
ScriptingThreadPtr AttachCurrentThreadToScripting(ScriptingDomainPtr domain);
// Lowers the calling thread's count and detaches it at zero. False when the
// thread has no entry.
bool DetachCurrentThreadFromScripting();
