// The cooking object and its parameters. Meshes are cooked elsewhere: this
// object keeps the parameters only.
#pragma once

#include "Platform/PhysX/PxTolerancesScale.h"

namespace physx
{
class PxFoundation;

struct PxPlatform
{
    enum Enum
    {
        ePC = 0,
        eXENON = 1,
        ePLAYSTATION3 = 2,
        eARM = 3,
        eWIIU = 4,
    };
};

struct PxCookingParams
{
    explicit PxCookingParams(const PxTolerancesScale& sc)
        : targetPlatform(PxPlatform::ePC), skinWidth(0.025f * sc.length),
          areaTestEpsilon(0.06f * sc.length * sc.length), meshSizePerformanceTradeoff(0.55f),
          scale(sc)
    {
    }

    PxPlatform::Enum targetPlatform;
    PxReal skinWidth;
    PxReal areaTestEpsilon;
    PxReal meshSizePerformanceTradeoff;
    PxTolerancesScale scale;
};

class PxCooking
{
public:
    virtual void release() = 0;
    // Refused with an invalid-parameter report for an unknown platform or a
    // negative or non-finite value.
    virtual void setParams(const PxCookingParams& params) = 0;
    virtual const PxCookingParams& getParams() = 0;

protected:
    virtual ~PxCooking() {}
};
} // namespace physx

// version must be PX_PHYSICS_VERSION; otherwise null and an invalid-parameter
// report.
physx::PxCooking* PxCreateCooking(physx::PxU32 version, physx::PxFoundation& foundation,
                                  const physx::PxCookingParams& params);
