// A cooked convex hull: at most 256 vertices and the planes of its faces.
// Made by PxPhysics::createConvexMesh from cooked bytes; shapes that use it
// hold a reference, so it lives until its creator and its shapes let it go.
#pragma once

#include "Platform/PhysX/foundation/PxBase.h"
#include "Platform/PhysX/foundation/PxBounds3.h"

namespace physx
{
struct PxHullPolygon
{
    // Plane n.x + d = 0 with n pointing out of the hull.
    PxReal mPlane[4];
    PxU16 mNbVerts;
    // First entry of the polygon in getIndexBuffer.
    PxU16 mIndexBase;
};

class PxConvexMesh : public PxBase
{
public:
    virtual void release() = 0;
    virtual PxU32 getReferenceCount() const = 0;
    virtual PxU32 getNbVertices() const = 0;
    virtual const PxVec3* getVertices() const = 0;
    virtual const PxU8* getIndexBuffer() const = 0;
    virtual PxU32 getNbPolygons() const = 0;
    virtual bool getPolygonData(PxU32 index, PxHullPolygon& data) const = 0;
    virtual PxBounds3 getLocalBounds() const = 0;

protected:
    virtual ~PxConvexMesh() {}
};
} // namespace physx
