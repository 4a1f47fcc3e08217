/*
 * Passes the engine's domain, thread, handle and collection calls straight to the script runtime
 * and keeps no state of its own. A reachability pass is the one sequence with an order: begin it,
 * walk from the statics or from chosen roots with the state it returned, then end it.
 */
#include "Runtime/Mono/ScriptingRuntimeAPI.h"

#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Platform/ScriptRuntime/ScriptLiveness.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

// Domain and threads -----------------------------------------------------------------

ScriptingDomainPtr ScriptingDomainGet()
{
    return ScriptDomainGet();
}

ScriptingThreadPtr ScriptingThreadCurrent()
{
    return ScriptThreadCurrent();
}

ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain)
{
    return ScriptThreadAttach(domain);
}

void ScriptingThreadDetach(ScriptingThreadPtr thread)
{
    ScriptThreadDetach(thread);
}

// Garbage collector ---------------------------------------------------------------------

std::uint32_t ScriptingGCHandleNew(ScriptingObjectPtr object)
{
    // The kind is fixed here, so weak handles never come from this function, and a handle that is
    // not freed keeps its object for good.
    return ScriptGCHandleNew(object, kScriptGCHandlePinned);
}

ScriptingObjectPtr ScriptingGCHandleGetTarget(std::uint32_t handle)
{
    return ScriptGCHandleGetTarget(handle);
}

void ScriptingGCHandleFree(std::uint32_t handle)
{
    ScriptGCHandleFree(handle);
}

void ScriptingGCCollect()
{
    ScriptGCCollect();
}

ScriptingLivenessState* ScriptingLivenessBegin(ScriptingClassPtr filterClass, int maxObjectCount,
                                               ScriptingLivenessFoundCallback found, void* userData,
                                               ScriptingLivenessWorldCallback afterRestart,
                                               ScriptingLivenessWorldCallback beforeStop)
{
    // Both world callbacks have the same type, so swapping them would still compile: the one for
    // the restart goes first, although it runs last.
    return ScriptLivenessBegin(filterClass, maxObjectCount, found, userData, afterRestart,
                               beforeStop);
}

void ScriptingLivenessFromStatics(ScriptingLivenessState* state)
{
    ScriptLivenessFromStatics(state);
}

void ScriptingLivenessFromRoot(ScriptingObjectPtr root, ScriptingLivenessState* state)
{
    // The state has to come from ScriptingLivenessBegin and must not have been ended yet.
    ScriptLivenessFromRoot(root, state);
}

void ScriptingLivenessEnd(ScriptingLivenessState* state)
{
    ScriptLivenessEnd(state);
}
