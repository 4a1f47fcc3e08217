// Delayed invokes: a behaviour's own parameterless methods called by name
// after a delay, once or repeatedly. Each pending invoke is one delayed-call
// entry keyed by the behaviour's instance ID (its user data the method name,
// owned by the entry); nothing is stored on the behaviour, so destroying it
// drops its invokes, while disabling it does not. Main thread.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>

class MonoBehaviour;
class Object;

// Queues the named method `time` seconds from now, repeating every
// `repeatRate` seconds when the rate is not 0. A non-zero rate of 0.00001 or
// less (negative included) raises the engine exception into the calling
// script and queues nothing.
void InvokeDelayed(MonoBehaviour& behaviour, ScriptingStringPtr methodName, float time,
                   float repeatRate);
// Cancels every pending invoke of the behaviour whose name equals this one
// byte for byte; other names stay.
void CancelInvokeByName(MonoBehaviour& behaviour, ScriptingStringPtr methodName);
void CancelAllInvokes(MonoBehaviour& behaviour);

// The delayed-call callback: calls the first parameterless method of that
// name (nothing when there is none). Exceptions are logged against the
// behaviour; a repeating entry keeps going.
void InvokeCallback(Object* behaviour, void* methodName);

// Name copies owned by queued invokes (leak checks and tests).
std::size_t GetLiveInvokeNameCount();
