// The foundation: the allocator and error callback of the process's one
// PhysX instance. Create it first, release it last.
#pragma once

#include "Platform/PhysX/foundation/PxErrors.h"
#include "Platform/PhysX/foundation/PxSimpleTypes.h"

namespace physx
{
class PxAllocatorCallback;
class PxErrorCallback;

class PxFoundation
{
public:
    // Refused (invalid operation) while a physics or cooking object exists.
    virtual void release() = 0;
    virtual PxErrorCallback& getErrorCallback() = 0;
    virtual PxAllocatorCallback& getAllocatorCallback() = 0;
    // Codes outside the mask are not passed to the error callback.
    virtual void setErrorLevel(PxErrorCode::Enum mask = PxErrorCode::eMASK_ALL) = 0;
    virtual PxErrorCode::Enum getErrorLevel() const = 0;

protected:
    virtual ~PxFoundation() {}
};
} // namespace physx

// version must be PX_PHYSICS_VERSION; any other gives null and an
// invalid-parameter report. Only one foundation exists at a time: a second
// call gives null and an invalid-operation report.
physx::PxFoundation* PxCreateFoundation(physx::PxU32 version, physx::PxAllocatorCallback& allocator,
                                        physx::PxErrorCallback& errorCallback);
