// Collects what the engine reports while alive and keeps the console quiet;
// shared by the script runtime's and the scripting bridge's tests.
#pragma once

#include "Runtime/Base/Log/LogAssert.h"

#include <cstdarg>
#include <string>
#include <vector>

class ReportCapture
{
public:
    ReportCapture()
    {
        s_Messages.clear();
        SetLogMessageHook(Collect);
        SetConsolePrintHook(Silence);
    }
    ~ReportCapture()
    {
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
    }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    int CountContaining(const std::string& part) const
    {
        int count = 0;
        for (const std::string& message : s_Messages)
            count += message.find(part) != std::string::npos ? 1 : 0;
        return count;
    }
    const std::vector<std::string>& Messages() const { return s_Messages; }

private:
    static void Collect(const char* message, std::string&, std::string&, int, std::string&, int&,
                        int, std::int32_t)
    {
        s_Messages.push_back(message);
    }
    static bool Silence(int, const char*, va_list) { return false; }

    static inline std::vector<std::string> s_Messages;
};
