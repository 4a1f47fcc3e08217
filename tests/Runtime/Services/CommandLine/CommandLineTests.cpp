/*
 * Checks how arguments split into options and values, and the queries that read them. Parsed
 * arguments are process-wide state that each parse replaces, so every test ends with an empty
 * parse to leave no options to the next one.
 */
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Services/CommandLine/CommandLine.h"

#include <gtest/gtest.h>

namespace
{
void Parse(std::initializer_list<const char*> arguments)
{
    // For an empty list the count is 0 and data() may be null.
    std::vector<const char*> vector(arguments);
    ParseCommandLine(static_cast<int>(vector.size()), vector.data());
}

TEST(CommandLine, OptionsNeedTheDashAndIgnoreLetterCase)
{
    struct Case
    {
        std::initializer_list<const char*> arguments;
        bool batchMode, automated, unitTests;
    };
    const Case cases[] = {
        {{"player", "-batchmode"}, true, false, false},
        {{"player", "-BatchMode"}, true, false, false},
        {{"player", "batchmode"}, false, false, false},
        {{"player", "--batchmode"}, false, false, false},
        {{"player", "-automated", "-RUNUNITTESTS"}, false, true, true},
        {{"player"}, false, false, false},
    };
    for (const Case& c : cases)
    {
        Parse(c.arguments);
        // The label is the last argument; each list holds at least the program name, so size() - 1
        // cannot wrap.
        EXPECT_EQ(c.batchMode, IsBatchMode()) << *(c.arguments.begin() + (c.arguments.size() - 1));
        EXPECT_EQ(c.automated, HasCommandLineArgument("automated"));
        EXPECT_EQ(c.unitTests, IsRunningUnitTests());
        // Either option alone ends interactive mode.
        EXPECT_EQ(!c.batchMode && !c.automated, IsInteractive());
    }
    Parse({});
}

TEST(CommandLine, ValuesRunUpToTheNextDashedArgument)
{
    Parse({"player", "-logFile", "a.txt", "b.txt", "-batchmode", "c"});
    EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt"}),
              GetCommandLineArgumentValues("logfile"));
    EXPECT_EQ("a.txt", GetFirstCommandLineArgumentValue("logFile"));
    // An option used as a plain switch still collects the values after it.
    EXPECT_EQ("c", GetFirstCommandLineArgumentValue("batchmode"));
    EXPECT_EQ("", GetFirstCommandLineArgumentValue("missing"));
    EXPECT_TRUE(GetCommandLineArgumentValues("missing").empty());
    Parse({});
}

TEST(CommandLine, StackTraceLogTypeTakesKnownValuesOnly)
{
    const StackTraceLogType saved = GetStackTraceLogType();
    // Starts from a value other than Full, so the next check proves that the parse changed it.
    SetStackTraceLogType(kStackTraceScriptOnly);
    Parse({"player", "-stackTraceLogType", "Full"});
    EXPECT_EQ(kStackTraceFull, GetStackTraceLogType());
    Parse({"player", "-stackTraceLogType", "None"});
    EXPECT_EQ(kStackTraceNone, GetStackTraceLogType());
    Parse({"player", "-stackTraceLogType", "Everything"});
    EXPECT_EQ(kStackTraceNone, GetStackTraceLogType());
    // As the last argument the option has no value: nothing changes.
    Parse({"player", "-stackTraceLogType"});
    EXPECT_EQ(kStackTraceNone, GetStackTraceLogType());
    // The log type is kept apart from the arguments, so it is put back by its own call.
    SetStackTraceLogType(saved);
    Parse({});
}
} // namespace
