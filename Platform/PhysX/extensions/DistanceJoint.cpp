// The distance joint: the two frames' origins kept within [minimum,
// maximum], widened on both sides by the tolerance, inside which the joint
// exerts nothing. The joint is one row in the simulation library's
// constraint solver (DistanceRow), along the line between the origins.
// Without the spring the row is a one-sided limit that removes the step's
// violation (with preprocessing; without it the row only stops the
// separation from growing). With the spring the row carries the impulse of
// an implicit (backward Euler) spring and damper, so stiff springs stay
// stable and a resting load stretches it by exactly load / stiffness past
// the widened range. A row whose unit response (the inverse mass the two
// sides show along it) is below the minimum response threshold is left out.
// Step thread (the row), host thread (the rest, between steps).
#include "Platform/PhysX/Internal/JointImpl.h"

#include "Platform/PhysX/Internal/BulletConversions.h"
#include "Platform/PhysX/Internal/FoundationImpl.h"
#include "Platform/PhysX/Internal/PhysicsImpl.h"
#include "Platform/PhysX/Internal/RigidCore.h"
#include "Platform/PhysX/Internal/RigidDynamicImpl.h"
#include "Platform/PhysX/Internal/SceneImpl.h"
#include "Platform/PhysX/PxPhysics.h"

#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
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

// The inverse mass a side shows along axis n at its anchor.
PxReal ResponseAlong(const JointSide& side, const PxVec3& n)
{
    if (side.body == nullptr)
        return 0.0f;
    const btVector3 arm = ToBullet(side.anchor - side.centre);
    const btVector3 angular = arm.cross(ToBullet(n));
    return side.inverseMass + angular.dot(side.body->getInvInertiaTensorWorld() * angular);
}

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

// A body for the side the solver does not move: zero mass, no shape. Each
// row has its own, so scenes stepping on several threads share nothing.
struct FixedSide
{
    btRigidBody m_Fixed{0.0f, nullptr, nullptr};
};
} // namespace

// One row along the line between the anchors; its parameters are set before
// each step and read by the solver during it.
class DistanceRow final : private FixedSide, public btTypedConstraint
{
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    // Null bodies are the fixed side.
    DistanceRow(btRigidBody* a, btRigidBody* b)
        : btTypedConstraint(D6_CONSTRAINT_TYPE, a != nullptr ? *a : m_Fixed,
                            b != nullptr ? *b : m_Fixed)
    {
        enableFeedback(true);
    }
    bool Joins(const btRigidBody* a, const btRigidBody* b) const
    {
        return &getRigidBodyA() == (a != nullptr ? a : &m_Fixed) &&
               &getRigidBodyB() == (b != nullptr ? b : &m_Fixed);
    }

    void getInfo1(btConstraintInfo1* info) override
    {
        info->m_numConstraintRows = 1;
        info->nub = 0;
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        const btVector3 n = ToBullet(m_Axis);
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1linearAxis[i] = -n[i];
            info->m_J2linearAxis[i] = n[i];
        }
        const btVector3 angularA = -ToBullet(m_ArmA).cross(n);
        const btVector3 angularB = ToBullet(m_ArmB).cross(n);
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1angularAxis[i] = angularA[i];
            info->m_J2angularAxis[i] = angularB[i];
        }
        info->m_constraintError[0] = m_TargetRate;
        info->m_lowerLimit[0] = m_LowerImpulse;
        info->m_upperLimit[0] = m_UpperImpulse;
    }
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0.0f; }

    // The row: axis n from anchor A to anchor B, the arms from each body's
    // centre of mass, the rate along n the solver aims for, and the bounds
    // of the impulse it may apply (on B; A takes the opposite).
    PxVec3 m_Axis = PxVec3(0.0f);
    PxVec3 m_ArmA = PxVec3(0.0f);
    PxVec3 m_ArmB = PxVec3(0.0f);
    PxReal m_TargetRate = 0.0f;
    PxReal m_LowerImpulse = 0.0f;
    PxReal m_UpperImpulse = 0.0f;
};

DistanceJointImpl::DistanceJointImpl(PhysicsImpl& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                     PxRigidActor* actor1, const PxTransform& frame1)
    : m_Physics(physics), m_Actors{actor0, actor1}, m_Frames{frame0, frame1}
{
}

DistanceJointImpl::~DistanceJointImpl()
{
    Delete(m_Row);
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

bool DistanceJointImpl::KeepsApart(const RigidCore& a, const RigidCore& b) const
{
    if (m_ConstraintFlags.isSet(PxConstraintFlag::eBROKEN) ||
        m_ConstraintFlags.isSet(PxConstraintFlag::eCOLLISION_ENABLED) || m_Actors[0] == nullptr ||
        m_Actors[1] == nullptr)
        return false;
    const RigidCore& first = GetRigidCore(*m_Actors[0]);
    const RigidCore& second = GetRigidCore(*m_Actors[1]);
    return (&first == &a && &second == &b) || (&first == &b && &second == &a);
}

bool DistanceJointImpl::BeginStep(btDynamicsWorld& world, PxReal dt, const PxVec3& gravity)
{
    m_LastForce = PxVec3(0.0f);
    if (m_ConstraintFlags.isSet(PxConstraintFlag::eBROKEN))
        return true;
    const JointSide a = SideOf(m_Actors[0], m_Frames[0], gravity);
    const JointSide b = SideOf(m_Actors[1], m_Frames[1], gravity);
    if (a.body == nullptr && b.body == nullptr)
        return true;
    const PxVec3 delta = b.anchor - a.anchor;
    const PxReal distance = delta.magnitude();
    if (distance < 1e-6f)
        return true;
    const PxVec3 n = delta / distance;
    const PxReal response = ResponseAlong(a, n) + ResponseAlong(b, n);
    if (response <= 0.0f || response < m_MinResponseThreshold)
        return true;
    const PxReal rate = n.dot(b.velocity - a.velocity);
    const PxReal acceleration = n.dot(b.gravity - a.gravity);
    // The range the joint leaves alone: the tolerance is slack on both sides.
    const PxReal maximum = m_MaxDistance + m_Tolerance;
    const PxReal minimum = std::max(m_MinDistance - m_Tolerance, 0.0f);
    // The distance this step would end at without the joint: a range end it
    // would pass makes the joint act already.
    const PxReal predicted = distance + dt * (rate + dt * acceleration);
    PxReal violation = 0.0f;
    bool beyondMaximum = false;
    if (m_Flags.isSet(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) &&
        (distance > maximum || predicted > maximum))
    {
        violation = distance - maximum;
        beyondMaximum = true;
    }
    else if (m_Flags.isSet(PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) &&
             (distance < minimum || predicted < minimum))
        violation = distance - minimum;
    else
        return true;

    if (m_Row == nullptr || !m_Row->Joins(a.body, b.body))
    {
        Delete(m_Row);
        m_Row = PXI_NEW(DistanceRow, a.body, b.body);
        if (m_Row == nullptr)
            return false;
    }
    DistanceRow& row = *m_Row;
    row.m_Axis = n;
    row.m_ArmA = a.anchor - a.centre;
    row.m_ArmB = b.anchor - b.centre;
    // The solver sees only the sides it moves; the rate of a side it does
    // not move (kinematic, asleep) is taken out of its target.
    const PxReal unseenRate = (b.body == nullptr ? n.dot(b.velocity) : 0.0f) -
                              (a.body == nullptr ? n.dot(a.velocity) : 0.0f);
    if (m_Flags.isSet(PxDistanceJointFlag::eSPRING_ENABLED))
    {
        // Backward Euler: the force that acts on the end-of-step stretch and
        // rate, f = -(k (C + dt u) + c u) with u = rate + dt (a + f w).
        const PxReal kc = m_Stiffness * dt + m_Damping;
        PxReal force = -(m_Stiffness * violation + kc * (rate + dt * acceleration)) /
                       (1.0f + kc * dt * response);
        force = beyondMaximum ? std::min(force, 0.0f) : std::max(force, 0.0f);
        row.m_TargetRate = 0.0f;
        row.m_LowerImpulse = row.m_UpperImpulse = force * dt;
        m_SpringForce = force;
    }
    else
    {
        // With preprocessing the row also removes the position error within
        // the step; without it, it only keeps the error from growing.
        // A row that acts ahead of a crossing lets the distance reach the
        // range end exactly.
        const bool outside = beyondMaximum ? violation > 0.0f : violation < 0.0f;
        const bool removesError =
            !outside || !m_ConstraintFlags.isSet(PxConstraintFlag::eDISABLE_PREPROCESSING);
        row.m_TargetRate = (removesError ? -violation / dt : 0.0f) - unseenRate;
        m_SpringForce = 0.0f;
        row.m_LowerImpulse = beyondMaximum ? -BT_LARGE_FLOAT : 0.0f;
        row.m_UpperImpulse = beyondMaximum ? 0.0f : BT_LARGE_FLOAT;
    }
    row.setEnabled(true);
    // The solver disables a row whose impulse reaches this.
    row.setBreakingImpulseThreshold(m_BreakForce >= PX_MAX_F32 ? BT_LARGE_FLOAT
                                                               : m_BreakForce * dt);
    row.internalSetAppliedImpulse(0.0f);
    world.addConstraint(&row, false);
    m_RowInWorld = true;
    m_RowAxis = n;
    return true;
}

bool DistanceJointImpl::EndStep(btDynamicsWorld& world, PxReal dt)
{
    if (!m_RowInWorld)
        return true;
    world.removeConstraint(m_Row);
    m_RowInWorld = false;
    m_LastForce = m_RowAxis * (m_Row->getAppliedImpulse() / dt);
    if (m_Row->isEnabled())
        return true;
    // The solver caps a breaking row at the limit; a spring's force is
    // known, so the report carries the force that broke it.
    if (m_SpringForce != 0.0f)
        m_LastForce = m_RowAxis * m_SpringForce;
    m_ConstraintFlags |= PxConstraintFlag::eBROKEN;
    return false;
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
