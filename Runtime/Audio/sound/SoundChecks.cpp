/*
 * Formats the sound layer's diagnostics and sends them to the engine log. A failed kit call is
 * only logged and control goes back to the caller, while a call off the main thread or a loop past
 * its time limit ends the process.
 */
#include "Runtime/Audio/sound/SoundChecks.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Base/Sync/ThreadId.h"

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double kStuckInLoopSeconds = 15.0;
}

const char* FMODErrorString(AudioKit::Result result)
{
    return AudioKit::ResultString(result);
}

void ReportFMODCallError(const char* file, int line, const char* callText, AudioKit::Result result)
{
    char message[1024];
    std::snprintf(message, sizeof(message), "%s(%d) : Error executing %s (%s)", file, line,
                  callText, FMODErrorString(result));
    ReportLogMessage(message, 0, file, line, kLogModeError, 0);
}

void AssertIsMainThread(const char* signature)
{
    if (!CurrentThreadIsMainThread()) [[unlikely]]
        OrvixFatal("Function %s may only be called from main thread!", signature);
}

void CheckStuckInLoop(double startTime, const char* file, int line)
{
    // Started at 100.0, a loop checked at 115.0 still goes on; checked at 115.1 it ends the
    // process.
    if (GetTimeSinceStartup() - startTime <= kStuckInLoopSeconds)
        return;
    char message[512];
    std::snprintf(message, sizeof(message), "Stuck in loop at %s line %d", file, line);
    ConsolePrint("%s\n", message);
    ReportLogMessage(message, 0, file, line, kLogModeError, 0);
    // _Exit need not flush stdio buffers, so text still buffered could be lost without this.
    std::fflush(nullptr);
    // No static destructors: the kit's threads may be the ones that hang.
    std::_Exit(1);
}
