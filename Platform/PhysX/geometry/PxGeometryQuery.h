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
    // the pose; returns the number of hits written (0 or 1: primitives are
    // convex). A ray starting inside hits at distance 0 with the normal
    // against the ray. The fields named by hitFlags are filled; u and v are 0.
    static PxU32 raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry,
                         const PxTransform& pose, PxReal maxDist, PxHitFlags hitFlags,
                         PxU32 maxHits, PxRaycastHit* rayHits, bool anyHit = false);
};
} // namespace physx
