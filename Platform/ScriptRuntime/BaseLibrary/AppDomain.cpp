/*
 * Keeps the domain's unhandled-exception handlers and calls them on request, then describes the
 * domain and its event types to the script runtime. Adding, removing and reading the handlers all
 * lock the domain object, so changes from different threads do not overwrite one another.
 */
#include "Platform/ScriptRuntime/BaseLibrary/AppDomain.h"

#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

using System::AppDomain;

void AppDomain::StaticCtor()
{
    s_CurrentDomain = ScriptNew<AppDomain>();
}

void AppDomain::add_UnhandledException(UnhandledExceptionEventHandler* handler)
{
    ScriptLock lock(this);
    ScriptEventAdd(m_UnhandledException, handler);
}

void AppDomain::remove_UnhandledException(UnhandledExceptionEventHandler* handler)
{
    ScriptLock lock(this);
    ScriptEventRemove(m_UnhandledException, handler);
}

bool AppDomain::RaiseUnhandledException(Exception* exception, bool isTerminating)
{
    // The lock covers only the read of the field. Handlers run after it is released, so a slow one
    // does not block other threads that add or remove handlers.
    UnhandledExceptionEventHandler* handlers = nullptr;
    {
        ScriptLock lock(this);
        handlers = m_UnhandledException;
    }
    if (handlers == nullptr)
        return false;
    // The argument object is created only when there is a handler to receive it.
    handlers->Invoke(this, ScriptNew<UnhandledExceptionEventArgs>(exception, isTerminating));
    return true;
}

namespace
{
ORVIX_SCRIPT_CLASS(System::EventArgs, "mscorlib.dll", "System")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(System::UnhandledExceptionEventArgs, "mscorlib.dll", "System")
{
    builder.Parent<System::EventArgs>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_PRIVATE_FIELDS(m_ExceptionObject, m_IsTerminating);
    ORVIX_CONSTRUCTOR(System::Object*, bool);
    ORVIX_METHODS(get_ExceptionObject, get_IsTerminating);
}
ORVIX_SCRIPT_CLASS(System::UnhandledExceptionEventHandler, "mscorlib.dll", "System") {}
ORVIX_SCRIPT_CLASS(System::AppDomain, "mscorlib.dll", "System")
{
    // RaiseUnhandledException is left out of the registered methods; it is there for native
    // callers.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(s_CurrentDomain);
    ORVIX_PRIVATE_FIELDS(m_UnhandledException);
    ORVIX_METHODS(get_CurrentDomain, add_UnhandledException, remove_UnhandledException);
}
} // namespace
