// Helpers over PxRigidBody.
#pragma once

#include "Platform/PhysX/PxRigidBody.h"

namespace physx
{
class PxRigidBodyExt
{
public:
    // Spreads mass over the body's simulation shapes (all shapes with
    // includeNonSimShapes) by volume, at uniform density, and sets the
    // centre of mass (or keeps it at *massLocalPose when given) and the
    // principal inertia. A body without such shapes gets the mass, the
    // centre of mass at its origin and inertia (1, 1, 1). False with an
    // invalid-parameter report for a mass that is not positive and finite.
    static bool setMassAndUpdateInertia(PxRigidBody& body, PxReal mass,
                                        const PxVec3* massLocalPose = nullptr,
                                        bool includeNonSimShapes = false);

    // A force (or impulse) at a world position: the force plus the torque
    // about the centre of mass. Only eFORCE and eIMPULSE.
    static void addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos,
                              PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
};
} // namespace physx
