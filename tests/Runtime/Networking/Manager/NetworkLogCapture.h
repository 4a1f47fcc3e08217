// Collects the reported messages (with their mode and instance ID) while
// alive and keeps the console quiet.
#pragma once

#include "Runtime/Base/Log/LogAssert.h"

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

// One capture should live at a time: the lines are static, so a second one empties the first's
// list, and whichever is destroyed first removes the hooks for both.
class NetworkLogCapture
{
public:
    struct Line
    {
        std::string text;
        int mode = 0;
        std::int32_t instanceID = 0;
    };

    NetworkLogCapture()
    {
        // Static lines outlive the object, so the list is emptied before the hook can add to it.
        s_Lines.clear();
        SetLogMessageHook(Collect);
        SetConsolePrintHook(Quiet);
    }
    ~NetworkLogCapture()
    {
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
    }
    NetworkLogCapture(const NetworkLogCapture&) = delete;
    NetworkLogCapture& operator=(const NetworkLogCapture&) = delete;

    const std::vector<Line>& Lines() const { return s_Lines; }
    void Clear() { s_Lines.clear(); }
    int Count(const std::string& part) const
    {
        int count = 0;
        for (const Line& line : s_Lines)
            count += line.text.find(part) != std::string::npos ? 1 : 0;
        return count;
    }
    // The first line holding `part`, or null.
    const Line* Find(const std::string& part) const
    {
        // The pointer refers into the vector, so another reported message or Clear() can leave it
        // dangling. Use it before either happens.
        for (const Line& line : s_Lines)
            if (line.text.find(part) != std::string::npos)
                return &line;
        return nullptr;
    }

private:
    static void Collect(const char* message, std::string&, std::string&, int, std::string&, int&,
                        int mode, std::int32_t instanceID)
    {
        s_Lines.push_back({message, mode, instanceID});
    }
    static bool Quiet(int, const char*, va_list) { return false; }

    // Static because the hooks are plain functions with no object to reach.
    static inline std::vector<Line> s_Lines;
};
