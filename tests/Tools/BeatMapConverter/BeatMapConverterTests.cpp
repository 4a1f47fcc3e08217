// The chart converter: hand-written MIDI files (Fixtures/*.hex) against their
// hand-written beat maps, the files it must refuse through the program's exit
// status, and the eight charts of the Debian song packages read back with the
// game's beat-map parser.
#include "Tools/BeatMapConverter/BeatMapConverter.h"

#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/BeatMapParser.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Tools/BeatMapConverter/ChartFixtures.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using KelvandorTests::GameScriptTest;
using namespace ChartFixtures;

// The fixture header defines its path as an inline variable ahead of this one, so it is
// initialised before this copy is taken.
const fs::path kFixtures = kChartFixtures;

// Runs the converter program through the shell, so its real exit status is what the tests see.
// std::system gives a wait status, not the exit code: on Linux an exit with 2 comes back as 512,
// which WEXITSTATUS turns into 2. A shell that did not exit normally gives -1, which matches none
// of the expected statuses. The paths stand in single quotes and must not contain one; the song ID
// goes in bare.
int RunConverter(const fs::path& midi, const fs::path& output, const std::string& songId)
{
    const std::string command = std::string("'") + ORVIX_BEATMAP_CONVERT + "' '" + midi.string() +
                                "' '" + output.string() + "' " + songId + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BeatMapConverter, FixturesConvertToTheirHandWrittenBeatMaps)
{
    const struct
    {
        const char* fixture;
        // Levels with no notes in their band, ascending: the warnings are compared with them index
        // by index.
        std::vector<int> emptyLevels;
    } cases[] = {
        {"format0", {2, 4}},
        {"format1-tempo", {1, 3, 4}},
        {"obstacles", {3}},
    };
    for (const auto& c : cases)
    {
        // One folder per fixture. Its name holds the process and the test but not the fixture, so
        // the destructor must remove one folder before the next is made.
        ScratchFolder scratch;
        const fs::path midi = scratch.WriteMidi(c.fixture);
        const fs::path output = scratch.Path() / "out";
        ASSERT_EQ(0, RunConverter(midi, output, "7")) << c.fixture;
        for (int level = 1; level <= kBeatMapLevelCount; ++level)
        {
            // ReadText gives an empty text for a file that is not there, so an empty band's map
            // compares equal even when it was not written; the count of four files further down
            // catches that.
            const std::string expected = ReadText(
                kFixtures / (std::string(c.fixture) + ".level" + std::to_string(level) + ".txt"));
            EXPECT_EQ(expected, ReadText(output / BeatMapFileName(7, level)))
                << c.fixture << " level " << level;
        }
        // The library says the same, with a warning per empty band.
        std::vector<std::string> warnings;
        std::string error;
        ASSERT_TRUE(ConvertChartFile(midi.string(), (scratch.Path() / "again").string(), 7,
                                     warnings, error))
            << error;
        ASSERT_EQ(c.emptyLevels.size(), warnings.size()) << c.fixture;
        // Each warning must start with its level: for format0 the first begins "level 2 " and the
        // second "level 4 ".
        for (std::size_t i = 0; i < warnings.size(); ++i)
            EXPECT_EQ(0u, warnings[i].find("level " + std::to_string(c.emptyLevels[i]) + " "))
                << warnings[i];
        // Only the four beat maps: the temporary files were renamed.
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(output))
            ++files;
        EXPECT_EQ(4u, files) << c.fixture;
    }
}

TEST(BeatMapConverter, FilesItCannotReadFailWithStatusOneAndNoOutput)
{
    const struct
    {
        const char* fixture;
        const char* reason;
    } cases[] = {
        {"not-midi", "not a standard MIDI file"},
        {"truncated", "runs past the end of the file"},
        {"smpte", "SMPTE"},
        {"running-status-first", "running status with no status before it"},
    };
    for (const auto& c : cases)
    {
        ScratchFolder scratch;
        const fs::path midi = scratch.WriteMidi(c.fixture);
        const fs::path output = scratch.Path() / "out";
        EXPECT_EQ(1, RunConverter(midi, output, "3")) << c.fixture;
        EXPECT_FALSE(fs::exists(output)) << c.fixture;

        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(ConvertChartFile(midi.string(), output.string(), 3, warnings, error));
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.fixture << ": " << error;
        EXPECT_FALSE(fs::exists(output)) << c.fixture;
    }
    ScratchFolder scratch;
    EXPECT_EQ(1, RunConverter(scratch.Path() / "absent.mid", scratch.Path() / "out", "3"));
    // The MIDI file is a good one here, so the song ID "x" is what is refused, with status 2
    // instead of the 1 that unreadable files give.
    EXPECT_EQ(2, RunConverter(scratch.WriteMidi("format0"), scratch.Path() / "out", "x"));
    EXPECT_FALSE(fs::exists(scratch.Path() / "out"));
}

TEST(BeatMapConverter, EveryTruncatedCopyIsRefused)
{
    // Each prefix of a good file is refused, never read past its end.
    const std::vector<std::uint8_t> bytes = ReadHex(kFixtures / "format1-tempo.hex");
    for (std::size_t length = 0; length < bytes.size(); ++length)
    {
        MidiChart chart;
        std::string error;
        // The prefix is a vector of its own, so the bytes after the cut do not lie behind it.
        // Lengths run from 0 to one less than the whole file, which by itself converts.
        const std::vector<std::uint8_t> prefix(bytes.begin(),
                                               bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(ReadMidiChart(prefix, chart, error)) << length;
        EXPECT_FALSE(error.empty()) << length;
    }
}

class DebianChartTest : public GameScriptTest
{
};

TEST_F(DebianChartTest, EveryChartConvertsAndParsesWithoutAWarning)
{
    std::vector<fs::path> charts;
    for (const char* package : {"muldjord", "sectoid"})
        for (const auto& entry : fs::directory_iterator(fs::path(ORVIX_CHART_SONGS_DIR) / package))
            if (fs::exists(entry.path() / "notes.mid"))
                charts.push_back(entry.path() / "notes.mid");
    ASSERT_EQ(8u, charts.size()) << "the two Debian song packages are installed";
    // One folder serves all eight charts: each is converted as song 1 and overwrites the maps
    // before it, which have been read by then.
    ScratchFolder scratch;
    for (const fs::path& chartPath : charts)
    {
        SCOPED_TRACE(chartPath.string());
        std::vector<std::uint8_t> bytes;
        {
            std::ifstream file(chartPath, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        MidiChart chart;
        std::string error;
        ASSERT_TRUE(ReadMidiChart(bytes, chart, error)) << error;
        std::vector<std::string> warnings;
        ASSERT_TRUE(
            ConvertChartFile(chartPath.string(), scratch.Path().string(), 1, warnings, error))
            << error;
        bool levelThreeHasNotes = false;
        for (int level = 1; level <= kBeatMapLevelCount; ++level)
        {
            const std::string text = ReadText(scratch.Path() / BeatMapFileName(1, level));
            std::set<std::uint32_t> ticks;
            // The expected line count is worked out from the chart itself: notes struck together
            // share a line, so ticks are collected in a set. Three notes of a band at tick 480 and
            // one at 960 make two lines.
            for (const MidiNote& note : chart.notes)
                if (note.key >= kBandBaseKeys[level - 1] &&
                    note.key < kBandBaseKeys[level - 1] + kFretCount)
                    ticks.insert(note.tick);
            std::size_t lines = 0;
            for (char c : text)
                lines += c == '\n' ? 1 : 0;
            EXPECT_EQ(ticks.size(), lines) << "level " << level;
            levelThreeHasNotes |= level == 3 && lines > 0;

            // Made anew for each level and ahead of the parse, so a report counts against the
            // level that caused it.
            ReportCapture capture;
            auto* events = Kelvandor::BeatMapParser::Parse(ScriptStringNew(text.c_str()), 50, 20);
            EXPECT_TRUE(capture.Messages().empty()) << "level " << level;
            EXPECT_EQ(ticks.empty(), events->get_Count() == 0) << "level " << level;
            // Neighbours are compared, so events at the same time are allowed and an empty list
            // passes.
            for (std::int32_t i = 1; i < events->get_Count(); ++i)
                ASSERT_LE(events->get_Item(i - 1)->time, events->get_Item(i)->time)
                    << "level " << level << " event " << i;
        }
        EXPECT_TRUE(levelThreeHasNotes);
    }
}
} // namespace
