// Collects what the engine reports while alive and keeps the console quiet;
// shared by the script runtime's and the scripting bridge's tests.
#pragma once

#include "Runtime/Base/Log/LogAssert.h"

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

class ReportCapture
{
public:
    ReportCapture()
    {
        s_Messages.clear();
        s_InstanceIDs.clear();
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
    // The object each message named, in message order (0 for none).
    const std::vector<std::int32_t>& InstanceIDs() const { return s_InstanceIDs; }

private:
    static void Collect(const char* message, std::string&, std::string&, int, std::string&, int&,
                        int, std::int32_t instanceID)
    {
        s_Messages.push_back(message);
        s_InstanceIDs.push_back(instanceID);
    }
    static bool Silence(int, const char*, va_list) { return false; }

    static inline std::vector<std::string> s_Messages;
    static inline std::vector<std::int32_t> s_InstanceIDs;
};
