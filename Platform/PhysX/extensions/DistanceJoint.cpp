// The distance joint: the two frames' origins kept within [minimum,
// maximum]. Outside the range a spring joint pulls with an implicit
// (backward Euler) spring and damper along the line between the origins, so
// stiff springs stay stable and a resting load stretches it by exactly
// load / stiffness; without the spring the step's force removes the whole
// violation. The force goes on the bodies as a force at the anchors before
// the simulation library steps. Step thread (the force), host thread (the
// rest, between steps).
#include "Platform/PhysX/Internal/JointImpl.h"

#include "Platform/PhysX/Internal/BulletConversions.h"
#include "Platform/PhysX/Internal/FoundationImpl.h"
#include "Platform/PhysX/Internal/PhysicsImpl.h"
#include "Platform/PhysX/Internal/RigidCore.h"
#include "Platform/PhysX/Internal/RigidDynamicImpl.h"
#include "Platform/PhysX/Internal/SceneImpl.h"
#include "Platform/PhysX/PxPhysics.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cmath>

namespace physx
{
namespace impl
{
namespace
{
// What the step needs of one side: its anchor, and for a body the solver
// moves, its motion.
struct JointSide
{
    PxVec3 anchor = PxVec3(0.0f);
    btRigidBody* body = nullptr;
    PxVec3 centre = PxVec3(0.0f);
    PxVec3 velocity = PxVec3(0.0f);
    PxReal inverseMass = 0.0f;
    PxVec3 gravity = PxVec3(0.0f);
};

JointSide SideOf(PxRigidActor* actor, const PxTransform& frame, const PxVec3& gravity)
{
    JointSide side;
    if (actor == nullptr)
    {
        side.anchor = frame.p;
        return side;
    }
    RigidCore& core = GetRigidCore(*actor);
    RigidDynamicImpl* dynamic = core.Dynamic();
    if (dynamic == nullptr)
    {
        side.anchor = (core.CachedPose() * frame).p;
        return side;
    }
    btRigidBody* body = core.Body();
    const PxTransform objectPose = ToPx(body->getCenterOfMassTransform());
    const PxTransform actorPose = objectPose * dynamic->getCMassLocalPose().getInverse();
    side.anchor = (actorPose * frame).p;
    side.centre = objectPose.p;
    const PxVec3 arm = side.anchor - side.centre;
    side.velocity = ToPx(body->getLinearVelocity()) + ToPx(body->getAngularVelocity()).cross(arm);
    if (!dynamic->IsKinematic() && body->isActive())
    {
        side.body = body;
        side.inverseMass = body->getInvMass();
        if (!core.GetActorFlags().isSet(PxActorFlag::eDISABLE_GRAVITY))
            side.gravity = gravity;
    }
    return side;
}
} // namespace

DistanceJointImpl::DistanceJointImpl(PhysicsImpl& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                     PxRigidActor* actor1, const PxTransform& frame1)
    : m_Physics(physics), m_Actors{actor0, actor1}, m_Frames{frame0, frame1}
{
}

void DistanceJointImpl::setActors(PxRigidActor* actor0, PxRigidActor* actor1)
{
    if (actor0 == nullptr && actor1 == nullptr)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxJoint::setActors: at least one actor must be non-null");
        return;
    }
    m_Actors[0] = actor0;
    m_Actors[1] = actor1;
}

void DistanceJointImpl::getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const
{
    actor0 = m_Actors[0];
    actor1 = m_Actors[1];
}

void DistanceJointImpl::setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& localPose)
{
    if (!localPose.isValid())
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxJoint::setLocalPose: the pose is not finite or not unit");
        return;
    }
    m_Frames[actor] = localPose;
}

void DistanceJointImpl::setBreakForce(PxReal force, PxReal torque)
{
    if (!(force >= 0.0f) || !(torque >= 0.0f))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxJoint::setBreakForce: the limits must not be negative");
        return;
    }
    m_BreakForce = force;
    m_BreakTorque = torque;
}

void DistanceJointImpl::getBreakForce(PxReal& force, PxReal& torque) const
{
    force = m_BreakForce;
    torque = m_BreakTorque;
}

PxConstraint* DistanceJointImpl::getConstraint() const
{
    return const_cast<DistanceJointImpl*>(this);
}

void DistanceJointImpl::release()
{
    if (m_Physics.IsAnySceneSimulating())
    {
        PXI_REPORT(eINVALID_OPERATION, "PxJoint::release: not allowed while a scene simulates");
        return;
    }
    m_Physics.UnregisterJoint(*this);
    Delete(this);
}

PxReal DistanceJointImpl::getDistance() const
{
    const PxVec3 none(0.0f);
    return (SideOf(m_Actors[1], m_Frames[1], none).anchor - SideOf(m_Actors[0], m_Frames[0], none).anchor).magnitude();
}

void DistanceJointImpl::getForce(PxVec3& linear, PxVec3& angular) const
{
    linear = m_LastForce;
    angular = PxVec3(0.0f);
}

void DistanceJointImpl::setFlag(PxConstraintFlag::Enum flag, bool value)
{
    if (value)
        m_ConstraintFlags |= flag;
    else
        m_ConstraintFlags.clear(flag);
}

bool DistanceJointImpl::IsIn(const SceneImpl& scene) const
{
    bool any = false;
    for (const PxRigidActor* actor : m_Actors)
    {
        if (actor == nullptr)
            continue;
        if (GetRigidCore(*actor).Scene() != &scene)
            return false;
        any = true;
    }
    return any;
}

bool DistanceJointImpl::ApplyStepForce(PxReal dt, const PxVec3& gravity)
{
    m_LastForce = PxVec3(0.0f);
    if (m_ConstraintFlags.isSet(PxConstraintFlag::eBROKEN))
        return true;
    const JointSide a = SideOf(m_Actors[0], m_Frames[0], gravity);
    const JointSide b = SideOf(m_Actors[1], m_Frames[1], gravity);
    const PxVec3 delta = b.anchor - a.anchor;
    const PxReal distance = delta.magnitude();
    const PxReal inverseMass = a.inverseMass + b.inverseMass;
    if (distance < 1e-6f || inverseMass <= 0.0f)
        return true;
    const PxVec3 n = delta / distance;
    const PxReal rate = n.dot(b.velocity - a.velocity);
    const PxReal acceleration = n.dot(b.gravity - a.gravity);
    // The distance this step would end at without the joint: a range end it
    // would pass makes the joint act already.
    const PxReal predicted = distance + dt * (rate + dt * acceleration);
    // C: how far outside the range; the force may only pull back (maximum)
    // or push out (minimum).
    PxReal violation = 0.0f;
    bool beyondMaximum = false;
    if (m_Flags.isSet(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) &&
        (distance > m_MaxDistance || predicted > m_MaxDistance))
    {
        violation = distance - m_MaxDistance;
        beyondMaximum = true;
    }
    else if (m_Flags.isSet(PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) &&
             (distance < m_MinDistance || predicted < m_MinDistance))
        violation = distance - m_MinDistance;
    else
        return true;
    PxReal force;
    if (m_Flags.isSet(PxDistanceJointFlag::eSPRING_ENABLED))
    {
        // Backward Euler: the force that acts on the end-of-step stretch and
        // rate, f = -(k (C + dt u) + c u) with u = rate + dt (a + f w).
        const PxReal kc = m_Stiffness * dt + m_Damping;
        force = -(m_Stiffness * violation + kc * (rate + dt * acceleration)) / (1.0f + kc * dt * inverseMass);
    }
    else
        force = -(violation / dt + rate + dt * acceleration) / (dt * inverseMass);
    force = beyondMaximum ? std::min(force, 0.0f) : std::max(force, 0.0f);
    const PxVec3 onB = n * force;
    if (onB.magnitude() > m_BreakForce)
    {
        m_LastForce = onB;
        m_ConstraintFlags |= PxConstraintFlag::eBROKEN;
        return false;
    }
    if (a.body != nullptr)
        a.body->applyForce(ToBullet(-onB), ToBullet(a.anchor - a.centre));
    if (b.body != nullptr)
        b.body->applyForce(ToBullet(onB), ToBullet(b.anchor - b.centre));
    m_LastForce = onB;
    return true;
}

void DistanceJointImpl::OnActorReleased(const PxRigidActor& actor)
{
    for (PxRigidActor*& slot : m_Actors)
    {
        if (slot == &actor)
        {
            slot = nullptr;
            m_ConstraintFlags |= PxConstraintFlag::eBROKEN;
        }
    }
}
} // namespace impl
} // namespace physx

physx::PxDistanceJoint* PxDistanceJointCreate(physx::PxPhysics& physics, physx::PxRigidActor* actor0,
                                              const physx::PxTransform& localFrame0, physx::PxRigidActor* actor1,
                                              const physx::PxTransform& localFrame1)
{
    using namespace physx;
    using namespace physx::impl;
    PhysicsImpl* live = GetLivePhysics();
    if (live == nullptr || live != &physics || (actor0 == nullptr && actor1 == nullptr) || !localFrame0.isValid() ||
        !localFrame1.isValid())
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxDistanceJointCreate: needs the live physics object, an actor and valid frames");
        return nullptr;
    }
    auto* joint = New<DistanceJointImpl>("DistanceJointImpl", __FILE__, __LINE__, *live, actor0, localFrame0,
                                         actor1, localFrame1);
    if (joint == nullptr)
        return nullptr;
    live->RegisterJoint(*joint);
    return joint;
}
