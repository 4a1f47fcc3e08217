// The managed handle the engine gives scripts for a background operation
// (OrvixEngine.AsyncOperation). Script thread.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

class AsyncOperation;

// A new managed AsyncOperation that takes over the caller's reference of the
// operation (its finaliser drops it). Null for a null operation; null, with
// the reference dropped, when the class is missing.
ScriptingObjectPtr NewScriptAsyncOperation(AsyncOperation* operation);
