// The engine's command line: the arguments the shell passes at
// pre-initialisation, kept unchanged, and the options read from them once
// ("-batchmode", "-automated", "-runUnitTests", "-stackTraceLogType <value>").
// An argument matches an option when it equals "-" followed by the option's
// name, ignoring the case of ASCII letters. Main thread (parsed before any
// other thread exists; read-only afterwards).
#pragma once

#include <string>
#include <vector>

// Stores the arguments and reads the options. A later call replaces them.
void ParseCommandLine(int argumentCount, const char* const* arguments);
bool HasCommandLineArgument(const char* name);
// The arguments after the first match of the option, up to (not including)
// the next argument beginning with '-'.
std::vector<std::string> GetCommandLineArgumentValues(const char* name);
// The first of those values, or "".
std::string GetFirstCommandLineArgumentValue(const char* name);
// Neither batch mode nor automated.
bool IsInteractive();
bool IsBatchMode();
bool IsRunningUnitTests();
