/*
 * One process-wide record holds the stored arguments and three cached switches; ParseCommandLine
 * fills it and the other functions here only read it. Switch queries return the cached flags,
 * while named lookups search the arguments again on each call. Before the first parse the record
 * is empty, so no option is found and IsInteractive returns true.
 */
#include "Runtime/Services/CommandLine/CommandLine.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringUtilities.h"

namespace
{
struct CommandLineState
{
    std::vector<std::string> arguments;
    bool batchMode = false;
    bool automated = false;
    bool runUnitTests = false;
};

// Constructed on the first call, so it is usable however early in start-up that call comes.
CommandLineState& State()
{
    static CommandLineState s_State;
    return s_State;
}

// The size test rejects a lone "-". "-BatchMode" matches "batchmode", but "--batchmode" does not,
// because the second dash is compared as part of the name.
bool MatchesOption(const std::string& argument, const char* name)
{
    return argument.size() > 1 && argument[0] == '-' &&
           CompareStringsIgnoreCase(argument.c_str() + 1, name) == 0;
}

// Index of the first argument matching the option, or -1.
int FindOption(const char* name)
{
    const std::vector<std::string>& arguments = State().arguments;
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        if (MatchesOption(arguments[i], name))
            return static_cast<int>(i);
    }
    return -1;
}
} // namespace

void ParseCommandLine(int argumentCount, const char* const* arguments)
{
    CommandLineState& state = State();
    state = CommandLineState();
    // A null entry is stored as "", which keeps the later arguments at their original positions.
    for (int i = 0; i < argumentCount && arguments != nullptr; ++i)
        state.arguments.emplace_back(arguments[i] != nullptr ? arguments[i] : "");
    // These lookups search the stored arguments, so they must follow the loop above.
    state.batchMode = HasCommandLineArgument("batchmode");
    state.automated = HasCommandLineArgument("automated");
    state.runUnitTests = HasCommandLineArgument("runUnitTests");

    // Unlike option names, these values are case-sensitive. A missing or unknown value leaves the
    // log setting untouched.
    const std::string stackTrace = GetFirstCommandLineArgumentValue("stackTraceLogType");
    if (stackTrace == "None")
        SetStackTraceLogType(kStackTraceNone);
    else if (stackTrace == "ScriptOnly")
        SetStackTraceLogType(kStackTraceScriptOnly);
    else if (stackTrace == "Full")
        SetStackTraceLogType(kStackTraceFull);
}

bool HasCommandLineArgument(const char* name)
{
    return FindOption(name) >= 0;
}

std::vector<std::string> GetCommandLineArgumentValues(const char* name)
{
    std::vector<std::string> values;
    const int option = FindOption(name);
    if (option < 0)
        return values;
    const std::vector<std::string>& arguments = State().arguments;
    for (std::size_t i = static_cast<std::size_t>(option) + 1; i < arguments.size(); ++i)
    {
        // For "-x a b -y" the values of "x" are a and b. An empty argument counts as a value, but
        // a negative number such as "-5" ends the list.
        if (!arguments[i].empty() && arguments[i][0] == '-')
            break;
        values.push_back(arguments[i]);
    }
    return values;
}

std::string GetFirstCommandLineArgumentValue(const char* name)
{
    std::vector<std::string> values = GetCommandLineArgumentValues(name);
    return values.empty() ? std::string() : values.front();
}

bool IsInteractive()
{
    return !State().batchMode && !State().automated;
}

bool IsBatchMode()
{
    return State().batchMode;
}

bool IsRunningUnitTests()
{
    return State().runUnitTests;
}
