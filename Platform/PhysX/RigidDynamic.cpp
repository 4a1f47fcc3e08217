// Dynamic actors: mass properties, velocities, forces, kinematic targets and
// sleep. The step's part (PrepareStep, UpdateSleepState, FinishStep) runs on
// the stepping thread; everything else on the host's thread between steps.
#include "Platform/PhysX/Internal/RigidDynamicImpl.h"

#include "Platform/PhysX/Internal/BulletConversions.h"
#include "Platform/PhysX/Internal/SceneImpl.h"
#include "Platform/PhysX/Internal/ShapeImpl.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>

namespace physx
{
namespace impl
{
namespace
{
// NaN and infinity fail the first test, so no caller has to check for them separately. Zero
// passes, which lets damping, sleep threshold and single inertia components be switched off.
bool IsFiniteNonNegative(PxReal value)
{
    return std::isfinite(value) && value >= 0.0f;
}
} // namespace

// Pushes m_Mass and m_Inertia into the Bullet body, or zeros while the body is kinematic. The
// members keep their values meanwhile, so clearing the kinematic flag brings the real mass back.
// Run it after a change to the mass, the inertia or the kinematic flag.
void RigidDynamicImpl::ApplyMassProperties()
{
    btRigidBody* body = m_Core.Body();
    if (IsKinematic())
    {
        // Infinite mass for the solver; the simulation library files it as
        // kinematic, not static.
        body->setMassProps(0.0f, btVector3(0, 0, 0));
        // Bullet's setMassProps raises CF_STATIC_OBJECT for a zero mass, so the flags have to be
        // corrected after that call and not before it.
        body->setCollisionFlags((body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                                ~btCollisionObject::CF_STATIC_OBJECT);
    }
    else
    {
        // Bullet stores inverses and keeps 0 for a zero inertia component, so a component of 0
        // means that torque cannot turn the body about that axis.
        body->setMassProps(m_Mass, ToBullet(m_Inertia));
        body->setCollisionFlags(body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                              btCollisionObject::CF_STATIC_OBJECT));
    }
    // The world-space inverse inertia is derived from the local one and the current orientation.
    // Without this call it would keep the values from before the change.
    body->updateInertiaTensor();
}

// Moves the centre of mass in the actor's frame while the actor's own pose stays put. A Bullet
// body has its origin at the centre of mass, so both the collision geometry and the object's
// transform depend on this pose.
void RigidDynamicImpl::setCMassLocalPose(const PxTransform& pose)
{
    if (!pose.isValid())
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxRigidBody::setCMassLocalPose: the pose is not finite or not unit");
        return;
    }
    if (!m_Core.IsChangeAllowed("PxRigidBody::setCMassLocalPose"))
        return;
    m_CMassLocalPose = pose.getNormalized();
    // The geometry is rebuilt around the new frame first, then the object is placed again from the
    // actor's pose. FinishStep uses the same m_CMassLocalPose to go back from object to actor.
    m_Core.RebuildCollision();
    m_Core.SyncObjectToPose();
}

// Zero is refused because UpdateSleepState divides by m_Mass, and because Bullet reads a zero mass
// as immovable. On a kinematic body the value is stored and reaches the solver once the flag is
// cleared.
void RigidDynamicImpl::setMass(PxReal mass)
{
    if (!std::isfinite(mass) || mass <= 0.0f)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxRigidBody::setMass: %g is not positive and finite",
                   static_cast<double>(mass));
        return;
    }
    if (!m_Core.IsChangeAllowed("PxRigidBody::setMass"))
        return;
    m_Mass = mass;
    ApplyMassProperties();
}

// The components are the principal moments about the axes of the centre-of-mass frame. All three
// are checked before anything is stored, so a bad component leaves the old tensor whole.
void RigidDynamicImpl::setMassSpaceInertiaTensor(const PxVec3& m)
{
    if (!IsFiniteNonNegative(m.x) || !IsFiniteNonNegative(m.y) || !IsFiniteNonNegative(m.z))
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxRigidBody::setMassSpaceInertiaTensor: components must be finite and not "
                   "negative");
        return;
    }
    if (!m_Core.IsChangeAllowed("PxRigidBody::setMassSpaceInertiaTensor"))
        return;
    m_Inertia = m;
    ApplyMassProperties();
}

// Returns zero, not the last known value, when the step state may not be read. A zero result is
// therefore no proof that the body rests.
PxVec3 RigidDynamicImpl::getLinearVelocity() const
{
    if (!m_Core.IsStepStateReadable("PxRigidBody::getLinearVelocity"))
        return PxVec3(0.0f);
    return ToPx(m_Core.Body()->getLinearVelocity());
}

PxVec3 RigidDynamicImpl::getAngularVelocity() const
{
    if (!m_Core.IsStepStateReadable("PxRigidBody::getAngularVelocity"))
        return PxVec3(0.0f);
    return ToPx(m_Core.Body()->getAngularVelocity());
}

// Writes straight into the Bullet body, unlike the forces, which wait for PrepareStep. It also
// works outside a scene, where the wake at the end does nothing. With autowake false a sleeping
// body keeps sleeping.
void RigidDynamicImpl::setLinearVelocity(const PxVec3& linVel, bool autowake)
{
    if (!linVel.isFinite())
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxRigidBody::setLinearVelocity: the velocity is not finite");
        return;
    }
    if (IsKinematic())
    {
        PXI_REPORT(eINVALID_OPERATION, "PxRigidBody::setLinearVelocity: the body is kinematic");
        return;
    }
    if (!m_Core.IsChangeAllowed("PxRigidBody::setLinearVelocity"))
        return;
    m_Core.Body()->setLinearVelocity(ToBullet(linVel));
    if (autowake)
        WakeInScene();
}

void RigidDynamicImpl::setAngularVelocity(const PxVec3& angVel, bool autowake)
{
    if (!angVel.isFinite())
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxRigidBody::setAngularVelocity: the velocity is not finite");
        return;
    }
    if (IsKinematic())
    {
        PXI_REPORT(eINVALID_OPERATION, "PxRigidBody::setAngularVelocity: the body is kinematic");
        return;
    }
    if (!m_Core.IsChangeAllowed("PxRigidBody::setAngularVelocity"))
        return;
    m_Core.Body()->setAngularVelocity(ToBullet(angVel));
    if (autowake)
        WakeInScene();
}

void RigidDynamicImpl::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    AddForceAndTorque(force, PxVec3(0.0f), mode, autowake, "PxRigidBody::addForce");
}

// Collects pushes; nothing reaches Bullet until PrepareStep. Several calls between two steps add
// up, and a refused call leaves the sums as they were. The operation name serves the reports, so
// that they show the public method the host called.
void RigidDynamicImpl::AddForceAndTorque(const PxVec3& force, const PxVec3& torque,
                                         PxForceMode::Enum mode, bool autowake,
                                         const char* operation)
{
    if (!force.isFinite() || !torque.isFinite())
    {
        PXI_REPORT(eINVALID_PARAMETER, "%s: the force is not finite", operation);
        return;
    }
    if (mode != PxForceMode::eFORCE && mode != PxForceMode::eIMPULSE)
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "%s: force mode %d is not available here (only force and impulse)", operation,
                   static_cast<int>(mode));
        return;
    }
    if (m_Core.Scene() == nullptr)
    {
        PXI_REPORT(eINVALID_OPERATION, "%s: the body is in no scene", operation);
        return;
    }
    if (IsKinematic())
    {
        PXI_REPORT(eINVALID_OPERATION, "%s: the body is kinematic", operation);
        return;
    }
    if (!m_Core.IsChangeAllowed(operation))
        return;
    // Forces and impulses are summed apart because PrepareStep applies them differently: a force
    // acts over the step's length, an impulse changes the velocity at once.
    if (mode == PxForceMode::eFORCE)
    {
        m_PendingForce += force;
        m_PendingTorque += torque;
    }
    else
    {
        m_PendingImpulse += force;
        m_PendingAngularImpulse += torque;
    }
    // With autowake false on a sleeping body the sums are kept for now, but PrepareStep drops them
    // if the body is still asleep by then.
    if (autowake)
        WakeInScene();
}

// Works on a copy and hands the full set to setRigidBodyFlags, which does the access check and
// notices a kinematic change.
void RigidDynamicImpl::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    PxRigidBodyFlags flags = m_BodyFlags;
    if (value)
        flags.raise(flag);
    else
        flags.clear(flag);
    setRigidBodyFlags(flags);
}

void RigidDynamicImpl::setRigidBodyFlags(PxRigidBodyFlags flags)
{
    if (!m_Core.IsChangeAllowed("PxRigidBody::setRigidBodyFlags"))
        return;
    // The comparison must come before m_BodyFlags is overwritten. Setting the flag to the value it
    // already has then costs nothing and does not lose velocity, target or pending pushes.
    const bool kinematicChanged =
        flags.isSet(PxRigidBodyFlag::eKINEMATIC) != m_BodyFlags.isSet(PxRigidBodyFlag::eKINEMATIC);
    m_BodyFlags = flags;
    if (kinematicChanged)
        ApplyKinematicFlag();
}

// Runs after m_BodyFlags has changed, since ApplyMassProperties asks IsKinematic. Whatever belongs
// to the former mode is cleared: a target means nothing to a dynamic body, and collected pushes
// mean nothing to a kinematic one.
void RigidDynamicImpl::ApplyKinematicFlag()
{
    btRigidBody* body = m_Core.Body();
    m_HasTarget = false;
    m_PendingForce = m_PendingTorque = m_PendingImpulse = m_PendingAngularImpulse = PxVec3(0.0f);
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    ApplyMassProperties();
    m_Sleeping = false;
    if (SceneImpl* scene = m_Core.Scene())
    {
        // The pair rule depends on whether the solver moves the body.
        scene->RefreshObject(m_Core);
        WakeInScene();
    }
}

// Stores the pose for the next step; the body does not move yet. A second call before that step
// replaces the first target. The scene is required because the target is consumed by a step.
void RigidDynamicImpl::setKinematicTarget(const PxTransform& destination)
{
    if (!destination.isValid())
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxRigidDynamic::setKinematicTarget: the pose is not finite or not unit");
        return;
    }
    if (!IsKinematic() || m_Core.Scene() == nullptr)
    {
        PXI_REPORT(eINVALID_OPERATION,
                   "PxRigidDynamic::setKinematicTarget: the body must be kinematic and in a scene");
        return;
    }
    if (!m_Core.IsChangeAllowed("PxRigidDynamic::setKinematicTarget"))
        return;
    m_Target = destination;
    m_HasTarget = true;
    WakeInScene();
}

// Gives a target only between setKinematicTarget and the end of the step that uses it, as
// FinishStep clears m_HasTarget. On false the caller's variable is left untouched.
bool RigidDynamicImpl::getKinematicTarget(PxTransform& target) const
{
    if (!m_Core.IsStepStateReadable("PxRigidDynamic::getKinematicTarget") || !m_HasTarget)
        return false;
    target = m_Target;
    return true;
}

// The value stays in this class and is applied to the velocity by PrepareStep, so a change shows
// from the next step on. It does not wake the body.
void RigidDynamicImpl::setLinearDamping(PxReal linDamp)
{
    if (!IsFiniteNonNegative(linDamp))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxRigidDynamic::setLinearDamping: %g is invalid",
                   static_cast<double>(linDamp));
        return;
    }
    if (m_Core.IsChangeAllowed("PxRigidDynamic::setLinearDamping"))
        m_LinearDamping = linDamp;
}

void RigidDynamicImpl::setAngularDamping(PxReal angDamp)
{
    if (!IsFiniteNonNegative(angDamp))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxRigidDynamic::setAngularDamping: %g is invalid",
                   static_cast<double>(angDamp));
        return;
    }
    if (m_Core.IsChangeAllowed("PxRigidDynamic::setAngularDamping"))
        m_AngularDamping = angDamp;
}

// The threshold is compared with kinetic energy per unit mass, so it does not depend on how heavy
// the body is. With 0 the test "energy < threshold" never holds, and the wake counter is refilled
// in each step the body is awake.
void RigidDynamicImpl::setSleepThreshold(PxReal threshold)
{
    if (!IsFiniteNonNegative(threshold))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxRigidDynamic::setSleepThreshold: %g is invalid",
                   static_cast<double>(threshold));
        return;
    }
    if (m_Core.IsChangeAllowed("PxRigidDynamic::setSleepThreshold"))
        m_SleepThreshold = threshold;
}

bool RigidDynamicImpl::isSleeping() const
{
    if (m_Core.Scene() == nullptr)
    {
        PXI_REPORT(eINVALID_OPERATION, "PxRigidDynamic::isSleeping: the body is in no scene");
        return false;
    }
    if (!m_Core.IsStepStateReadable("PxRigidDynamic::isSleeping"))
        return false;
    // A kinematic body counts as awake while a target waits or its wake counter runs. m_Sleeping
    // is not used for it, because UpdateSleepState leaves kinematic bodies alone.
    if (IsKinematic())
        return !m_HasTarget && m_WakeCounter <= 0.0f;
    return m_Sleeping;
}

void RigidDynamicImpl::wakeUp()
{
    if (m_Core.Scene() == nullptr || IsKinematic())
    {
        PXI_REPORT(eINVALID_OPERATION,
                   "PxRigidDynamic::wakeUp: the body must be in a scene and not kinematic");
        return;
    }
    if (m_Core.IsChangeAllowed("PxRigidDynamic::wakeUp"))
        WakeInScene();
}

// Both counts are checked before either is stored, so the pair changes together or not at all.
void RigidDynamicImpl::setSolverIterationCounts(PxU32 minPositionIters, PxU32 minVelocityIters)
{
    if (minPositionIters < 1 || minPositionIters > 255 || minVelocityIters < 1 ||
        minVelocityIters > 255)
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxRigidDynamic::setSolverIterationCounts: counts must be 1 to 255");
        return;
    }
    if (!m_Core.IsChangeAllowed("PxRigidDynamic::setSolverIterationCounts"))
        return;
    m_PositionIterations = minPositionIters;
    m_VelocityIterations = minVelocityIters;
}

void RigidDynamicImpl::getSolverIterationCounts(PxU32& minPositionIters,
                                                PxU32& minVelocityIters) const
{
    minPositionIters = m_PositionIterations;
    minVelocityIters = m_VelocityIterations;
}

// Derived from the cached actor pose and not from the Bullet body. With the actor at (5, 2, 0),
// unrotated, and a local centre of (0, 1, 0) the result is (5, 3, 0).
PxVec3 RigidDynamicImpl::WorldCenterOfMass() const
{
    return m_Core.CachedPose().transform(m_CMassLocalPose.p);
}

// The common way to wake a body: it refills the counter, clears m_Sleeping and activates the
// Bullet body, which have to agree. It does nothing outside a scene, so setters may call it
// without checking.
void RigidDynamicImpl::WakeInScene()
{
    SceneImpl* scene = m_Core.Scene();
    if (scene == nullptr)
        return;
    m_WakeCounter = scene->WakeCounterResetValue();
    m_Sleeping = false;
    // Bullet ignores a plain activate() on kinematic objects; the true forces it, which
    // setKinematicTarget and ApplyKinematicFlag depend on.
    m_Core.Body()->activate(true);
}

// Takes the smallest inner radius among the shapes that are not triggers, with 0 standing for
// "none yet". Radii of 0.5 and 0.2 give 0.2; a body with no shapes or only triggers gives 0.
PxReal RigidDynamicImpl::SweepRadius() const
{
    PxReal radius = 0.0f;
    for (const ShapeImpl* shape : m_Core.Collidable())
    {
        if (shape->IsTrigger())
            continue;
        const PxReal inner = shape->InnerRadius();
        if (radius == 0.0f || inner < radius)
            radius = inner;
    }
    return radius;
}

// For a kinematic body the answer rests on m_TargetInStep, which PrepareStep sets and FinishStep
// clears, so it holds for the step in progress and not for a target the host has merely queued.
bool RigidDynamicImpl::IsAwakeForStep() const
{
    if (IsKinematic())
        return m_TargetInStep || m_WakeCounter > 0.0f;
    return m_Core.Body()->isActive();
}

// Carries what the host set between steps into the Bullet body. It has to run before the world
// steps, with UpdateSleepState and FinishStep completing the cycle.
void RigidDynamicImpl::PrepareStep(PxReal dt, const PxVec3& gravity, PxReal wakeCounterReset)
{
    btRigidBody* body = m_Core.Body();
    if (IsKinematic())
    {
        // Latches whether this step moves the body, so that FinishStep knows which pose to
        // publish.
        m_TargetInStep = m_HasTarget;
        if (m_HasTarget)
        {
            // The body stands at its target for the whole step; the
            // simulation library gives it the velocity that got it there.
            body->setInterpolationWorldTransform(body->getWorldTransform());
            // The target is an actor pose, so it is converted to the object's pose first. The old
            // transform must be saved as the interpolation transform before this line, since
            // Bullet takes the velocity from the difference of the two.
            body->setWorldTransform(ToBullet(m_Core.ObjectPoseFor(m_Target)));
            body->forceActivationState(ACTIVE_TAG);
            m_WakeCounter = wakeCounterReset;
        }
        else
        {
            // Without a target the velocity left from the last move has to go, or a body that
            // stands still would still push what touches it.
            body->setLinearVelocity(btVector3(0, 0, 0));
            body->setAngularVelocity(btVector3(0, 0, 0));
            body->setInterpolationWorldTransform(body->getWorldTransform());
            // The state is chosen before the counter is lowered. With 0.02 left and a step of 0.02
            // the body is active for this step and sleeps from the next. The force variant is
            // needed because setActivationState does not replace some states.
            body->forceActivationState(m_WakeCounter > 0.0f ? ACTIVE_TAG : ISLAND_SLEEPING);
            m_WakeCounter = std::fmax(0.0f, m_WakeCounter - dt);
        }
        m_Core.SetBoundsDirty(true);
        return;
    }
    if (!body->isActive())
    {
        // Pushes given without waking the body are dropped with the step.
        m_PendingForce = m_PendingTorque = m_PendingImpulse = m_PendingAngularImpulse = PxVec3(0.0f);
        return;
    }
    const bool gravityOn = !m_Core.GetActorFlags().isSet(PxActorFlag::eDISABLE_GRAVITY);
    // Set anew in each step for an awake body, so a changed scene gravity or eDISABLE_GRAVITY flag
    // takes effect without further bookkeeping. Bullet expects an acceleration here and multiplies
    // it by the mass itself.
    body->setGravity(gravityOn ? ToBullet(gravity) : btVector3(0, 0, 0));
    // The implicit form of damping: the factor stays between 0 and 1 however large the damping or
    // the step, so it cannot reverse the velocity. Damping 0.5 and a step of 0.02 give 1 / 1.01,
    // about 0.990. It comes before the pushes, which therefore are not damped in this step.
    if (m_LinearDamping > 0.0f)
        body->setLinearVelocity(body->getLinearVelocity() * (1.0f / (1.0f + m_LinearDamping * dt)));
    if (m_AngularDamping > 0.0f)
        body->setAngularVelocity(body->getAngularVelocity() * (1.0f / (1.0f + m_AngularDamping * dt)));
    if (!m_PendingForce.isZero() || !m_PendingTorque.isZero())
    {
        // The force is integrated over the step: 10 on a mass of 2 for 0.02 s adds 0.1 to the
        // speed. The same 10 given as an impulse below adds 5 at once.
        body->applyCentralForce(ToBullet(m_PendingForce));
        body->applyTorque(ToBullet(m_PendingTorque));
    }
    if (!m_PendingImpulse.isZero() || !m_PendingAngularImpulse.isZero())
    {
        body->applyCentralImpulse(ToBullet(m_PendingImpulse));
        body->applyTorqueImpulse(ToBullet(m_PendingAngularImpulse));
    }
    // Each push acts in one step; a host that wants a lasting force has to add it again before the
    // next one.
    m_PendingForce = m_PendingTorque = m_PendingImpulse = m_PendingAngularImpulse = PxVec3(0.0f);
}

// Decides after the solver has run whether an awake body may rest. Velocities are read here, so
// the step's result must already be in the body.
void RigidDynamicImpl::UpdateSleepState(PxReal dt, PxReal wakeCounterReset)
{
    if (IsKinematic())
        return;
    btRigidBody* body = m_Core.Body();
    if (body->getActivationState() == ISLAND_SLEEPING)
    {
        if (!m_Sleeping)
        {
            // The first step in which the body is found asleep. The leftover velocity is removed
            // so that it reads as zero and does not come back when the body wakes.
            m_Sleeping = true;
            m_WakeCounter = 0.0f;
            body->setLinearVelocity(btVector3(0, 0, 0));
            body->setAngularVelocity(btVector3(0, 0, 0));
        }
        return;
    }
    if (m_Sleeping)
    {
        // Woken by a touch during the step.
        m_Sleeping = false;
        m_WakeCounter = wakeCounterReset;
    }
    // Kinetic energy per unit mass: linear part plus the rotation about the
    // principal axes of the centre-of-mass frame.
    const btVector3 linear = body->getLinearVelocity();
    // The transposed basis turns the angular velocity into the body's frame, where the inertia is
    // diagonal.
    const btVector3 angular = body->getWorldTransform().getBasis().transpose() * body->getAngularVelocity();
    const PxReal rotational = (m_Inertia.x * angular.x() * angular.x() +
                               m_Inertia.y * angular.y() * angular.y() +
                               m_Inertia.z * angular.z() * angular.z()) /
                              m_Mass;
    // Example: mass 2, inertia 0.4 about y, linear speed 0.1 and 1 rad/s about y give 0.5 * (0.01
    // + 0.2) = 0.105.
    const PxReal energy = 0.5f * (linear.length2() + rotational);
    // Quiet steps drain the counter and one step at or above the threshold refills it. A reset
    // value of 0.4 with steps of 0.02 asks for about 20 quiet steps in a row.
    if (energy < m_SleepThreshold)
        m_WakeCounter = std::fmax(0.0f, m_WakeCounter - dt);
    else
        m_WakeCounter = wakeCounterReset;
    // An island sleeps once every body in it is ready to.
    body->setActivationState(m_WakeCounter > 0.0f ? ACTIVE_TAG : WANTS_DEACTIVATION);
}

// Publishes the step's result as the actor's cached pose.
void RigidDynamicImpl::FinishStep()
{
    if (IsKinematic())
    {
        if (m_TargetInStep)
        {
            // The target itself is published and not the body's transform, so the actor lands on
            // the exact pose the host gave, free of conversion rounding. The target is then used
            // up.
            m_Core.SetCachedPose(m_Target);
            m_HasTarget = false;
            m_TargetInStep = false;
        }
        return;
    }
    btRigidBody* body = m_Core.Body();
    // A sleeping body has not moved, so its cached pose still holds.
    if (!body->isActive())
        return;
    const PxTransform objectPose = ToPx(body->getWorldTransform());
    // The object's pose is the actor's pose times the centre-of-mass pose, so the inverse leads
    // back: an object at (5, 3, 0) with a local centre of (0, 1, 0) gives an actor at (5, 2, 0).
    // An identity frame skips the product and its rounding.
    if (m_CMassLocalPose.p.isZero() && m_CMassLocalPose.q.isIdentity())
        m_Core.SetCachedPose(objectPose);
    else
        m_Core.SetCachedPose(objectPose * m_CMassLocalPose.getInverse());
}
} // namespace impl
} // namespace physx
