// A body the scene moves: dynamic, or kinematic (driven to targets).
#pragma once

#include "Platform/PhysX/PxRigidBody.h"

namespace physx
{
class PxRigidDynamic : public PxRigidBody
{
public:
    // A kinematic body in a scene reaches the target pose at the end of the
    // next step, moving with the velocity that takes it there. Refused for a
    // body that is not kinematic or not in a scene (invalid operation).
    virtual void setKinematicTarget(const PxTransform& destination) = 0;
    // False while no target is pending.
    virtual bool getKinematicTarget(PxTransform& target) const = 0;

    // Velocities shrink by 1 / (1 + damping x dt) each step; not negative.
    virtual void setLinearDamping(PxReal linDamp) = 0;
    virtual PxReal getLinearDamping() const = 0;
    virtual void setAngularDamping(PxReal angDamp) = 0;
    virtual PxReal getAngularDamping() const = 0;

    // A body whose kinetic energy per unit mass stays below the threshold for
    // the scene's wake-counter reset value sleeps.
    virtual void setSleepThreshold(PxReal threshold) = 0;
    virtual PxReal getSleepThreshold() const = 0;
    virtual bool isSleeping() const = 0;
    // Sets the wake counter to the scene's reset value. Needs a scene and a
    // body that is not kinematic (invalid operation otherwise).
    virtual void wakeUp() = 0;

    // Counts from 1 to 255.
    virtual void setSolverIterationCounts(PxU32 minPositionIters, PxU32 minVelocityIters = 1) = 0;
    virtual void getSolverIterationCounts(PxU32& minPositionIters, PxU32& minVelocityIters) const = 0;

protected:
    virtual ~PxRigidDynamic() {}
};
} // namespace physx
