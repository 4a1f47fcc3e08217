// Queries against one geometry at a pose, without a scene.
#pragma once

#include "Platform/PhysX/PxQueryReport.h"
#include "Platform/PhysX/foundation/PxBounds3.h"
#include "Platform/PhysX/foundation/PxTransform.h"

namespace physx
{
class PxGeometry;

class PxGeometryQuery
{
public:
    // The axis-aligned box around the geometry at the pose, its extents
    // multiplied by inflation. An invalid geometry or pose gives an empty
    // box and an invalid-parameter report.
    static PxBounds3 getWorldBounds(const PxGeometry& geometry, const PxTransform& pose,
                                    float inflation = 1.01f);

    // Casts a ray of unit direction up to maxDist against the geometry at
    // the pose; returns the number of hits written (0 or 1: the closest).
    // A ray starting inside a primitive or convex mesh hits at distance 0
    // with the normal against the ray. The fields named by hitFlags are
    // filled; on a triangle mesh, faceIndex names the cooked triangle and u,
    // v are the hit's barycentric coordinates (0 elsewhere), and back faces
    // are hit only with eMESH_BOTH_SIDES; the normal follows the winding.
    static PxU32 raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry,
                         const PxTransform& pose, PxReal maxDist, PxHitFlags hitFlags,
                         PxU32 maxHits, PxRaycastHit* rayHits, bool anyHit = false);
};
} // namespace physx
