/*
 * Checks how a report travels from its mode bits to finished console text, by capturing what
 * reaches the console print hook. The fixture installs that hook, and each report then adds a
 * formatted line and its level to a shared list that the tests compare exactly. Message hook, type
 * callback, stack trace setting and the report-once memory are process-wide, so the fixture puts
 * them back after each test. Further tests cover a callback that reports again, reports from
 * another thread, and the splitting of long text.
 */
#include "Runtime/Base/Log/LogAssert.h"

#include "Runtime/Base/Sync/ThreadId.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct ConsoleLine
{
    int level;
    std::string text;
};

// Has no lock, so a test that reports from another thread must join it before reading the list.
std::vector<ConsoleLine> g_Lines;

bool CaptureConsole(int level, const char* format, va_list args)
{
    char buffer[8192];
    // Expands the format here, because the argument list is valid only during the call. Text over
    // 8191 characters would be cut, well above the longest line tested.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    g_Lines.push_back({level, buffer});
    return false;
}

int g_HookCalls = 0;
// Answers through its reference parameters: the trace, file and line set here should replace those
// passed by the reporter.
void CountingHook(const char*, std::string& callbackTrace, std::string& consoleTrace, int,
                  std::string& file, int& line, int, std::int32_t)
{
    ++g_HookCalls;
    consoleTrace = "at Trace()";
    file = "Hooked.cs";
    line = 7;
}

class LogAssert : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMainThreadID();
        g_Lines.clear();
        g_HookCalls = 0;
        SetConsolePrintHook(CaptureConsole);
        SetStackTraceLogType(kStackTraceScriptOnly);
    }
    void TearDown() override
    {
        SetConsolePrintHook(nullptr);
        SetLogMessageHook(nullptr);
        SetLogTypeCallback(nullptr, false);
        SetStackTraceLogType(kStackTraceScriptOnly);
        ClearLogMessagesOnce();
    }
};
} // namespace

TEST_F(LogAssert, ModeSelectsLogTypeAndConsoleLevel)
{
    // Some modes combine bits, so the cases also fix precedence: 0x20001 contains bit 1, which
    // alone means an error, yet must come out as an exception. Type and level are separate
    // results: modes 4 and 0 are both plain logs, but at levels 3 and 0.
    struct Case
    {
        int mode;
        LogType type;
        int level;
    } cases[] = {
        {0x20001, kLogTypeException, 0}, {1, kLogTypeError, 0},        {0x400, kLogTypeLog, 3},
        {0x200, kLogTypeWarning, 2},     {4, kLogTypeLog, 3},          {2, kLogTypeAssert, 1},
        {0x8011, kLogTypeError, 0},      {0x1000, kLogTypeWarning, 0}, {0, kLogTypeLog, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LogModeToLogType(c.mode), c.type) << std::hex << c.mode;
        EXPECT_EQ(LogModeToConsoleLevel(c.mode), c.level) << std::hex << c.mode;
    }
}

TEST_F(LogAssert, ConsoleFormatDependsOnStackTraceTypeAndErrorNumber)
{
    SetStackTraceLogType(kStackTraceNone);
    ReportLogMessage("plain", 0, "", 12, 1, 0);
    SetStackTraceLogType(kStackTraceScriptOnly);
    ReportLogMessage("located", 0, "a.cpp", 12, 1, 0);
    ReportLogMessage("numbered", 5, "b.cpp", 3, 1, 0);

    ASSERT_EQ(g_Lines.size(), 3u);
    EXPECT_EQ(g_Lines[0].text, "plain\n");
    EXPECT_EQ(g_Lines[1].text, "located\n \n(Filename: a.cpp Line: 12)\n\n");
    EXPECT_EQ(g_Lines[2].text, "numbered\n \n(Error: 5 Filename: b.cpp Line: 3)\n\n");
}

TEST_F(LogAssert, HookFillsTraceAndLocationExceptWithFullStackTraces)
{
    SetLogMessageHook(CountingHook);
    ReportLogMessage("msg", 0, "", 1, 1, 42);
    ASSERT_EQ(g_Lines.size(), 1u);
    EXPECT_EQ(g_Lines[0].text, "msg\nat Trace() \n(Filename: Hooked.cs Line: 7)\n\n");
    EXPECT_EQ(g_HookCalls, 1);

    SetStackTraceLogType(kStackTraceFull);
    // The count stays at 1 because full stack traces bypass the hook.
    ReportLogMessage("msg", 0, "", 1, 1, 42);
    EXPECT_EQ(g_HookCalls, 1);
}

namespace
{
int g_CallbackCalls = 0;
void ReportingCallback(const char*, const char*, LogType)
{
    ++g_CallbackCalls;
    // Reports from inside the callback. If this were dispatched again, the callback would call
    // itself without end.
    ReportLogMessage("again", 0, "", 0, 1, 0);
}
} // namespace

TEST_F(LogAssert, CallbackThatReportsAgainCausesNoSecondDispatch)
{
    g_CallbackCalls = 0;
    SetLogTypeCallback(ReportingCallback, false);
    ReportLogMessage("first", 0, "", 0, 1, 0);
    EXPECT_EQ(g_CallbackCalls, 1);
    // The nested report must not reach the console either, so "first" is the one line.
    ASSERT_EQ(g_Lines.size(), 1u);

    // Off the main thread a callback that did not declare itself thread-safe is skipped.
    std::thread([] { ReportLogMessage("worker", 0, "", 0, 1, 0); }).join();
    EXPECT_EQ(g_CallbackCalls, 1);
}

TEST_F(LogAssert, ReportOnceKeysOnTextModeAndInstance)
{
    ReportLogMessageOnce("once", 1, 10);
    // Repeats text, mode and instance, so it prints nothing; the next call differs in instance
    // alone and prints again.
    ReportLogMessageOnce("once", 1, 10);
    ReportLogMessageOnce("once", 1, 11);
    EXPECT_EQ(g_Lines.size(), 2u);
    ClearLogMessagesOnce();
    ReportLogMessageOnce("once", 1, 10);
    EXPECT_EQ(g_Lines.size(), 3u);
}

TEST_F(LogAssert, LongTextSplitsAtLimitAndLineBreaks)
{
    // The leading line break is dropped and each printed line gets its own newline within the 1024
    // limit: 1023 + 1023 + 454 characters make the 2500, so the last line is 454 + 1 = 455 long.
    std::string text = "\r\n" + std::string(2500, 'x');
    ConsolePrintLongText(text.c_str(), -1);
    ASSERT_EQ(g_Lines.size(), 3u);
    EXPECT_EQ(g_Lines[0].text.size(), 1024u);
    EXPECT_EQ(g_Lines[1].text.size(), 1024u);
    EXPECT_EQ(g_Lines[2].text.size(), 455u);
    EXPECT_EQ(g_Lines[2].level, 5);

    g_Lines.clear();
    // A run of mixed line breaks counts as one split, so no empty line appears between the two
    // parts.
    ConsolePrintLongText("ab\r\n\ncd", 10);
    ASSERT_EQ(g_Lines.size(), 2u);
    EXPECT_EQ(g_Lines[0].text, "ab\n");
    EXPECT_EQ(g_Lines[1].text, "cd\n");
}
