// OrvixEngine.StackTraceUtility: the text of script call stacks and script
// exceptions that the engine's log shows. The native log hook and exception
// reporting find the class and its methods by name and call them on the main
// thread. One static text, the project folder, is cut from file paths.
//
// A frame line is "Namespace.Type:Method(ParamType, ParamType)", with
// " (at file:line)" when the frame carries a file; the runtime's own trace
// lines ("  at Namespace.Type.Method ()") come out of PostprocessStacktrace
// in the same form.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace System
{
struct String;
namespace Diagnostics
{
struct StackTrace;
}
} // namespace System

namespace OrvixEngine
{
struct StackTraceUtility : System::Object
{
    // Empty until the engine hands the folder over.
    static inline ScriptStatic<System::String*, StackTraceUtility> projectFolder;
    static void StaticCtor();

    static void SetProjectFolder(System::String* folder);
    // The script frames now running, innermost first, without the caller's
    // (the method the engine entered by name to ask).
    static System::String* ExtractStackTrace();
    // One line per frame of the trace; frames without a method or without a
    // declaring type add nothing. Frames of OrvixEngine.Debug never show a
    // file; a file under the project folder is shown relative to it.
    static System::String* ExtractFormattedStackTrace(System::Diagnostics::StackTrace* stackTrace);
    // Whether the frame text is a frame of the base library (or of the
    // runtime's own functions), in either form.
    static bool IsSystemStacktraceType(System::String* frame);
    // The message, a line break and the stack text.
    static System::String* ExtractStringFromException(System::Object* exception);
    // message: "ExceptionClass: message" of the innermost exception; stack:
    // the recorded trace of each exception, innermost first, each outer one
    // after a "Wrapped by" line naming it, then the frames running now that
    // the outermost record does not already list. A null argument, or one
    // that is no exception, raises ArgumentException.
    static void ExtractStringFromExceptionInternal(System::Object* exception,
                                                   System::String*& message,
                                                   System::String*& stackTrace);
    // A cleaned copy of a raw stack text: one trimmed frame per line in the
    // frame form, a raise position as " (at file:line)"; with `strip`, runs
    // of base-library frames shortened to the one the script called and
    // nothing after the engine's by-name entry point.
    static System::String* PostprocessStacktrace(System::String* text, bool strip);
};
} // namespace OrvixEngine
