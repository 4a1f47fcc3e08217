// EncodeRange10000 of "1,234,567,89" and EncodeRange40000 of a 60-unit label
// with two colour tags, 100000 times each, beside the baseline: every unit of
// the number plus 10000 into a reused buffer.
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace
{
using Kelvandor::GlyphOffsetEncoder;

// Two encoder benchmarks and a hand-written loop share two script strings, which MakeTexts creates
// on first use and which stay for the rest of the run. Each benchmark calls MakeTexts before its
// timed loop, so none depends on another having run first. One item is one whole string, not one
// unit.
constexpr std::int64_t kCalls = 100000;
constexpr const char* kNumber = "1,234,567,89";
constexpr const char* kLabel = "<color=#ffcc00>Best</color> run <color=#00ff00>x2</color> ok";

// Static storage, which the collector scans.
System::String* s_Number = nullptr;
System::String* s_Label = nullptr;

void MakeTexts()
{
    // s_Number speaks for both strings, since the two are set together; later calls keep the same
    // objects.
    if (s_Number != nullptr)
        return;
    s_Number = ScriptStringNew(kNumber);
    s_Label = ScriptStringNew(kLabel);
}

void BM_EncodeRange10000OfANumber(benchmark::State& state)
{
    MakeTexts();
    for (auto _ : state)
        benchmark::DoNotOptimize(GlyphOffsetEncoder::EncodeRange10000(s_Number));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeRange10000OfANumber)->Iterations(kCalls);

void BM_EncodeRange40000OfATaggedLabel(benchmark::State& state)
{
    MakeTexts();
    state.counters["units"] = s_Label->GetLength();
    for (auto _ : state)
        benchmark::DoNotOptimize(GlyphOffsetEncoder::EncodeRange40000(s_Label));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeRange40000OfATaggedLabel)->Iterations(kCalls);

void BM_BaselineAddTenThousandIntoReusedBuffer(benchmark::State& state)
{
    MakeTexts();
    std::u16string buffer;
    for (auto _ : state)
    {
        // Clearing leaves the buffer's storage in place, so growth is paid for in the first
        // iterations at most. The digit '1' is unit 49 and is stored as 10049; the comma, 44,
        // becomes 10044.
        buffer.clear();
        for (std::int32_t i = 0; i < s_Number->GetLength(); ++i)
            buffer.push_back(static_cast<char16_t>(s_Number->GetChars()[i] + 10000));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineAddTenThousandIntoReusedBuffer)->Iterations(kCalls);
} // namespace
