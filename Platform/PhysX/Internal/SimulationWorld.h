// The simulation library's world as a scene drives it: candidate pairs go
// through the scene's pair rule and filter shader, contacts through its
// manifold pass, continuous detection only for pairs that ask for it, and
// sleep through the actors' wake counters. Stepping thread, one step at a
// time.
#pragma once

#include "Platform/PhysX/Internal/SceneImpl.h"

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

namespace physx
{
namespace impl
{
// The pair rule on whole objects: never two static actors; an object pair
// without a body the solver moves only when one has a trigger shape.
class PairOverlapFilter final : public btOverlapFilterCallback
{
public:
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};

class SimulationDispatcher final : public btCollisionDispatcher
{
public:
    SimulationDispatcher(btCollisionConfiguration* configuration, SceneImpl& scene);

    SceneImpl& Scene() const { return m_Scene; }
    // Points are kept up to the sum of the two objects' largest contact
    // offsets.
    btPersistentManifold* getNewManifold(const btCollisionObject* b0,
                                         const btCollisionObject* b1) override;
    // The near callback decides; here every pair it passes on is processed.
    bool needsCollision(const btCollisionObject* body0, const btCollisionObject* body1) override;

private:
    SceneImpl& m_Scene;
};

class SimulationWorld final : public btDiscreteDynamicsWorld
{
public:
    SimulationWorld(SimulationDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                    btConstraintSolver* solver, btCollisionConfiguration* configuration,
                    SceneImpl& scene);

    // Bounds grow by each object's contact offset; a body with continuous
    // detection covers its whole motion of the step.
    void updateAabbs() override;
    void solveConstraints(btContactSolverInfo& solverInfo) override;

protected:
    // Continuous detection happens in integrateTransforms, per pair.
    void createPredictiveContacts(btScalar timeStep) override;
    void integrateTransforms(btScalar timeStep) override;
    void updateActivationState(btScalar timeStep) override;

private:
    SceneImpl& m_Scene;
};
} // namespace impl
} // namespace physx
