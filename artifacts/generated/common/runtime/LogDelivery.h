// The delivery of reported log messages to script log handlers: the
// reporter's log-type callback that Application.SetLogCallbackDefined
// installs. It calls Application.CallLogCallback (message, stack trace, type,
// whether the reporting thread is the main thread). A thread the script
// runtime does not know is attached for the call and detached afterwards;
// when no attachment entry is free the message reaches the log only.
#pragma once

#include "Runtime/Base/Log/LogAssert.h"

void DeliverLogToScripts(const char* message, const char* stackTrace, LogType type);
