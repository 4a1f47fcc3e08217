// OrvixEngine.StackTraceUtility: script stack texts and exception texts for
// the engine's log. Main thread.
#include "Scripts/OrvixEngine/StackTraceUtility.h"

#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/BaseLibrary/StackTrace.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringBuilder.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
using System::String;
using System::Diagnostics::StackFrame;
using System::Diagnostics::StackTrace;
using System::Reflection::MethodInfo;
using System::Text::StringBuilder;

// The fixed texts of the class ----------------------------------------------------------

String* LineBreak()
{
    return ORVIX_STR("\n");
}
// Frame line: Namespace.Type:Method(ParamType, ParamType) (at file:line)
String* NamespaceSeparator()
{
    return ORVIX_STR(".");
}
String* MethodSeparator()
{
    return ORVIX_STR(":");
}
String* ParametersOpen()
{
    return ORVIX_STR("(");
}
String* ParametersClose()
{
    return ORVIX_STR(")");
}
String* ParameterSeparator()
{
    return ORVIX_STR(", ");
}
String* FilePartOpen()
{
    return ORVIX_STR(" (at ");
}
String* LineSeparator()
{
    return ORVIX_STR(":");
}
String* MessageSeparator()
{
    return ORVIX_STR(": ");
}
String* WrappedExceptionPrefix()
{
    return ORVIX_STR("Wrapped by ");
}
// The one type whose frames never show a file.
String* FilelessTypeNamespace()
{
    return ORVIX_STR("OrvixEngine");
}
String* FilelessTypeName()
{
    return ORVIX_STR("Debug");
}
String* NullExceptionText()
{
    return ORVIX_STR("ExtractStringFromExceptionInternal needs an exception, not null.");
}
String* NotAnExceptionText()
{
    return ORVIX_STR("ExtractStringFromExceptionInternal needs a System.Exception.");
}
// Frames of the base library (all its namespaces start with "System"), as
// formatted here and as the runtime records them, and raises inside the
// runtime's own functions (all named Script...).
String* SystemFramePrefix(int index)
{
    switch (index)
    {
    case 0:
        return ORVIX_STR("System.");
    case 1:
        return ORVIX_STR("at System.");
    default:
        return ORVIX_STR("at Script");
    }
}
constexpr int kSystemFramePrefixCount = 3;
// How the runtime records a frame: "at Namespace.Type.Method ()", a raise
// with " in file:line" after it.
String* RecordedFrameStart()
{
    return ORVIX_STR("at ");
}
String* RecordedPositionMark()
{
    return ORVIX_STR(" in ");
}
// Always skipped: the runtime's record of this class's own frames.
String* SkippedLineStart()
{
    return ORVIX_STR("at OrvixEngine.StackTraceUtility.");
}
// When stripping, nothing after the engine's by-name entry point: only the
// engine called it.
String* StopLineStart()
{
    return ORVIX_STR("OrvixEngine.SetupCoroutine:");
}
// Lines that never show: this class's frames, the entry point's recorded
// frames, and the engine's handler of unhandled exceptions.
String* HiddenFrameText(int index)
{
    switch (index)
    {
    case 0:
        return ORVIX_STR("OrvixEngine.StackTraceUtility:");
    case 1:
        return ORVIX_STR("OrvixEngine.SetupCoroutine.");
    default:
        return ORVIX_STR("OrvixEngine.UnhandledExceptionHandler");
    }
}
constexpr int kHiddenFrameTextCount = 3;
// When stripping, frames the runtime makes around its own calls.
String* RuntimeFrameOpen()
{
    return ORVIX_STR("(wrapper ");
}
String* RuntimeFrameClose()
{
    return ORVIX_STR(")");
}
// A raise inside a function template names its arguments: removed.
String* TemplateArgumentsOpen()
{
    return ORVIX_STR(" [with ");
}
constexpr char16_t kTemplateArgumentsClose = u']';
// The compiler's name of an unnamed namespace: removed everywhere.
String* UnnamedNamespace()
{
    return ORVIX_STR("{anonymous}.");
}

// ---------------------------------------------------------------------------------------

String* ProjectFolder()
{
    String* folder = OrvixEngine::StackTraceUtility::projectFolder;
    return folder != nullptr ? folder : String::get_Empty();
}

bool IsFilelessType(System::Type* type)
{
    return String::Equals(type->get_Name(), FilelessTypeName()) &&
           String::Equals(type->get_Namespace(), FilelessTypeNamespace());
}

void AppendFrame(StringBuilder* text, StackFrame* frame)
{
    MethodInfo* method = frame->GetMethod();
    if (method == nullptr)
        return;
    System::Type* type = method->get_DeclaringType();
    if (type == nullptr)
        return;
    String* namespaceName = type->get_Namespace();
    if (!String::IsNullOrEmpty(namespaceName))
        text->Append(namespaceName)->Append(NamespaceSeparator());
    text->Append(type->get_Name())->Append(MethodSeparator());
    text->Append(method->get_Name())->Append(ParametersOpen());
    ScriptArray<System::Reflection::ParameterInfo*>* parameters = method->GetParameters();
    for (std::int32_t i = 0; i < parameters->Length(); ++i)
    {
        if (i > 0)
            text->Append(ParameterSeparator());
        System::Type* parameterType = parameters->AtUnchecked(i)->get_ParameterType();
        if (parameterType != nullptr)
            text->Append(parameterType->get_Name());
    }
    text->Append(ParametersClose());
    String* file = frame->GetFileName();
    if (!String::IsNullOrEmpty(file) && !IsFilelessType(type))
    {
        String* folder = ProjectFolder();
        if (file->StartsWith(folder))
            file = file->Substring(folder->get_Length());
        text->Append(FilePartOpen())->Append(file)->Append(LineSeparator());
        text->Append(frame->GetFileLineNumber())->Append(ParametersClose());
    }
    text->Append(LineBreak());
}

// "Namespace.Type.Method" of a recorded line: a method entered
// ("at N.T.Method ()") or the raising function that is its body
// ("at N.T.Method_Impl(int) in f:l"; a constructor's body is Ctor).
String* RecordedFrameMethod(String* line)
{
    if (line->StartsWith(RecordedFrameStart()))
        line = line->Substring(RecordedFrameStart()->get_Length());
    const std::int32_t open = line->IndexOf(u'(');
    String* name = (open >= 0 ? line->Substring(0, open) : line)->TrimEnd();
    if (name->EndsWith(ORVIX_STR("_Impl")))
        return name->Substring(0, name->get_Length() - 5);
    if (name->EndsWith(ORVIX_STR(".Ctor")))
        return String::Concat(name->Substring(0, name->get_Length() - 5), "..ctor");
    return name;
}

String* FrameMethod(StackFrame* frame)
{
    MethodInfo* method = frame != nullptr ? frame->GetMethod() : nullptr;
    System::Type* type = method != nullptr ? method->get_DeclaringType() : nullptr;
    if (type == nullptr)
        return nullptr;
    return String::Concat(type->get_FullName(), ".", method->get_Name());
}

// How many of the outermost frames of `now` the trace's last lines already
// name, in order: an exception raised beneath frames that still run recorded
// them itself.
std::int32_t FramesAlreadyRecorded(String* trace, StackTrace* now)
{
    ScriptArray<String*>* lines = trace->Split(u'\n');
    std::int32_t line = lines->Length() - 1;
    std::int32_t matched = 0;
    for (std::int32_t frame = now->get_FrameCount() - 1; frame >= 0; --frame, ++matched)
    {
        while (line >= 0 && lines->AtUnchecked(line)->Trim()->get_Length() == 0)
            --line;
        String* method = FrameMethod(now->GetFrame(frame));
        if (line < 0 || method == nullptr ||
            !String::Equals(RecordedFrameMethod(lines->AtUnchecked(line)->Trim()), method))
            break;
        --line;
    }
    return matched;
}

// A recorded frame in the frame form: "N.T.Method ()" is "N.T:Method()",
// "N.T.Step(int) in f:l" is "N.T:Step(int) in f:l", "N.T..ctor ()" is
// "N.T:.ctor()".
String* InFrameForm(String* frame)
{
    const std::int32_t open = frame->IndexOf(u'(');
    if (open < 0)
        return frame;
    String* name = frame->Substring(0, open)->TrimEnd();
    std::int32_t dot = name->LastIndexOf(u'.');
    if (dot <= 0)
        return String::Concat(name, frame->Substring(open));
    if (name->get_Chars(dot - 1) == u'.')
        --dot;
    return String::Concat(name->Substring(0, dot), MethodSeparator(), name->Substring(dot + 1),
                          frame->Substring(open));
}

bool ContainsHiddenFrameText(String* line)
{
    for (int i = 0; i < kHiddenFrameTextCount; ++i)
    {
        if (line->Contains(HiddenFrameText(i)))
            return true;
    }
    return false;
}

// Steps 4 and 5 of the clean-up of one kept line. A line the runtime
// recorded comes out in the frame form once its extra texts are gone.
String* CleanedLine(String* line)
{
    const bool recorded = line->StartsWith(RecordedFrameStart());
    if (recorded)
        line = line->Substring(RecordedFrameStart()->get_Length());
    const std::int32_t arguments = line->IndexOf(TemplateArgumentsOpen());
    if (arguments >= 0)
    {
        const std::int32_t close = line->IndexOf(kTemplateArgumentsClose, arguments);
        line = close >= 0
                   ? String::Concat(line->Substring(0, arguments), line->Substring(close + 1))
                   : line->Substring(0, arguments);
    }
    line = line->Replace(UnnamedNamespace(), String::get_Empty());
    if (String* folder = ProjectFolder(); folder->get_Length() > 0)
        line = line->Replace(folder, String::get_Empty());
    line = line->Replace(u'\\', u'/');
    if (recorded)
        line = InFrameForm(line);
    const std::int32_t position = line->LastIndexOf(RecordedPositionMark());
    if (position >= 0)
        line = String::Concat(line->Substring(0, position), FilePartOpen(),
                              line->Substring(position + RecordedPositionMark()->get_Length()),
                              ParametersClose());
    return line;
}
} // namespace

void OrvixEngine::StackTraceUtility::StaticCtor()
{
    projectFolder = String::get_Empty();
}

void OrvixEngine::StackTraceUtility::SetProjectFolder(String* folder)
{
    projectFolder = folder;
}

String* OrvixEngine::StackTraceUtility::ExtractStackTrace()
{
    return ExtractFormattedStackTrace(ScriptNew<StackTrace>(1, true));
}

String* OrvixEngine::StackTraceUtility::ExtractFormattedStackTrace(StackTrace* stackTrace)
{
    auto* text = ScriptNew<StringBuilder>(255);
    const std::int32_t count = ScriptNullCheck(stackTrace)->get_FrameCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        if (StackFrame* frame = stackTrace->GetFrame(i))
            AppendFrame(text, frame);
    }
    return text->ToString_Impl();
}

bool OrvixEngine::StackTraceUtility::IsSystemStacktraceType(String* frame)
{
    if (frame == nullptr)
        return false;
    for (int i = 0; i < kSystemFramePrefixCount; ++i)
    {
        if (frame->StartsWith(SystemFramePrefix(i)))
            return true;
    }
    return false;
}

String* OrvixEngine::StackTraceUtility::ExtractStringFromException(System::Object* exception)
{
    String* message = nullptr;
    String* stackTrace = nullptr;
    ExtractStringFromExceptionInternal(exception, message, stackTrace);
    return String::Concat(message, LineBreak(), stackTrace);
}

void OrvixEngine::StackTraceUtility::ExtractStringFromExceptionInternal(System::Object* exception,
                                                                        String*& message,
                                                                        String*& stackTrace)
{
    if (exception == nullptr)
        ScriptRaise(ScriptNew<System::ArgumentException>(NullExceptionText()));
    auto* current = ScriptAs<System::Exception>(exception);
    if (current == nullptr)
        ScriptRaise(ScriptNew<System::ArgumentException>(NotAnExceptionText()));
    String* ownTrace = current->get_StackTrace();
    auto* text = ScriptNew<StringBuilder>(
        String::IsNullOrEmpty(ownTrace) ? 512 : ownTrace->get_Length() * 2);
    message = String::get_Empty();
    String* trace = String::get_Empty();
    for (; current != nullptr; current = current->get_InnerException())
    {
        String* own = current->get_StackTrace();
        trace = String::IsNullOrEmpty(trace) ? own : String::Concat(own, LineBreak(), trace);
        String* line = ScriptStringNew(current->m_Class->name);
        String* said = current->get_Message();
        if (said != nullptr && said->Trim()->get_Length() > 0)
            line = String::Concat(line, MessageSeparator(), said);
        message = line;
        if (current->get_InnerException() != nullptr)
            trace = String::Concat(WrappedExceptionPrefix(), line, LineBreak(), trace);
    }
    if (trace == nullptr)
        trace = String::get_Empty();
    text->Append(trace);
    // The frames still running: the runtime's record of an exception raised
    // beneath them lists them already, so only the rest are added.
    StackTrace* now = ScriptNew<StackTrace>(1, true);
    const std::int32_t recorded = FramesAlreadyRecorded(trace, now);
    if (recorded < now->get_FrameCount())
    {
        auto* running = ScriptArrayNew<StackFrame*>(now->get_FrameCount() - recorded);
        for (std::int32_t i = 0; i < running->Length(); ++i)
            running->AtUnchecked(i) = now->GetFrame(i);
        now->m_Frames = running;
        text->Append(LineBreak())->Append(ExtractFormattedStackTrace(now));
    }
    stackTrace = text->ToString_Impl();
}

String* OrvixEngine::StackTraceUtility::PostprocessStacktrace(String* text, bool strip)
{
    if (text == nullptr)
        return String::get_Empty();
    ScriptArray<String*>* lines = text->Split(u'\n');
    for (std::int32_t i = 0; i < lines->Length(); ++i)
        lines->AtUnchecked(i) = lines->AtUnchecked(i)->Trim();
    auto* result = ScriptNew<StringBuilder>(text->get_Length());
    for (std::int32_t i = 0; i < lines->Length(); ++i)
    {
        String* line = lines->AtUnchecked(i);
        if (line->get_Length() == 0 || line->get_Chars(0) == u'\n' ||
            line->StartsWith(SkippedLineStart()))
            continue;
        if (strip)
        {
            if (line->StartsWith(StopLineStart()))
                break;
            // Of a run of base-library frames only the last, the one the
            // script called, is kept, without its position.
            if (i + 1 < lines->Length() && IsSystemStacktraceType(line))
            {
                if (IsSystemStacktraceType(lines->AtUnchecked(i + 1)))
                    continue;
                const std::int32_t position = line->IndexOf(RecordedPositionMark());
                if (position >= 0)
                    line = line->Substring(0, position);
            }
        }
        if (ContainsHiddenFrameText(line))
            continue;
        if (strip && line->StartsWith(RuntimeFrameOpen()) && line->EndsWith(RuntimeFrameClose()))
            continue;
        result->Append(CleanedLine(line))->Append(LineBreak());
    }
    return result->ToString_Impl();
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::StackTraceUtility, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("projectFolder", &ORVIX_SELF::projectFolder, kScriptFieldPrivate);
    ORVIX_METHODS(SetProjectFolder, ExtractStackTrace, ExtractFormattedStackTrace,
                  IsSystemStacktraceType, ExtractStringFromException,
                  ExtractStringFromExceptionInternal, PostprocessStacktrace);
}
} // namespace
