// OrvixEngine.UnhandledExceptionHandler: the hook the engine registers by name
// once the script assemblies are loaded. It logs an exception that no script
// code caught, with its inner exceptions, then hands over to the engine
// (which ends the process when that happened on the main thread). Runs on
// the thread where the exception went unhandled.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/AppDomain.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"

namespace OrvixEngine
{
struct UnhandledExceptionHandler : System::Object
{
    // Adds OnUnhandledException to the current domain's event.
    static void RegisterUECatcher();
    // Null arguments raise NullReferenceException.
    static void OnUnhandledException(System::Object* sender, System::UnhandledExceptionEventArgs* args);
    // One error line per exception of the chain: the title, then the
    // exception's text; the inner ones under the second title. A null
    // exception raises NullReferenceException.
    static void LogExceptionChain(System::String* title, System::Exception* exception);
    static void NativeUnhandledExceptionHandler();
};
} // namespace OrvixEngine
