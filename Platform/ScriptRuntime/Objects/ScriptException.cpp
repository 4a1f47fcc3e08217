// Raising managed exceptions and the members of System.Exception.
#include "Platform/ScriptRuntime/Objects/ScriptException.h"

#include "Platform/ScriptRuntime/Internal/RuntimeInternal.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Base/Diagnostics/Check.h"

#include <string>

namespace
{
// Made at start-up while memory is still there, so that raising it needs no
// allocation of its own. Static storage: the collector scans it.
System::Exception* s_OutOfMemory = nullptr;

} // namespace

ZolvacExceptionWrapper::ZolvacExceptionWrapper(System::Exception* exception)
    : m_Handle(ScriptGCHandleNew(exception, kScriptGCHandleNormal))
{
}

ZolvacExceptionWrapper::ZolvacExceptionWrapper(const ZolvacExceptionWrapper& other)
    : m_Handle(ScriptGCHandleNew(other.GetException(), kScriptGCHandleNormal))
{
}

ZolvacExceptionWrapper::~ZolvacExceptionWrapper()
{
    ScriptGCHandleFree(m_Handle);
}

System::Exception* ZolvacExceptionWrapper::GetException() const
{
    return static_cast<System::Exception*>(ScriptGCHandleGetTarget(m_Handle));
}

void ScriptRaise(System::Exception* exception)
{
    if (exception == nullptr)
        ScriptRaiseNullReference();
    throw ZolvacExceptionWrapper(exception);
}

System::Exception* ScriptExceptionNew(ScriptClass* exceptionClass, const char* message)
{
    System::Object* object = ScriptObjectNew(exceptionClass);
    if (ScriptMethod* constructor =
            ScriptClassFindMethod(exceptionClass, ".ctor", 0, kScriptMethodSearchInstanceOnly))
        constructor->invoker(constructor, object, nullptr);
    auto* exception = static_cast<System::Exception*>(object);
    if (message != nullptr)
        exception->m_Message = ScriptStringNew(message);
    return exception;
}

void ScriptRaiseNew(ScriptClass* exceptionClass, const char* message)
{
    ScriptRaise(ScriptExceptionNew(exceptionClass, message));
}

void ScriptRaiseNullReference()
{
    ScriptRaise<System::NullReferenceException>(
        "Object reference not set to an instance of an object.");
}

void ScriptRaiseIndexOutOfRange()
{
    ScriptRaise<System::IndexOutOfRangeException>("Index was outside the bounds of the array.");
}

void ScriptRaiseInvalidCast(const ScriptClass* from, const ScriptClass* to)
{
    const std::string message = "Unable to cast object of type '" + ScriptClassFullName(from) +
                                "' to type '" + ScriptClassFullName(to) + "'.";
    ScriptRaise<System::InvalidCastException>(message.c_str());
}

void ScriptRaiseMissingMethod(const char* what)
{
    const std::string message = std::string("Method not found: '") + what + "'.";
    ScriptRaise<System::MissingMethodException>(message.c_str());
}

void ScriptRaiseOverflow()
{
    ScriptRaise<System::OverflowException>("Arithmetic operation resulted in an overflow.");
}

void ScriptPrepareRuntimeExceptions()
{
    if (s_OutOfMemory == nullptr)
        s_OutOfMemory =
            ScriptExceptionNew(ScriptClassOf<System::OutOfMemoryException>(),
                               "Insufficient memory to continue the execution of the program.");
}

void ScriptRaiseOutOfMemory()
{
    if (s_OutOfMemory == nullptr)
        OrvixFatal("The managed heap is exhausted before the script runtime started");
    ScriptRaise(s_OutOfMemory);
}

void ScriptRaiseArgumentNull(const char* parameterName)
{
    auto* exception = static_cast<System::ArgumentNullException*>(ScriptExceptionNew(
        ScriptClassOf<System::ArgumentNullException>(), "Value cannot be null."));
    if (parameterName != nullptr)
        exception->m_ParamName = ScriptStringNew(parameterName);
    ScriptRaise(exception);
}

void ScriptRaiseArgument(const char* message)
{
    ScriptRaise<System::ArgumentException>(message);
}

// System.Exception ------------------------------------------------------------------

System::String* System::Exception::get_Message_Impl()
{
    if (m_Message != nullptr)
        return m_Message;
    const std::string message =
        "Exception of type '" + ScriptClassFullName(m_Class) + "' was thrown.";
    return ScriptStringNew(message.c_str());
}

System::String* System::Exception::ToString_Impl()
{
    String* name = ScriptStringNew(ScriptClassFullName(m_Class).c_str());
    String* message = get_Message();
    if (String::IsNullOrEmpty(message))
        return name;
    return String::Concat(String::Concat(name, ORVIX_STR(": ")), message);
}
