// Raising managed exceptions from native code that serves a script call
// (binding bodies and what they reach). A raise does not return: it unwinds
// the native frames to the managed caller, so such code keeps its resources
// in scope-bound owners and raises before it changes state that a half-done
// call would leave inconsistent. Formats are literals of the calling code;
// outside text is an argument ("Tag: %s is not defined.").
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdarg>
#include <cstdint>
#include <string>

// The message is formatted into a 5120-byte buffer (cut at 5119 bytes). The
// class is looked up in the core library by namespace and name at each raise.
[[noreturn]] void RaiseScriptingException(const char* namespaceName, const char* className,
                                          const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// System.IndexOutOfRangeException.
[[noreturn]] void RaiseOutOfRangeException(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
// System.NullReferenceException.
[[noreturn]] void RaiseNullException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// System.ArgumentException.
[[noreturn]] void RaiseArgumentException(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
// System.Security.SecurityException.
[[noreturn]] void RaiseSecurityException(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
// OrvixEngine.OrvixException of the engine assembly "OrvixEngine.dll".
[[noreturn]] void RaiseOrvixException(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
// System.NullReferenceException with an empty message: the wrapper's native
// object is missing. The object itself is not used.
[[noreturn]] void RaiseNullExceptionObject(ScriptingObjectPtr object);

// The value when it is not null (not 0); otherwise System.NullReferenceException
// with the message "(null)".
void* ScriptingCheckNotNullPointer(void* pointer);
template <class T> T* ScriptingCheckNotNull(T* pointer)
{
    return static_cast<T*>(
        ScriptingCheckNotNullPointer(const_cast<void*>(static_cast<const void*>(pointer))));
}
std::intptr_t ScriptingCheckNotNullValue(std::intptr_t value);

// "Unsupported enum type '<type>' used for field '<field>' in class
// '<class>'": the field's enumeration type by its full name, the field's name
// and its declaring class's name. Raises nothing; the script-field serializer
// reports it for enumerations whose underlying type is neither I4 nor U1.
std::string FormatUnsupportedEnumMessage(ScriptingFieldPtr field);
