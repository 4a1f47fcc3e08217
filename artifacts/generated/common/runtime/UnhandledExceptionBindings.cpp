// Native body of OrvixEngine.UnhandledExceptionHandler: the last step after
// the managed hook logged an exception that no script code caught. Any thread.
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
// Elsewhere the thread ends and the process goes on; on the main thread there
// is no script code left to return to.
void NativeUnhandledExceptionHandlerBody()
{
    if (!CurrentThreadIsMainThread())
        return;
    OrvixFatal("An unhandled script exception reached the main thread; the player quits.");
}

void Register_OrvixEngine_UnhandledExceptionHandler_NativeUnhandledExceptionHandler()
{
    AddInternalCall("OrvixEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler",
                    reinterpret_cast<const void*>(&NativeUnhandledExceptionHandlerBody));
}

const ScriptBindingRegistrationFunction kUnhandledExceptionBindings[] = {
    &Register_OrvixEngine_UnhandledExceptionHandler_NativeUnhandledExceptionHandler,
};
const ScriptBindingRegistrationList s_UnhandledExceptionBindings(kUnhandledExceptionBindings);
} // namespace
