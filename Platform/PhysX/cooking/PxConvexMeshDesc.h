// What cooking reads to make a convex mesh.
#pragma once

#include "Platform/PhysX/geometry/PxSimpleTriangleMesh.h"

namespace physx
{
struct PxConvexFlag
{
    enum Enum
    {
        e16_BIT_INDICES = 1 << 0,
        // Cooking computes the hull of the points (the only way here: given
        // polygons are not read).
        eCOMPUTE_CONVEX = 1 << 2,
    };
};
typedef PxFlags<PxConvexFlag::Enum, PxU16> PxConvexFlags;
PX_FLAGS_OPERATORS(PxConvexFlag::Enum, PxU16)

class PxConvexMeshDesc
{
public:
    PxConvexMeshDesc() : vertexLimit(256) {}
    // At least 4 points of 3 floats, eCOMPUTE_CONVEX set, a vertex limit in
    // [4, 256].
    bool isValid() const;

    PxBoundedData points;
    PxBoundedData polygons;
    PxBoundedData indices;
    PxConvexFlags flags;
    // The hull keeps at most this many of the points.
    PxU16 vertexLimit;
};
} // namespace physx
