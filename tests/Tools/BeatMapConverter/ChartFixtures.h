// The chart converter's hand-written fixtures, shared by its tests and the
// song importer's: MIDI files as hex text and a scratch folder per test.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace ChartFixtures
{
namespace fs = std::filesystem;

inline const fs::path kChartFixtures = fs::path(ORVIX_CHART_FIXTURES_DIR);

inline std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Hex pairs separated by white space; '#' starts a comment.
inline std::vector<std::uint8_t> ReadHex(const fs::path& path)
{
    std::vector<std::uint8_t> bytes;
    std::istringstream lines(ReadText(path));
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        while (words >> word)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return bytes;
}

// A scratch folder of the test's own, removed at the end.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_Path = fs::temp_directory_path() /
                 ("beatmap-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(m_Path);
        fs::create_directories(m_Path);
    }
    ~ScratchFolder()
    {
        std::error_code code;
        fs::remove_all(m_Path, code);
    }
    const fs::path& Path() const { return m_Path; }
    // The MIDI bytes of a .hex fixture as a file in the folder.
    fs::path WriteMidi(const std::string& fixture) const
    {
        const std::vector<std::uint8_t> bytes = ReadHex(kChartFixtures / (fixture + ".hex"));
        const fs::path path = m_Path / (fixture + ".mid");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

private:
    fs::path m_Path;
};
} // namespace ChartFixtures
