// Reports a managed exception that reached an engine call of script code, as
// an exception-type log line naming the object's instance ID. Holds the place
// of the scripting manager's exception logging with stack traces.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Mono/ScriptingTypes.h"

// Report mode of managed exceptions (an exception-type log message).
inline constexpr int kLogModeManagedException = 0x20104;

void ReportScriptingException(ScriptingExceptionPtr exception, InstanceID instanceID);
