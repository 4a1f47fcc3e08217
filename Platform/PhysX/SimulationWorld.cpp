// The simulation library's world, driven by its scene: see
// Internal/SimulationWorld.h. Stepping thread.
#include "Platform/PhysX/Internal/SimulationWorld.h"

#include "Platform/PhysX/Internal/RigidCore.h"
#include "Platform/PhysX/Internal/RigidDynamicImpl.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace physx
{
namespace impl
{
namespace
{
// Every broad-phase pair the world processes passes the scene first.
void SceneNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                       const btDispatcherInfo& info)
{
    // The cast holds because SimulationDispatcher installs this callback on itself in its
    // constructor.
    SceneImpl& scene = static_cast<SimulationDispatcher&>(dispatcher).Scene();
    const auto* object0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* object1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    // When the scene declines, the narrow phase is skipped for this pair and its manifolds are not
    // updated in this step.
    if (scene.ConsiderObjectPair(GetRigidCore(*object0), GetRigidCore(*object1)))
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// The continuous sweep of one body: it stops only at objects whose pair with
// the body asks for continuous contacts, and only when moving towards them.
class ContinuousSweepCallback final : public btCollisionWorld::ClosestConvexResultCallback
{
public:
    ContinuousSweepCallback(const btRigidBody& body, const btVector3& from, const btVector3& to,
                            SceneImpl& scene)
        : ClosestConvexResultCallback(from, to), m_Body(body), m_Scene(scene)
    {
    }

    // Keeps the body from hitting itself, then leaves the choice to the scene's shape pairs. Their
    // flags were set earlier in the same step, when the pairs passed the near callback.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (other == &m_Body)
            return false;
        return m_Scene.WantsContinuousContact(GetRigidCore(m_Body), GetRigidCore(*other));
    }

    // Returning 1 without calling the base class ignores the hit and lets the sweep go on to its
    // full length.
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result,
                             bool normalInWorldSpace) override
    {
        if (result.m_hitCollisionObject == &m_Body)
            return 1.0f;
        const btVector3 normal =
            normalInWorldSpace
                ? result.m_hitNormalLocal
                : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // A body moving by (0, -1, 0) onto a floor with normal (0, 1, 0) gives -1, and the hit
        // counts. Moving up or along the floor gives zero or more, so a body already in contact
        // can leave or slide without being held.
        if (normal.dot(m_convexToWorld - m_convexFromWorld) >= 0.0f)
            return 1.0f;
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }

private:
    const btRigidBody& m_Body;
    SceneImpl& m_Scene;
};
} // namespace

// Decides whether two objects may become a broad-phase pair at all. Actors without collidable
// shapes and two statics never do. Two actors the solver does not move, such as a kinematic and a
// static, do so when one has a trigger. ConsiderObjectPair makes the finer choice for each shape
// pair.
bool PairOverlapFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0,
                                                btBroadphaseProxy* proxy1) const
{
    const RigidCore& a = GetRigidCore(*static_cast<const btCollisionObject*>(proxy0->m_clientObject));
    const RigidCore& b = GetRigidCore(*static_cast<const btCollisionObject*>(proxy1->m_clientObject));
    if (a.Collidable().empty() || b.Collidable().empty())
        return false;
    if (a.IsStatic() && b.IsStatic())
        return false;
    if (!a.IsSimulatedDynamic() && !b.IsSimulatedDynamic())
        return a.HasTrigger() || b.HasTrigger();
    return true;
}

SimulationDispatcher::SimulationDispatcher(btCollisionConfiguration* configuration, SceneImpl& scene)
    : btCollisionDispatcher(configuration), m_Scene(scene)
{
    setNearCallback(SceneNearCallback);
}

btPersistentManifold* SimulationDispatcher::getNewManifold(const btCollisionObject* b0,
                                                           const btCollisionObject* b1)
{
    btPersistentManifold* manifold = btCollisionDispatcher::getNewManifold(b0, b1);
    // Keeps points alive up to the largest distance at which any two shapes of these actors can
    // touch. If one actor has offsets 0.02 and 0.1 and the other 0.02, points last until 0.12; the
    // touch test then applies 0.04 or 0.12, depending on the shape.
    manifold->setContactBreakingThreshold(GetRigidCore(*b0).MaxContactOffset() +
                                          GetRigidCore(*b1).MaxContactOffset());
    return manifold;
}

// By the time this is asked, the near callback has let the scene decide. The library's own test,
// which looks at activity and ignored objects, must not overrule that.
bool SimulationDispatcher::needsCollision(const btCollisionObject*, const btCollisionObject*)
{
    return true;
}

SimulationWorld::SimulationWorld(SimulationDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                                 btConstraintSolver* solver, btCollisionConfiguration* configuration,
                                 SceneImpl& scene)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), m_Scene(scene)
{
}

// Gives the broad phase a box for each object that is active or whose bounds are marked dirty. The
// dirty mark is what brings in a sleeping or static object after a change; without it the object
// would keep its old box.
void SimulationWorld::updateAabbs()
{
    const bool ccdScene = m_Scene.IsCcdEnabled();
    for (int i = 0; i < m_collisionObjects.size(); ++i)
    {
        btCollisionObject* object = m_collisionObjects[i];
        RigidCore& core = GetRigidCore(*object);
        if (!object->isActive() && !core.IsBoundsDirty())
            continue;
        const btCollisionShape* shape = object->getCollisionShape();
        btVector3 minimum, maximum;
        shape->getAabb(object->getWorldTransform(), minimum, maximum);
        const RigidDynamicImpl* dynamic = core.Dynamic();
        if (ccdScene && dynamic != nullptr && dynamic->IsCcdEnabled() && !dynamic->IsKinematic() &&
            object->isActive())
        {
            // The predicted end of the step, so the pairs the sweep may stop
            // at are candidates (and filtered) before it runs.
            btVector3 endMinimum, endMaximum;
            // The box grows to cover both ends of the motion: a sphere of radius 1 predicted to go
            // from x = 0 to x = 5 covers -1 to 6.
            shape->getAabb(object->getInterpolationWorldTransform(), endMinimum, endMaximum);
            minimum.setMin(endMinimum);
            maximum.setMax(endMaximum);
        }
        // Each side is widened by the object's own largest offset, so two boxes meet when the gap
        // equals the sum of both, the largest distance at which their shapes can touch.
        const btScalar offset = core.MaxContactOffset();
        minimum -= btVector3(offset, offset, offset);
        maximum += btVector3(offset, offset, offset);
        m_broadphasePairCache->setAabb(object->getBroadphaseHandle(), minimum, maximum, m_dispatcher1);
        core.SetBoundsDirty(false);
    }
}

// The last moment before solving: the narrow phase has filled the manifolds, and the scene must
// set their thresholds and friction before the solver reads them.
void SimulationWorld::solveConstraints(btContactSolverInfo& solverInfo)
{
    m_Scene.PrepareManifoldsForSolver();
    btDiscreteDynamicsWorld::solveConstraints(solverInfo);
}

// Left empty so the library makes no contacts ahead of a fast body; integrateTransforms stops such
// bodies with its own sweep.
void SimulationWorld::createPredictiveContacts(btScalar)
{
}

// Moves each active, non-kinematic body to its predicted pose. In a scene with continuous
// detection, a body that asks for it and moves far enough is swept as a sphere first and stops at
// the first hit that counts.
void SimulationWorld::integrateTransforms(btScalar timeStep)
{
    const bool ccdScene = m_Scene.IsCcdEnabled();
    btTransform predicted;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
    {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        body->setHitFraction(1.0f);
        if (!body->isActive() || body->isStaticOrKinematicObject())
            continue;
        body->predictIntegratedTransform(timeStep, predicted);
        const RigidDynamicImpl* dynamic = GetRigidCore(*body).Dynamic();
        if (ccdScene && dynamic->IsCcdEnabled())
        {
            const btScalar radius = dynamic->SweepRadius();
            const btVector3& from = body->getWorldTransform().getOrigin();
            // A sweep is made when the centre moves further than the sphere's radius: with radius
            // 0.5, a step of 0.4 goes without and a step of 2 is swept. Squares are compared to
            // save the root, and a radius of zero turns the sweep off.
            if (radius > 0.0f && (predicted.getOrigin() - from).length2() > radius * radius)
            {
                ContinuousSweepCallback sweep(*body, from, predicted.getOrigin(), m_Scene);
                btSphereShape sphere(radius);
                btTransform end = predicted;
                // Start and end share one rotation, so the sweep is a plain straight movement;
                // turning would make no difference to a sphere.
                end.setBasis(body->getWorldTransform().getBasis());
                convexSweepTest(&sphere, body->getWorldTransform(), end, sweep);
                if (sweep.hasHit() && sweep.m_closestHitFraction < 1.0f)
                {
                    // Stop where the sweep touched; the velocity stays, and the
                    // next step's contact takes it.
                    body->setHitFraction(sweep.m_closestHitFraction);
                    // The pose is predicted again for the shorter time, so the rotation stops at
                    // the hit as well. With a step of 0.02 and a hit at 0.25, the body advances by
                    // 0.005.
                    body->predictIntegratedTransform(timeStep * sweep.m_closestHitFraction, predicted);
                    body->setHitFraction(0.0f);
                }
            }
        }
        body->proceedToTransform(predicted);
    }
}

// Takes the place of the library's own sleeping rule: each dynamic of the scene decides for
// itself, given the step length and the scene's reset value for wake counters.
void SimulationWorld::updateActivationState(btScalar timeStep)
{
    const PxReal reset = m_Scene.WakeCounterResetValue();
    for (RigidDynamicImpl* dynamic : m_Scene.Dynamics())
        dynamic->UpdateSleepState(timeStep, reset);
}
} // namespace impl
} // namespace physx
