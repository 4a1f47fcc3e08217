/*
 * Formats printf-style failure messages into a stack buffer and reports them as errors; one entry
 * point then returns to its caller, the other ends the process.
 */
#include "Runtime/Core/Diagnostics/Check.h"

#include "Runtime/Services/Log/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace
{
void FormatInto(char* buffer, std::size_t size, const char* format, va_list args)
{
    // Longer text is cut at size - 1 characters and still terminated: 1023 for the 1024-byte
    // buffers below.
    std::vsnprintf(buffer, size, format, args);
}
} // namespace

void OrvixReportCheckFailure(const char* file, int line, const char* format, ...)
{
    // A fixed buffer: checks fire inside the allocators too.
    char message[1024];
    va_list args;
    va_start(args, format);
    FormatInto(message, sizeof(message), format, args);
    va_end(args);
    ReportLogMessage(message, 0, file, line, kLogModeError, 0);
}

void OrvixFatalAt(const char* file, int line, const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    FormatInto(message, sizeof(message), format, args);
    va_end(args);
    ReportLogMessage(message, 0, file, line, kLogModeError, 0);
    // abort need not flush stdio, so null flushes every open output stream first.
    std::fflush(nullptr);
    std::abort();
}
