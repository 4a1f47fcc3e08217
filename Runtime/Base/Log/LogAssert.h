// The engine's single reporter for errors, warnings, asserts, log lines and
// script exceptions, and the console writer. Any thread may report.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

// Mode bits used by the engine's own call sites.
enum LogMode : int
{
    kLogModeError = 1,
    kLogModeLog = 4,
    kLogModeWarning = 0x200,
    kLogModeRegistryFull = 17,
    kLogModeClassRegistration = 0x8011,
};

enum StackTraceLogType
{
    kStackTraceNone = 0,
    kStackTraceScriptOnly = 1,
    kStackTraceFull = 2,
};

// Installed by the scripting layer: may fill both stack traces and replace the
// file and line of the message.
typedef void (*LogMessageHook)(const char* message, std::string& callbackStackTrace,
                               std::string& consoleStackTrace, int errorNum, std::string& file,
                               int& line, int mode, std::int32_t instanceID);
// Receives every dispatched message (the script API's log event).
typedef void (*LogTypeCallback)(const char* message, const char* stackTrace, LogType type);
// Sees every console line first; returning false suppresses the write.
typedef bool (*ConsolePrintHook)(int level, const char* format, va_list args);

LogType LogModeToLogType(int mode);
int LogModeToConsoleLevel(int mode);

void ReportLogMessage(const char* message, int errorNum, const char* file, int line, int mode,
                      std::int32_t instanceID, std::int32_t identifier = 0, void* reserved = nullptr);
// Reports a (message, mode, instance ID) triple only the first time it is seen.
void ReportLogMessageOnce(const char* message, int mode, std::int32_t instanceID);
void ClearLogMessagesOnce();

// printf-style console line at level 5.
void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Splits text at line breaks and at maxLineLength characters (-1: 1023).
void ConsolePrintLongText(const char* text, int maxLineLength = -1);

void SetStackTraceLogType(StackTraceLogType type);
StackTraceLogType GetStackTraceLogType();
void SetLogMessageHook(LogMessageHook hook);
void SetLogTypeCallback(LogTypeCallback callback, bool anyThread);
void SetConsolePrintHook(ConsolePrintHook hook);
