// System.Diagnostics.StackTrace and StackFrame from the thread's script frames.
#include "Platform/ScriptRuntime/BaseLibrary/StackTrace.h"

#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"

using System::String;
using System::Diagnostics::StackFrame;
using System::Diagnostics::StackTrace;

// Builds call traces from the calling thread's recorded script frames and exposes them to scripts.
// The StackTrace constructor copies those records into an array of StackFrame objects, so later
// calls on the thread don't change a trace already made. Both ways of filling the array leave the
// innermost or only frame at index 0, which is where GetFrame starts counting.
StackFrame* ScriptStackFrameNew(const ScriptMethod* method, String* fileName,
                                std::int32_t lineNumber)
{
    auto* frame = ScriptNew<StackFrame>();
    frame->m_Method = ScriptMethodGetInfo(method);
    frame->m_FileName = fileName;
    frame->m_LineNumber = fileName != nullptr ? lineNumber : 0;
    return frame;
}

void StackTrace::Ctor(std::int32_t skipFrames, bool)
{
    if (skipFrames < 0)
        ScriptRaiseArgumentOutOfRange("skipFrames");
    // Deeper nesting than the runtime records is counted but not kept.
    const ScriptFrameStack& stack = t_ScriptFrames;
    const int recorded =
        stack.depth < ScriptFrameStack::kMaxFrames ? stack.depth : ScriptFrameStack::kMaxFrames;
    // Skipping as many frames as were recorded, or more, gives an empty trace rather than an
    // error.
    const int count = recorded > skipFrames ? recorded - skipFrames : 0;
    m_Frames = ScriptArrayNew<StackFrame*>(count);
    // The record runs outermost to innermost, so it is read backwards. With 5 recorded and 1
    // skipped, count is 4: index 0 takes frames[3], index 3 takes frames[0], and frames[4] is left
    // out.
    for (int i = 0; i < count; ++i)
        m_Frames->AtUnchecked(i) = ScriptStackFrameNew(stack.frames[count - 1 - i], nullptr, 0);
}

void StackTrace::Ctor(StackFrame* frame)
{
    m_Frames = ScriptArrayNew<StackFrame*>(1);
    m_Frames->AtUnchecked(0) = frame;
}

StackFrame* StackTrace::GetFrame(std::int32_t index)
{
    // A bad index gives null instead of raising, so callers can walk frames until they get null.
    if (m_Frames == nullptr || index < 0 || index >= m_Frames->Length())
        return nullptr;
    return m_Frames->AtUnchecked(index);
}

namespace
{
ORVIX_SCRIPT_CLASS(StackFrame, kCorlibImageName, "System.Diagnostics")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    builder.Field("methodBase", &StackFrame::m_Method, kScriptFieldPrivate);
    builder.Field("fileName", &StackFrame::m_FileName, kScriptFieldPrivate);
    builder.Field("lineNumber", &StackFrame::m_LineNumber, kScriptFieldPrivate);
    ORVIX_METHODS(GetMethod, GetFileName, GetFileLineNumber);
}
ORVIX_SCRIPT_CLASS(StackTrace, kCorlibImageName, "System.Diagnostics")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    builder.Field("frames", &StackTrace::m_Frames, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(bool);
    ORVIX_CONSTRUCTOR(std::int32_t);
    ORVIX_CONSTRUCTOR(std::int32_t, bool);
    ORVIX_CONSTRUCTOR(StackFrame*);
    ORVIX_METHODS(get_FrameCount, GetFrame);
}
} // namespace
