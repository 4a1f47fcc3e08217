// Asynchronous delegate calls: one worker thread per call, attached to the
// runtime while it runs; the runtime's stop waits for the ones still running.
// Marshal's delegate check.
#include "Platform/ScriptRuntime/BaseLibrary/AsyncResult.h"

#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Platform/ScriptRuntime/Internal/RuntimeInternal.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

using System::Runtime::Remoting::Messaging::AsyncResult;

namespace
{
// Calls handed to a worker and not yet ended; the runtime's stop waits for 0.
struct AsyncCallsInFlight
{
    // Guards count, and is the mutex that waits on ended release while they sleep.
    std::mutex mutex;
    std::condition_variable ended;
    std::int32_t count = 0;
};

AsyncCallsInFlight& InFlight()
{
    static AsyncCallsInFlight s_InFlight;
    return s_InFlight;
}

// Body of the worker thread: runs the call, publishes its outcome, signals the waiters, runs the
// callback, then lets go of the result and the runtime. The handle is passed by value, so this
// thread owns it.
void RunAsyncCall(ScriptStrongHandle handle)
{
    ScriptThread* attached = ScriptThreadAttach(ScriptDomainGet());
    {
        auto* result = static_cast<AsyncResult*>(handle.GetTarget());
        try
        {
            // m_Run was stored as an untyped pointer by ScriptAsyncCallBegin, so the cast must
            // name exactly the signature taken there.
            reinterpret_cast<void (*)(System::Object*)>(result->m_Run)(result->m_Call);
        }
        catch (const ZolvacExceptionWrapper& raised)
        {
            // Kept rather than raised here, so that ScriptAsyncCallEnd can raise it on the thread
            // that asks for the result.
            result->m_Exception = raised.GetException();
        }
        // The release store pairs with the acquire load in get_IsCompleted: a thread that reads
        // true also sees m_Exception and what the call wrote. It precedes Set, so a thread woken
        // by the wait handle finds IsCompleted true.
        std::atomic_ref<bool>(result->m_IsCompleted).store(true, std::memory_order_release);
        result->m_Done->Set();
        // The callback runs after the wait handle is set, so it may call
        // EndInvoke itself; what escapes it goes where a script thread's goes.
        if (result->m_Callback != nullptr)
        {
            try
            {
                result->m_Callback->Invoke(
                    static_cast<System::IAsyncResult*>(static_cast<System::Object*>(result)));
            }
            catch (const ZolvacExceptionWrapper& escaped)
            {
                ScriptReportEscapedThreadException(escaped);
            }
        }
        // Released while the thread is still attached; nothing below touches the result.
        handle.Reset();
    }
    // Detaching comes before the count drops, so a stop that sees 0 knows this worker has already
    // left the runtime.
    ScriptThreadDetach(attached);
    AsyncCallsInFlight& inFlight = InFlight();
    std::lock_guard<std::mutex> lock(inFlight.mutex);
    --inFlight.count;
    inFlight.ended.notify_all();
}

[[noreturn]] void RaiseForeignAsyncResult()
{
    ScriptRaiseArgument("The IAsyncResult object provided does not match this delegate.");
}
} // namespace

bool AsyncResult::get_IsCompleted()
{
    return std::atomic_ref<bool>(m_IsCompleted).load(std::memory_order_acquire);
}

bool AsyncResult::get_EndInvokeCalled()
{
    return std::atomic_ref<bool>(m_EndInvokeCalled).load(std::memory_order_acquire);
}

System::IAsyncResult* ScriptAsyncCallBegin(System::Delegate* target, System::Object* call,
                                           void (*run)(System::Object* call),
                                           System::AsyncCallback* callback, System::Object* state)
{
    // Each field the worker reads is filled before the thread starts, so those writes need no
    // lock.
    auto* result = ScriptNew<AsyncResult>();
    result->m_AsyncDelegate = target;
    result->m_AsyncState = state;
    result->m_Callback = callback;
    // A manual reset event stays set, so any number of waiters pass, including one that arrives
    // after the call ended.
    result->m_Done = ScriptNew<System::Threading::ManualResetEvent>(false);
    result->m_Call = call;
    result->m_Run = reinterpret_cast<void*>(run);
    {
        AsyncCallsInFlight& inFlight = InFlight();
        std::lock_guard<std::mutex> lock(inFlight.mutex);
        // Counted before the thread exists; otherwise a stop could see 0 while a call was about to
        // start.
        ++inFlight.count;
    }
    // The handle keeps the result (and through it the call) alive while the
    // worker, whose native stack frame is not scanned yet, takes it over.
    std::thread(&RunAsyncCall, ScriptStrongHandle(result)).detach();
    // In C++ AsyncResult and IAsyncResult are only siblings under Object, so the cast has to pass
    // through that base.
    return static_cast<System::IAsyncResult*>(static_cast<System::Object*>(result));
}

System::Object* ScriptAsyncCallEnd(System::Delegate* target, System::IAsyncResult* pending)
{
    if (pending == nullptr)
        ScriptRaiseArgumentNull("result");
    auto* result = ScriptAs<AsyncResult>(static_cast<System::Object*>(pending));
    // Checked before the result is claimed below, so passing it to the wrong delegate does not use
    // up its one EndInvoke.
    if (result == nullptr || result->m_AsyncDelegate != target)
        RaiseForeignAsyncResult();
    // The exchange both tests and claims: of two threads racing here one reads false and goes on,
    // the other reads true and raises. Claiming before the wait makes a second call fail at once,
    // even while the first is still waiting.
    if (std::atomic_ref<bool>(result->m_EndInvokeCalled).exchange(true, std::memory_order_acq_rel))
        ScriptRaise<System::InvalidOperationException>(
            "EndInvoke can only be called once for each asynchronous operation.");
    // The worker sets this event after storing the outcome, so m_Exception and the call's result
    // are final from here on.
    result->m_Done->WaitOne();
    if (result->m_Exception != nullptr)
        ScriptRaise(result->m_Exception);
    // The closure, not the bare result: the caller takes the return value out of it.
    return result->m_Call;
}

bool ScriptAsyncCallsWaitForAll(std::int32_t timeoutMs)
{
    AsyncCallsInFlight& inFlight = InFlight();
    std::unique_lock<std::mutex> lock(inFlight.mutex);
    // The predicate is tested before sleeping, so with no calls running this returns true at once.
    // On a timeout the lock is held again, so the count reported below is read under it.
    if (inFlight.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&inFlight] { return inFlight.count == 0; }))
        return true;
    const std::string text = FormatString(
        "%d asynchronous delegate calls were still running when the script runtime stopped",
        inFlight.count);
    ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
    return false;
}

// Marshalling ---------------------------------------------------------------------------

namespace
{
// The class native code cannot take in a value of this class, or null when
// it can: numbers, enumerations, strings, delegates (as function pointers),
// value types of such fields, arrays of such elements.
const ScriptClass* FirstUnmarshallableClass(const ScriptClass* klass)
{
    // String has to be accepted here, since it is a class and would otherwise reach the refusal at
    // the end.
    if (klass->isPrimitive || klass->isEnum || klass == ScriptClassOf<System::String>())
        return nullptr;
    // Only the innermost element class decides: an array of arrays of numbers passes.
    if (klass->rank > 0)
        return FirstUnmarshallableClass(klass->elementClass);
    if (klass->isValueType)
    {
        for (std::int32_t i = 0; i < klass->fieldCount; ++i)
        {
            const ScriptField& field = klass->fields[i];
            if (field.offset < 0)
                continue;
            // The refused field's class is returned, not the value type around it, so a struct
            // with an Object field is reported as Object.
            if (const ScriptClass* inner =
                    FirstUnmarshallableClass(ScriptClassFromType(field.type)))
                return inner;
        }
        return nullptr;
    }
    if (ScriptClassIsSubclassOf(klass, ScriptClassOf<System::Delegate>()))
        return nullptr;
    return klass;
}
} // namespace

void* System::Runtime::InteropServices::Marshal::GetFunctionPointerForDelegate(Delegate* d)
{
    if (d == nullptr)
        ScriptRaiseArgumentNull("d");
    // Without an Invoke method there are no types to check, and the general refusal at the end is
    // raised.
    const ScriptMethod* invoke = ScriptClassFindMethod(d->m_Class, "Invoke", -1, 0);
    if (invoke != nullptr)
    {
        const ScriptClass* refused = nullptr;
        // Stops at the first refused parameter; the return type is looked at only when all
        // parameters pass. For Invoke(int, Object) the number passes and Object is the class
        // named.
        for (std::int32_t i = 0; i < invoke->parameterCount && refused == nullptr; ++i)
            refused = FirstUnmarshallableClass(ScriptClassFromType(invoke->parameters[i]));
        if (refused == nullptr)
            refused = FirstUnmarshallableClass(ScriptClassFromType(invoke->returnType));
        if (refused != nullptr)
        {
            const std::string text =
                FormatString("Cannot marshal type '%s'.", ScriptClassFullName(refused).c_str());
            ScriptRaise<System::NotSupportedException>(text.c_str());
        }
    }
    const std::string text =
        FormatString("Delegates of type '%s' cannot be handed to native code here: no native "
                     "entry points are made for script methods.",
                     ScriptClassFullName(d->m_Class).c_str());
    ScriptRaise<System::NotSupportedException>(text.c_str());
}

namespace
{
using namespace System;
ORVIX_SCRIPT_CLASS(IAsyncResult, kCorlibImageName, "System")
{
    ORVIX_INTERFACE_METHODS(get_IsCompleted, get_AsyncState, get_AsyncWaitHandle,
                            get_CompletedSynchronously);
}
ORVIX_SCRIPT_CLASS(AsyncCallback, kCorlibImageName, "System") {}
ORVIX_SCRIPT_CLASS(AsyncResult, kCorlibImageName, "System.Runtime.Remoting.Messaging")
{
    // AsyncResult has no C++ base but Object; this is what declares it an IAsyncResult to the
    // runtime.
    builder.Interface<IAsyncResult>();
    ORVIX_PRIVATE_FIELDS(m_AsyncDelegate, m_AsyncState, m_Callback, m_Done, m_Call, m_Exception,
                         m_Run, m_IsCompleted, m_EndInvokeCalled);
    ORVIX_METHODS(get_AsyncDelegate, get_IsCompleted, get_AsyncState, get_AsyncWaitHandle,
                  get_CompletedSynchronously, get_EndInvokeCalled);
}
ORVIX_SCRIPT_CLASS(System::Runtime::InteropServices::Marshal, kCorlibImageName,
                   "System.Runtime.InteropServices")
{
    // Sealed and abstract together are how metadata marks a static class, one that can be neither
    // created nor derived from.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed | kScriptTypeAttrAbstract);
    ORVIX_METHODS(GetFunctionPointerForDelegate);
}
} // namespace
