// Strided arrays and the triangle-list description that cooking reads.
#pragma once

#include "Platform/PhysX/foundation/PxFlags.h"
#include "Platform/PhysX/foundation/PxSimpleTypes.h"

namespace physx
{
struct PxStridedData
{
    PxStridedData() : stride(0), data(nullptr) {}
    // Bytes from one element to the next.
    PxU32 stride;
    const void* data;
};

struct PxBoundedData : public PxStridedData
{
    PxBoundedData() : count(0) {}
    PxU32 count;
};

struct PxMeshFlag
{
    enum Enum
    {
        // Reverses the winding of every triangle, so its normal points the
        // other way.
        eFLIPNORMALS = 1 << 0,
        // The triangle indices are 16-bit (else 32-bit).
        e16_BIT_INDICES = 1 << 1,
    };
};
typedef PxFlags<PxMeshFlag::Enum, PxU16> PxMeshFlags;
PX_FLAGS_OPERATORS(PxMeshFlag::Enum, PxU16)

class PxSimpleTriangleMesh
{
public:
    PxSimpleTriangleMesh() {}
    // Points of 3 floats; triangles of 3 indices each; indices within the
    // points; counts and strides not 0.
    bool isValid() const;

    PxBoundedData points;
    PxBoundedData triangles;
    PxMeshFlags flags;
};
} // namespace physx
