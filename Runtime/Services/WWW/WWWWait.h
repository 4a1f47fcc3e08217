// A coroutine's wait for a download: resumed on the first delayed-call pass
// (after Update, not before the next frame) that finds the request done.
// Main thread.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

class Object;
class WWW;

typedef void (*WWWWaitResumeFunction)(Object* behaviour, void* userData);
typedef void (*WWWWaitCleanupFunction)(void* userData);

// Holds a reference on request until the wait ends. The wait is bound to
// behaviour (it ends unresumed when the behaviour goes, or at once without
// one); cleanup, when given, runs once with userData when it ends either way.
void ScheduleWWWWait(WWW* request, WWWWaitResumeFunction resume, Object* behaviour,
                     void* userData, WWWWaitCleanupFunction cleanup);
// Ends the behaviour's waits that were given userData (all of its waits for
// null) without resuming them; their cleanups run.
void CancelWWWWaits(InstanceID behaviour, void* userData);
