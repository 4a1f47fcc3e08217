// The band analyser's frame on 1,024 frequency magnitudes with the 31
// third-octave bands, 10,000 times (100 in the smoke run), beside a plain
// loop taking the same band maxima from the same array, and the listener's
// magnitude read alone: the analyser's cost is the read plus the band loop,
// the ratio of the band loops the script layer's share.
#include "Scripts/Game/Race/MusicBands.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/OrvixEngine/AudioListener.h"
#include "Scripts/OrvixEngine/AudioSettings.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "bench/Support/BenchSmoke.h"
#include "bench/race_look/RaceLookBench.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Scripts/Game/Support/ManualAudio.h"
#include "tests/Support/MemoryBufferGfxDevice.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace RaceLookBench
{
void StartEngine()
{
    static const bool started = []
    {
        StartBehaviourTestEngine();
        auto* device = new MemoryBufferGfxDevice();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        // Kept for the whole run: the analyser reads the output rate and
        // the master group's magnitudes from it.
        static KelvandorTests::ManualAudio audio;
        audio.Start("/tmp");
        return true;
    }();
    (void)started;
}
} // namespace RaceLookBench

namespace
{
using Kelvandor::SpectrumAnalyzer;

constexpr int kMeasuredUpdates = 10000;
// The smoke run only shows the cases run: a second of updates each is not
// needed for that.
constexpr int kSmokeUpdates = 100;
const int kUpdates = IsBenchSmokeRun() ? kSmokeUpdates : kMeasuredUpdates;
constexpr std::int32_t kBandSet = 5;
constexpr std::int32_t kSpectrumLength = 1024;

SpectrumAnalyzer* TheAnalyzer()
{
    static SpectrumAnalyzer* analyzer = []
    {
        RaceLookBench::StartEngine();
        auto* holder =
            WrapperOf<OrvixEngine::GameObject>(CreateTestGameObject("Analyzer", true));
        auto* made = holder->AddComponent<SpectrumAnalyzer>();
        made->sampleCount = kSpectrumLength;
        made->bandSet = kBandSet;
        // Frames run the behaviour's own Update too: the benchmarks call it.
        made->set_enabled(false);
        made->CheckBuffers();
        return made;
    }();
    return analyzer;
}

void BM_SpectrumAnalyzerUpdate(benchmark::State& state)
{
    SpectrumAnalyzer* analyzer = TheAnalyzer();
    for (auto _ : state)
    {
        for (int i = 0; i < kUpdates; ++i)
            analyzer->Update();
        benchmark::DoNotOptimize(analyzer->levels->Data());
    }
    if (analyzer->levels->Length() != static_cast<std::int32_t>(std::size(SpectrumAnalyzer::kBandSet5)))
        state.SkipWithError("the analyser did not use the 31 bands");
    state.SetItemsProcessed(state.iterations() * kUpdates);
}
BENCHMARK(BM_SpectrumAnalyzerUpdate)->Unit(benchmark::kMillisecond);

// The read alone: the magnitudes the master group computes for the listener.
void BM_ListenerSpectrumRead(benchmark::State& state)
{
    SpectrumAnalyzer* analyzer = TheAnalyzer();
    for (auto _ : state)
    {
        for (int i = 0; i < kUpdates; ++i)
            OrvixEngine::AudioListener::GetSpectrumDataHelper(
                analyzer->rawSpectrum, 0, OrvixEngine::FFTWindow::BlackmanHarris);
        benchmark::DoNotOptimize(analyzer->rawSpectrum->Data());
    }
    state.SetItemsProcessed(state.iterations() * kUpdates);
}
BENCHMARK(BM_ListenerSpectrumRead)->Unit(benchmark::kMillisecond);

// The same band edges, maxima, peaks and means from the same array, in
// plain arrays, with the rate and frame time read once.
void BM_PlainBandMaxima(benchmark::State& state)
{
    SpectrumAnalyzer* analyzer = TheAnalyzer();
    const float* spectrum = analyzer->rawSpectrum->Data();
    const std::int32_t length = analyzer->rawSpectrum->Length();
    const float rate = static_cast<float>(OrvixEngine::AudioSettings::get_outputSampleRate());
    const float width = SpectrumAnalyzer::kBandWidths[kBandSet];
    const float fall = analyzer->fallSpeed / 30.0f;
    const float keep = std::exp(-analyzer->sensitivity / 30.0f);
    constexpr std::size_t kBands = std::size(SpectrumAnalyzer::kBandSet5);
    std::vector<float> levels(kBands), peaks(kBands), means(kBands);
    const auto index = [&](float frequency)
    {
        const float at = std::floor(frequency / rate * 2.0f * static_cast<float>(length));
        return std::clamp(static_cast<std::int32_t>(at), 0, length - 1);
    };
    for (auto _ : state)
    {
        for (int i = 0; i < kUpdates; ++i)
        {
            for (std::size_t b = 0; b < kBands; ++b)
            {
                const float centre = SpectrumAnalyzer::kBandSet5[b];
                const std::int32_t hi = index(centre * width);
                float m = 0.0f;
                for (std::int32_t k = index(centre / width); k <= hi; ++k)
                    m = std::max(m, spectrum[k]);
                levels[b] = m;
                peaks[b] = std::max(peaks[b] - fall, m);
                means[b] = m - keep * (m - means[b]);
            }
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(means.data());
    }
    if (rate <= 0.0f)
        state.SkipWithError("no output rate: every band would clamp to the last value");
    state.SetItemsProcessed(state.iterations() * kUpdates);
}
BENCHMARK(BM_PlainBandMaxima)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
