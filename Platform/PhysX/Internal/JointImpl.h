// The distance joint and its constraint, one object. The physics object
// lists every joint; a scene's step puts the solver row of each joint whose
// actors it holds into the simulation library's world for that step (after
// the bodies are prepared), takes it out after the step and collects the
// ones that broke for onConstraintBreak at the next fetch.
#pragma once

#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/extensions/PxDistanceJoint.h"

class btDynamicsWorld;

namespace physx
{
namespace impl
{
class DistanceRow;
class PhysicsImpl;
class RigidCore;
class SceneImpl;

class DistanceJointImpl final : public PxDistanceJoint, public PxConstraint
{
public:
    DistanceJointImpl(PhysicsImpl& physics, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1,
                      const PxTransform& frame1);
    ~DistanceJointImpl();
    DistanceJointImpl(const DistanceJointImpl&) = delete;
    DistanceJointImpl& operator=(const DistanceJointImpl&) = delete;

    // PxJoint.
    void setActors(PxRigidActor* actor0, PxRigidActor* actor1) override;
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const override;
    void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& localPose) override;
    PxTransform getLocalPose(PxJointActorIndex::Enum actor) const override { return m_Frames[actor]; }
    void setBreakForce(PxReal force, PxReal torque) override;
    void getBreakForce(PxReal& force, PxReal& torque) const override;
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value) override { setFlag(flag, value); }
    PxConstraintFlags getConstraintFlags() const override { return m_ConstraintFlags; }
    PxConstraint* getConstraint() const override;
    void release() override;

    // PxDistanceJoint.
    PxReal getDistance() const override;
    void setMinDistance(PxReal distance) override { m_MinDistance = distance; }
    PxReal getMinDistance() const override { return m_MinDistance; }
    void setMaxDistance(PxReal distance) override { m_MaxDistance = distance; }
    PxReal getMaxDistance() const override { return m_MaxDistance; }
    void setTolerance(PxReal tolerance) override { m_Tolerance = tolerance; }
    PxReal getTolerance() const override { return m_Tolerance; }
    void setStiffness(PxReal spring) override { m_Stiffness = spring; }
    PxReal getStiffness() const override { return m_Stiffness; }
    void setDamping(PxReal damping) override { m_Damping = damping; }
    PxReal getDamping() const override { return m_Damping; }
    void setDistanceJointFlags(PxDistanceJointFlags flags) override { m_Flags = flags; }
    PxDistanceJointFlags getDistanceJointFlags() const override { return m_Flags; }

    // PxConstraint.
    void getForce(PxVec3& linear, PxVec3& angular) const override;
    PxConstraintFlags getFlags() const override { return m_ConstraintFlags; }
    void setFlag(PxConstraintFlag::Enum flag, bool value) override;
    void setMinResponseThreshold(PxReal threshold) override { m_MinResponseThreshold = threshold; }
    PxReal getMinResponseThreshold() const override { return m_MinResponseThreshold; }

    // By the step of the scene: true when the joint's actors are in it.
    bool IsIn(const SceneImpl& scene) const;
    // Puts the joint's solver row into the world for the coming step when
    // the joint acts in it; false only without memory for the row.
    bool BeginStep(btDynamicsWorld& world, PxReal dt, const PxVec3& gravity);
    // Takes the row out of the world after the step and keeps its force;
    // false when the step broke the joint.
    bool EndStep(btDynamicsWorld& world, PxReal dt);
    // The two actors are joined by this live joint, whose shapes do not
    // collide (eCOLLISION_ENABLED is off).
    bool KeepsApart(const RigidCore& a, const RigidCore& b) const;
    // The actor leaves the physics object: the joint lets go of it and acts
    // no more.
    void OnActorReleased(const PxRigidActor& actor);
    PxU32 PhysicsIndex() const { return m_PhysicsIndex; }
    void SetPhysicsIndex(PxU32 index) { m_PhysicsIndex = index; }

private:
    PhysicsImpl& m_Physics;
    PxU32 m_PhysicsIndex = 0;
    PxRigidActor* m_Actors[2];
    PxTransform m_Frames[2];
    PxReal m_MinDistance = 0.0f;
    PxReal m_MaxDistance = 0.0f;
    PxReal m_Tolerance = 0.025f;
    PxReal m_Stiffness = 0.0f;
    PxReal m_Damping = 0.0f;
    PxDistanceJointFlags m_Flags = PxDistanceJointFlag::eMAX_DISTANCE_ENABLED;
    PxReal m_BreakForce = PX_MAX_F32;
    PxReal m_BreakTorque = PX_MAX_F32;
    PxConstraintFlags m_ConstraintFlags;
    PxReal m_MinResponseThreshold = 0.0f;
    PxVec3 m_LastForce = PxVec3(0.0f);
    // The solver row, made at the first step that needs it; in the world
    // only between BeginStep and EndStep.
    DistanceRow* m_Row = nullptr;
    bool m_RowInWorld = false;
    PxVec3 m_RowAxis = PxVec3(0.0f);
    // The spring's force in the row this step (0 for a rigid row).
    PxReal m_SpringForce = 0.0f;
};
} // namespace impl
} // namespace physx
