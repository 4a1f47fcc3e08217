/*
 * Formats a printf-style message and raises it as a managed exception out of native code. The
 * raisers that take a format write into a buffer on their own stack and hand it to RaiseFromImage,
 * which resolves the exception class by name in one image. The null checks and the object raiser
 * need neither step, since their class and text are fixed. FormatUnsupportedEnumMessage stands
 * apart: it builds text for its caller and raises nothing.
 */
#include "Runtime/Mono/ScriptingExceptions.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassAPI.h"

namespace
{
// The message buffer of one raise; a longer message is cut at 5119 bytes.
constexpr std::size_t kMessageBufferSize = 5120;

struct MessageBuffer
{
    char text[kMessageBufferSize];
};

void FormatMessage(MessageBuffer& buffer, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

void FormatMessage(MessageBuffer& buffer, const char* format, va_list args)
{
    // A negative result means that formatting failed. The buffer starts uninitialised, so it is
    // emptied here to give the raise a terminated string.
    if (VFormatToBuffer(buffer.text, sizeof(buffer.text), format, args) < 0)
        buffer.text[0] = '\0';
}

[[noreturn]] void RaiseFromImage(ScriptImage* image, const char* namespaceName,
                                 const char* className, const char* message)
{
    ScriptClass* klass = ScriptClassFromName(image, namespaceName, className);
    if (klass == nullptr)
    {
        // A missing class still raises, as the base exception type.
        OrvixReportCheckFailure(__FILE__, __LINE__,
                                "Exception class %s.%s is not loaded; raising System.Exception",
                                namespaceName, className);
        klass = ScriptClassOf<System::Exception>();
    }
    ScriptRaiseNew(klass, message);
}
} // namespace

void RaiseScriptingException(const char* namespaceName, const char* className, const char* format,
                             va_list args)
{
    MessageBuffer message;
    FormatMessage(message, format, args);
    RaiseFromImage(ScriptGetCorlibImage(), namespaceName, className, message.text);
}

// Each expansion fixes one class of the core library; a name not found there ends up as
// System.Exception. The va_end has to come before the raise, because nothing after a raise runs.
#define ORVIX_DEFINE_RAISE(Function, Namespace, ClassName)                                         \
    void Function(const char* format, ...)                                                         \
    {                                                                                              \
        MessageBuffer message;                                                                     \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        FormatMessage(message, format, args);                                                      \
        va_end(args);                                                                              \
        RaiseFromImage(ScriptGetCorlibImage(), Namespace, ClassName, message.text);                \
    }
ORVIX_DEFINE_RAISE(RaiseOutOfRangeException, "System", "IndexOutOfRangeException")
ORVIX_DEFINE_RAISE(RaiseNullException, "System", "NullReferenceException")
ORVIX_DEFINE_RAISE(RaiseArgumentException, "System", "ArgumentException")
ORVIX_DEFINE_RAISE(RaiseSecurityException, "System.Security", "SecurityException")
#undef ORVIX_DEFINE_RAISE

void RaiseOrvixException(const char* format, ...)
{
    MessageBuffer message;
    va_list args;
    va_start(args, format);
    FormatMessage(message, format, args);
    va_end(args);
    // The engine assembly is the scripting manager's image 0.
    const MonoManager* manager = GetMonoManagerPtr();
    // Image 0 is asked for only when the manager exists and holds at least one image, so an early
    // raise does not index an empty list.
    ScriptImage* engineImage =
        manager != nullptr && manager->GetImageCount() > 0 ? manager->GetImage(0) : nullptr;
    RaiseFromImage(engineImage, "OrvixEngine", "OrvixException", message.text);
}

void RaiseNullExceptionObject(ScriptingObjectPtr)
{
    ScriptRaiseNew(ScriptClassOf<System::NullReferenceException>(), "");
}

void* ScriptingCheckNotNullPointer(void* pointer)
{
    // The raise does not return, so the return statement is reached only with a usable pointer.
    if (pointer == nullptr)
        ScriptRaiseNew(ScriptClassOf<System::NullReferenceException>(), "(null)");
    return pointer;
}

std::intptr_t ScriptingCheckNotNullValue(std::intptr_t value)
{
    if (value == 0)
        ScriptRaiseNew(ScriptClassOf<System::NullReferenceException>(), "(null)");
    return value;
}

std::string FormatUnsupportedEnumMessage(ScriptingFieldPtr field)
{
    ScriptingClassPtr enumClass = ScriptingClassFromType(ScriptingFieldGetType(field));
    char* typeName = ScriptingTypeGetName(ScriptingClassGetType(enumClass));
    // The type name can be null, and a null argument for %s is undefined in printf formatting,
    // hence the empty string in its place.
    std::string message =
        FormatString("Unsupported enum type '%s' used for field '%s' in class '%s'",
                     typeName != nullptr ? typeName : "", ScriptingFieldGetName(field),
                     ScriptingClassGetName(ScriptingFieldGetParent(field)));
    // The name is this function's to free. It must live until the message has been built, which by
    // now holds its own copy of the characters.
    ScriptingFree(typeName);
    return message;
}
