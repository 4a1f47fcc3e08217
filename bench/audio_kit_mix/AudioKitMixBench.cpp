// The audio kit's mixer beside plain loops doing the same work:
// - 1,000 blocks of 1,024 frames at 48 kHz: 32 channels of a 16 kHz WAV,
//   each with its volume and pan, in a two-level group tree, beside one loop
//   doing the same linear interpolation and gains into one buffer;
// - an Ogg Vorbis file played through the compressed-sample path (decoded as
//   it plays) beside ov_read_float of the same file.
// The mixer runs on the manual output, on the benchmark's thread.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "bench/Support/BenchWav.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "tests/Support/EngineStartup.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
const char* const kIconPath = "/usr/share/sounds/sound-icons/xylofon.wav";
const char* const kVorbisPath = "/usr/share/sounds/freedesktop/stereo/complete.oga";
constexpr int kBlocks = 1000;
constexpr int kFrames = 1024;
constexpr int kChannels = 32;

// Rises from 0.3 for voice 0 to 0.92 for voice 31, so no two voices share a volume and all stay
// below 1.
float BenchVolume(int i)
{
    return 0.3f + 0.02f * static_cast<float>(i);
}

// Dividing by 31 rather than 32 puts voice 0 at -1 and voice 31 at 1, the two ends of the range.
float BenchPan(int i)
{
    return -1.0f + 2.0f * static_cast<float>(i) / (kChannels - 1);
}

// Owns a system for the length of a benchmark. The constructor records failure in ok instead of
// throwing, so callers must test ok before using the system. The destructor releases it, which
// lets the benchmarks return early without cleaning up.
struct ManualKit
{
    AudioKit::System system;
    bool ok = false;

    explicit ManualKit(int rate)
    {
        // Stops at the first failing step. The output, format and buffer size come before init(),
        // and ok is true only if all five succeed.
        ok = AudioKit::SystemCreate(&system) == AudioKit::kResultOK &&
             AudioKitTest::SelectManualOutput(system) == AudioKit::kResultOK &&
             system.setSoftwareFormat(rate, AudioKit::kSoundFormatPCMFloat, 0, 8, AudioKit::kResampleLinear) ==
                 AudioKit::kResultOK &&
             system.setDSPBufferSize(kFrames, 4) == AudioKit::kResultOK &&
             system.init(64, 0, nullptr) == AudioKit::kResultOK;
    }
    ~ManualKit() { system.release(); }
};

void BM_KitMix32ResampledChannels(benchmark::State& state)
{
    ManualKit kit(48000);
    AudioKit::Sound sound;
    AudioKit::ChannelGroup upper;
    AudioKit::ChannelGroup lower;
    // ok is tested first, so no call is made on a system that failed to start. Adding "lower" to
    // "upper" makes the two-level tree.
    if (!kit.ok ||
        kit.system.createSound(kIconPath, AudioKit::kModeCreateSample | AudioKit::kModeLoopNormal, nullptr, &sound) !=
            AudioKit::kResultOK ||
        kit.system.createChannelGroup("upper", &upper) != AudioKit::kResultOK ||
        kit.system.createChannelGroup("lower", &lower) != AudioKit::kResultOK || upper.addGroup(lower) != AudioKit::kResultOK)
    {
        state.SkipWithError("the kit could not be set up");
        return;
    }
    // The group volumes multiply down the tree: channels in "upper" get 0.9 and those in "lower"
    // get 0.9 * 0.8 = 0.72.
    upper.setVolume(0.9f);
    lower.setVolume(0.8f);
    for (int i = 0; i < kChannels; ++i)
    {
        AudioKit::Channel channel;
        kit.system.playSound(-1, sound, false, &channel);
        channel.setVolume(BenchVolume(i));
        channel.setPan(BenchPan(i));
        channel.setChannelGroup(i % 2 ? lower : upper);
    }
    for (auto _ : state)
    {
        // All 1,000 blocks are mixed in one call with no update() between them; the volumes and
        // pans were set once before timing.
        AudioKitTest::MixBlocks(kit.system, kBlocks, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlocks * kFrames);
}
BENCHMARK(BM_KitMix32ResampledChannels)->Unit(benchmark::kMillisecond);

// The same work by hand: 32 voices of linear interpolation with their two
// gains (volume, pan and the group volumes folded in) into one buffer.
void BM_PlainLoopMix32ResampledChannels(benchmark::State& state)
{
    const std::vector<float> samples = ReadBenchWav16Samples(kIconPath);
    if (samples.size() < 2)
    {
        state.SkipWithError("the WAV could not be read");
        return;
    }
    const std::int64_t frames = static_cast<std::int64_t>(samples.size());
    std::vector<float> out(static_cast<std::size_t>(kFrames) * 2);
    // Positions are kept outside the timed loop, so voices continue across blocks and iterations,
    // looping at the end of the file.
    std::int64_t index[kChannels] = {};
    double fraction[kChannels] = {};
    float left[kChannels];
    float right[kChannels];
    for (int i = 0; i < kChannels; ++i)
    {
        // Odd voices match the channels in the nested group, so they take both group volumes.
        const float group = i % 2 ? 0.9f * 0.8f : 0.9f;
        const float pan = BenchPan(i);
        // Gains are computed once, before timing. Voice 0 has pan -1, giving left 0.3 * 0.9 = 0.27
        // and right 0; voice 31 has pan 1, giving left 0 and right 0.92 * 0.72, about 0.66.
        left[i] = BenchVolume(i) * group * (pan > 0.0f ? 1.0f - pan : 1.0f);
        right[i] = BenchVolume(i) * group * (pan < 0.0f ? 1.0f + pan : 1.0f);
    }
    const double step = 16000.0 / 48000.0;
    for (auto _ : state)
    {
        for (int block = 0; block < kBlocks; ++block)
        {
            // Voices are added into the buffer, so it must be cleared before each block.
            std::fill(out.begin(), out.end(), 0.0f);
            for (int v = 0; v < kChannels; ++v)
            {
                std::int64_t at = index[v];
                double f = fraction[v];
                for (int n = 0; n < kFrames; ++n)
                {
                    // Past the last sample the neighbour wraps to the first, as the looping sound
                    // requires.
                    const std::int64_t next = at + 1 < frames ? at + 1 : 0;
                    const float t = static_cast<float>(f);
                    const float value = samples[static_cast<std::size_t>(at)] +
                                        (samples[static_cast<std::size_t>(next)] - samples[static_cast<std::size_t>(at)]) * t;
                    out[2 * n] += value * left[v];
                    out[2 * n + 1] += value * right[v];
                    f += step;
                    // Splits the position into a whole step and a remainder. With a step of one
                    // third the index moves by at most 1 per frame, so a single subtraction wraps
                    // it.
                    const std::int64_t whole = static_cast<std::int64_t>(f);
                    at += whole;
                    f -= static_cast<double>(whole);
                    if (at >= frames)
                        at -= frames;
                }
                index[v] = at;
                fraction[v] = f;
            }
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlocks * kFrames);
}
BENCHMARK(BM_PlainLoopMix32ResampledChannels)->Unit(benchmark::kMillisecond);

// Length of the whole file in frames (the -1 asks for all logical streams together), or 0 when it
// cannot be opened, which the caller treats as a setup failure.
int VorbisFileFrames()
{
    OggVorbis_File file;
    if (ov_fopen(kVorbisPath, &file) != 0)
        return 0;
    const int frames = static_cast<int>(ov_pcm_total(&file, -1));
    ov_clear(&file);
    return frames;
}

// The whole file through a channel of a compressed sample, at the file's rate.
void BM_KitCompressedSampleDecode(benchmark::State& state)
{
    ManualKit kit(44100);
    AudioKit::Sound sound;
    const int frames = VorbisFileFrames();
    if (!kit.ok || frames == 0 ||
        kit.system.createSound(kVorbisPath, AudioKit::kModeCreateCompressedSample, nullptr, &sound) != AudioKit::kResultOK)
    {
        state.SkipWithError("the kit could not be set up");
        return;
    }
    // Rounds up so that the tail of the file is also played: 1,024 frames need one block and 1,025
    // need two.
    const int blocks = (frames + kFrames - 1) / kFrames;
    for (auto _ : state)
    {
        AudioKit::Channel channel;
        // Each iteration plays the sound again from a new channel, so decoding is repeated rather
        // than measured once.
        kit.system.playSound(-1, sound, false, &channel);
        AudioKitTest::MixBlocks(kit.system, blocks, nullptr);
        kit.system.update();
    }
    // Counts the file's own frames, not the silence that fills out the last block, so the rate
    // compares with the direct decoder below.
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_KitCompressedSampleDecode)->Unit(benchmark::kMillisecond);

void BM_VorbisfileReadFloat(benchmark::State& state)
{
    std::vector<float> out(static_cast<std::size_t>(kFrames) * 2);
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        // The file is opened and closed inside the timed loop, so reading its headers is part of
        // the measured cost.
        OggVorbis_File file;
        if (ov_fopen(kVorbisPath, &file) != 0)
        {
            state.SkipWithError("the Ogg file could not be opened");
            return;
        }
        for (;;)
        {
            float** planes = nullptr;
            int link = 0;
            // At most 1,024 frames are asked for and fewer may come back, so the stereo buffer of
            // 2,048 floats is large enough for any read.
            const long read = ov_read_float(&file, &planes, kFrames, &link);
            // Zero marks the end of the file and a negative value an error; both end the loop.
            if (read <= 0)
                break;
            for (long n = 0; n < read; ++n)
            {
                // The planes belong to the decoder and hold one channel each, so the samples are
                // interleaved into our buffer before the next read. Reading planes[1] requires a
                // file with at least two channels.
                out[static_cast<std::size_t>(2 * n)] = planes[0][n];
                out[static_cast<std::size_t>(2 * n + 1)] = planes[1][n];
            }
            frames += read;
            benchmark::DoNotOptimize(out.data());
        }
        ov_clear(&file);
    }
    // The count has already been summed over all iterations, so it is not multiplied by them
    // again.
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_VorbisfileReadFloat)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StartEngineBaseForTests();
    // The kit benchmarks open their sounds by path, so the file system is created before they run
    // and destroyed after the last one.
    CreateFileSystem();
    benchmark::RunSpecifiedBenchmarks();
    DestroyFileSystem();
    benchmark::Shutdown();
    return 0;
}
