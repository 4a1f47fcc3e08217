// A height field: a grid of 16-bit heights (rows along X, columns along Z)
// with two material indices per sample. Made by PxPhysics::createHeightField
// from a description; the samples are copied.
#pragma once

#include "Platform/PhysX/foundation/PxBase.h"
#include "Platform/PhysX/foundation/PxFlags.h"
#include "Platform/PhysX/geometry/PxSimpleTriangleMesh.h"

namespace physx
{
struct PxHeightFieldSample
{
    PxI16 height;
    // Bit 7 of the first index is the tessellation flag.
    PxU8 materialIndex0;
    PxU8 materialIndex1;
};

struct PxHeightFieldFormat
{
    enum Enum
    {
        eS16_TM = 1 << 0,
    };
};

struct PxHeightFieldFlag
{
    enum Enum
    {
        eNO_BOUNDARY_EDGES = 1 << 0,
    };
};
typedef PxFlags<PxHeightFieldFlag::Enum, PxU16> PxHeightFieldFlags;
PX_FLAGS_OPERATORS(PxHeightFieldFlag::Enum, PxU16)

class PxHeightFieldDesc
{
public:
    PxHeightFieldDesc()
        : nbRows(0), nbColumns(0), format(PxHeightFieldFormat::eS16_TM), thickness(-1.0f), convexEdgeThreshold(0.0f)
    {
    }
    // At least 2 x 2 samples of the one format, a sample stride of at least
    // 4 bytes, samples given, a finite thickness and a threshold not
    // negative.
    bool isValid() const;

    PxU32 nbRows;
    PxU32 nbColumns;
    PxHeightFieldFormat::Enum format;
    PxStridedData samples;
    PxReal thickness;
    PxReal convexEdgeThreshold;
    PxHeightFieldFlags flags;
};

class PxHeightField : public PxBase
{
public:
    virtual void release() = 0;
    virtual PxU32 getNbRows() const = 0;
    virtual PxU32 getNbColumns() const = 0;
    virtual PxHeightFieldFormat::Enum getFormat() const = 0;
    virtual PxReal getThickness() const = 0;
    // The stored height at a sample (no scale).
    virtual PxReal getHeight(PxU32 row, PxU32 column) const = 0;
    // Copies up to bufferSize bytes of samples, row by row; returns the
    // bytes written.
    virtual PxU32 saveCells(void* destBuffer, PxU32 bufferSize) const = 0;

protected:
    virtual ~PxHeightField() {}
};
} // namespace physx
