// The host's receiver of every problem the layer reports. Called on any
// thread: the calling one, or the thread stepping a scene.
#pragma once

#include "Platform/PhysX/foundation/PxErrors.h"

namespace physx
{
class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() {}
    // message: the text; file and line: where in the layer it was found.
    virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file,
                             int line) = 0;
};
} // namespace physx
