// How a scene query picks its shapes: which actors it looks at, and the
// host's filter callback before and after the exact test.
#pragma once

#include "Platform/PhysX/PxFiltering.h"
#include "Platform/PhysX/PxQueryReport.h"
#include "Platform/PhysX/foundation/PxFlags.h"

namespace physx
{
class PxRigidActor;
class PxShape;

struct PxQueryFlag
{
    enum Enum
    {
        eSTATIC = 1 << 0,
        eDYNAMIC = 1 << 1,
        // Ask the filter callback before the exact test.
        ePREFILTER = 1 << 2,
        // Ask the filter callback after the exact test.
        ePOSTFILTER = 1 << 3,
        // Kept; every query runs to the end.
        eANY_HIT = 1 << 4,
        // Hits default to touching instead of blocking.
        eNO_BLOCK = 1 << 5,
    };
};
typedef PxFlags<PxQueryFlag::Enum, PxU16> PxQueryFlags;
PX_FLAGS_OPERATORS(PxQueryFlag::Enum, PxU16)

struct PxQueryHitType
{
    enum Enum
    {
        eNONE = 0,
        eTOUCH = 1,
        eBLOCK = 2,
    };
};

struct PxQueryFilterData
{
    PxQueryFilterData() : flags(PxQueryFlag::eDYNAMIC | PxQueryFlag::eSTATIC) {}
    PxQueryFilterData(const PxFilterData& fd, PxQueryFlags f) : data(fd), flags(f) {}
    explicit PxQueryFilterData(PxQueryFlags f) : flags(f) {}
    // Handed to the callback; the layer itself does not compare it.
    PxFilterData data;
    PxQueryFlags flags;
};

class PxQueryFilterCallback
{
public:
    virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape,
                                           const PxRigidActor* actor, PxHitFlags& queryFlags) = 0;
    virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
    virtual ~PxQueryFilterCallback() {}
};

// Accepted and not used: every query looks at the scene.
struct PxQueryCache
{
};
} // namespace physx
