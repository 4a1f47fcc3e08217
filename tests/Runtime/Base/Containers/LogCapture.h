// Collects the messages the engine log reports while it is alive.
#pragma once

#include "Runtime/Base/Log/LogAssert.h"

#include <string>
#include <vector>

// Keep only one alive at a time: the message list is static, a new capture empties it, and the
// destructor removes both hooks without restoring earlier ones.
class LogTypeCapture
{
public:
    LogTypeCapture()
    {
        s_Messages.clear();
        SetLogTypeCallback(Collect, true);
        SetConsolePrintHook(Silence);
    }
    ~LogTypeCapture()
    {
        SetLogTypeCallback(nullptr, false);
        SetConsolePrintHook(nullptr);
    }
    const std::vector<std::string>& Messages() const { return s_Messages; }

private:
    // Static because the callback receives no object pointer.
    static void Collect(const char* message, const char*, LogType)
    {
        s_Messages.push_back(message);
    }
    static bool Silence(int, const char*, va_list) { return false; }

    static inline std::vector<std::string> s_Messages;
};
