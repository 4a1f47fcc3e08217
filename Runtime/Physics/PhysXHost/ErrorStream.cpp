/*
 * Sorts the physics library's reports by error code into dropped, logged and error messages.
 */
#include "Runtime/Physics/PhysXHost/ErrorStream.h"

#include "Runtime/Base/Log/LogAssert.h"

void ErrorStream::reportError(physx::PxErrorCode::Enum code, const char* message, const char* file,
                              int line)
{
    switch (code)
    {
    case physx::PxErrorCode::eDEBUG_WARNING:
    case physx::PxErrorCode::ePERF_WARNING:
        return;
    case physx::PxErrorCode::eDEBUG_INFO:
        ReportLogMessage(message, 0, "", 0, kLogModeLog, 0);
        return;
    default:
        // Also takes codes not named above; a null file becomes an empty string.
        ReportLogMessage(message, 0, file != nullptr ? file : "", line, kLogModeError, 0);
        return;
    }
}
