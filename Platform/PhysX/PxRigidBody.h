// An actor with mass: velocities, forces, the centre of mass and the
// inertia tensor in the centre-of-mass frame.
#pragma once

#include "Platform/PhysX/PxRigidActor.h"

namespace physx
{
struct PxForceMode
{
    enum Enum
    {
        eFORCE = 0,
        eIMPULSE = 1,
        eVELOCITY_CHANGE = 2,
        eACCELERATION = 3,
    };
};

struct PxRigidBodyFlag
{
    enum Enum
    {
        // Moved only by kinematic targets and pose changes.
        eKINEMATIC = 1 << 0,
        // Continuous detection for the body's pairs that ask for it.
        eENABLE_CCD = 1 << 2,
    };
};
typedef PxFlags<PxRigidBodyFlag::Enum, PxU8> PxRigidBodyFlags;
PX_FLAGS_OPERATORS(PxRigidBodyFlag::Enum, PxU8)

class PxRigidBody : public PxRigidActor
{
public:
    // The centre-of-mass frame relative to the actor: its position is the
    // centre of mass, its rotation the axes of the mass-space inertia.
    virtual void setCMassLocalPose(const PxTransform& pose) = 0;
    virtual PxTransform getCMassLocalPose() const = 0;

    // Positive and finite.
    virtual void setMass(PxReal mass) = 0;
    virtual PxReal getMass() const = 0;
    // Diagonal inertia in the centre-of-mass frame; a 0 component is infinite.
    virtual void setMassSpaceInertiaTensor(const PxVec3& m) = 0;
    virtual PxVec3 getMassSpaceInertiaTensor() const = 0;

    virtual PxVec3 getLinearVelocity() const = 0;
    virtual void setLinearVelocity(const PxVec3& linVel, bool autowake = true) = 0;
    virtual PxVec3 getAngularVelocity() const = 0;
    virtual void setAngularVelocity(const PxVec3& angVel, bool autowake = true) = 0;

    // Accumulated for the next step: a force acts for the step's length, an
    // impulse changes the velocity once. Velocity-change and acceleration
    // modes are not available (invalid-parameter report). Needs a scene and
    // a body that is not kinematic (invalid-operation report otherwise).
    virtual void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE,
                          bool autowake = true) = 0;

    virtual void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) = 0;
    virtual void setRigidBodyFlags(PxRigidBodyFlags flags) = 0;
    virtual PxRigidBodyFlags getRigidBodyFlags() const = 0;

protected:
    virtual ~PxRigidBody() {}
};
} // namespace physx
