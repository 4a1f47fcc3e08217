// A joint between two actors (or one actor and the world): each actor's
// frame, break limits and constraint flags. Joints belong to the physics
// object; the scene their actors are in simulates them.
#pragma once

#include "Platform/PhysX/PxConstraint.h"
#include "Platform/PhysX/foundation/PxBase.h"
#include "Platform/PhysX/foundation/PxTransform.h"

namespace physx
{
class PxRigidActor;

struct PxJointActorIndex
{
    enum Enum
    {
        eACTOR0 = 0,
        eACTOR1 = 1,
    };
};

class PxJoint : public PxBase
{
public:
    // Null is the world; the frame of a null actor is in world space.
    virtual void setActors(PxRigidActor* actor0, PxRigidActor* actor1) = 0;
    virtual void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const = 0;
    virtual void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& localPose) = 0;
    virtual PxTransform getLocalPose(PxJointActorIndex::Enum actor) const = 0;
    // The joint breaks at the first step whose force or torque passes these.
    virtual void setBreakForce(PxReal force, PxReal torque) = 0;
    virtual void getBreakForce(PxReal& force, PxReal& torque) const = 0;
    virtual void setConstraintFlag(PxConstraintFlag::Enum flag, bool value) = 0;
    virtual PxConstraintFlags getConstraintFlags() const = 0;
    virtual PxConstraint* getConstraint() const = 0;
    virtual void release() = 0;

    void* userData;

protected:
    PxJoint() : userData(nullptr) {}
    virtual ~PxJoint() {}
};
} // namespace physx
