// What cooking reads to make a triangle mesh.
#pragma once

#include "Platform/PhysX/geometry/PxSimpleTriangleMesh.h"

namespace physx
{
class PxTriangleMeshDesc : public PxSimpleTriangleMesh
{
public:
    PxTriangleMeshDesc() : convexEdgeThreshold(0.001f) {}
    bool isValid() const { return PxSimpleTriangleMesh::isValid() && convexEdgeThreshold >= 0.0f; }

    // Kept with the cooked mesh (edge classification is not done here).
    PxReal convexEdgeThreshold;
    // Per-triangle material indices: not read.
    PxStridedData materialIndices;
};
} // namespace physx
