// Text layout beside its baselines in the same run:
//   - TextGenerator::Populate of a 2,000-character paragraph wrapped at width
//     400 with DejaVu Sans, glyphs cached, beside a plain loop that sums the
//     same characters' advances from an array and breaks lines at spaces;
//   - a best-fit population from 10 to 40 for 200 characters beside one
//     population of the same text at a fixed size.
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextGenerator.h"
#include "tests/Support/CountingGfxDevice.h"
#include "tests/Support/EngineClasses.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
using TextRenderingPrivate::Font;

// Measures the text generator on fixed pseudo-random text against cheaper work on the same
// characters. A single TextBenchWorld, built on first use, holds the font, both texts and the
// advance of each paragraph character; the generator benchmarks take their settings from it and
// populate a record of their own. Glyphs are requested or populated once before timing, so that
// the loops measure layout. After their loops the paragraph and best-fit benchmarks check the
// record and report an error when the layout was not the intended one.
constexpr int kParagraphLength = 2000;
constexpr int kBestFitLength = 200;
constexpr float kWrapWidth = 400.0f;
constexpr int kTextSize = 16;

// Words of 2 to 9 letters separated by single spaces, cut to the length.
std::string MakeParagraph(int length)
{
    std::string text;
    unsigned seed = 12345;
    while (static_cast<int>(text.size()) < length)
    {
        // Unsigned arithmetic wraps, so the fixed seed yields the same text in every run, and the
        // 200-character text is the start of the 2,000-character one.
        seed = seed * 1103515245u + 12345u;
        const int word = 2 + static_cast<int>((seed >> 16) % 8);
        for (int i = 0; i < word; ++i)
            text += static_cast<char>('a' + (seed >> (i + 3)) % 26);
        text += ' ';
    }
    text.resize(static_cast<std::size_t>(length));
    return text;
}

struct TextBenchWorld
{
    TextBenchWorld()
    {
        StartEngineObjectsForTest();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        GetDeviceCaps().maxTextureSize = 4096;
        font = TextRenderingPrivate::CreateDynamicFont({"DejaVu Sans"}, kTextSize);
        paragraph = MakeParagraph(kParagraphLength);
        shortText = MakeParagraph(kBestFitLength);
        // The text is plain ASCII, so each character becomes one 16-bit unit and advances[i]
        // belongs to paragraph[i], which the baseline relies on.
        const std::vector<std::uint16_t> units(paragraph.begin(), paragraph.end());
        font->RequestCharacters(units.data(), static_cast<int>(units.size()), 0, 1, 0, nullptr, 0);
        for (std::uint16_t c : units)
            advances.push_back(font->GetCharacterWidth(c, 0, 0));
    }
    ~TextBenchWorld()
    {
        // The engine stops while the device is still installed; the pointers are cleared
        // afterwards because the device is a member and dies with this object.
        StopEngineObjectsForTest();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetDeviceCaps();
    }

    TextPopulationSettings Settings(const std::string& text) const
    {
        TextPopulationSettings settings;
        settings.text = text;
        settings.font = font;
        settings.fontSize = kTextSize;
        // The height is far beyond what the text needs, so the width is what shapes the layout;
        // the best-fit pair replaces it with 200.
        settings.extents = Vector2f(kWrapWidth, 100000.0f);
        return settings;
    }

    CountingDevice device;
    Font* font = nullptr;
    std::string paragraph;
    std::string shortText;
    std::vector<float> advances;
};

TextBenchWorld& World()
{
    static TextBenchWorld s_World;
    return s_World;
}

void BM_PopulateParagraph(benchmark::State& state)
{
    TextBenchWorld& world = World();
    TextLayoutEngine record;
    const TextPopulationSettings settings = world.Settings(world.paragraph);
    for (auto _ : state)
    {
        TextGenerator::Populate(record, settings);
        benchmark::DoNotOptimize(record.vertices.data());
    }
    if (!record.valid || record.lines.size() < 10)
        state.SkipWithError("the paragraph was not laid out over several lines");
    state.SetItemsProcessed(state.iterations() * kParagraphLength);
}
BENCHMARK(BM_PopulateParagraph);

void BM_AdvanceSumWrapBaseline(benchmark::State& state)
{
    TextBenchWorld& world = World();
    const std::string& text = world.paragraph;
    for (auto _ : state)
    {
        float lineWidth = 0.0f, wordWidth = 0.0f;
        int lines = 1;
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == ' ')
            {
                // A space commits the finished word to the line and adds its own advance without
                // testing the width, so a space alone never breaks a line.
                lineWidth += wordWidth + world.advances[i];
                wordWidth = 0.0f;
                continue;
            }
            wordWidth += world.advances[i];
            if (lineWidth + wordWidth > kWrapWidth)
            {
                // Only the line's width is cleared: the current word carries over to the new line.
                // With 390 on the line, a word growing to 12 makes 402, over 400, so the next line
                // starts with 12.
                ++lines;
                lineWidth = 0.0f;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * kParagraphLength);
}
BENCHMARK(BM_AdvanceSumWrapBaseline);

void BM_PopulateBestFit(benchmark::State& state)
{
    TextBenchWorld& world = World();
    TextLayoutEngine record;
    TextPopulationSettings settings = world.Settings(world.shortText);
    settings.resizeTextForBestFit = true;
    settings.resizeTextMinSize = 10;
    settings.resizeTextMaxSize = 40;
    settings.extents = Vector2f(kWrapWidth, 200.0f);
    // The sizes' glyphs are cached by a first search.
    TextGenerator::Populate(record, settings);
    for (auto _ : state)
    {
        TextGenerator::Populate(record, settings);
        benchmark::DoNotOptimize(record.vertices.data());
    }
    // Ending at 10 or 40 would mean that a limit, not the fit, may have decided the size, so only
    // sizes strictly between them pass.
    if (!record.valid || record.fontSizeUsedForBestFit <= 10 || record.fontSizeUsedForBestFit >= 40)
        state.SkipWithError("the search did not end inside the range");
    state.counters["size"] = record.fontSizeUsedForBestFit;
}
BENCHMARK(BM_PopulateBestFit);

void BM_PopulateFixedSizeBaseline(benchmark::State& state)
{
    TextBenchWorld& world = World();
    TextLayoutEngine record;
    TextPopulationSettings settings = world.Settings(world.shortText);
    // Same text and box as the best-fit case, with the size left at 16, so the ratio shows what
    // the search costs.
    settings.extents = Vector2f(kWrapWidth, 200.0f);
    TextGenerator::Populate(record, settings);
    for (auto _ : state)
    {
        TextGenerator::Populate(record, settings);
        benchmark::DoNotOptimize(record.vertices.data());
    }
}
BENCHMARK(BM_PopulateFixedSizeBaseline);
} // namespace

BENCHMARK_MAIN();
