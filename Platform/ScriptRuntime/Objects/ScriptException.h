// Managed exceptions. A raise throws a ZolvacExceptionWrapper, a C++
// exception carrying the managed exception object; it unwinds native frames
// (binding bodies keep their resources in scope-bound owners) up to the
// script code that catches it or to the invocation boundary, which must catch
// every ZolvacExceptionWrapper. Nothing else in the engine may throw.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace System
{
struct Exception : Object
{
    String* m_Message;
    Exception* m_InnerException;
    String* m_StackTrace;

    enum : std::int32_t
    {
        kSlotGetMessage = Object::kVirtualSlotCount,
        kVirtualSlotCount,
    };

    void Ctor() {}
    void Ctor(String* message) { m_Message = message; }
    void Ctor(String* message, Exception* innerException)
    {
        m_Message = message;
        m_InnerException = innerException;
    }

    String* get_Message() { return ScriptCallVirtual<String*()>(this, kSlotGetMessage); }
    Exception* get_InnerException() { return m_InnerException; }
    String* get_StackTrace() { return m_StackTrace; }

    // The stored message, or "Exception of type 'Full.Name' was thrown.".
    String* get_Message_Impl();
    // "Full.Name: message".
    String* ToString_Impl();
};

struct SystemException : Exception
{
};
struct ArithmeticException : SystemException
{
};
struct OverflowException : ArithmeticException
{
};
struct DivideByZeroException : ArithmeticException
{
};
struct NullReferenceException : SystemException
{
};
struct IndexOutOfRangeException : SystemException
{
};
struct InvalidCastException : SystemException
{
};
struct InvalidOperationException : SystemException
{
};
struct NotSupportedException : SystemException
{
};
struct NotImplementedException : SystemException
{
};
struct OutOfMemoryException : SystemException
{
};
struct MissingMethodException : SystemException
{
};
struct ArgumentException : SystemException
{
    String* m_ParamName;
};
struct ArgumentNullException : ArgumentException
{
};
struct ArgumentOutOfRangeException : ArgumentException
{
};
struct TypeInitializationException : SystemException
{
    String* m_TypeName;
};

namespace Security
{
struct SecurityException : SystemException
{
};
} // namespace Security
} // namespace System

// The C++ exception that carries a managed exception. It holds the object
// through a strong GC handle, so the object survives collections that run
// while native frames unwind.
class ZolvacExceptionWrapper
{
public:
    explicit ZolvacExceptionWrapper(System::Exception* exception);
    ZolvacExceptionWrapper(const ZolvacExceptionWrapper& other);
    ZolvacExceptionWrapper& operator=(const ZolvacExceptionWrapper&) = delete;
    ~ZolvacExceptionWrapper();

    System::Exception* GetException() const;

private:
    std::uint32_t m_Handle;
};

// `catch (E e)`: the carried exception as an E, or null when it is not one.
template <class E> E* ScriptCatch(const ZolvacExceptionWrapper& wrapper)
{
    return ScriptAs<E>(wrapper.GetException());
}

// `throw exception`; throwing null raises NullReferenceException.
[[noreturn]] void ScriptRaise(System::Exception* exception);

// A new exception of the class: its parameterless constructor has run and
// its message is the UTF-8 text (null keeps the class's default message).
System::Exception* ScriptExceptionNew(ScriptClass* exceptionClass, const char* message);
[[noreturn]] void ScriptRaiseNew(ScriptClass* exceptionClass, const char* message);

template <class E> [[noreturn]] void ScriptRaise(const char* message)
{
    ScriptRaiseNew(ScriptClassOf<E>(), message);
}

// The runtime's own raises, with their standard messages.
[[noreturn]] void ScriptRaiseOverflow();
[[noreturn]] void ScriptRaiseOutOfMemory();
[[noreturn]] void ScriptRaiseArgumentNull(const char* parameterName);
[[noreturn]] void ScriptRaiseArgument(const char* message);
