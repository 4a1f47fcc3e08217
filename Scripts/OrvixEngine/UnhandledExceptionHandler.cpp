/*
 * Logs exceptions that script code left uncaught and then passes control to the engine.
 * Registration hooks a static handler to the current domain's event. When the event fires, the
 * handler writes the exception and its inner exceptions to the error log, then makes the native
 * call. The log comes first because that call may end the process.
 */
#include "Scripts/OrvixEngine/UnhandledExceptionHandler.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::UnhandledExceptionHandler;

namespace
{
ScriptBinding<void()> s_NativeUnhandledExceptionHandler(
    "OrvixEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler()");
} // namespace

void UnhandledExceptionHandler::RegisterUECatcher()
{
    System::AppDomain* domain = ScriptNullCheck(System::AppDomain::get_CurrentDomain());
    // The handler is static, so the delegate has no target. Delegates compare by method and
    // target, so this new one also matches the one added by an earlier registration.
    auto* handler =
        ScriptDelegateNew<System::UnhandledExceptionEventHandler, &UnhandledExceptionHandler::OnUnhandledException>(
            nullptr);
    // The engine registers again each time it loads the script assemblies;
    // one handler logs each exception once.
    domain->remove_UnhandledException(handler);
    domain->add_UnhandledException(handler);
}

void UnhandledExceptionHandler::OnUnhandledException(System::Object* sender,
                                                     System::UnhandledExceptionEventArgs* args)
{
    (void)sender;
    System::Object* thrown = ScriptNullCheck(args)->get_ExceptionObject();
    // A thrown object that is not a System::Exception logs nothing here, yet the native call below
    // still runs.
    if (auto* exception = ScriptAs<System::Exception>(thrown))
        LogExceptionChain(ORVIX_STR("Unhandled Exception: "), exception);
    NativeUnhandledExceptionHandler();
}

void UnhandledExceptionHandler::LogExceptionChain(System::String* title, System::Exception* exception)
{
    // Only the first exception needs this check, since the loop tests each inner one before going
    // round again.
    ScriptNullCheck(exception);
    for (;;)
    {
        Debug::LogError(System::String::Concat(title, exception->ToString()));
        exception = exception->get_InnerException();
        if (exception == nullptr)
            return;
        // From the second pass on the title is fixed: A wrapping B logs A under the caller's title
        // and B under this one.
        title = ORVIX_STR("Inner Exception: ");
    }
}

void UnhandledExceptionHandler::NativeUnhandledExceptionHandler()
{
    s_NativeUnhandledExceptionHandler();
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::UnhandledExceptionHandler, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrSealed);
    ORVIX_METHODS(RegisterUECatcher, OnUnhandledException, LogExceptionChain);
    ORVIX_BINDING_METHODS(NativeUnhandledExceptionHandler);
}
} // namespace
