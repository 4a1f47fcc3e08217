// Captures what the engine's console prints while it lives.
#pragma once

#include "Runtime/Base/Log/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// The print hook is a plain function without an object argument, so s_Active tells it which
// capture to fill. Keep one alive at a time: a second takes over the output, and either one's end
// removes the hook.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        s_Active = this;
        SetConsolePrintHook(&Capture);
    }
    ~ConsoleCapture()
    {
        SetConsolePrintHook(nullptr);
        s_Active = nullptr;
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::string& Text() const { return m_Text; }
    void Clear() { m_Text.clear(); }

private:
    static bool Capture(int, const char* format, va_list args)
    {
        // One print longer than 4095 characters is cut.
        char line[4096];
        std::vsnprintf(line, sizeof(line), format, args);
        if (s_Active != nullptr)
            s_Active->m_Text += line;
        return false;
    }

    static inline ConsoleCapture* s_Active = nullptr;
    std::string m_Text;
};
