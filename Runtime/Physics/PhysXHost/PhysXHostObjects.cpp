/*
 * Holds the single instances of the services the physics library is given and hands them out by
 * reference, so callers share them and own nothing.
 */
#include "Runtime/Physics/PhysXHost/PhysXHostObjects.h"

#include "Runtime/Physics/PhysXHost/CompletionTask.h"
#include "Runtime/Physics/PhysXHost/ErrorStream.h"
#include "Runtime/Physics/PhysXHost/NovodexAllocator.h"
#include "Runtime/Physics/PhysXHost/PhysxJobDispatcher.h"

namespace
{
// Constant-initialised, so usable from any start-up code; their destructors
// touch nothing.
constinit NovodexAllocator s_NovodexAllocator;
constinit ErrorStream s_PhysXErrorStream;
constinit PhysxJobDispatcher s_PhysxJobDispatcher;
// Each task has one done flag, so the two scenes need one each; otherwise the end of one step
// would pass for the end of the other.
constinit CompletionTask s_StepCompletionTask;
constinit CompletionTask s_ClothCompletionTask;
} // namespace

NovodexAllocator& GetNovodexAllocator()
{
    return s_NovodexAllocator;
}

ErrorStream& GetPhysXErrorStream()
{
    return s_PhysXErrorStream;
}

PhysxJobDispatcher& GetPhysxJobDispatcher()
{
    return s_PhysxJobDispatcher;
}

CompletionTask& GetStepCompletionTask()
{
    return s_StepCompletionTask;
}

CompletionTask& GetClothCompletionTask()
{
    return s_ClothCompletionTask;
}
