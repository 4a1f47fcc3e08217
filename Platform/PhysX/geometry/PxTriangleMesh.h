// A cooked triangle mesh with its bounding-volume tree. Made by
// PxPhysics::createTriangleMesh from cooked bytes; shapes that use it hold a
// reference, so it lives until its creator and its shapes let it go.
#pragma once

#include "Platform/PhysX/foundation/PxBase.h"
#include "Platform/PhysX/foundation/PxBounds3.h"
#include "Platform/PhysX/foundation/PxFlags.h"

namespace physx
{
struct PxTriangleMeshFlag
{
    enum Enum
    {
        eHAS_16BIT_TRIANGLE_INDICES = 1 << 1,
    };
};
typedef PxFlags<PxTriangleMeshFlag::Enum, PxU8> PxTriangleMeshFlags;
PX_FLAGS_OPERATORS(PxTriangleMeshFlag::Enum, PxU8)

class PxTriangleMesh : public PxBase
{
public:
    virtual void release() = 0;
    virtual PxU32 getReferenceCount() const = 0;
    virtual PxU32 getNbVertices() const = 0;
    virtual const PxVec3* getVertices() const = 0;
    virtual PxU32 getNbTriangles() const = 0;
    // 16-bit or 32-bit indices as getTriangleMeshFlags says, 3 per triangle.
    virtual const void* getTriangles() const = 0;
    virtual PxTriangleMeshFlags getTriangleMeshFlags() const = 0;
    // For each triangle of the cooked mesh, its index in the description
    // that was cooked (hits name cooked triangles).
    virtual const PxU32* getTrianglesRemap() const = 0;
    virtual PxBounds3 getLocalBounds() const = 0;

protected:
    virtual ~PxTriangleMesh() {}
};
} // namespace physx
