// The audio module's shared checks: kit failures reported with their call
// text, the main-thread assertion of every sound and voice operation, and the
// watchdog of loops that wait on the kit. Main thread.
#pragma once

#include "Platform/AudioKit/AudioKit.h"

// The kit's published text of a result; "Unknown error." above the last code.
const char* FMODErrorString(AudioKit::Result result);

// Logs "<file>(<line>) : Error executing <callText> (<error text>)" as an
// error; the caller goes on.
void ReportFMODCallError(const char* file, int line, const char* callText, AudioKit::Result result);

// Reports a failed kit call and hands the result back unchanged.
inline AudioKit::Result CheckFMODCall(AudioKit::Result result, const char* file, int line,
                                      const char* callText)
{
    if (result != AudioKit::kResultOK)
        ReportFMODCallError(file, line, callText, result);
    return result;
}

// A call from any thread but the main thread logs "Function <signature> may
// only be called from main thread!" and ends the process.
void AssertIsMainThread(const char* signature);

// Loops that wait on the kit or walk sound lists take their start time from
// GetTimeSinceStartup() and call this each round: after 15 s the loop is
// stuck, which is printed and logged with its place and ends the process with
// status 1.
void CheckStuckInLoop(double startTime, const char* file, int line);
