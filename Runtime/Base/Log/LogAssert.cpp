/*
 * Passes a reported message through the installed hooks and on to stdout. ReportLogMessage lets
 * the message hook fill in stack traces and the location, then Dispatch maps the mode bits to a
 * log type for the callback and to a level for the console, where the print hook can veto the
 * line. The settings are separate atomics read at the moment of use, so they can change while
 * other threads report. Once-only reports pass a mutex-guarded set first, while ConsolePrint and
 * ConsolePrintLongText bypass Dispatch and go straight to the console writer.
 */
#include "Runtime/Base/Log/LogAssert.h"

#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Sync/ThreadId.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>

namespace
{
std::atomic<StackTraceLogType> s_StackTraceLogType{kStackTraceScriptOnly};
std::atomic<LogMessageHook> s_LogMessageHook{nullptr};
std::atomic<LogTypeCallback> s_LogTypeCallback{nullptr};
std::atomic<bool> s_LogTypeCallbackAnyThread{false};
std::atomic<ConsolePrintHook> s_ConsolePrintHook{nullptr};

// Set while this thread is inside the reporter; a message arriving then (from
// a hook or callback that reports again) is dropped.
thread_local bool t_InsideReporter = false;

typedef std::tuple<std::string, int, std::int32_t> OnceKey;

// Constructed on first use and never destroyed, so once-only reports from
// static destructors still work.
struct OnceSet
{
    Mutex mutex;
    std::set<OnceKey> entries;
};

OnceSet& GetOnceSet()
{
    static OnceSet* set = new OnceSet();
    return *set;
}

void ConsoleWrite(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

void ConsoleWriteV(int level, const char* format, va_list args)
{
    if (ConsolePrintHook hook = s_ConsolePrintHook.load())
    {
        // The hook may consume its va_list, and a consumed list cannot be read again, so it gets a
        // copy and args stays fresh for vfprintf.
        va_list copy;
        va_copy(copy, args);
        bool keepGoing = hook(level, format, copy);
        va_end(copy);
        if (!keepGoing)
            return;
    }
    std::vfprintf(stdout, format, args);
    // Without the flush a line could still sit in the stdio buffer, and be lost, if the process
    // aborts.
    std::fflush(stdout);
}

void ConsoleWrite(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleWriteV(level, format, args);
    va_end(args);
}

void Dispatch(const char* message, const std::string& callbackStackTrace,
              const std::string& consoleStackTrace, int errorNum, const char* file, int line,
              int mode)
{
    if (t_InsideReporter)
        return;
    // The flag is per thread, so other threads keep reporting meanwhile. An early return between
    // here and the reset at the end would silence this thread for good.
    t_InsideReporter = true;

    LogType type = LogModeToLogType(mode);
    // Loaded once into a local, so that another thread clearing the callback cannot make it null
    // between the test and the call.
    if (LogTypeCallback callback = s_LogTypeCallback.load())
    {
        if (s_LogTypeCallbackAnyThread.load() || CurrentThreadIsMainThread())
            callback(message, callbackStackTrace.c_str(), type);
    }

    // The console stack trace is always passed (possibly empty), so the text
    // always holds a line break and the file form prints on two lines.
    std::string text = message;
    text += '\n';
    text += consoleStackTrace;
    bool multiLine = text.find('\n') != std::string::npos;

    int level = LogModeToConsoleLevel(mode);
    if (errorNum != 0)
    {
        ConsoleWrite(level,
                     multiLine ? "%s \n(Error: %i Filename: %s Line: %i)\n\n"
                               : "%s (Error: %i Filename: %s Line: %i)\n",
                     text.c_str(), errorNum, file, line);
    }
    else if (s_StackTraceLogType.load() != kStackTraceNone || (mode & 0x300) != 0)
    {
        // Bits 0x300 force the location even with stack traces off: a warning (0x200) still prints
        // its file and line, while a plain log line (4) then prints the message alone.
        ConsoleWrite(level,
                     multiLine ? "%s \n(Filename: %s Line: %i)\n\n" : "%s (Filename: %s Line: %i)\n",
                     text.c_str(), file, line);
    }
    else
    {
        ConsoleWrite(level, "%s\n", message);
    }

    t_InsideReporter = false;
}
} // namespace

// The first matching mask wins, so the order ranks the types when a mode carries several bits.
// 0x8011 shares 0x11 with the error mask and gives an error; 0x200 passes the first three tests
// and gives a warning; 4 matches none and is a log line.
LogType LogModeToLogType(int mode)
{
    if (mode & 0x20000)
        return kLogTypeException;
    if (mode & 0x102951)
        return kLogTypeError;
    if (mode & 0x200002)
        return kLogTypeAssert;
    if (mode & 0x1280)
        return kLogTypeWarning;
    return kLogTypeLog;
}

// Ranks the bits in a different order from LogModeToLogType: log bits are tested first. Mode 4
// gives 3, 0x200 gives 2, 2 gives 1, and a plain error (1) falls through to 0.
int LogModeToConsoleLevel(int mode)
{
    if (mode & 0x404)
        return 3;
    if (mode & 0x280)
        return 2;
    if (mode & 0x200002)
        return 1;
    return 0;
}

void ReportLogMessage(const char* message, int errorNum, const char* file, int line, int mode,
                      std::int32_t instanceID, std::int32_t /*identifier*/, void* /*reserved*/)
{
    if (message == nullptr)
        message = "";
    // A local copy, since the hook receives the file and line by reference and may replace them
    // before Dispatch prints them.
    std::string fileText = file != nullptr ? file : "";
    std::string callbackStackTrace;
    std::string consoleStackTrace;

    LogMessageHook hook = s_LogMessageHook.load();
    if (s_StackTraceLogType.load() != kStackTraceFull && hook != nullptr && !t_InsideReporter)
        hook(message, callbackStackTrace, consoleStackTrace, errorNum, fileText, line, mode,
             instanceID);

    Dispatch(message, callbackStackTrace, consoleStackTrace, errorNum, fileText.c_str(), line,
             mode);
}

void ReportLogMessageOnce(const char* message, int mode, std::int32_t instanceID)
{
    OnceSet& once = GetOnceSet();
    {
        // The lock ends before the report goes out, so a hook or callback may itself call the
        // once-only functions without blocking on this mutex. Inserting first means that of
        // several threads racing with the same triple, one reports.
        AutoLock lock(once.mutex);
        if (!once.entries.emplace(message != nullptr ? message : "", mode, instanceID).second)
            return;
    }
    ReportLogMessage(message, 0, "", 0, mode, instanceID);
}

void ClearLogMessagesOnce()
{
    OnceSet& once = GetOnceSet();
    AutoLock lock(once.mutex);
    once.entries.clear();
}

void ConsolePrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleWriteV(5, format, args);
    va_end(args);
}

// With a limit of 4, "abcdef", two line breaks and "gh" print as "abcd", "ef" and "gh": runs of
// breaks are skipped as a whole, so blank lines vanish.
void ConsolePrintLongText(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    std::size_t limit = maxLineLength < 0 ? 1023 : static_cast<std::size_t>(maxLineLength);
    // A zero limit would take no characters per pass and the loop would never advance.
    if (limit == 0)
        limit = 1;
    const char* p = text;
    while (*p == '\r' || *p == '\n')
        ++p;
    std::string line;
    while (*p != '\0')
    {
        std::size_t length = 0;
        while (p[length] != '\0' && p[length] != '\r' && p[length] != '\n' && length < limit)
            ++length;
        line.assign(p, length);
        // Passed as an argument, not as the format, so percent signs in the text print literally.
        ConsoleWrite(5, "%s\n", line.c_str());
        p += length;
        while (*p == '\r' || *p == '\n')
            ++p;
    }
}

void SetStackTraceLogType(StackTraceLogType type)
{
    s_StackTraceLogType.store(type);
}

StackTraceLogType GetStackTraceLogType()
{
    return s_StackTraceLogType.load();
}

void SetLogMessageHook(LogMessageHook hook)
{
    s_LogMessageHook.store(hook);
}

void SetLogTypeCallback(LogTypeCallback callback, bool anyThread)
{
    // Stored before the callback, so a thread that sees the new callback also sees its thread
    // rule.
    s_LogTypeCallbackAnyThread.store(anyThread);
    s_LogTypeCallback.store(callback);
}

void SetConsolePrintHook(ConsolePrintHook hook)
{
    s_ConsolePrintHook.store(hook);
}
