// Positions of character controllers, kept in double precision so that
// characters far from the origin still move in small steps.
#pragma once

#include "Platform/PhysX/foundation/PxVec3.h"

namespace physx
{
typedef double PxExtended;

struct PxExtendedVec3
{
    PxExtendedVec3() : x(0.0), y(0.0), z(0.0) {}
    PxExtendedVec3(PxExtended ax, PxExtended ay, PxExtended az) : x(ax), y(ay), z(az) {}

    PxExtended x, y, z;
};

inline PxVec3 toVec3(const PxExtendedVec3& v)
{
    return PxVec3(static_cast<PxReal>(v.x), static_cast<PxReal>(v.y), static_cast<PxReal>(v.z));
}
} // namespace physx
