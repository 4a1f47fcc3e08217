/*
 * Formats a printf-style message and logs it as an error under the caller's file and line; one
 * entry point then returns and the other ends the process.
 */
#include "Runtime/Base/Diagnostics/Check.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace
{
// A fixed buffer: checks fire inside the allocators too.
void ReportFormatted(const char* file, int line, const char* format, va_list args)
{
    char message[1024];
    // Longer text is cut to 1023 characters plus the terminator.
    std::vsnprintf(message, sizeof(message), format, args);
    ReportLogMessage(message, 0, file, line, kLogModeError, 0);
}
} // namespace

void OrvixReportCheckFailure(const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportFormatted(file, line, format, args);
    va_end(args);
}

void OrvixFatalAt(const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportFormatted(file, line, format, args);
    va_end(args);
    // abort need not flush stdio buffers, so pending output could be lost without this.
    std::fflush(nullptr);
    std::abort();
}
