// Helpers shared by the memory tests: router start-up on the test's main
// thread and console capture.
#pragma once

#include "Runtime/Base/Memory/MemoryRouter.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/ThreadId.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::uintptr_t Address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

// Makes the default allocators and the main thread's stack, as the first
// start-up stage does.
inline MemoryRouter& StartMemoryRouter()
{
    SetMainThreadID();
    MemoryRouter& router = GetMemoryRouter();
    if (!router.AreDefaultAllocatorsMade())
        router.ThreadInitialize(0);
    return router;
}

// Collects every console line (including those of the log reporter) while alive.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        Lines().clear();
        SetConsolePrintHook(&Hook);
    }
    ~ConsoleCapture() { SetConsolePrintHook(nullptr); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::vector<std::string>& lines() const { return Lines(); }
    std::string all() const
    {
        std::string text;
        for (const std::string& line : Lines())
            text += line;
        return text;
    }
    bool Contains(const std::string& part) const { return all().find(part) != std::string::npos; }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static bool Hook(int, const char* format, va_list args)
    {
        char buffer[32768];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        Lines().push_back(buffer);
        return false;
    }
};
