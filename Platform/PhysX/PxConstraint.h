// A constraint between two actors as the scene's solver sees it; joints
// (extensions) are made of one each. Broken constraints are reported to the
// event callback with their joint as the external reference.
#pragma once

#include "Platform/PhysX/foundation/PxFlags.h"
#include "Platform/PhysX/foundation/PxVec3.h"

namespace physx
{
struct PxConstraintFlag
{
    enum Enum
    {
        // Set by the step when the force passed the break limits; the
        // constraint acts no more.
        eBROKEN = 1 << 0,
        // The constrained actors' solid shapes collide with each other;
        // without it they pass through each other (triggers still report).
        eCOLLISION_ENABLED = 1 << 3,
        eVISUALIZATION = 1 << 4,
        // A rigid row no longer removes a position error it finds, it only
        // keeps the error from growing.
        eDISABLE_PREPROCESSING = 1 << 8,
    };
};
typedef PxFlags<PxConstraintFlag::Enum, PxU16> PxConstraintFlags;
PX_FLAGS_OPERATORS(PxConstraintFlag::Enum, PxU16)

// The solver's view of a joint.
class PxConstraint
{
public:
    // The force and torque the last step applied on actor 1 (world space).
    virtual void getForce(PxVec3& linear, PxVec3& angular) const = 0;
    virtual PxConstraintFlags getFlags() const = 0;
    virtual void setFlag(PxConstraintFlag::Enum flag, bool value) = 0;
    // A step leaves the row out while its unit response (the inverse mass
    // the two sides show along it) is below this.
    virtual void setMinResponseThreshold(PxReal threshold) = 0;
    virtual PxReal getMinResponseThreshold() const = 0;

protected:
    virtual ~PxConstraint() {}
};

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
