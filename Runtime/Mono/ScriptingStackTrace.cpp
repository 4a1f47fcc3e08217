#include "Runtime/Mono/ScriptingStackTrace.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>

namespace
{
// Log modes: messages that ask for no stack trace, and messages that scripts
// log themselves (their trace ends in script code, not at a native line).
constexpr int kModeNoStackTrace = 0x40000;
constexpr int kModeScriptLog = 0x4000;

constexpr char kProjectFolderMarker[] = "ZOLVACTOBEIMPLEMENTED";
// The runtime writes the raise position after the raising frame.
constexpr std::string_view kRaisePositionMark = " in ";

// Set before the first attempt to hand the project folder over; main thread.
bool s_ProjectFolderSet = false;

const CommonClassTable* CommonClasses()
{
    const MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

void SetProjectFolderOnce(const CommonClassTable& table)
{
    if (s_ProjectFolderSet)
        return;
    s_ProjectFolderSet = true;
    if (table.m_SetProjectFolder.IsNull())
        return;
    ScriptingStringPtr folder =
        ScriptingStringNewLength(kProjectFolderMarker, sizeof(kProjectFolderMarker) - 1);
    void* arguments[] = {folder};
    ScriptingExceptionPtr exception = nullptr;
    ScriptingMethodInvoke(table.m_SetProjectFolder, nullptr, arguments, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, kInstanceIDNone, "");
}

// The raise position of the first frame that has one ("  at F() in
// file:line"): the innermost exception's raising function. Empty file and
// line 0 when no frame names one.
void FindRaisePosition(const std::string& trace, std::string& file, int& line)
{
    file.clear();
    line = 0;
    for (std::size_t start = 0; start < trace.size();)
    {
        const std::size_t end = std::min(trace.find('\n', start), trace.size());
        const std::string_view frame(trace.data() + start, end - start);
        start = end + 1;
        const std::size_t mark = frame.rfind(kRaisePositionMark);
        const std::size_t colon = frame.rfind(':');
        if (mark == std::string_view::npos || colon == std::string_view::npos ||
            colon <= mark + kRaisePositionMark.size() || colon + 1 >= frame.size())
            continue;
        const std::string_view digits = frame.substr(colon + 1);
        int number = 0;
        const auto [parsed, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error != std::errc() || parsed != digits.data() + digits.size() || number <= 0)
            continue;
        file.assign(frame.substr(mark + kRaisePositionMark.size(),
                                 colon - mark - kRaisePositionMark.size()));
        line = number;
        return;
    }
}

// The exception's text when StackTraceUtility cannot give it: "Class: message".
std::string DescribeException(ScriptingExceptionPtr exception)
{
    try
    {
        return ScriptingStringToUTF8(exception->ToString());
    }
    catch (const ZolvacExceptionWrapper&)
    {
        // Its own ToString failed: the class name still says what it was.
        return ScriptingClassGetName(ScriptingObjectGetClass(exception));
    }
}
} // namespace

void ExtractStackTraceForLogMessage(const char*, std::string& strippedStackTrace,
                                    std::string& stackTrace, int, std::string& file, int& line,
                                    int mode, std::int32_t)
{
    if (!CurrentThreadIsMainThread())
        return;
    if ((mode & kModeNoStackTrace) != 0 || ScriptingThreadCurrent() == nullptr)
        return;
    const MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return;
    // A script logging every frame makes this lookup per line: the class
    // table's handle when it holds one, the search by name otherwise.
    ScriptingMethodHandle extract = manager->GetCommonClasses().m_ExtractStackTrace;
    if (extract.IsNull())
    {
        ScriptingClassPtr utility =
            manager->FindClass("OrvixEngine.dll", "OrvixEngine", "StackTraceUtility");
        if (utility == nullptr)
            return;
        extract = ScriptingClassFindMethod(utility, "ExtractStackTrace", 0);
        if (extract.IsNull())
            return;
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = ScriptingMethodInvoke(extract, nullptr, nullptr, &exception);
    if (exception != nullptr)
    {
        ConsolePrint("Failed to extract zolvac stacktrace from Log message\n");
        return;
    }
    stackTrace = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result));
    if (stackTrace.empty())
        return;
    if ((mode & kModeScriptLog) == 0)
        stackTrace = FormatString("%s\n[%s line %d]", stackTrace.c_str(), file.c_str(), line);
    PostprocessScriptingStackTrace(stackTrace, strippedStackTrace);
}

void InstallScriptingLogMessageHook()
{
    SetLogMessageHook(&ExtractStackTraceForLogMessage);
}

void RemoveScriptingLogMessageHook()
{
    SetLogMessageHook(nullptr);
}

void ExtractScriptingExceptionInfo(ScriptingExceptionPtr exception, ScriptingExceptionInfo& info)
{
    const CommonClassTable* table = CommonClasses();
    if (table != nullptr && !table->m_ExtractStringFromExceptionInternal.IsNull())
    {
        ScriptingStringPtr message = nullptr;
        ScriptingStringPtr stackTrace = nullptr;
        void* arguments[] = {exception, &message, &stackTrace};
        ScriptingExceptionPtr thrown = nullptr;
        ScriptingMethodInvoke(table->m_ExtractStringFromExceptionInternal, exception, arguments,
                              &thrown);
        if (thrown != nullptr)
        {
            // Reported directly: logging it as an exception could recurse.
            const std::string text =
                std::string("Couldn't extract exception string from exception (another "
                            "exception of class '") +
                ScriptingClassGetName(ScriptingObjectGetClass(thrown)) +
                "' was thrown while processing the stack trace)";
            ReportLogMessage(text.c_str(), 0, "", 413, kLogModeError, 0);
            return;
        }
        if (message != nullptr)
            info.message = ScriptingStringToUTF8(message);
        info.stackTrace = ScriptingStringToUTF8(stackTrace);
    }
    else
    {
        info.message = DescribeException(exception);
        info.stackTrace = ScriptingExceptionStackTrace(exception);
    }
    PostprocessScriptingStackTrace(info.stackTrace, info.strippedStackTrace);
    info.errorNumber = 0;
    // The log names where the script raised, which the runtime records.
    FindRaisePosition(info.stackTrace, info.file, info.line);
}

void PostprocessScriptingStackTrace(const std::string& text, std::string& result)
{
    const CommonClassTable* table = CommonClasses();
    if (table == nullptr)
        return;
    SetProjectFolderOnce(*table);
    if (table->m_PostprocessStacktrace.IsNull())
        return;
    ScriptingStringPtr managedText = ScriptingStringNewLength(text.data(), text.size());
    bool strip = true;
    void* arguments[] = {managedText, &strip};
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr processed =
        ScriptingMethodInvoke(table->m_PostprocessStacktrace, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        ConsolePrint("Failed to postprocess stacktrace\n");
        return;
    }
    result = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(processed));
}

std::string ScriptingExceptionStackTrace(ScriptingExceptionPtr exception)
{
    // The runtime keeps what it recorded in the exception's StackTrace.
    return exception != nullptr ? ScriptingStringToUTF8(exception->get_StackTrace())
                                : std::string();
}

void LogScriptingException(ScriptingExceptionPtr exception, InstanceID instanceID,
                           const char* prefix)
{
    if (exception == nullptr)
        return;
    ScriptingExceptionInfo info;
    ExtractScriptingExceptionInfo(exception, info);
    // The prefix stands directly before the message, without a separator.
    std::string text;
    if (prefix != nullptr && prefix[0] != '\0')
        text = prefix;
    text += info.message;
    // The report carries the trace in its text: the reporter's own hook would
    // give the logging frame's trace, not the exception's.
    const std::string& trace =
        info.strippedStackTrace.empty() ? info.stackTrace : info.strippedStackTrace;
    if (!trace.empty())
    {
        text += '\n';
        text += trace;
    }
    // The position is the description's (the script's), not this line's.
    ReportLogMessage(text.c_str(), info.errorNumber, info.file.c_str(), info.line,
                     kLogModeScriptingException, instanceID, 0);
}
