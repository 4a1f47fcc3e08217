// Contact reports: the pair record and the extraction of its points.
#include "Platform/PhysX/PxSimulationEventCallback.h"

#include "Platform/PhysX/Internal/SceneImpl.h"

namespace physx
{
// A new pair holds no contacts; once its stream and count are set, its records can be copied out
// in stream order to a buffer the caller owns.
PxContactPair::PxContactPair()
    : shapes{nullptr, nullptr}, contactStream(nullptr), requiredBufferSize(0), contactCount(0)
{
}

PxU32 PxContactPair::extractContacts(PxContactPairPoint* userBuffer, PxU32 bufferSize) const
{
    if (contactStream == nullptr || userBuffer == nullptr)
        return 0;
    const auto* records = reinterpret_cast<const impl::ContactPointRecord*>(contactStream);
    // Contacts beyond the buffer are left out without a report: 10 contacts and room for 4 return
    // 4.
    const PxU32 count = contactCount < bufferSize ? contactCount : bufferSize;
    for (PxU32 i = 0; i < count; ++i)
    {
        PxContactPairPoint& point = userBuffer[i];
        point.position = records[i].position;
        point.separation = records[i].separation;
        point.normal = records[i].normal;
        // Without the flag the record's impulse is not read, and the point gets zero.
        point.impulse = flags.isSet(PxContactPairFlag::eINTERNAL_HAS_IMPULSES) ? records[i].impulse
                                                                              : PxVec3(0.0f);
        point.internalFaceIndex0 = 0xFFFFFFFF;
        point.internalFaceIndex1 = 0xFFFFFFFF;
    }
    return count;
}
} // namespace physx
