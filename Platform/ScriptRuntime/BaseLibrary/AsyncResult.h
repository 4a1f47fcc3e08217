// Asynchronous delegate calls: `d.BeginInvoke(args, callback, state)` hands
// the call to a worker thread of its own and returns at once with an
// IAsyncResult; `d.EndInvoke(result)` waits for the call, raises the
// exception it raised, or returns its result. Every delegate type has both
// (ScriptDelegate.h); the worker attaches to the runtime while it runs.
//
//   System::IAsyncResult* pending = handler->BeginInvoke(3, nullptr, nullptr);
//   ...
//   std::int32_t sum = handler->EndInvoke(pending);
//
// Marshal.GetFunctionPointerForDelegate is here too: what a native caller
// would need of a delegate.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace System
{
struct Exception;
namespace Threading
{
struct ManualResetEvent;
}

struct IAsyncResult : Object
{
    ORVIX_INTERFACE_METHOD(get_IsCompleted, bool())
    ORVIX_INTERFACE_METHOD(get_AsyncState, Object*())
    // Set once the call ended (the callback may still be running).
    ORVIX_INTERFACE_METHOD(get_AsyncWaitHandle, Threading::ManualResetEvent*())
    ORVIX_INTERFACE_METHOD(get_CompletedSynchronously, bool())
};

struct AsyncCallback : ScriptDelegate<void(IAsyncResult*)>
{
};

namespace Runtime::Remoting::Messaging
{
// The IAsyncResult of one BeginInvoke.
struct AsyncResult : Object
{
    Delegate* m_AsyncDelegate;
    Object* m_AsyncState;
    AsyncCallback* m_Callback;
    Threading::ManualResetEvent* m_Done;
    // The closure that holds the call's result and arguments.
    Object* m_Call;
    // What the call raised, null when it returned.
    Exception* m_Exception;
    // void (*)(Object* call): runs the call (native code, no reference).
    void* m_Run;
    // Written by the worker, read by any thread: accessed atomically.
    bool m_IsCompleted;
    bool m_EndInvokeCalled;

    Object* get_AsyncDelegate() { return m_AsyncDelegate; }
    bool get_IsCompleted();
    Object* get_AsyncState() { return m_AsyncState; }
    Threading::ManualResetEvent* get_AsyncWaitHandle() { return m_Done; }
    bool get_CompletedSynchronously() { return false; }
    bool get_EndInvokeCalled();
};
} // namespace Runtime::Remoting::Messaging

namespace Runtime::InteropServices
{
struct Marshal : Object
{
    // Raises NotSupportedException "Cannot marshal type '<name>'." naming
    // the first parameter (then the result) of the delegate's Invoke that
    // native code cannot take: a class other than string and delegates, or
    // an array of one. A delegate whose types all cross raises
    // NotSupportedException too: no native entry points are made for
    // script methods here (see the capability list in ScriptRuntime.h).
    static void* GetFunctionPointerForDelegate(Delegate* d);
};
} // namespace Runtime::InteropServices
} // namespace System

// Waits up to `timeoutMs` for every asynchronous call still running (the
// runtime's stop); false, with a report of how many are left, when time ran
// out.
bool ScriptAsyncCallsWaitForAll(std::int32_t timeoutMs);
