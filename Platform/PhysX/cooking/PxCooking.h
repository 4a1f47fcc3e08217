// The cooking object: turns mesh descriptions into the layer's cooked form
// (see Internal/CookedMeshFormat.h), which PxPhysics::createConvexMesh and
// createTriangleMesh read back. The cooked form is the same on every target
// platform; the platform of the parameters is recorded in it.
#pragma once

#include "Platform/PhysX/PxTolerancesScale.h"
#include "Platform/PhysX/cooking/PxConvexMeshDesc.h"
#include "Platform/PhysX/cooking/PxTriangleMeshDesc.h"

namespace physx
{
class PxFoundation;
class PxOutputStream;

struct PxConvexMeshCookingResult
{
    enum Enum
    {
        eSUCCESS,
        // The points span no volume.
        eZERO_AREA_TEST_FAILED,
        eFAILURE
    };
};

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

    // The hull of the points (bullet's exact hull computer); when it has
    // more vertices than desc.vertexLimit, the hull of the points that are
    // extreme along a set of evenly spread directions, grown until it has
    // vertexLimit of them. Every hull vertex is one of the points. False
    // with a report for an invalid description or flat points.
    virtual bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream,
                                PxConvexMeshCookingResult::Enum* condition = nullptr) = 0;
    // The triangles as given (eFLIPNORMALS reverses each one's winding), in
    // their order: the remap is the identity. False with a report for an
    // invalid description.
    virtual bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) = 0;

protected:
    virtual ~PxCooking() {}
};
} // namespace physx

// version must be PX_PHYSICS_VERSION; otherwise null and an invalid-parameter
// report.
physx::PxCooking* PxCreateCooking(physx::PxU32 version, physx::PxFoundation& foundation,
                                  const physx::PxCookingParams& params);
