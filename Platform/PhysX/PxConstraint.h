// A constraint between two actors as the scene's solver sees it; joints
// (extensions) are made of one each. Broken constraints are reported to the
// event callback with their joint as the external reference.
#pragma once

#include "Platform/PhysX/foundation/PxFlags.h"
#include "Platform/PhysX/foundation/PxVec3.h"

namespace physx
{
class PxConstraint;

// What onConstraintBreak reports of one broken constraint.
struct PxConstraintInfo
{
    PxConstraintInfo() : constraint(nullptr), externalReference(nullptr), type(0) {}
    PxConstraintInfo(PxConstraint* c, void* extRef, PxU32 t) : constraint(c), externalReference(extRef), type(t) {}
    PxConstraint* constraint;
    // The joint the constraint belongs to.
    void* externalReference;
    // PxConstraintExtIDs of the owner; joints are 1.
    PxU32 type;
};

struct PxConstraintExtIDs
{
    enum Enum
    {
        eJOINT = 1,
    };
};
} // namespace physx
