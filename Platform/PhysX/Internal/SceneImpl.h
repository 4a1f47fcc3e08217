// A scene: its actors, the simulation library's world, the candidate pairs
// and the events of the last step.
//
// Threads: the host calls from one thread (the main thread). simulate hands
// the step task to the scene's CPU dispatcher; the step runs on whichever
// thread the dispatcher picks and owns the scene until it ends (every
// change from the host is refused meanwhile); fetchResults, on the host's
// thread, takes the scene back and delivers the events there.
#pragma once

#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/Internal/PairTable.h"
#include "Platform/PhysX/PxConstraint.h"
#include "Platform/PhysX/PxScene.h"
#include "Platform/PhysX/PxSimulationEventCallback.h"
#include "Platform/PhysX/foundation/PxBounds3.h"
#include "Platform/PhysX/task/PxTask.h"

#include <atomic>
#include <mutex>

class btBroadphaseInterface;
class btCollisionShape;
class btPersistentManifold;
class btDefaultCollisionConfiguration;
class btSequentialImpulseConstraintSolver;

namespace physx
{
namespace impl
{
class ClothImpl;
class DistanceJointImpl;
class PhysicsImpl;
class RigidCore;
class RigidDynamicImpl;
class SceneImpl;
class ShapeImpl;
class SimulationDispatcher;
class SimulationWorld;
class PairOverlapFilter;

// One contact point of a report, as extractContacts hands it out.
struct ContactPointRecord
{
    PxVec3 position;
    PxReal separation;
    PxVec3 normal;
    PxVec3 impulse;
};

// One onContact call: a header with one pair; its points (when any) start at
// firstPoint of the step's point list.
struct ContactReport
{
    PxContactPairHeader header;
    PxContactPair pair;
    PxU32 firstPoint;
};

class SceneTaskManager final : public PxTaskManager
{
public:
    explicit SceneTaskManager(PxCpuDispatcher* dispatcher) : m_Dispatcher(dispatcher) {}
    PxCpuDispatcher* getCpuDispatcher() const override { return m_Dispatcher; }

private:
    PxCpuDispatcher* m_Dispatcher;
};

// The one task of a step.
class SceneStepTask final : public PxLightCpuTask
{
public:
    explicit SceneStepTask(SceneImpl& scene) : m_Scene(scene) {}
    void run() override;
    const char* getName() const override { return "Scene Step"; }
    // Hands the continuation its reference, then marks the step ended.
    void release() override;

private:
    SceneImpl& m_Scene;
};

class SceneImpl final : public PxScene
{
public:
    SceneImpl(PhysicsImpl& physics, const PxSceneDesc& desc);
    ~SceneImpl();
    // Builds the world; false (reported) without memory.
    bool Init();

    // PxScene.
    void release() override;
    PxPhysics& getPhysics() override;
    void saveToDesc(PxSceneDesc& desc) const override;
    void addActor(PxActor& actor) override;
    void removeActor(PxActor& actor, bool wakeOnLostTouch) override;
    PxU32 getNbActors(PxActorTypeSelectionFlags types) const override;
    PxU32 getActors(PxActorTypeSelectionFlags types, PxActor** userBuffer, PxU32 bufferSize,
                    PxU32 startIndex) const override;
    void setGravity(const PxVec3& vec) override;
    PxVec3 getGravity() const override { return m_Desc.gravity; }
    void setBounceThresholdVelocity(PxReal t) override;
    PxReal getBounceThresholdVelocity() const override { return m_Desc.bounceThresholdVelocity; }
    PxSceneFlags getFlags() const override { return m_Desc.flags; }
    PxReal getWakeCounterResetValue() const override { return m_Desc.wakeCounterResetValue; }
    void setSimulationEventCallback(PxSimulationEventCallback* callback, PxClientID client) override;
    PxSimulationEventCallback* getSimulationEventCallback(PxClientID client) const override;
    PxTaskManager* getTaskManager() const override;
    PxCpuDispatcher* getCpuDispatcher() const override { return m_Desc.cpuDispatcher; }
    void simulate(PxReal elapsedTime, PxBaseTask* completionTask, void* scratchMemBlock,
                  PxU32 scratchMemBlockSize, bool controlSimulation) override;
    bool fetchResults(bool block, PxU32* errorState) override;
    bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
                 PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall,
                 const PxQueryCache* cache) const override;
    bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
               PxSweepCallback& hitCall, PxHitFlags hitFlags, const PxQueryFilterData& filterData,
               PxQueryFilterCallback* filterCall, const PxQueryCache* cache, PxReal inflation) const override;
    bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                 const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const override;

    // State checks for everything in the scene.
    bool IsSimulating() const { return m_Simulating; }
    // Writes are refused while the step runs and while events are delivered.
    bool IsLocked() const { return m_Simulating || m_Delivering; }
    // Releases the scene even while a step runs (waiting for it first): the
    // physics object's release.
    void ReleaseForPhysics();

    // Called by actors and shapes between steps.
    // A shape leaves the simulation: its touching pairs report their removal
    // at the next fetch, touched dynamic actors wake when asked to.
    void OnShapeRemoved(ShapeImpl& shape, bool actorRemoved, bool wakeOnLostTouch);
    // The collision object of an actor in the scene changed shape or kind:
    // the world takes it out and back in (with the new collision shape, when
    // given) so its pairs are found again.
    void RefreshObject(RigidCore& actor, btCollisionShape* collisionShape = nullptr);
    // An actor's box changed outside a step: the next query boxes again.
    void MarkQueryBoundsStale() { m_QueryBoundsStale = true; }
    PxReal WakeCounterResetValue() const { return m_Desc.wakeCounterResetValue; }
    bool IsCcdEnabled() const { return m_Desc.flags.isSet(PxSceneFlag::eENABLE_CCD); }

    // Called on the stepping thread by the world.
    void RunStep();
    // Broad-phase candidates of two collision objects: each shape pair
    // allowed by the pair rule is looked up or filtered. True when the
    // objects' contacts should be generated.
    bool ConsiderObjectPair(RigidCore& a, RigidCore& b);
    // After contact generation: each manifold is matched with its pair, its
    // touch recorded and its points given materials or kept from the solver.
    void PrepareManifoldsForSolver();
    // Whether a body's continuous sweep stops at the other object.
    bool WantsContinuousContact(const RigidCore& body, const RigidCore& other);
    const Vector<RigidDynamicImpl*>& Dynamics() const { return m_Dynamics; }
    // The solid (not trigger) shapes of the actors whose boxes meet box,
    // with their world poses; for cloth, on the stepping thread.
    void SolidShapesNear(const PxBounds3& box, Vector<const ShapeImpl*>& shapes, Vector<PxTransform>& poses) const;
    void MarkStepEnded() { m_StepEnded.store(true, std::memory_order_release); }

private:
    // The actors whose world boxes the ray or box meets, from the broad
    // phase with its boxes brought up to date.
    void QueryCandidates(const PxVec3& from, const PxVec3& to, Vector<RigidCore*>& out) const;
    void QueryCandidates(const PxBounds3& box, Vector<RigidCore*>& out) const;
    void FilterPair(ShapePair& pair);
    void CompareTouches();
    // One report of a touch change; points come from the step's manifolds
    // [firstManifold, endManifold).
    void ReportTouchChange(ShapePair& pair, PxPairFlag::Enum event, PxU32 firstManifold,
                           PxU32 endManifold);
    void AddToWorld(RigidCore& actor);
    void RemoveFromWorld(RigidCore& actor);
    void RemoveActorInternal(RigidCore& actor, bool wakeOnLostTouch);
    void DeliverEvents();

    PhysicsImpl& m_Physics;
    PxSceneDesc m_Desc;
    // Owned copy of the descriptor's filter shader data.
    void* m_FilterShaderData = nullptr;
    SceneTaskManager m_TaskManager;
    SceneStepTask m_StepTask;

    btDefaultCollisionConfiguration* m_Configuration = nullptr;
    SimulationDispatcher* m_Dispatcher = nullptr;
    btBroadphaseInterface* m_Broadphase = nullptr;
    btSequentialImpulseConstraintSolver* m_Solver = nullptr;
    SimulationWorld* m_World = nullptr;
    PairOverlapFilter* m_OverlapFilter = nullptr;

    Vector<RigidCore*> m_Actors;
    Vector<RigidDynamicImpl*> m_Dynamics;
    Vector<ClothImpl*> m_Cloths;
    // The joints whose actors are in this scene, gathered at each step.
    Vector<DistanceJointImpl*> m_StepJoints;
    PairTable m_Pairs;
    Vector<PairManifold> m_StepManifolds;
    // Manifolds of pairs the solver left alone this step, emptied at its end.
    Vector<btPersistentManifold*> m_UnsolvedManifolds;

    // Host thread only.
    bool m_Simulating = false;
    bool m_Delivering = false;
    // The broad phase's boxes are older than some actor's pose or shapes.
    mutable bool m_QueryBoundsStale = true;
    // Queries may come from several threads at once (particle jobs batch
    // segments): the bounds refresh and the broad phase's walk, which keeps
    // its stacks in the broad phase, take turns.
    mutable std::mutex m_QueryMutex;
    PxU32 m_StepCount = 0;
    PxReal m_StepLength = 0.0f;
    // Set by the step task as its last act.
    std::atomic<bool> m_StepEnded{false};

    // Reports of removed shapes, made between steps.
    Vector<PxTriggerPair> m_RemovedTriggers;
    Vector<ContactReport> m_RemovedContacts;
    // Reports of the last step.
    Vector<PxTriggerPair> m_StepTriggers;
    Vector<ContactReport> m_StepContacts;
    Vector<ContactPointRecord> m_StepPoints;
    Vector<PxConstraintInfo> m_StepBrokenConstraints;

    friend class SceneStepTask;
};
} // namespace impl
} // namespace physx
