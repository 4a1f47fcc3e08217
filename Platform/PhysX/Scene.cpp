// Scenes on the host's thread: creation, actors, settings, simulate and
// fetchResults with the delivery of events.
#include "Platform/PhysX/Internal/SceneImpl.h"

#include "Platform/PhysX/Internal/BulletConversions.h"
#include "Platform/PhysX/Internal/ClothImpl.h"
#include "Platform/PhysX/Internal/PhysicsImpl.h"
#include "Platform/PhysX/Internal/RigidCore.h"
#include "Platform/PhysX/Internal/RigidDynamicImpl.h"
#include "Platform/PhysX/Internal/ShapeImpl.h"
#include "Platform/PhysX/Internal/SimulationWorld.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace physx
{
namespace impl
{
namespace
{
// Shared by the scenes of the whole process. The exchange makes the notice appear once, even if
// two threads create scenes at the same time.
std::atomic<bool> s_AdaptiveForceReported{false};
constexpr int kContactManifoldPoolSize = 512;
constexpr int kPairAlgorithmPoolSize = 512;
} // namespace

// The upcast needs the complete SceneImpl type, so code that has only a forward declaration can
// call this instead. Null gives null.
PxScene* SceneInterfaceOf(SceneImpl* scene)
{
    return scene;
}

SceneImpl::SceneImpl(PhysicsImpl& physics, const PxSceneDesc& desc)
    : m_Physics(physics), m_Desc(desc), m_TaskManager(desc.cpuDispatcher), m_StepTask(*this)
{
    // m_Desc was copied with the caller's pointer in it. It is cleared and later set to the
    // scene's own copy, so the caller may free its filter data once the scene exists.
    m_Desc.filterShaderData = nullptr;
    m_Desc.filterShaderDataSize = 0;
    if (desc.filterShaderDataSize > 0)
    {
        m_FilterShaderData = Allocate(desc.filterShaderDataSize, "filter shader data", __FILE__, __LINE__);
        if (m_FilterShaderData != nullptr)
        {
            std::memcpy(m_FilterShaderData, desc.filterShaderData, desc.filterShaderDataSize);
            m_Desc.filterShaderData = m_FilterShaderData;
            m_Desc.filterShaderDataSize = desc.filterShaderDataSize;
        }
    }
}

// Second half of construction, since the constructor cannot return a failure. The world is made
// last, so after any failure m_World is null, which the destructor allows for when it detaches the
// actors.
bool SceneImpl::Init()
{
    if (m_FilterShaderData == nullptr && m_Desc.filterShaderDataSize != 0)
        return false;
    if (m_Desc.flags.isSet(PxSceneFlag::eADAPTIVE_FORCE) && !s_AdaptiveForceReported.exchange(true))
    {
        PXI_REPORT(eDEBUG_INFO,
                   "PxSceneFlag::eADAPTIVE_FORCE is not available here: the flag is kept and has "
                   "no effect");
    }
    // Bullet's default pools hold 4096 contact manifolds and 4096 pair
    // algorithms (about 4 MB, every page written when the pools are made)
    // for each scene. Phone scenes keep far fewer pairs in contact; past the
    // pools the dispatcher takes each one from the heap, so nothing is refused.
    btDefaultCollisionConstructionInfo construction;
    construction.m_defaultMaxPersistentManifoldPoolSize = kContactManifoldPoolSize;
    construction.m_defaultMaxCollisionAlgorithmPoolSize = kPairAlgorithmPoolSize;
    // The pools live in the configuration and the dispatcher draws from them, so it has to exist
    // before the dispatcher and outlive it.
    m_Configuration = PXI_NEW(btDefaultCollisionConfiguration, construction);
    if (m_Configuration == nullptr)
        return false;
    m_Dispatcher = PXI_NEW(SimulationDispatcher, m_Configuration, *this);
    m_Broadphase = PXI_NEW(btDbvtBroadphase);
    m_Solver = PXI_NEW(btSequentialImpulseConstraintSolver);
    m_OverlapFilter = PXI_NEW(PairOverlapFilter);
    if (m_Dispatcher == nullptr || m_Broadphase == nullptr || m_Solver == nullptr ||
        m_OverlapFilter == nullptr)
        return false;
    m_World = PXI_NEW(SimulationWorld, m_Dispatcher, m_Broadphase, m_Solver, m_Configuration, *this);
    if (m_World == nullptr)
        return false;
    // With this callback in place Bullet asks it, and no longer the group and mask bits, whether a
    // broadphase pair is kept. It has to be installed before the first actor is added.
    m_Broadphase->getOverlappingPairCache()->setOverlapFilterCallback(m_OverlapFilter);
    m_World->setGravity(ToBullet(m_Desc.gravity));
    m_World->getSolverInfo().m_restitutionVelocityThreshold = m_Desc.bounceThresholdVelocity;
    return true;
}

// Detaches actors and cloths without queueing lost-touch reports, as no later fetchResults could
// deliver them.
SceneImpl::~SceneImpl()
{
    // Actors leave the world; they belong to the physics object.
    while (!m_Actors.empty())
    {
        // Taken from the back, so no other actor changes its index while the list shrinks.
        RigidCore* actor = m_Actors.back();
        if (m_World != nullptr)
            RemoveFromWorld(*actor);
        actor->SetScene(nullptr, 0);
        m_Actors.pop_back();
    }
    m_Dynamics.clear();
    // Cloths belong to the physics object too.
    for (ClothImpl* cloth : m_Cloths)
        cloth->SetScene(nullptr);
    m_Cloths.clear();
    m_Pairs.Clear();
    // Torn down from the user to the used: the world refers to the dispatcher, broadphase and
    // solver, and the dispatcher to the configuration's pools. Another order would leave
    // destructors working on freed objects.
    Delete(m_World);
    Delete(m_OverlapFilter);
    Delete(m_Solver);
    Delete(m_Broadphase);
    Delete(m_Dispatcher);
    Delete(m_Configuration);
    Deallocate(m_FilterShaderData);
}

// Refused while locked, because the step task and the event lists are part of the scene. After
// Delete(this) no member may be touched.
void SceneImpl::release()
{
    if (IsLocked())
    {
        PXI_REPORT(eINVALID_OPERATION,
                   "PxScene::release: not allowed while the scene simulates or delivers events");
        return;
    }
    m_Physics.OnSceneReleased(*this);
    Delete(this);
}

// The path for a physics object that goes away: it cannot be refused, so it waits for a running
// step. That step's events are dropped, not delivered.
void SceneImpl::ReleaseForPhysics()
{
    if (m_Simulating)
    {
        while (!m_StepEnded.load(std::memory_order_acquire))
            sched_yield();
        m_Simulating = false;
    }
    m_Physics.OnSceneReleased(*this);
    Delete(this);
}

PxPhysics& SceneImpl::getPhysics()
{
    return m_Physics;
}

void SceneImpl::saveToDesc(PxSceneDesc& desc) const
{
    desc = m_Desc;
}

// Actors without a Bullet rigid body enter as plain collision objects. All filter bits are set for
// both kinds, which leaves the choice of pairs to the overlap filter installed in Init.
void SceneImpl::AddToWorld(RigidCore& actor)
{
    if (btRigidBody* body = actor.Body())
        m_World->addRigidBody(body, btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
    else
        m_World->addCollisionObject(actor.Object(), btBroadphaseProxy::AllFilter,
                                    btBroadphaseProxy::AllFilter);
    // A fresh broadphase entry needs its box computed, and scene queries must not rely on the
    // boxes they had before.
    actor.SetBoundsDirty(true);
    m_QueryBoundsStale = true;
}

void SceneImpl::RemoveFromWorld(RigidCore& actor)
{
    if (btRigidBody* body = actor.Body())
        m_World->removeRigidBody(body);
    else
        m_World->removeCollisionObject(actor.Object());
}

// Taking the object out drops its broadphase pairs, and putting it back makes the filter judge
// them anew; changing flags alone would leave old decisions standing. A null shape keeps the
// present one.
void SceneImpl::RefreshObject(RigidCore& actor, btCollisionShape* collisionShape)
{
    RemoveFromWorld(actor);
    // Swapped while the object is out of the world, so no cached pair or contact algorithm still
    // refers to the old shape.
    if (collisionShape != nullptr)
        actor.Object()->setCollisionShape(collisionShape);
    AddToWorld(actor);
}

// Cloths are kept in a list of their own and do not enter the Bullet world. Rigid actors are
// checked in full before anything changes, so a refused actor is in no list.
void SceneImpl::addActor(PxActor& actor)
{
    if (actor.getType() == PxActorType::eCLOTH)
    {
        auto& cloth = static_cast<ClothImpl&>(actor);
        if (IsLocked() || cloth.Scene() != nullptr)
        {
            PXI_REPORT(eINVALID_OPERATION,
                       "PxScene::addActor: the cloth is in a scene already, or the scene simulates");
            return;
        }
        cloth.SetScene(this);
        m_Cloths.push_back(&cloth);
        return;
    }
    RigidCore& core = GetRigidCore(actor);
    if (&core.Physics() != &m_Physics)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxScene::addActor: the actor belongs to another physics object");
        return;
    }
    if (IsLocked())
    {
        PXI_REPORT(eINVALID_OPERATION,
                   "PxScene::addActor: not allowed while the scene simulates or delivers events");
        return;
    }
    if (core.Scene() != nullptr)
    {
        PXI_REPORT(eINVALID_OPERATION, "PxScene::addActor: the actor is in a scene already");
        return;
    }
    // The index is the size before the push: with three actors present the new one gets 3, its
    // place in m_Actors. RemoveActorInternal depends on this match.
    core.SetScene(this, static_cast<PxU32>(m_Actors.size()));
    m_Actors.push_back(&core);
    AddToWorld(core);
    if (RigidDynamicImpl* dynamic = core.Dynamic())
    {
        m_Dynamics.push_back(dynamic);
        // Must follow SetScene, since WakeInScene does nothing without a scene. A body thus enters
        // awake with a full wake counter.
        dynamic->WakeInScene();
    }
}

// Checks membership and the lock for the host, then leaves the work to RemoveActorInternal, which
// checks neither.
void SceneImpl::removeActor(PxActor& actor, bool wakeOnLostTouch)
{
    if (actor.getType() == PxActorType::eCLOTH)
    {
        auto& cloth = static_cast<ClothImpl&>(actor);
        if (cloth.Scene() != this || IsLocked())
        {
            PXI_REPORT(eINVALID_OPERATION,
                       "PxScene::removeActor: the cloth is not in this scene, or the scene simulates");
            return;
        }
        cloth.SetScene(nullptr);
        m_Cloths.erase(std::remove(m_Cloths.begin(), m_Cloths.end(), &cloth), m_Cloths.end());
        return;
    }
    RigidCore& core = GetRigidCore(actor);
    if (core.Scene() != this)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxScene::removeActor: the actor is not in this scene");
        return;
    }
    if (IsLocked())
    {
        PXI_REPORT(eINVALID_OPERATION,
                   "PxScene::removeActor: not allowed while the scene simulates or delivers events");
        return;
    }
    RemoveActorInternal(core, wakeOnLostTouch);
}

void SceneImpl::RemoveActorInternal(RigidCore& actor, bool wakeOnLostTouch)
{
    // Pairs are settled first, while the shapes still lead to their actor and the other side can
    // still be woken.
    for (ShapeImpl* shape : actor.Collidable())
        OnShapeRemoved(*shape, true, wakeOnLostTouch);
    RemoveFromWorld(actor);
    const PxU32 index = actor.SceneIndex();
    RigidCore* last = m_Actors.back();
    // The last actor fills the gap: removing index 1 of five moves the one at 4 to 1 and corrects
    // its index. Removal costs no shifting but changes the order getActors returns. If the actor
    // is itself the last, this assigns it to itself.
    m_Actors[index] = last;
    last->SetSceneIndex(index);
    m_Actors.pop_back();
    if (RigidDynamicImpl* dynamic = actor.Dynamic())
    {
        // Dynamics store no index into this list, so it is searched. The loop has to stop after
        // pop_back, which invalidates its end.
        for (auto& entry : m_Dynamics)
        {
            if (entry == dynamic)
            {
                entry = m_Dynamics.back();
                m_Dynamics.pop_back();
                break;
            }
        }
    }
    // Comes last because the index is needed above, and because the actor may be the one whose
    // index was just rewritten.
    actor.SetScene(nullptr, 0);
}

// Erases the shape's pairs and queues lost-touch reports for those that were touching. The reports
// wait in m_RemovedTriggers and m_RemovedContacts until the next fetchResults that completes a
// step.
void SceneImpl::OnShapeRemoved(ShapeImpl& shape, bool actorRemoved, bool wakeOnLostTouch)
{
    for (PxU32 i = 0; i < m_Pairs.Size();)
    {
        ShapePair& pair = m_Pairs.At(i);
        // Side 0 or 1 tells which place the removed shape has in the pair; -1 means the pair does
        // not concern it. The flags below depend on this side.
        const int side = pair.shapes[0] == &shape ? 0 : (pair.shapes[1] == &shape ? 1 : -1);
        if (side < 0)
        {
            ++i;
            continue;
        }
        // Pairs that did not touch, or were suppressed, vanish without a report and without waking
        // the other actor.
        if (pair.touching && !pair.suppressed)
        {
            if (pair.trigger)
            {
                if (pair.flags.isSet(PxPairFlag::eNOTIFY_TOUCH_LOST))
                {
                    // If both shapes are triggers, shape 0 is taken as the trigger of the report.
                    const int triggerSide = pair.shapes[0]->IsTrigger() ? 0 : 1;
                    PxTriggerPair report;
                    report.triggerShape = pair.shapes[triggerSide];
                    report.triggerActor = &pair.shapes[triggerSide]->Actor().Actor();
                    report.otherShape = pair.shapes[1 - triggerSide];
                    report.otherActor = &pair.shapes[1 - triggerSide]->Actor().Actor();
                    report.status = PxPairFlag::eNOTIFY_TOUCH_LOST;
                    // Example: in a pair of a box (0) and a trigger (1), triggerSide is 1.
                    // Removing the box gives side 0 and so eREMOVED_SHAPE_OTHER.
                    report.flags = side == triggerSide ? PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER
                                                       : PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
                    m_RemovedTriggers.push_back(report);
                }
            }
            else if (pair.flags.isSet(PxPairFlag::eNOTIFY_TOUCH_LOST))
            {
                ContactReport report{};
                for (int s = 0; s < 2; ++s)
                {
                    report.header.actors[s] = &pair.shapes[s]->Actor().Actor();
                    report.pair.shapes[s] = pair.shapes[s];
                }
                // Set only when the whole actor leaves. A shape detached from an actor that stays
                // in the scene gets the pair flag below and nothing in the header.
                if (actorRemoved)
                    report.header.flags = side == 0 ? PxContactPairHeaderFlag::eDELETED_ACTOR_0
                                                    : PxContactPairHeaderFlag::eDELETED_ACTOR_1;
                report.pair.flags = side == 0 ? PxContactPairFlag::eREMOVED_SHAPE_0
                                              : PxContactPairFlag::eREMOVED_SHAPE_1;
                report.pair.events = PxPairFlag::eNOTIFY_TOUCH_LOST;
                m_RemovedContacts.push_back(report);
            }
            RigidCore& other = pair.shapes[1 - side]->Actor();
            // Independent of the notify flags: a body resting on the removed shape has to wake
            // even if nobody listens, or it would hang in the air asleep.
            if (wakeOnLostTouch && other.IsSimulatedDynamic())
                other.Dynamic()->WakeInScene();
        }
        // No increment here, because erasing puts a pair that has not been looked at into slot i.
        m_Pairs.EraseAt(i);
    }
}

// Kinematic bodies count as dynamic, since the test is only whether the actor is static.
PxU32 SceneImpl::getNbActors(PxActorTypeSelectionFlags types) const
{
    PxU32 count = types.isSet(PxActorTypeSelectionFlag::eCLOTH) ? static_cast<PxU32>(m_Cloths.size()) : 0;
    for (const RigidCore* actor : m_Actors)
    {
        const auto bit = actor->IsStatic() ? PxActorTypeSelectionFlag::eRIGID_STATIC
                                           : PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
        if (types.isSet(bit))
            ++count;
    }
    return count;
}

// Rigid actors come first, then cloths, and startIndex counts through both but skips the types not
// asked for. With three matching rigid actors, two cloths and startIndex 4, only the second cloth
// is written. Returns the number written, at most bufferSize.
PxU32 SceneImpl::getActors(PxActorTypeSelectionFlags types, PxActor** userBuffer, PxU32 bufferSize,
                           PxU32 startIndex) const
{
    PxU32 seen = 0;
    PxU32 written = 0;
    for (RigidCore* actor : m_Actors)
    {
        const auto bit = actor->IsStatic() ? PxActorTypeSelectionFlag::eRIGID_STATIC
                                           : PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
        if (!types.isSet(bit))
            continue;
        if (seen++ < startIndex)
            continue;
        if (written == bufferSize)
            break;
        userBuffer[written++] = &actor->Actor();
    }
    if (!types.isSet(PxActorTypeSelectionFlag::eCLOTH))
        return written;
    for (ClothImpl* cloth : m_Cloths)
    {
        if (seen++ < startIndex)
            continue;
        if (written == bufferSize)
            break;
        userBuffer[written++] = cloth;
    }
    return written;
}

// Stored in the descriptor as well, so saveToDesc gives the current value. Sleeping bodies are not
// woken by the change.
void SceneImpl::setGravity(const PxVec3& vec)
{
    if (!vec.isFinite())
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxScene::setGravity: the gravity is not finite");
        return;
    }
    if (IsLocked())
    {
        PXI_REPORT(eINVALID_OPERATION, "PxScene::setGravity: not allowed while the scene simulates");
        return;
    }
    m_Desc.gravity = vec;
    m_World->setGravity(ToBullet(vec));
}

void SceneImpl::setBounceThresholdVelocity(PxReal t)
{
    if (!std::isfinite(t) || t < 0.0f)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxScene::setBounceThresholdVelocity: %g is invalid",
                   static_cast<double>(t));
        return;
    }
    if (IsLocked())
    {
        PXI_REPORT(eINVALID_OPERATION,
                   "PxScene::setBounceThresholdVelocity: not allowed while the scene simulates");
        return;
    }
    m_Desc.bounceThresholdVelocity = t;
}

// Null is accepted: DeliverEvents then discards the events. The lock also covers delivery, so a
// callback cannot replace itself while it is being called.
void SceneImpl::setSimulationEventCallback(PxSimulationEventCallback* callback, PxClientID client)
{
    if (client != PX_DEFAULT_CLIENT)
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxScene::setSimulationEventCallback: only the default client exists");
        return;
    }
    if (IsLocked())
    {
        PXI_REPORT(eINVALID_OPERATION,
                   "PxScene::setSimulationEventCallback: not allowed while the scene simulates");
        return;
    }
    m_Desc.simulationEventCallback = callback;
}

PxSimulationEventCallback* SceneImpl::getSimulationEventCallback(PxClientID client) const
{
    return client == PX_DEFAULT_CLIENT ? m_Desc.simulationEventCallback : nullptr;
}

PxTaskManager* SceneImpl::getTaskManager() const
{
    // The interface method is const but hands out a mutable pointer, hence the cast.
    return const_cast<SceneTaskManager*>(&m_TaskManager);
}

// Starts a step and returns without waiting for it; fetchResults has to follow before the next
// call. The last three arguments are ignored.
void SceneImpl::simulate(PxReal elapsedTime, PxBaseTask* completionTask, void*, PxU32, bool)
{
    if (IsLocked())
    {
        PXI_REPORT(eINVALID_OPERATION,
                   "PxScene::simulate: a step is running or events are being delivered");
        return;
    }
    if (!std::isfinite(elapsedTime) || elapsedTime <= 0.0f)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxScene::simulate: the step length %g is not positive and finite",
                   static_cast<double>(elapsedTime));
        return;
    }
    // All step state is set before the reference is dropped, because the task may run to its end
    // on another thread before removeReference returns. Relaxed order is enough here, as no step
    // is running yet.
    m_Simulating = true;
    m_StepEnded.store(false, std::memory_order_relaxed);
    m_StepLength = elapsedTime;
    // Gives the task its first reference and ties completionTask to it, so that one cannot start
    // before the step task is released.
    m_StepTask.setContinuation(m_TaskManager, completionTask);
    // The last reference: the task goes to the dispatcher now.
    m_StepTask.removeReference();
}

// Ends the step for the host: it waits or polls, unlocks and delivers events. With block false it
// returns false while the step runs, and the caller tries again later.
bool SceneImpl::fetchResults(bool block, PxU32* errorState)
{
    // Without a step there is nothing to fetch: callers settle a scene this
    // way before they change or drop it (the engine does after every scene
    // unload), so this is quiet.
    if (!m_Simulating)
        return false;
    // The step moved bodies after the library last boxed them.
    m_QueryBoundsStale = true;
    // The acquire load makes the step's writes, such as poses and event lists, visible to this
    // thread once the flag reads true.
    if (!m_StepEnded.load(std::memory_order_acquire))
    {
        if (!block)
            return false;
        while (!m_StepEnded.load(std::memory_order_acquire))
            sched_yield();
    }
    // Cleared before delivery, where m_Delivering takes over as the lock, so a callback still
    // cannot change the scene.
    m_Simulating = false;
    if (errorState != nullptr)
        *errorState = 0;
    DeliverEvents();
    return true;
}

// Hands over broken constraints, then triggers, then contacts, with the reports queued by removals
// ahead of the step's own in both kinds. Without a callback the lists are still cleared, or they
// would grow from step to step.
void SceneImpl::DeliverEvents()
{
    m_Delivering = true;
    if (PxSimulationEventCallback* callback = m_Desc.simulationEventCallback)
    {
        if (!m_StepBrokenConstraints.empty())
            callback->onConstraintBreak(m_StepBrokenConstraints.data(),
                                        static_cast<PxU32>(m_StepBrokenConstraints.size()));
        if (!m_RemovedTriggers.empty())
            callback->onTrigger(m_RemovedTriggers.data(), static_cast<PxU32>(m_RemovedTriggers.size()));
        if (!m_StepTriggers.empty())
            callback->onTrigger(m_StepTriggers.data(), static_cast<PxU32>(m_StepTriggers.size()));
        for (ContactReport& report : m_RemovedContacts)
            callback->onContact(report.header, &report.pair, 1);
        for (ContactReport& report : m_StepContacts)
        {
            // The pointer is formed only now from a stored index, since m_StepPoints may move in
            // memory while the step adds to it. A report without points gets null, as its index
            // may lie past the end. The list is cleared after delivery, so the host must copy
            // points it wants to keep.
            report.pair.contactStream =
                report.pair.contactCount > 0
                    ? reinterpret_cast<const PxU8*>(&m_StepPoints[report.firstPoint])
                    : nullptr;
            callback->onContact(report.header, &report.pair, 1);
        }
    }
    m_RemovedTriggers.clear();
    m_RemovedContacts.clear();
    m_StepTriggers.clear();
    m_StepContacts.clear();
    m_StepPoints.clear();
    m_StepBrokenConstraints.clear();
    m_Delivering = false;
}

// Runs on whichever thread the host's dispatcher gives the task.
void SceneStepTask::run()
{
    m_Scene.RunStep();
}

void SceneStepTask::release()
{
    // After the step is marked ended the host may release the scene, and
    // this task with it: nothing of either is touched afterwards.
    SceneImpl& scene = m_Scene;
    // Drops the reference held on the completion task, which may start right here. It can
    // therefore run before the step is marked ended, and a fetchResults without blocking may still
    // return false in it.
    PxLightCpuTask::release();
    // Goes through the local reference, not the member, and has to stay the last statement: it
    // lets a waiting fetchResults or ReleaseForPhysics go on.
    scene.MarkStepEnded();
}
} // namespace impl
} // namespace physx
