// Managed exceptions. A raise throws a ZolvacExceptionWrapper, a C++
// exception carrying the managed exception object; it unwinds native frames
// (binding bodies keep their resources in scope-bound owners) up to the
// script code that catches it or to the invocation boundary, which must catch
// every ZolvacExceptionWrapper. Nothing else in the engine may throw.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>
#include <exception>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

// Where a raise happened. One class whatever the compiler, so code built by
// gcc and by clang (the tests) agrees on the raising functions' signatures.
// Compilers whose standard library has no std::source_location (clang before
// 15 with libstdc++) capture the site through the builtins that gcc and clang
// both have; the function name is then the bare name, without its class and
// parameters.
class ScriptRaiseSite
{
public:
    constexpr ScriptRaiseSite() noexcept = default;
#if defined(__cpp_lib_source_location)
    static constexpr ScriptRaiseSite current(std::source_location where = std::source_location::current()) noexcept
    {
        return ScriptRaiseSite(where.file_name(), where.line(), where.column(), where.function_name());
    }
#else
    static constexpr ScriptRaiseSite current(const char* file = __builtin_FILE(),
                                             std::uint_least32_t line = __builtin_LINE(),
                                             const char* function = __builtin_FUNCTION()) noexcept
    {
        return ScriptRaiseSite(file, line, 0, function);
    }
#endif
    constexpr const char* file_name() const noexcept { return m_File; }
    constexpr std::uint_least32_t line() const noexcept { return m_Line; }
    constexpr std::uint_least32_t column() const noexcept { return m_Column; }
    constexpr const char* function_name() const noexcept { return m_Function; }

private:
    constexpr ScriptRaiseSite(const char* file, std::uint_least32_t line, std::uint_least32_t column,
                              const char* function) noexcept
        : m_File(file), m_Line(line), m_Column(column), m_Function(function)
    {
    }

    const char* m_File = "";
    std::uint_least32_t m_Line = 0;
    std::uint_least32_t m_Column = 0;
    const char* m_Function = "";
};

namespace System
{
struct Exception : Object
{
    String* m_Message;
    Exception* m_InnerException;
    String* m_StackTrace;
    // The result code an exception class gives its instances.
    std::int32_t m_HResult;

    enum : std::int32_t
    {
        kSlotGetMessage = Object::kVirtualSlotCount,
        kVirtualSlotCount,
    };
    // The base class's result code.
    static constexpr std::int32_t kDefaultHResult = static_cast<std::int32_t>(0x80131500u);

    void Ctor() { m_HResult = kDefaultHResult; }
    void Ctor(String* message)
    {
        m_Message = message;
        m_HResult = kDefaultHResult;
    }
    void Ctor(String* message, Exception* innerException)
    {
        m_Message = message;
        m_InnerException = innerException;
        m_HResult = kDefaultHResult;
    }

    String* get_Message() { return ScriptCallVirtual<String*()>(this, kSlotGetMessage); }
    Exception* get_InnerException() { return m_InnerException; }
    String* get_StackTrace() { return m_StackTrace; }
    std::int32_t get_HResult() { return m_HResult; }
    // Protected in script code: the exception classes set their own.
    void set_HResult(std::int32_t value) { m_HResult = value; }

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
// A closed or disposed object was used.
struct ObjectDisposedException : InvalidOperationException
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
struct FormatException : SystemException
{
};
namespace Collections::Generic
{
struct KeyNotFoundException : SystemException
{
};
} // namespace Collections::Generic

namespace Threading
{
// Monitor members called by a thread that does not hold the lock.
struct SynchronizationLockException : SystemException
{
};
} // namespace Threading

namespace Security
{
struct SecurityException : SystemException
{
};
} // namespace Security

namespace IO
{
// A file or stream operation that failed (the text says why).
struct IOException : SystemException
{
};
struct DirectoryNotFoundException : IOException
{
};
struct FileNotFoundException : IOException
{
};
} // namespace IO
} // namespace System

// The C++ exception that carries a managed exception. It holds the object
// through a strong GC handle, so the object survives collections that run
// while native frames unwind. what() is "Full.ClassName: message", so a
// managed exception that escapes to a C++ handler (a test runner) says
// what it was.
class ZolvacExceptionWrapper : public std::exception
{
public:
    explicit ZolvacExceptionWrapper(System::Exception* exception);
    ZolvacExceptionWrapper(const ZolvacExceptionWrapper& other);
    ZolvacExceptionWrapper& operator=(const ZolvacExceptionWrapper&) = delete;
    ~ZolvacExceptionWrapper() override;

    System::Exception* GetException() const;
    const char* what() const noexcept override;

private:
    std::uint32_t m_Handle;
    mutable char* m_Description = nullptr;
};

// `catch (E e)`: the carried exception as an E, or null when it is not one.
template <class E> E* ScriptCatch(const ZolvacExceptionWrapper& wrapper)
{
    return ScriptAs<E>(wrapper.GetException());
}

// `throw exception`; throwing null raises NullReferenceException. The
// exception records where it was raised (the raising function, then the
// script frames the runtime entered, innermost first) in its stack trace
// unless it has one (a rethrow keeps it).
[[noreturn]] void ScriptRaise(System::Exception* exception,
                              const ScriptRaiseSite& where = ScriptRaiseSite::current());

// A new exception of the class: its parameterless constructor has run and
// its message is the UTF-8 text (null keeps the class's default message).
System::Exception* ScriptExceptionNew(ScriptClass* exceptionClass, const char* message);
[[noreturn]] void ScriptRaiseNew(ScriptClass* exceptionClass, const char* message);

template <class E>
[[noreturn]] void ScriptRaise(const char* message,
                              const ScriptRaiseSite& where = ScriptRaiseSite::current())
{
    ScriptRaise(ScriptExceptionNew(ScriptClassOf<E>(), message), where);
}

// The runtime's own raises, with their standard messages.
[[noreturn]] void ScriptRaiseOverflow();
[[noreturn]] void ScriptRaiseOutOfMemory();
[[noreturn]] void
ScriptRaiseArgumentNull(const char* parameterName,
                        const ScriptRaiseSite& where = ScriptRaiseSite::current());
// `throw new ArgumentOutOfRangeException(parameterName)`.
[[noreturn]] void
ScriptRaiseArgumentOutOfRange(const char* parameterName,
                              const ScriptRaiseSite& where = ScriptRaiseSite::current());
[[noreturn]] void
ScriptRaiseArgument(const char* message,
                    const ScriptRaiseSite& where = ScriptRaiseSite::current());
// A collection changed while a foreach ran over it.
[[noreturn]] void ScriptRaiseCollectionModified();
