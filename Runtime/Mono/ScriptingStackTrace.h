// Managed stack traces for log messages and logged managed exceptions. The
// text comes from the engine assembly's OrvixEngine.StackTraceUtility, found
// by name through the scripting manager; where that class or its methods are
// missing, the runtime's own record of an exception serves
// (ScriptingExceptionStackTrace) and log messages carry no managed trace.
// Log messages get their trace on the main thread only; exceptions are
// extracted on the (attached) thread that logs them.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <string>

struct ScriptingExceptionInfo
{
    std::string message;
    std::string strippedStackTrace;
    std::string stackTrace;
    int errorNumber = 0;
    std::string file;
    int line = 0;
};

// The log-message hook (SetLogMessageHook): fills both traces with the
// current managed call stack when the main thread logs inside a script call.
void ExtractStackTraceForLogMessage(const char* message, std::string& strippedStackTrace,
                                    std::string& stackTrace, int errorNumber, std::string& file,
                                    int& line, int mode, std::int32_t instanceID);
void InstallScriptingLogMessageHook();
// Leaves no log-message hook installed.
void RemoveScriptingLogMessageHook();

// Message and traces of a managed exception; error number 0, and the file
// and line where the script raised it, as the runtime recorded them in the
// trace (empty and 0 when it recorded none).
void ExtractScriptingExceptionInfo(ScriptingExceptionPtr exception, ScriptingExceptionInfo& info);
// Runs StackTraceUtility's post-processing over the text into result; the
// result stays as it was when there is none or it throws.
void PostprocessScriptingStackTrace(const std::string& text, std::string& result);
// The script call chain that the runtime recorded for the exception, one
// frame per line; empty when it recorded none.
std::string ScriptingExceptionStackTrace(ScriptingExceptionPtr exception);

// The one logger of managed exceptions: reports the prefix directly followed
// by the exception's message, then its stack trace, with mode 0x20104, the
// instance ID, identifier 0 and the description's file and line. Null is
// ignored.
void LogScriptingException(ScriptingExceptionPtr exception, InstanceID instanceID,
                           const char* prefix);

// Report mode of logged managed exceptions.
inline constexpr int kLogModeScriptingException = 0x20104;
