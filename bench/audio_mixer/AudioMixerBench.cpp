// The mixer's per-block effects over 1,000 stereo blocks of 1,024 frames of a
// sound-icons WAV: FaderProcess ramping its gain with metering on, and
// DuckVolumeProcess detecting from a side chain; beside them the baseline, a
// plain loop multiplying the same blocks by a ramped gain. The callbacks are
// called as the effect adapter calls them, without the kit around them.
#include "Runtime/Audio/AudioEffectDefinition.h"
#include "Runtime/Audio/mixer/AudioMixerEffects.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const char* const kMixerBenchSoundPath = "/usr/share/sounds/sound-icons/xylofon.wav";
constexpr int kMixerBlocks = 1000;
constexpr int kMixerFrames = 1024;
constexpr int kMixerChannels = 2;
// One stereo block is 1,024 * 2 = 2,048 floats, interleaved left then right. The whole signal is
// 1,000 such blocks, 2,048,000 floats, so block b starts at 2,048 * b.
constexpr std::size_t kMixerBlockFloats = static_cast<std::size_t>(kMixerFrames) * kMixerChannels;

// The 16-bit PCM samples of a RIFF WAV as floats, and its channel count.
std::vector<float> ReadMixerBenchWav(const char* path, int& channels)
{
    // A file that cannot be opened leaves the string empty, so the chunk walk below never starts
    // and the caller gets no samples and a channel count of 0.
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Reads a little-endian 32-bit number by taking the highest byte first: bytes 10 B1 02 00 give
    // 0x0002B110. The cast to unsigned char keeps a byte above 127 from sign-extending into the
    // bits already gathered.
    auto u32 = [&](std::size_t at)
    {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return value;
    };
    std::vector<float> samples;
    channels = 0;
    // The walk starts past the 12-byte RIFF header. Each chunk is a 4-byte id, a 4-byte size and
    // its body; the loop condition keeps the id and size reads inside the string.
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::uint32_t size = u32(at + 4);
        // The channel count is a 16-bit field that follows the 8-byte chunk header and the 2-byte
        // format tag. The low byte is enough for any count up to 255.
        if (bytes.compare(at, 4, "fmt ") == 0)
            channels = static_cast<unsigned char>(bytes[at + 10]);
        // Stops at the end of the chunk or of the file, whichever comes first, so a truncated file
        // yields the samples it has. Bytes 00 C0 form 0xC000, which is -16384 as a signed 16-bit
        // value and -0.5 after the division.
        if (bytes.compare(at, 4, "data") == 0)
            for (std::size_t i = at + 8; i + 1 < at + 8 + size && i + 1 < bytes.size(); i += 2)
                samples.push_back(static_cast<float>(static_cast<std::int16_t>(
                                      static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8)) /
                                  32768.0f);
        // RIFF pads odd-sized chunks to an even length, so a body of 5 bytes advances 8 + 5 + 1 =
        // 14. Without the padding byte the next chunk id would be read one byte early.
        at += 8 + size + (size & 1);
    }
    return samples;
}

// The blocks, filled from the WAV round and round (both channels from a mono file).
const std::vector<float>& MixerBenchSignal()
{
    // Built once, on the first call, and shared by the three benchmarks. Each of them fetches it
    // before its timed loop, so reading the file is not measured.
    static const std::vector<float> s_Signal = []
    {
        int channels = 0;
        const std::vector<float> samples = ReadMixerBenchWav(kMixerBenchSoundPath, channels);
        // Starts as silence and stays so when no samples were read; the benchmarks then still run,
        // on zeros.
        std::vector<float> signal(kMixerBlockFloats * kMixerBlocks, 0.0f);
        // Zero frames also switches off the fill loop, which would otherwise take a remainder by
        // zero.
        const std::size_t frames = channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
        for (std::size_t i = 0; frames > 0 && i < signal.size(); ++i)
        {
            // Output float 5 belongs to frame 2, channel 1. With a mono file the channel becomes 1
            // % 1 = 0, so left and right get the same sample; frames past the end of the sound
            // wrap to its start.
            const std::size_t frame = (i / kMixerChannels) % frames;
            const int channel = static_cast<int>(i % kMixerChannels) % channels;
            signal[i] = samples[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
        }
        return signal;
    }();
    return s_Signal;
}

// Every block ramps: the target moves between these two.
float TargetForBlock(int block)
{
    // Even blocks aim for 0.9 and odd ones for 0.5. The last block, 999, ends near 0.5 and block 0
    // of the next iteration aims for 0.9, so the ramping carries on across iterations.
    return (block & 1) ? 0.5f : 0.9f;
}

void BM_PlainRampedGain(benchmark::State& state)
{
    const std::vector<float>& signal = MixerBenchSignal();
    std::vector<float> out(kMixerBlockFloats);
    float current = 1.0f;
    for (auto _ : state)
    {
        for (int b = 0; b < kMixerBlocks; ++b)
        {
            const float* in = signal.data() + kMixerBlockFloats * static_cast<std::size_t>(b);
            const float target = TargetForBlock(b);
            // Spreads the change evenly over the block: from 0.9 to 0.5 it is -0.4 / 1,024, about
            // -0.00039 a frame.
            const float step = (target - current) / kMixerFrames;
            float gain = current;
            for (int f = 0; f < kMixerFrames; ++f)
            {
                out[f * 2] = in[f * 2] * gain;
                out[f * 2 + 1] = in[f * 2 + 1] * gain;
                gain += step;
            }
            // Carries on from the gain actually reached. Rounding in the repeated additions does
            // not pile up, because the next step is computed from this value to the exact target.
            current = gain;
            // Nothing reads the output otherwise, and the compiler could then drop the
            // multiplications being timed.
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    // An item is one stereo frame, 1,024,000 per iteration, counted the same way in all three
    // benchmarks so that their rates compare directly.
    state.SetItemsProcessed(state.iterations() * kMixerBlocks * kMixerFrames);
}
BENCHMARK(BM_PlainRampedGain)->Unit(benchmark::kMillisecond);

void BM_FaderProcessRampingMetered(benchmark::State& state)
{
    const std::vector<float>& signal = MixerBenchSignal();
    std::vector<float> out(kMixerBlockFloats);
    FaderRecord record;
    InitFaderRecord(record, 48000);
    record.flags = FaderRecord::kFlagApplyGain | FaderRecord::kFlagMetering;
    // The same starting gain as the plain loop, so both run the same ramps from the first block
    // on.
    record.currentGain = 1.0f;
    AudioEffectState effect{};
    effect.sampleRate = 48000;
    // The effect state holds a plain pointer to the record on this stack frame, so the record has
    // to outlive every FaderProcess call.
    effect.effectData = &record;
    for (auto _ : state)
    {
        for (int b = 0; b < kMixerBlocks; ++b)
        {
            // The store and the callback run on the same thread, so relaxed order is enough for
            // the callback to see the new target.
            record.targetGain.store(TargetForBlock(b), std::memory_order_relaxed);
            // The callback takes a non-const input, but this is the shared static signal: it must
            // not be written to, or the other benchmarks would measure different data.
            float* in = const_cast<float*>(signal.data()) + kMixerBlockFloats * static_cast<std::size_t>(b);
            FaderProcess(&effect, in, out.data(), kMixerFrames, kMixerChannels, kMixerChannels);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMixerBlocks * kMixerFrames);
}
BENCHMARK(BM_FaderProcessRampingMetered)->Unit(benchmark::kMillisecond);

void BM_DuckVolumeProcess(benchmark::State& state)
{
    const std::vector<float>& signal = MixerBenchSignal();
    std::vector<float> out(kMixerBlockFloats);
    std::vector<float> sideChain(kMixerBlockFloats);
    AudioEffectState effect{};
    effect.sampleRate = 48000;
    // Points into the vector's storage, so the vector must not be resized while the effect is in
    // use; below it is only overwritten in place.
    effect.sideChainBuffer = sideChain.data();
    if (DuckVolumeCreate(&effect) != 0)
    {
        state.SkipWithError("no duck state");
        return;
    }
    const AudioEffectDefinition& definition = GetDuckVolumeDefinition();
    // Sets every parameter the definition lists to its own default, by index, before the first
    // block is processed.
    for (int p = 0; p < static_cast<int>(definition.parameterCount); ++p)
        DuckVolumeSetParameter(&effect, p, definition.parameters[p].defaultValue);
    for (auto _ : state)
    {
        for (int b = 0; b < kMixerBlocks; ++b)
        {
            // The side chain is the block before: the duck reacts to it.
            const float* previous = signal.data() + kMixerBlockFloats * static_cast<std::size_t>(b > 0 ? b - 1 : 0);
            // The copy lands in the fixed buffer the effect already points to, and it is part of
            // the measured time. Block 0 has no predecessor and uses itself.
            std::copy(previous, previous + kMixerBlockFloats, sideChain.begin());
            float* in = const_cast<float*>(signal.data()) + kMixerBlockFloats * static_cast<std::size_t>(b);
            DuckVolumeProcess(&effect, in, out.data(), kMixerFrames, kMixerChannels, kMixerChannels);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    // Pairs with the successful DuckVolumeCreate above, after the last block has been processed.
    DuckVolumeRelease(&effect);
    state.SetItemsProcessed(state.iterations() * kMixerBlocks * kMixerFrames);
}
BENCHMARK(BM_DuckVolumeProcess)->Unit(benchmark::kMillisecond);
} // namespace

// Written out instead of BENCHMARK_MAIN because the engine base has to start between parsing the
// arguments and running the benchmarks. Initialize removes the flags it knows, and whatever is
// left ends the program with 1 before the engine is started.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StartEngineBaseForTests();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
