// A scene: the actors simulated together, stepped by simulate and
// fetchResults.
//
// Between simulate and fetchResults the step owns the scene: calls that
// change the scene or its actors, shapes and materials, and reads of what
// the step writes (poses, velocities, sleep state, kinematic targets), are
// refused with an invalid-operation report. Everything else runs on the
// thread the host calls from.
#pragma once

#include "Platform/PhysX/PxQueryFiltering.h"
#include "Platform/PhysX/PxSceneDesc.h"
#include "Platform/PhysX/foundation/PxTransform.h"

namespace physx
{
class PxActor;
class PxBaseTask;
class PxGeometry;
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
        eCLOTH = 1 << 5,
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
    // Ends the step: false while it still runs and block is false, and false
    // without a report when no step was started. The event callbacks run
    // inside this call. errorState, when given, is set to 0.
    virtual bool fetchResults(bool block = false, PxU32* errorState = nullptr) = 0;

    // Scene queries against the shapes with eSCENE_QUERY_SHAPE of the
    // actors the filter data's flags select, at their current poses. A
    // sweep takes a sphere or capsule (half height 0 allowed), an overlap a
    // sphere or an oriented box. Distances are exact against box, sphere
    // and capsule shapes; against mesh shapes they come from the
    // simulation library's convex cast (within about a millimetre). A ray or sweep that starts inside a shape
    // hits it at distance 0 (a sweep with the normal against its
    // direction). Refused (false, an invalid-operation report) while a step
    // runs. True when a block or any touch was found. A touch buffer whose
    // processTouches returns false (PxHitBuffer) ends the query when full
    // and keeps its touches, nbTouches of them.
    virtual bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
                         PxHitFlags hitFlags = PxHitFlags(PxHitFlag::ePOSITION | PxHitFlag::eNORMAL |
                                                          PxHitFlag::eDISTANCE),
                         const PxQueryFilterData& filterData = PxQueryFilterData(),
                         PxQueryFilterCallback* filterCall = nullptr, const PxQueryCache* cache = nullptr) const = 0;
    virtual bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
                       PxSweepCallback& hitCall,
                       PxHitFlags hitFlags = PxHitFlags(PxHitFlag::ePOSITION | PxHitFlag::eNORMAL |
                                                        PxHitFlag::eDISTANCE),
                       const PxQueryFilterData& filterData = PxQueryFilterData(),
                       PxQueryFilterCallback* filterCall = nullptr, const PxQueryCache* cache = nullptr,
                       PxReal inflation = 0.0f) const = 0;
    virtual bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                         const PxQueryFilterData& filterData = PxQueryFilterData(),
                         PxQueryFilterCallback* filterCall = nullptr) const = 0;

    void* userData;

protected:
    PxScene() : userData(nullptr) {}
    virtual ~PxScene() {}
};
} // namespace physx
