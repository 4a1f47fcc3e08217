// The cooking object: its parameters, and mesh cooking with them.
#include "Platform/PhysX/cooking/PxCooking.h"

#include "Platform/PhysX/Internal/FoundationImpl.h"
#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/Internal/MeshCooking.h"
#include "Platform/PhysX/PxPhysicsVersion.h"

#include <cmath>

namespace physx
{
namespace impl
{
namespace
{
// The finite checks are needed beside the lower bounds, since infinity would pass a test for 0 or
// more. The platform test is a range over the enum, so it depends on the order of its values.
bool AreValidCookingParams(const PxCookingParams& params)
{
    return params.targetPlatform >= PxPlatform::ePC && params.targetPlatform <= PxPlatform::eWIIU &&
           std::isfinite(params.skinWidth) && params.skinWidth >= 0.0f &&
           std::isfinite(params.areaTestEpsilon) && params.areaTestEpsilon >= 0.0f &&
           std::isfinite(params.meshSizePerformanceTradeoff) &&
           params.meshSizePerformanceTradeoff >= 0.0f && params.meshSizePerformanceTradeoff <= 1.0f &&
           params.scale.isValid();
}

// Counts as a user of the foundation from construction to destruction. The parameters are a
// private copy, and the cook methods take just the target platform from them.
class CookingImpl final : public PxCooking
{
public:
    CookingImpl(FoundationImpl& foundation, const PxCookingParams& params)
        : m_Foundation(foundation), m_Params(params)
    {
        m_Foundation.AddUser();
    }
    ~CookingImpl() { m_Foundation.RemoveUser(); }

    // Destroys the object; the destructor then gives back the foundation use taken in the
    // constructor.
    void release() override { Delete(this); }
    void setParams(const PxCookingParams& params) override
    {
        // Rejected parameters leave the previous ones in force, so m_Params stays valid.
        if (!AreValidCookingParams(params))
        {
            PXI_REPORT(eINVALID_PARAMETER, "PxCooking::setParams: invalid cooking parameters");
            return;
        }
        m_Params = params;
    }
    // Refers to the live member, so a later setParams shows through a reference the caller kept.
    const PxCookingParams& getParams() override { return m_Params; }
    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream,
                        PxConvexMeshCookingResult::Enum* condition) override
    {
        return CookConvexMesh(desc, m_Params.targetPlatform, stream, condition);
    }
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) override
    {
        return CookTriangleMesh(desc, m_Params.targetPlatform, stream);
    }

private:
    FoundationImpl& m_Foundation;
    PxCookingParams m_Params;
};
} // namespace
} // namespace impl
} // namespace physx

physx::PxCooking* PxCreateCooking(physx::PxU32 version, physx::PxFoundation& foundation,
                                  const physx::PxCookingParams& params)
{
    using namespace physx;
    if (version != PX_PHYSICS_VERSION)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxCreateCooking: the version asked for is not available");
        return nullptr;
    }
    // Compared by address. With no live foundation the pointer is null, which no reference can
    // match, so the dereference below is reached with a valid object.
    if (&foundation != impl::GetLiveFoundation())
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxCreateCooking: the foundation is not the live one");
        return nullptr;
    }
    if (!impl::AreValidCookingParams(params))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxCreateCooking: invalid cooking parameters");
        return nullptr;
    }
    // Takes the implementation from GetLiveFoundation, which the check above proved to be the same
    // object, so the public reference needs no downcast.
    return PXI_NEW(impl::CookingImpl, *impl::GetLiveFoundation(), params);
}
