/*
 * Builds a message on the stack and logs it as an error, cut at 255 characters.
 */
#include "Runtime/Base/Memory/Internal/AllocatorReport.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <cstdio>

void ReportAllocatorError(const char* format, const void* pointer)
{
    char message[256];
    std::snprintf(message, sizeof(message), format, pointer);
    ReportLogMessage(message, 0, "", __LINE__, kLogModeError, 0);
}
