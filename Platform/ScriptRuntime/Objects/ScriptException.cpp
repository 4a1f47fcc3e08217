// Raising managed exceptions and the members of System.Exception.
#include "Platform/ScriptRuntime/Objects/ScriptException.h"

#include "Platform/ScriptRuntime/Internal/RuntimeInternal.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Base/Diagnostics/Check.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
// Made at start-up while memory is still there, so that raising it needs no
// allocation of its own. Static storage: the collector scans it.
System::Exception* s_OutOfMemory = nullptr;

} // namespace

// A thrown C++ object lives in memory the collector does not scan, so a handle keeps the managed
// exception alive while it is in flight.
ZolvacExceptionWrapper::ZolvacExceptionWrapper(System::Exception* exception)
    : m_Handle(ScriptGCHandleNew(exception, kScriptGCHandleNormal))
{
}

// Each wrapper owns a handle of its own, because each destructor frees one; sharing it would free
// it twice. The cached description is not taken over for the same reason.
ZolvacExceptionWrapper::ZolvacExceptionWrapper(const ZolvacExceptionWrapper& other)
    : m_Handle(ScriptGCHandleNew(other.GetException(), kScriptGCHandleNormal))
{
}

ZolvacExceptionWrapper::~ZolvacExceptionWrapper()
{
    ScriptGCHandleFree(m_Handle);
    std::free(m_Description);
}

const char* ZolvacExceptionWrapper::what() const noexcept
{
    // The text is built on the first call and kept, so the returned pointer stays valid until the
    // wrapper is destroyed.
    if (m_Description != nullptr)
        return m_Description;
    System::Exception* exception = GetException();
    if (exception == nullptr)
        return "managed exception";
    std::string text = ScriptClassFullName(exception->m_Class);
    // The message as stored: no managed call while a handler asks.
    if (exception->m_Message != nullptr)
    {
        text += ": ";
        text += ScriptStringToUTF8(exception->m_Message);
    }
    // strdup allocates with malloc, which is why the destructor releases the text with std::free.
    m_Description = strdup(text.c_str());
    return m_Description != nullptr ? m_Description : "managed exception";
}

System::Exception* ZolvacExceptionWrapper::GetException() const
{
    return static_cast<System::Exception*>(ScriptGCHandleGetTarget(m_Handle));
}

// Each thread records its own entered methods. constinit guarantees constant initialisation, so
// nothing has to run before a thread's first use.
constinit thread_local ScriptFrameStack t_ScriptFrames{};

namespace
{

// "void Samples::Racer::CompleteLap(float)" -> "Samples.Racer.CompleteLap(float)".
std::string FrameOfFunction(const char* function)
{
    std::string text = function != nullptr ? function : "";
    const std::size_t open = text.find('(');
    // The search goes backwards from the "(", so spaces between arguments are not mistaken for the
    // one after the return type. In "void Samples::Racer::CompleteLap(float)" the "(" is at 32 and
    // the space at 4, so the name starts at 5. A constructor has no return type and starts at 0.
    std::size_t nameStart = text.rfind(' ', open == std::string::npos ? text.size() : open);
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    std::string frame = text.substr(nameStart);
    // Runs over the arguments as well, so "F(Samples::Car)" becomes "F(Samples.Car)".
    for (std::size_t at = frame.find("::"); at != std::string::npos; at = frame.find("::", at))
        frame.replace(at, 2, ".");
    return frame;
}

bool EndsWith(const std::string& text, std::string_view suffix)
{
    // The comparison is strict, so text that is nothing but the suffix does not match and a name
    // is never cut to nothing.
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "Samples.Racer.Describe" of the frame "Samples.Racer.Describe_Impl()" and
// "Samples.Racer..ctor" of "Samples.Racer.Ctor(int)": the script method a
// raising C++ function is the body of.
std::string ScriptMethodOfFrame(const std::string& frame)
{
    constexpr std::string_view kBodySuffix = "_Impl";
    constexpr std::string_view kConstructor = ".Ctor";
    // Cuts the argument list off; without a "(" find returns npos and substr keeps the whole
    // frame.
    std::string name = frame.substr(0, frame.find('('));
    if (EndsWith(name, kBodySuffix))
        name.resize(name.size() - kBodySuffix.size());
    else if (EndsWith(name, kConstructor))
        name.replace(name.size() - kConstructor.size(), kConstructor.size(), "..ctor");
    return name;
}

// The raising function with its position ("  at F(args) in file:line"),
// then the script methods entered, innermost first. When the raising
// function is the body of the innermost entered method, that method is the
// first line already and is not repeated.
System::String* StackTraceText(const ScriptRaiseSite& where)
{
    std::string text;
    std::string raisingMethod;
    // Without a function name the raising line is left out and raisingMethod stays empty, so no
    // entered method is taken for a repeat below.
    if (where.function_name() != nullptr && where.function_name()[0] != '\0')
    {
        const std::string frame = FrameOfFunction(where.function_name());
        text = "  at " + frame;
        if (where.file_name() != nullptr && where.file_name()[0] != '\0' && where.line() > 0)
            text += " in " + std::string(where.file_name()) + ":" + std::to_string(where.line());
        text += "\n";
        raisingMethod = ScriptMethodOfFrame(frame);
    }
    const ScriptFrameStack& stack = t_ScriptFrames;
    // The depth counter may be higher than the number of frames stored; the clamp keeps the loop
    // inside the array.
    const int depth =
        stack.depth < ScriptFrameStack::kMaxFrames ? stack.depth : ScriptFrameStack::kMaxFrames;
    for (int i = depth - 1; i >= 0; --i)
    {
        const ScriptMethod* method = stack.frames[i];
        if (method == nullptr || method->klass == nullptr)
            continue;
        const std::string name = ScriptClassFullName(method->klass) + "." + method->name;
        // A raise in Samples::Racer::Describe_Impl gives the raising method
        // "Samples.Racer.Describe", which drops the matching entered frame. Only the first frame
        // visited is tested, so recursive calls further out are still listed.
        if (i == depth - 1 && name == raisingMethod)
            continue;
        text += "  at " + name + " ()\n";
    }
    return ScriptStringNew(text.c_str());
}
} // namespace

void ScriptRaise(System::Exception* exception, const ScriptRaiseSite& where)
{
    // Raising null becomes a NullReferenceException. That call comes back here with a real object
    // and throws, so control does not go on.
    if (exception == nullptr)
        ScriptRaiseNullReference();
    // An exception raised again keeps the trace of its first raise.
    if (exception->m_StackTrace == nullptr)
        exception->m_StackTrace = StackTraceText(where);
    throw ZolvacExceptionWrapper(exception);
}

System::Exception* ScriptExceptionNew(ScriptClass* exceptionClass, const char* message)
{
    System::Object* object = ScriptObjectNew(exceptionClass);
    // The constructor runs before the message is stored, so the given text wins over one the
    // constructor sets. With a null message the constructor's own choice stays. A class without a
    // parameterless constructor is used as allocated.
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
    // There is no site parameter here, so a default-built one is handed on, whereas
    // ScriptRaiseArgument passes its caller's.
    ScriptRaise(ScriptExceptionNew(exceptionClass, message), ScriptRaiseSite());
}

void ScriptRaiseNullReference()
{
    ScriptRaiseNew(ScriptClassOf<System::NullReferenceException>(),
                   "Object reference not set to an instance of an object.");
}

void ScriptRaiseIndexOutOfRange()
{
    ScriptRaiseNew(ScriptClassOf<System::IndexOutOfRangeException>(),
                   "Index was outside the bounds of the array.");
}

void ScriptRaiseInvalidCast(const ScriptClass* from, const ScriptClass* to)
{
    const std::string message = "Unable to cast object of type '" + ScriptClassFullName(from) +
                                "' to type '" + ScriptClassFullName(to) + "'.";
    ScriptRaiseNew(ScriptClassOf<System::InvalidCastException>(), message.c_str());
}

void ScriptRaiseMissingMethod(const char* what)
{
    const std::string message = std::string("Method not found: '") + what + "'.";
    ScriptRaiseNew(ScriptClassOf<System::MissingMethodException>(), message.c_str());
}

void ScriptRaiseOverflow()
{
    ScriptRaiseNew(ScriptClassOf<System::OverflowException>(),
                   "Arithmetic operation resulted in an overflow.");
}

void ScriptPrepareRuntimeExceptions()
{
    // Has to run while allocation still works, since it creates an object and its message. Later
    // calls keep the first object.
    if (s_OutOfMemory == nullptr)
        s_OutOfMemory =
            ScriptExceptionNew(ScriptClassOf<System::OutOfMemoryException>(),
                               "Insufficient memory to continue the execution of the program.");
}

void ScriptRaiseOutOfMemory()
{
    // With no prepared object there is nothing to throw without allocating, so the process stops
    // here.
    if (s_OutOfMemory == nullptr)
        OrvixFatal("The managed heap is exhausted before the script runtime started");
    // No stack trace: recording one would allocate.
    throw ZolvacExceptionWrapper(s_OutOfMemory);
}

void ScriptRaiseArgumentNull(const char* parameterName, const ScriptRaiseSite& where)
{
    // The parameter name is set after ScriptExceptionNew has run the constructor and before
    // ScriptRaise, which does not return.
    auto* exception = static_cast<System::ArgumentNullException*>(ScriptExceptionNew(
        ScriptClassOf<System::ArgumentNullException>(), "Value cannot be null."));
    if (parameterName != nullptr)
        exception->m_ParamName = ScriptStringNew(parameterName);
    ScriptRaise(exception, where);
}

void ScriptRaiseArgumentOutOfRange(const char* parameterName, const ScriptRaiseSite& where)
{
    auto* exception = static_cast<System::ArgumentOutOfRangeException*>(
        ScriptExceptionNew(ScriptClassOf<System::ArgumentOutOfRangeException>(),
                           "Specified argument was out of the range of valid values."));
    if (parameterName != nullptr)
        exception->m_ParamName = ScriptStringNew(parameterName);
    ScriptRaise(exception, where);
}

void ScriptRaiseCollectionModified()
{
    ScriptRaiseNew(ScriptClassOf<System::InvalidOperationException>(),
                   "Collection was modified; enumeration operation may not execute.");
}

void ScriptRaiseArgument(const char* message, const ScriptRaiseSite& where)
{
    // The text is stored as given; a null message leaves whatever the constructor set.
    ScriptRaise(ScriptExceptionNew(ScriptClassOf<System::ArgumentException>(), message), where);
}

// System.Exception ------------------------------------------------------------------

System::String* System::Exception::get_Message_Impl()
{
    // An empty message is returned as it is; only null gets the generated text. That text is not
    // stored, so what() still shows just the class name for such an exception.
    if (m_Message != nullptr)
        return m_Message;
    const std::string message =
        "Exception of type '" + ScriptClassFullName(m_Class) + "' was thrown.";
    return ScriptStringNew(message.c_str());
}

System::String* System::Exception::ToString_Impl()
{
    String* name = ScriptStringNew(ScriptClassFullName(m_Class).c_str());
    // Asking get_Message instead of reading the field brings in the generated text when no message
    // is stored. An overflow reads "System.OverflowException: Arithmetic operation resulted in an
    // overflow.", while an empty message leaves the class name alone, without the colon.
    String* message = get_Message();
    if (String::IsNullOrEmpty(message))
        return name;
    return String::Concat(String::Concat(name, ORVIX_STR(": ")), message);
}
