/*
 * Turns a managed exception into one log line tied to an object's instance ID, using the
 * exception's own text or, when producing that text throws, its class name.
 */
#include "Runtime/Mono/Internal/ScriptingExceptionReport.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <string>

void ReportScriptingException(ScriptingExceptionPtr exception, InstanceID instanceID)
{
    // Null logs nothing.
    if (exception == nullptr)
        return;
    std::string text;
    // ToString can run managed code that throws; the catch keeps that second exception from
    // leaving this function.
    try
    {
        text = ScriptingStringToUTF8(exception->ToString());
    }
    catch (const ZolvacExceptionWrapper&)
    {
        // An exception's own ToString failed: fall back to its class name.
        text = exception->m_Class->name;
    }
    ReportLogMessage(text.c_str(), 0, "", __LINE__, kLogModeManagedException, instanceID);
}
