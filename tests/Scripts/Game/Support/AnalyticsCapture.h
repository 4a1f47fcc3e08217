// For tests of code that reports analytics: a recorder writing to a folder of
// the test's own with a fixed clock, installed for the test's lifetime, the
// key variables set (or cleared), the script SDK made to start again, and the
// log lines kept.
#pragma once

#include "Platform/Analytics/AnalyticsRecorder.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Scripts/Game/Boot/AnalyticsSdk.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace KelvandorTests
{
class AnalyticsCapture
{
public:
    static constexpr const char* kGameKey = "test-game-key";
    static constexpr const char* kSecretKey = "test-secret-7c41e";

    // withKeys false: neither variable is set.
    explicit AnalyticsCapture(bool withKeys = true)
        : m_Folder(std::filesystem::temp_directory_path() /
                   ("kelvandor-analytics-" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder);
        m_Recorder =
            std::make_unique<AnalyticsRecorder>(m_Folder.string(), [] { return std::int64_t{0}; });
        SetAnalyticsRecorder(m_Recorder.get());
        if (withKeys)
        {
            setenv(Kelvandor::AnalyticsGameKeyVariable, kGameKey, 1);
            setenv(Kelvandor::AnalyticsSecretKeyVariable, kSecretKey, 1);
        }
        else
        {
            unsetenv(Kelvandor::AnalyticsGameKeyVariable);
            unsetenv(Kelvandor::AnalyticsSecretKeyVariable);
        }
        Kelvandor::AnalyticsSdk::startTried = false;
        Kelvandor::AnalyticsSdk::started = false;
        Lines().clear();
        SetLogTypeCallback(&Collect, false);
    }
    ~AnalyticsCapture()
    {
        SetLogTypeCallback(nullptr, false);
        SetAnalyticsRecorder(nullptr);
        unsetenv(Kelvandor::AnalyticsGameKeyVariable);
        unsetenv(Kelvandor::AnalyticsSecretKeyVariable);
        Kelvandor::AnalyticsSdk::startTried = false;
        Kelvandor::AnalyticsSdk::started = false;
        std::filesystem::remove_all(m_Folder);
    }
    AnalyticsCapture(const AnalyticsCapture&) = delete;
    AnalyticsCapture& operator=(const AnalyticsCapture&) = delete;

    // The event file, whole ("" when nothing was recorded).
    std::string FileText() const
    {
        std::ifstream file(m_Folder / kAnalyticsEventFileName, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The event lines without their sequence number and time: from "kind" on.
    std::vector<std::string> Events() const
    {
        std::vector<std::string> events;
        std::istringstream lines(FileText());
        for (std::string line; std::getline(lines, line);)
        {
            const std::size_t kind = line.find("\"kind\"");
            events.push_back(kind == std::string::npos ? line : "{" + line.substr(kind));
        }
        return events;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    static void Collect(const char* message, const char*, LogType)
    {
        Lines().emplace_back(message);
    }

    std::filesystem::path m_Folder;
    std::unique_ptr<AnalyticsRecorder> m_Recorder;
};
} // namespace KelvandorTests
