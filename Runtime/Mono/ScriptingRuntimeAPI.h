// The script runtime's domain, thread attachment, GC handles, collection and
// reachability passes as the engine reaches them.
//
// A worker thread that calls into managed code attaches with
// ScriptingThreadAttach(ScriptingDomainGet()) when it starts and detaches
// with ScriptingThreadDetach(ScriptingThreadCurrent()) before it ends.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// Domain and threads -------------------------------------------------------------

ScriptingDomainPtr ScriptingDomainGet();
// Null when the calling thread is not attached.
ScriptingThreadPtr ScriptingThreadCurrent();
// An attached thread gets its existing record back.
ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain);
void ScriptingThreadDetach(ScriptingThreadPtr thread);

// Garbage collector ----------------------------------------------------------------

// A pinned handle (low three bits 4) that keeps the object alive and in place
// until freed.
std::uint32_t ScriptingGCHandleNew(ScriptingObjectPtr object);
// Null for a value that is no handle, a freed slot, and a weak handle whose
// object was collected.
ScriptingObjectPtr ScriptingGCHandleGetTarget(std::uint32_t handle);
// Values that are no handle and free slots are ignored.
void ScriptingGCHandleFree(std::uint32_t handle);
// A full collection.
void ScriptingGCCollect();

typedef void (*ScriptingLivenessFoundCallback)(ScriptingObjectPtr* objects, int count,
                                               void* userData);
typedef void (*ScriptingLivenessWorldCallback)();

// A reachability pass reporting every reachable object of the filter class or
// a subclass, in batches: beforeStop runs first; at the end afterRestart.
ScriptingLivenessState* ScriptingLivenessBegin(ScriptingClassPtr filterClass, int maxObjectCount,
                                               ScriptingLivenessFoundCallback found, void* userData,
                                               ScriptingLivenessWorldCallback afterRestart,
                                               ScriptingLivenessWorldCallback beforeStop);
void ScriptingLivenessFromStatics(ScriptingLivenessState* state);
void ScriptingLivenessFromRoot(ScriptingObjectPtr root, ScriptingLivenessState* state);
void ScriptingLivenessEnd(ScriptingLivenessState* state);
