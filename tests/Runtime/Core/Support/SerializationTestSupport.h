// Shared by the serialization test programs: a capture of reported messages,
// the loader of hand-written byte fixtures, and small stream helpers.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct CapturedMessage
{
    std::string text;
    int mode;
};

// Collects every reported message (text and mode) and silences the console
// while alive.
class MessageCapture
{
public:
    MessageCapture()
    {
        s_Messages.clear();
        SetStackTraceLogType(kStackTraceScriptOnly);
        SetLogMessageHook(Collect);
        SetConsolePrintHook(Silence);
    }
    ~MessageCapture()
    {
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::vector<CapturedMessage>& Messages() const { return s_Messages; }
    int Count() const { return static_cast<int>(s_Messages.size()); }
    int CountContaining(const std::string& part) const
    {
        int count = 0;
        for (const CapturedMessage& message : s_Messages)
            count += message.text.find(part) != std::string::npos ? 1 : 0;
        return count;
    }
    void Clear() { s_Messages.clear(); }
    std::string All() const
    {
        std::string text;
        for (const CapturedMessage& message : s_Messages)
            text += message.text + "\n";
        return text;
    }

private:
    static void Collect(const char* message, std::string&, std::string&, int, std::string&, int&,
                        int mode, std::int32_t)
    {
        s_Messages.push_back({message, mode});
    }
    static bool Silence(int, const char*, va_list) { return false; }

    static inline std::vector<CapturedMessage> s_Messages;
};

// A fixture of the test's own Fixtures folder, or of the core tests' shared
// one beside it. A missing fixture ends the running test with a failure.
inline std::vector<std::uint8_t> LoadHexFixture(const std::string& name)
{
    const std::string own = "Fixtures/" + name;
    return ReadHexFixture(TestFileExists(own) ? own : "../Fixtures/" + name);
}

inline dynamic_array<std::uint8_t> ToByteArray(const std::vector<std::uint8_t>& bytes)
{
    dynamic_array<std::uint8_t> array(kMemTempAlloc);
    array.assign(bytes.data(), bytes.data() + bytes.size());
    return array;
}

inline std::vector<std::uint8_t> ToVector(const dynamic_array<std::uint8_t>& bytes)
{
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}
