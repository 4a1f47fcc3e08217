// A joint that keeps the distance between its two frames' origins within a
// range: rigidly, or with a spring (and damper) once outside it.
#pragma once

#include "Platform/PhysX/extensions/PxJoint.h"

namespace physx
{
class PxPhysics;

struct PxDistanceJointFlag
{
    enum Enum
    {
        eMAX_DISTANCE_ENABLED = 1 << 1,
        eMIN_DISTANCE_ENABLED = 1 << 2,
        eSPRING_ENABLED = 1 << 3,
    };
};
typedef PxFlags<PxDistanceJointFlag::Enum, PxU16> PxDistanceJointFlags;
PX_FLAGS_OPERATORS(PxDistanceJointFlag::Enum, PxU16)

class PxDistanceJoint : public PxJoint
{
public:
    // The distance between the two frames' origins now.
    virtual PxReal getDistance() const = 0;
    virtual void setMinDistance(PxReal distance) = 0;
    virtual PxReal getMinDistance() const = 0;
    virtual void setMaxDistance(PxReal distance) = 0;
    virtual PxReal getMaxDistance() const = 0;
    // Slack on both sides of the range: the joint acts once the distance
    // passes a range end by more than this, and holds it there.
    virtual void setTolerance(PxReal tolerance) = 0;
    virtual PxReal getTolerance() const = 0;
    virtual void setStiffness(PxReal spring) = 0;
    virtual PxReal getStiffness() const = 0;
    virtual void setDamping(PxReal damping) = 0;
    virtual PxReal getDamping() const = 0;
    virtual void setDistanceJointFlags(PxDistanceJointFlags flags) = 0;
    virtual PxDistanceJointFlags getDistanceJointFlags() const = 0;
};
} // namespace physx

// A new distance joint (minimum 0, maximum 0, stiffness 0, damping 0,
// tolerance 0.025, the maximum enabled, no break limits), or null with an
// invalid-parameter report when physics is not the live physics object or
// both actors are null.
physx::PxDistanceJoint* PxDistanceJointCreate(physx::PxPhysics& physics, physx::PxRigidActor* actor0,
                                              const physx::PxTransform& localFrame0, physx::PxRigidActor* actor1,
                                              const physx::PxTransform& localFrame1);
