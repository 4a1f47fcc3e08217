// System.AppDomain: the runtime's one domain as script code sees it, with the
// event raised when an exception leaves the delegate of a script-started
// thread (Thread.Start) without being caught.
//
//   ScriptEventAdd(AppDomain::get_CurrentDomain()->m_UnhandledException, handler);
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace System
{
struct Exception;

struct EventArgs : Object
{
    void Ctor() {}
};

struct UnhandledExceptionEventArgs : EventArgs
{
    Object* m_ExceptionObject;
    bool m_IsTerminating;

    void Ctor(Object* exception, bool isTerminating)
    {
        m_ExceptionObject = exception;
        m_IsTerminating = isTerminating;
    }
    Object* get_ExceptionObject() { return m_ExceptionObject; }
    bool get_IsTerminating() { return m_IsTerminating; }
};

struct UnhandledExceptionEventHandler : ScriptDelegate<void(Object*, UnhandledExceptionEventArgs*)>
{
};

struct AppDomain : Object
{
    UnhandledExceptionEventHandler* m_UnhandledException;

    static inline ScriptStatic<AppDomain*, AppDomain> s_CurrentDomain;
    static void StaticCtor();

    static AppDomain* get_CurrentDomain() { return s_CurrentDomain; }
    // The event's add and remove; any thread.
    void add_UnhandledException(UnhandledExceptionEventHandler* handler);
    void remove_UnhandledException(UnhandledExceptionEventHandler* handler);

    // Calls the handlers with this domain as the sender; false when there is
    // none. What a handler raises passes to the caller.
    bool RaiseUnhandledException(Exception* exception, bool isTerminating);
};
} // namespace System
