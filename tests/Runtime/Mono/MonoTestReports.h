// Records every report the engine makes while alive, with its position, mode
// and instance ID, and keeps the console quiet; the scripting manager's
// stack-trace hook is put back afterwards. Main thread.
#pragma once

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Mono/ScriptingStackTrace.h"

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

class ReportRecorder
{
public:
    struct Report
    {
        std::string message;
        std::string file;
        int line;
        int mode;
        std::int32_t instanceID;
    };

    ReportRecorder()
    {
        s_Reports.clear();
        SetLogMessageHook(&Record);
        SetConsolePrintHook(&Silence);
    }
    ~ReportRecorder()
    {
        SetConsolePrintHook(nullptr);
        InstallScriptingLogMessageHook();
    }
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    const std::vector<Report>& Reports() const { return s_Reports; }
    void Clear() { s_Reports.clear(); }
    // The messages, one per line.
    std::string Messages() const
    {
        std::string text;
        for (const Report& report : s_Reports)
            text += report.message + "\n";
        return text;
    }

private:
    static void Record(const char* message, std::string&, std::string&, int, std::string& file,
                       int& line, int mode, std::int32_t instanceID)
    {
        s_Reports.push_back({message, file, line, mode, instanceID});
    }
    static bool Silence(int, const char*, va_list) { return false; }

    static inline std::vector<Report> s_Reports;
};
