// A stand-in for the desktop window library, loaded by its name
// "user32.dll": it records the calls it receives and answers a fixed window.
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
std::string s_Calls;
} // namespace

extern "C"
{
    __attribute__((visibility("default"))) std::intptr_t GetForegroundWindow()
    {
        s_Calls += "GetForegroundWindow();";
        return 77;
    }

    __attribute__((visibility("default"))) std::int32_t
    SetWindowLong(std::intptr_t window, std::int32_t index, std::int32_t value)
    {
        char line[96];
        std::snprintf(line, sizeof line, "SetWindowLong(%ld,%d,%d);", static_cast<long>(window),
                      index, value);
        s_Calls += line;
        return 0;
    }

    __attribute__((visibility("default"))) std::int32_t
    SetWindowPos(std::intptr_t window, std::intptr_t after, std::int32_t x, std::int32_t y,
                 std::int32_t width, std::int32_t height, std::uint32_t flags)
    {
        char line[160];
        std::snprintf(line, sizeof line, "SetWindowPos(%ld,%ld,%d,%d,%d,%d,0x%x);",
                      static_cast<long>(window), static_cast<long>(after), x, y, width, height,
                      flags);
        s_Calls += line;
        return 1;
    }

    // What the tests read back.
    __attribute__((visibility("default"))) const char* RecordedWindowCalls()
    {
        return s_Calls.c_str();
    }
}
