// A dynamic actor: mass properties, velocities, forces, kinematic targets
// and its sleep state. Its collision object is a rigid body of the
// simulation library whose frame is the centre-of-mass frame.
#pragma once

#include "Platform/PhysX/Internal/RigidActorForwarding.h"
#include "Platform/PhysX/PxRigidDynamic.h"

namespace physx
{
namespace impl
{
class RigidDynamicImpl final : public RigidActorForwarding<PxRigidDynamic>
{
public:
    explicit RigidDynamicImpl(PhysicsImpl& physics) : RigidActorForwarding(physics, this) {}

    PxActorType::Enum getType() const override { return PxActorType::eRIGID_DYNAMIC; }

    void setCMassLocalPose(const PxTransform& pose) override;
    PxTransform getCMassLocalPose() const override { return m_CMassLocalPose; }
    void setMass(PxReal mass) override;
    PxReal getMass() const override { return m_Mass; }
    void setMassSpaceInertiaTensor(const PxVec3& m) override;
    PxVec3 getMassSpaceInertiaTensor() const override { return m_Inertia; }
    PxVec3 getLinearVelocity() const override;
    void setLinearVelocity(const PxVec3& linVel, bool autowake) override;
    PxVec3 getAngularVelocity() const override;
    void setAngularVelocity(const PxVec3& angVel, bool autowake) override;
    void addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake) override;
    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) override;
    void setRigidBodyFlags(PxRigidBodyFlags flags) override;
    PxRigidBodyFlags getRigidBodyFlags() const override { return m_BodyFlags; }

    void setKinematicTarget(const PxTransform& destination) override;
    bool getKinematicTarget(PxTransform& target) const override;
    void setLinearDamping(PxReal linDamp) override;
    PxReal getLinearDamping() const override { return m_LinearDamping; }
    void setAngularDamping(PxReal angDamp) override;
    PxReal getAngularDamping() const override { return m_AngularDamping; }
    void setSleepThreshold(PxReal threshold) override;
    PxReal getSleepThreshold() const override { return m_SleepThreshold; }
    bool isSleeping() const override;
    void wakeUp() override;
    void setSolverIterationCounts(PxU32 minPositionIters, PxU32 minVelocityIters) override;
    void getSolverIterationCounts(PxU32& minPositionIters, PxU32& minVelocityIters) const override;

    // For PxRigidBodyExt: a force or impulse with a torque, both world space.
    void AddForceAndTorque(const PxVec3& force, const PxVec3& torque, PxForceMode::Enum mode,
                           bool autowake, const char* operation);
    // The centre of mass in world space.
    PxVec3 WorldCenterOfMass() const;

    bool IsKinematic() const { return m_BodyFlags.isSet(PxRigidBodyFlag::eKINEMATIC); }
    bool IsCcdEnabled() const { return m_BodyFlags.isSet(PxRigidBodyFlag::eENABLE_CCD); }
    PxU32 PositionIterations() const { return m_PositionIterations; }
    PxU32 VelocityIterations() const { return m_VelocityIterations; }

    // The step, on the stepping thread. Before: forces, damping, gravity,
    // kinematic targets and wake requests reach the body.
    void PrepareStep(PxReal dt, const PxVec3& gravity, PxReal wakeCounterReset);
    // After the simulation library moved the body: wake counter and sleep.
    void UpdateSleepState(PxReal dt, PxReal wakeCounterReset);
    // At the end: the cached pose follows the body; a kinematic body sits
    // exactly on its target.
    void FinishStep();
    // True for a body the step should collide: awake, or a kinematic body
    // with a target.
    bool IsAwakeForStep() const;

    // Main thread: wakes the body in its scene (wake counter to the reset
    // value); kinematic bodies wake for their next target.
    void WakeInScene();
    // Sets the simulation body's mass properties from the stored ones.
    void ApplyMassProperties();
    // The radius the continuous sweep of this body uses (its smallest shape).
    PxReal SweepRadius() const;

private:
    void ApplyKinematicFlag();

    PxTransform m_CMassLocalPose;
    PxReal m_Mass = 1.0f;
    PxVec3 m_Inertia = PxVec3(1.0f);
    PxRigidBodyFlags m_BodyFlags;
    PxReal m_LinearDamping = 0.0f;
    PxReal m_AngularDamping = 0.05f;
    PxReal m_SleepThreshold = 5e-5f;
    PxU32 m_PositionIterations = 4;
    PxU32 m_VelocityIterations = 1;
    // Seconds left before the body may sleep; 0 while it sleeps.
    PxReal m_WakeCounter = 0.4f;
    bool m_Sleeping = false;
    bool m_HasTarget = false;
    // The target of the step in progress (cleared after the step).
    bool m_TargetInStep = false;
    PxTransform m_Target;
    // Accumulated until the next step, world space.
    PxVec3 m_PendingForce;
    PxVec3 m_PendingTorque;
    PxVec3 m_PendingImpulse;
    PxVec3 m_PendingAngularImpulse;
};
} // namespace impl
} // namespace physx
