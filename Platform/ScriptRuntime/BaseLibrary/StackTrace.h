// System.Diagnostics.StackTrace and StackFrame over the script frames the
// runtime keeps per thread (ScriptMetadata.h): the methods it entered through
// virtual and interface calls, by name and as engine messages, innermost
// first. Those frames carry a method and no file: the runtime records a file
// and line only where an exception is raised, in the exception's StackTrace
// text. A frame made with ScriptStackFrameNew carries the file and line it is
// given.
//
//   auto* trace = ScriptNew<System::Diagnostics::StackTrace>(1, true);   // new StackTrace(1, true)
//   System::Reflection::MethodInfo* caller = trace->GetFrame(0)->GetMethod();
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

struct ScriptMethod;

namespace System::Reflection
{
struct MethodInfo;
}

namespace System::Diagnostics
{
struct StackFrame : Object
{
    Reflection::MethodInfo* m_Method;
    String* m_FileName;
    std::int32_t m_LineNumber;

    // Null when the frame names no method.
    Reflection::MethodInfo* GetMethod() { return m_Method; }
    // Null, and line 0, when the frame carries no file.
    String* GetFileName() { return m_FileName; }
    std::int32_t GetFileLineNumber() { return m_LineNumber; }
};

struct StackTrace : Object
{
    ScriptArray<StackFrame*>* m_Frames;

    // The calling thread's script frames, innermost first, after the
    // innermost `skipFrames` (a method entered by name is its own innermost
    // frame). A negative count raises ArgumentOutOfRangeException. The file
    // information flag is accepted; the runtime's frames have none to give.
    void Ctor() { Ctor(0, false); }
    void Ctor(bool fNeedFileInfo) { Ctor(0, fNeedFileInfo); }
    void Ctor(std::int32_t skipFrames) { Ctor(skipFrames, false); }
    void Ctor(std::int32_t skipFrames, bool fNeedFileInfo);
    // A trace of that one frame (null stays a null frame).
    void Ctor(StackFrame* frame);

    std::int32_t get_FrameCount() { return m_Frames != nullptr ? m_Frames->Length() : 0; }
    // Null outside 0 .. FrameCount - 1.
    StackFrame* GetFrame(std::int32_t index);
};
} // namespace System::Diagnostics

// A frame of the method (null: none) with that file and line (null and 0:
// none), for traces the runtime's callers put together themselves.
System::Diagnostics::StackFrame*
ScriptStackFrameNew(const ScriptMethod* method, System::String* fileName, std::int32_t lineNumber);
