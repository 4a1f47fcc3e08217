// A scene: the actors simulated together, stepped by simulate and
// fetchResults.
//
// Between simulate and fetchResults the step owns the scene: calls that
// change the scene or its actors, shapes and materials, and reads of what
// the step writes (poses, velocities, sleep state, kinematic targets), are
// refused with an invalid-operation report. Everything else runs on the
// thread the host calls from.
#pragma once

#include "Platform/PhysX/PxSceneDesc.h"

namespace physx
{
class PxActor;
class PxBaseTask;
class PxPhysics;
class PxTaskManager;

typedef PxU8 PxClientID;
static const PxClientID PX_DEFAULT_CLIENT = 0;

struct PxActorTypeSelectionFlag
{
    enum Enum
    {
        eRIGID_STATIC = 1 << 0,
        eRIGID_DYNAMIC = 1 << 1,
    };
};
typedef PxFlags<PxActorTypeSelectionFlag::Enum, PxU16> PxActorTypeSelectionFlags;
PX_FLAGS_OPERATORS(PxActorTypeSelectionFlag::Enum, PxU16)

class PxScene
{
public:
    // Releases the scene; its actors leave it and stay with the physics
    // object. Refused while a step runs.
    virtual void release() = 0;
    virtual PxPhysics& getPhysics() = 0;
    // The descriptor the scene was made from, with its current gravity,
    // bounce threshold, flags and event callback.
    virtual void saveToDesc(PxSceneDesc& desc) const = 0;

    // An actor is in at most one scene.
    virtual void addActor(PxActor& actor) = 0;
    // Touching pairs of the actor report removed shapes at the next fetch.
    virtual void removeActor(PxActor& actor, bool wakeOnLostTouch = true) = 0;
    virtual PxU32 getNbActors(PxActorTypeSelectionFlags types) const = 0;
    virtual PxU32 getActors(PxActorTypeSelectionFlags types, PxActor** userBuffer, PxU32 bufferSize,
                            PxU32 startIndex = 0) const = 0;

    virtual void setGravity(const PxVec3& vec) = 0;
    virtual PxVec3 getGravity() const = 0;
    virtual void setBounceThresholdVelocity(PxReal t) = 0;
    virtual PxReal getBounceThresholdVelocity() const = 0;
    virtual PxSceneFlags getFlags() const = 0;
    virtual PxReal getWakeCounterResetValue() const = 0;

    // Only the default client exists.
    virtual void setSimulationEventCallback(PxSimulationEventCallback* callback,
                                            PxClientID client = PX_DEFAULT_CLIENT) = 0;
    virtual PxSimulationEventCallback*
    getSimulationEventCallback(PxClientID client = PX_DEFAULT_CLIENT) const = 0;

    virtual PxTaskManager* getTaskManager() const = 0;
    virtual PxCpuDispatcher* getCpuDispatcher() const = 0;

    // Starts one step of exactly elapsedTime seconds (positive, finite) as a
    // task on the scene's CPU dispatcher. completionTask, when given, gains a
    // reference that the step removes when it has ended. The scratch block
    // and controlSimulation are accepted and not used.
    virtual void simulate(PxReal elapsedTime, PxBaseTask* completionTask = nullptr,
                          void* scratchMemBlock = nullptr, PxU32 scratchMemBlockSize = 0,
                          bool controlSimulation = true) = 0;
    // Ends the step: false while it still runs and block is false. The event
    // callbacks run inside this call. errorState, when given, is set to 0.
    virtual bool fetchResults(bool block = false, PxU32* errorState = nullptr) = 0;

    void* userData;

protected:
    PxScene() : userData(nullptr) {}
    virtual ~PxScene() {}
};
} // namespace physx
