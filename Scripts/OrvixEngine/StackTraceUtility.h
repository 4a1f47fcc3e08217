// OrvixEngine.StackTraceUtility: the text of script call stacks and script
// exceptions that the engine's log shows. The native log hook and exception
// reporting find the class and its methods by name and call them on the main
// thread. One static text, the project folder, is cut from file paths.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace System
{
struct String;
}

namespace OrvixEngine
{
struct StackTraceUtility : System::Object
{
    static inline System::String* projectFolder = nullptr;

    static void SetProjectFolder(System::String* folder);
    // The script frames now running, innermost first, without the caller's.
    static System::String* ExtractStackTrace();
    // The script frames now running after the innermost `skipFrames`, one
    // line each: "Namespace.Class:Method(ParameterTypes)".
    static System::String* ExtractFormattedStackTrace(std::int32_t skipFrames);
    static bool IsSystemStacktraceType(System::String* frame);
    // The message, a line break and the stack text.
    static System::String* ExtractStringFromException(System::Object* exception);
    // message: "ExceptionClass: message" of the innermost exception; stack:
    // the recorded frames of each exception, innermost first, each outer
    // exception introduced by "Rethrow as" and its line. A null argument or
    // one that is no exception raises ArgumentException.
    static void ExtractStringFromExceptionInternal(System::Object* exception,
                                                   System::String*& message,
                                                   System::String*& stackTrace);
    // A cleaned copy of a raw stack text: one trimmed frame per line, the
    // raise position as " (at file:line)"; with `strip`, runs of runtime
    // frames shortened.
    static System::String* PostprocessStacktrace(System::String* text, bool strip);
};
} // namespace OrvixEngine
