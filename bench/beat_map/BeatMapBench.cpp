// Parsing a 2,000-line beat map into beat events, beside the least a reader
// of the format does: split the same UTF-8 text at LF and TAB, read the time
// with strtof and keep the non-empty columns in a plain struct array. The
// text is the longest level of the Debian charts, converted and repeated.
#include "Scripts/Game/Race/BeatMapParser.h"
#include "Tools/BeatMapConverter/BeatMapConverter.h"

#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr int kLines = 2000;

// Converts every readable chart at every level and keeps the text with the most bytes; on a tie
// the earlier one stays. The result is empty when no chart could be read.
std::string LongestChartText()
{
    std::string longest;
    for (const char* package : {"muldjord", "sectoid"})
    {
        const std::filesystem::path folder = std::filesystem::path(ORVIX_CHART_SONGS_DIR) / package;
        std::error_code code;
        // The error-code form does not throw for a missing folder. It yields an end iterator, and
        // the package is passed over.
        for (const auto& entry : std::filesystem::directory_iterator(folder, code))
        {
            std::ifstream file(entry.path() / "notes.mid", std::ios::binary);
            const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                                  std::istreambuf_iterator<char>());
            MidiChart chart;
            std::string error;
            if (!ReadMidiChart(bytes, chart, error))
                continue;
            for (int level = 1; level <= kBeatMapLevelCount; ++level)
            {
                std::string text = ConvertBand(chart, level);
                if (text.size() > longest.size())
                    longest = std::move(text);
            }
        }
    }
    return longest;
}

// kLines lines of the longest chart, repeated from its start.
const std::string& BeatMapText()
{
    // Converted once and kept, so both benchmarks parse exactly the same text and the conversion
    // stays out of their timed loops.
    static const std::string text = []
    {
        const std::string chart = LongestChartText();
        std::string repeated;
        int lines = 0;
        std::size_t at = 0;
        // The test for an empty chart is what ends the loop when there is nothing to repeat; the
        // line count alone would never reach its goal with useful text.
        while (lines < kLines && !chart.empty())
        {
            const std::size_t end = chart.find('\n', at);
            // The length takes in the LF, so repeated lines stay apart. For "aa", LF, "bb", LF,
            // six bytes in all, the lines start at 0 and 3; after the second one, end + 1 is 6,
            // and reading goes back to 0.
            repeated.append(chart, at, end - at + 1);
            ++lines;
            at = end + 1 >= chart.size() ? 0 : end + 1;
        }
        return repeated;
    }();
    return text;
}

// Keeps the length of a column's token instead of its text, so storing a beat needs no string
// allocation.
struct PlainBeat
{
    float time;
    int column;
    int tokenLength;
};

void BM_BeatMapParser(benchmark::State& state)
{
    StartBehaviourTestEngine();
    // The engine has to be running before a script string can be made. The string is made once, so
    // turning UTF-8 into a script string is not part of the measured parse.
    System::String* text = ScriptStringNew(BeatMapText().c_str());
    for (auto _ : state)
    {
        auto* events = Kelvandor::BeatMapParser::Parse(text, 50.0f, 20.0f);
        benchmark::DoNotOptimize(events);
    }
    // A plain count, not a rate: dividing the time per iteration by 2,000 gives the time per line.
    state.counters["lines"] = kLines;
}
BENCHMARK(BM_BeatMapParser);

void BM_PlainSplitAndStrtof(benchmark::State& state)
{
    const std::string& text = BeatMapText();
    std::vector<PlainBeat> beats;
    for (auto _ : state)
    {
        // Clearing keeps the capacity, so after the first pass the array no longer has to grow.
        beats.clear();
        std::size_t at = 0;
        while (at < text.size())
        {
            std::size_t end = text.find('\n', at);
            // A last line without LF runs to the end of the text; the position then becomes size +
            // 1, which ends the loop.
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            std::size_t tab = line.find('\t');
            // A line without a TAB has no columns and adds no beats.
            if (tab == std::string::npos)
                continue;
            const std::string time = line.substr(0, tab);
            const std::size_t colon = time.find(':');
            // A time may be plain seconds or minutes and seconds. For "1:30.5" the first strtof
            // stops at the colon and gives 1, the second reads 30.5, and the sum is 90.5.
            const float seconds = colon == std::string::npos
                                      ? std::strtof(time.c_str(), nullptr)
                                      : std::strtof(time.c_str(), nullptr) * 60.0f +
                                            std::strtof(time.c_str() + colon + 1, nullptr);
            // Reads at most three columns. After the time, "A", TAB, TAB, "B" gives column 1 with
            // length 1, an empty column 2 that is skipped, and column 3 with length 1. A column
            // with no TAB after it ends at the line's end, and the npos it leaves in tab stops the
            // loop.
            for (int column = 1; column <= 3 && tab != std::string::npos; ++column)
            {
                const std::size_t next = line.find('\t', tab + 1);
                const std::size_t length =
                    (next == std::string::npos ? line.size() : next) - tab - 1;
                // Each beat is moved earlier by a fixed 3.125 seconds, so a time of 90.5 is stored
                // as 87.375.
                if (length > 0)
                    beats.push_back({seconds - 3.125f, column, static_cast<int>(length)});
                tab = next;
            }
        }
        benchmark::DoNotOptimize(beats.data());
    }
    state.counters["lines"] = kLines;
}
BENCHMARK(BM_PlainSplitAndStrtof);
} // namespace

BENCHMARK_MAIN();
