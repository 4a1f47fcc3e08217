// OrvixEngine.StackTraceUtility: script stack texts and exception texts for
// the engine's log. Main thread.
#include "Scripts/OrvixEngine/StackTraceUtility.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using System::String;

// Frames of the runtime's own libraries: shortened when stripping.
constexpr std::string_view kSystemFramePrefixes[] = {
    "System.",
    "Mono.",
    "Internal.",
    "OrvixEngine.StackTraceUtility:",
    "OrvixEngine.Debug:",
    "OrvixEngine.Logger:",
};
// How the runtime writes the raise position after a frame, and how the log
// shows it.
constexpr std::string_view kRaisePositionMark = " in ";
constexpr std::string_view kPositionOpen = " (at ";
constexpr std::string_view kFramePrefix = "at ";
constexpr std::string_view kRethrowPrefix = "Rethrow as ";
// Frames the runtime adds around calls it makes itself.
constexpr std::string_view kWrapperFrameOpen = "(wrapper ";

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool IsSystemFrame(std::string_view frame)
{
    for (std::string_view prefix : kSystemFramePrefixes)
    {
        if (StartsWith(frame, prefix))
            return true;
    }
    return false;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// " in file:line" at the end of a frame becomes " (at file:line)".
void ShowRaisePosition(std::string& line)
{
    const std::size_t mark = line.rfind(kRaisePositionMark);
    if (mark == std::string::npos)
        return;
    line.replace(mark, kRaisePositionMark.size(), kPositionOpen);
    line += ')';
}

std::string PostprocessLines(std::string_view text, bool strip, const std::string& folder)
{
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();)
    {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(Trimmed(text.substr(start, end - start)));
        start = end + 1;
    }
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        std::string_view view = lines[i];
        if (view.empty())
            continue;
        if (StartsWith(view, kFramePrefix))
            view.remove_prefix(kFramePrefix.size());
        if (strip && StartsWith(view, kWrapperFrameOpen) && view.back() == ')')
            continue;
        std::string line(view);
        if (strip && i + 1 < lines.size() && IsSystemFrame(line))
        {
            std::string_view next = lines[i + 1];
            if (StartsWith(next, kFramePrefix))
                next.remove_prefix(kFramePrefix.size());
            // Of a run of runtime frames only the last, the one the script
            // called, is kept, without its position.
            if (IsSystemFrame(next))
                continue;
            const std::size_t mark = line.rfind(kRaisePositionMark);
            if (mark != std::string::npos)
                line.resize(mark);
        }
        if (!folder.empty())
            ReplaceAll(line, folder, "");
        for (char& c : line)
        {
            if (c == '\\')
                c = '/';
        }
        ShowRaisePosition(line);
        result += line;
        result += '\n';
    }
    return result;
}

std::string FormattedFrames(std::int32_t skipFrames)
{
    const ScriptFrameStack& stack = t_ScriptFrames;
    const int depth =
        stack.depth < ScriptFrameStack::kMaxFrames ? stack.depth : ScriptFrameStack::kMaxFrames;
    std::string text;
    text.reserve(255);
    for (int i = depth - 1 - (skipFrames > 0 ? skipFrames : 0); i >= 0; --i)
    {
        const ScriptMethod* method = stack.frames[i];
        if (method == nullptr || method->klass == nullptr)
            continue;
        const ScriptClass* klass = method->klass;
        if (klass->namespaceName != nullptr && klass->namespaceName[0] != '\0')
        {
            text += klass->namespaceName;
            text += '.';
        }
        text += klass->name;
        text += ':';
        text += method->name;
        text += '(';
        for (std::int32_t p = 0; p < method->parameterCount; ++p)
        {
            if (p > 0)
                text += ", ";
            const ScriptType* type = method->parameters[p];
            text += type != nullptr && type->klass != nullptr ? type->klass->name : "?";
        }
        text += ")\n";
    }
    return text;
}
} // namespace

void OrvixEngine::StackTraceUtility::SetProjectFolder(String* folder)
{
    projectFolder = folder;
}

String* OrvixEngine::StackTraceUtility::ExtractStackTrace()
{
    // Its own frame is the innermost when it was called by name.
    return ScriptStringNew(FormattedFrames(1).c_str());
}

String* OrvixEngine::StackTraceUtility::ExtractFormattedStackTrace(std::int32_t skipFrames)
{
    return ScriptStringNew(FormattedFrames(skipFrames).c_str());
}

bool OrvixEngine::StackTraceUtility::IsSystemStacktraceType(String* frame)
{
    return frame != nullptr && IsSystemFrame(ScriptStringToUTF8(frame));
}

String* OrvixEngine::StackTraceUtility::ExtractStringFromException(System::Object* exception)
{
    String* message = nullptr;
    String* stackTrace = nullptr;
    ExtractStringFromExceptionInternal(exception, message, stackTrace);
    return String::Concat(message, "\n", stackTrace);
}

void OrvixEngine::StackTraceUtility::ExtractStringFromExceptionInternal(System::Object* exception,
                                                                        String*& message,
                                                                        String*& stackTrace)
{
    if (exception == nullptr)
        ScriptRaiseArgument("ExtractStringFromExceptionInternal needs an exception, not null.");
    auto* current = ScriptAs<System::Exception>(exception);
    if (current == nullptr)
        ScriptRaiseArgument("ExtractStringFromExceptionInternal needs a System.Exception.");
    std::string messageText;
    std::string trace;
    for (; current != nullptr; current = current->get_InnerException())
    {
        const std::string own = ScriptStringToUTF8(current->get_StackTrace());
        trace = trace.empty() ? own : own + "\n" + trace;
        std::string line = current->m_Class->name;
        const std::string text = ScriptStringToUTF8(current->get_Message());
        if (!Trimmed(text).empty())
            line += ": " + text;
        messageText = line;
        if (current->get_InnerException() != nullptr)
            trace = std::string(kRethrowPrefix) + line + "\n" + trace;
    }
    message = ScriptStringNew(messageText.c_str());
    // The runtime records every script frame at the raise, out to the
    // outermost: the frames still running now are in the trace already.
    stackTrace = ScriptStringNew(trace.c_str());
}

String* OrvixEngine::StackTraceUtility::PostprocessStacktrace(String* text, bool strip)
{
    if (text == nullptr)
        return ScriptStringNew("");
    return ScriptStringNew(
        PostprocessLines(ScriptStringToUTF8(text), strip, ScriptStringToUTF8(projectFolder))
            .c_str());
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::StackTraceUtility, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    builder.StaticField("projectFolder", &ORVIX_SELF::projectFolder, kScriptFieldPrivate);
    ORVIX_METHODS(SetProjectFolder, ExtractStackTrace, ExtractFormattedStackTrace,
                  IsSystemStacktraceType, ExtractStringFromException,
                  ExtractStringFromExceptionInternal, PostprocessStacktrace);
}
} // namespace
