// Sweeps and overlaps against shapes the scene queries cannot test in closed
// form: convex hulls, triangle meshes and height fields. The simulation
// library's convex cast and distance algorithm do the work on the shape's
// own collision data. Any thread that may query the scene.
#pragma once

#include "Platform/PhysX/PxQueryReport.h"
#include "Platform/PhysX/foundation/PxTransform.h"
#include "Platform/PhysX/geometry/PxGeometry.h"

namespace physx
{
namespace impl
{
class ShapeImpl;

// The query's own shape: a sphere, a capsule along local X or a box.
struct QueryVolume
{
    PxGeometryType::Enum type = PxGeometryType::eSPHERE;
    PxTransform pose;
    PxReal radius = 0.0f;
    PxReal halfHeight = 0.0f;
    PxVec3 halfExtents = PxVec3(0.0f);
};

// Convex hull, triangle mesh or height field shape.
bool IsMeshQueryTarget(const ShapeImpl& shape);
// The volume touches or cuts into the shape at its world pose.
bool OverlapsMeshShape(const QueryVolume& volume, const ShapeImpl& shape,
                       const PxTransform& shapePose);
// The first touch of the volume moved along unitDir within distance: a hit
// at 0 facing back along the motion when it starts in contact.
bool SweepAgainstMeshShape(const QueryVolume& volume, const PxVec3& unitDir, PxReal distance,
                           const ShapeImpl& shape, const PxTransform& shapePose, PxSweepHit& hit);
} // namespace impl
} // namespace physx
