// Problems the 3D physics library reports, turned into engine log messages.
// Any thread.
#pragma once

#include "Platform/PhysX/foundation/PxErrorCallback.h"

class ErrorStream final : public physx::PxErrorCallback
{
public:
    // Debug and performance warnings are dropped; debug information is a
    // plain log line; everything else an error with the library's file and
    // line.
    void reportError(physx::PxErrorCode::Enum code, const char* message, const char* file,
                     int line) override;
};
