// The audio kit's unit graph beside a plain loop doing the same gains and
// copies: 1,000 blocks of 1,024 frames at 48 kHz, 32 3-D channels of a
// 16 kHz WAV around the listener, each attenuated through the rolloff
// callback (asked once per block in update()), into two groups that each
// carry a chain of four pass-through units made from descriptions.
// The mixer runs on the manual output, on the benchmark's thread.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "bench/Support/BenchWav.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* const kGraphIconPath = "/usr/share/sounds/sound-icons/xylofon.wav";
constexpr int kGraphBlocks = 1000;
constexpr int kGraphFrames = 1024;
constexpr int kGraphChannels = 32;
// With 32 channels dealt out in turn, each of the two groups gets 16.
constexpr int kGraphGroups = 2;
constexpr int kGraphChainUnits = 4;

// Channel i sits on a ring around the listener, 2 to 9.75 units away.
AudioKit::Vector GraphPosition(int i)
{
    // Channel 8 is a quarter of the way round at radius 4, so it sits at about (0, 0, 4). The
    // radius never drops below 2, which also means the plain loop never divides by a zero
    // distance.
    const float angle = 6.2831853f * static_cast<float>(i) / kGraphChannels;
    const float radius = 2.0f + 0.25f * static_cast<float>(i);
    return AudioKit::Vector{radius * std::cos(angle), 0.0f, radius * std::sin(angle)};
}

// Gain is 1 at the listener and falls with distance: about 0.83 at 2 units and 0.51 at 9.75. Both
// benchmarks go through this one function, so their attenuation stays the same.
float GraphRolloff(float distance)
{
    return 1.0f / (1.0f + 0.1f * distance);
}

// Adapts the rolloff to the kit's callback signature. The channel is not needed because the curve
// is the same for all of them.
float GraphRolloffCallback(AudioKit::Channel, float distance)
{
    return GraphRolloff(distance);
}

AudioKit::Result GraphPassThrough(AudioKit::DSPState*, float* in, float* out, unsigned length, int inChannels, int)
{
    std::memcpy(out, in, sizeof(float) * length * static_cast<unsigned>(inChannels));
    return AudioKit::kResultOK;
}

void BM_KitGraph32Channels3DThroughUnitChains(benchmark::State& state)
{
    AudioKit::System system;
    AudioKit::Sound sound;
    // Output, format and buffer size are set before init(), and the rolloff callback and sound
    // after it. The 64 channels asked for leave room for the 32 that play.
    bool ok = AudioKit::SystemCreate(&system) == AudioKit::kResultOK &&
              AudioKitTest::SelectManualOutput(system) == AudioKit::kResultOK &&
              system.setSoftwareFormat(48000, AudioKit::kSoundFormatPCMFloat, 0, 8, AudioKit::kResampleLinear) ==
                  AudioKit::kResultOK &&
              system.setDSPBufferSize(kGraphFrames, 4) == AudioKit::kResultOK &&
              system.init(64, 0, nullptr) == AudioKit::kResultOK &&
              system.set3DRolloffCallback(GraphRolloffCallback) == AudioKit::kResultOK &&
              system.createSound(kGraphIconPath,
                                 AudioKit::kModeCreateSample | AudioKit::kModeLoopNormal | AudioKit::kMode3D, nullptr,
                                 &sound) == AudioKit::kResultOK;
    AudioKit::DSPDescription description;
    std::strncpy(description.name, "pass", sizeof(description.name) - 1);
    description.read = GraphPassThrough;
    AudioKit::ChannelGroup groups[kGraphGroups];
    // Both loop conditions test ok, so after any failure the remaining steps are skipped and
    // control reaches the single error exit below.
    for (int g = 0; g < kGraphGroups && ok; ++g)
    {
        ok = system.createChannelGroup(g ? "music" : "sfx", &groups[g]) == AudioKit::kResultOK;
        for (int u = 0; u < kGraphChainUnits && ok; ++u)
        {
            // A new unit for each place in the chain: four per group, eight in all, from one
            // shared description.
            AudioKit::DSP unit;
            ok = system.createDSP(&description, &unit) == AudioKit::kResultOK &&
                 groups[g].addDSP(unit, nullptr) == AudioKit::kResultOK;
        }
    }
    for (int i = 0; i < kGraphChannels && ok; ++i)
    {
        AudioKit::Channel channel;
        const AudioKit::Vector position = GraphPosition(i);
        // The sound starts unpaused, then gets its position and its group. Even channels go to
        // "sfx" and odd ones to "music"; the plain loop splits its voices the same way.
        ok = system.playSound(-1, sound, false, &channel) == AudioKit::kResultOK &&
             channel.set3DAttributes(&position, nullptr) == AudioKit::kResultOK &&
             channel.setChannelGroup(groups[i % kGraphGroups]) == AudioKit::kResultOK;
    }
    if (!ok)
    {
        state.SkipWithError("the kit could not be set up");
        system.release();
        return;
    }
    for (auto _ : state)
    {
        for (int block = 0; block < kGraphBlocks; ++block)
        {
            // Updating before each block, rather than once per iteration, is what makes the
            // rolloff callback part of the per-block cost.
            system.update();
            AudioKitTest::MixBlocks(system, 1, nullptr);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGraphBlocks * kGraphFrames);
    system.release();
}
BENCHMARK(BM_KitGraph32Channels3DThroughUnitChains)->Unit(benchmark::kMillisecond);

// The same work by hand: per block, each channel's attenuation through the
// same rolloff function and its direction pan, linear interpolation with
// its two gains into its group's buffer, four copies per group, then the
// groups summed into the output.
void BM_PlainLoopGraph32Channels3DThroughCopies(benchmark::State& state)
{
    const std::vector<float> samples = ReadBenchWav16Samples(kGraphIconPath);
    // Interpolation needs a sample and its neighbour, so fewer than two samples counts as a failed
    // read.
    if (samples.size() < 2)
    {
        state.SkipWithError("the WAV could not be read");
        return;
    }
    // Each sample is taken as one frame, so the file is treated as mono.
    const std::int64_t frames = static_cast<std::int64_t>(samples.size());
    const std::size_t blockFloats = static_cast<std::size_t>(kGraphFrames) * 2;
    // Two stereo buffers per group: the first collects the voices, the second is the other end of
    // the copies below.
    std::vector<float> groupBuffers[kGraphGroups][2];
    for (auto& group : groupBuffers)
        for (auto& buffer : group)
            buffer.resize(blockFloats);
    std::vector<float> out(blockFloats);
    // Read positions carry over from block to block and across iterations, so each voice runs on
    // through the loop without restarting.
    std::int64_t index[kGraphChannels] = {};
    double fraction[kGraphChannels] = {};
    // A 16 kHz file played at 48 kHz moves one third of a sample per output frame.
    const double step = 16000.0 / 48000.0;
    for (auto _ : state)
    {
        for (int block = 0; block < kGraphBlocks; ++block)
        {
            // Only the first buffer is cleared, because voices are added into it. The second is
            // completely overwritten by the first copy before anything reads it.
            for (auto& group : groupBuffers)
                std::fill(group[0].begin(), group[0].end(), 0.0f);
            for (int v = 0; v < kGraphChannels; ++v)
            {
                // Position, distance and gain are worked out again for each block, although they
                // never change, to match the kit's update() per block.
                const AudioKit::Vector position = GraphPosition(v);
                const float distance = std::sqrt(position.x * position.x + position.z * position.z);
                const float gain = GraphRolloff(distance);
                const float pan = position.x / distance;
                // Pan runs from -1 to 1 and lowers only the side away from the source. Channel 0
                // at (2, 0, 0) has pan 1, so left is 0 and right about 0.83. Channel 16 at about
                // (-6, 0, 0) has pan -1, so left is 0.625 and right about 0.
                const float left = gain * (pan > 0.0f ? 1.0f - pan : 1.0f);
                const float right = gain * (pan < 0.0f ? 1.0f + pan : 1.0f);
                float* target = groupBuffers[v % kGraphGroups][0].data();
                std::int64_t at = index[v];
                double f = fraction[v];
                for (int n = 0; n < kGraphFrames; ++n)
                {
                    // At the last sample the neighbour is the first one, so the loop seam is
                    // interpolated like any other step.
                    const std::int64_t next = at + 1 < frames ? at + 1 : 0;
                    const float t = static_cast<float>(f);
                    const float s0 = samples[static_cast<std::size_t>(at)];
                    const float value = s0 + (samples[static_cast<std::size_t>(next)] - s0) * t;
                    target[2 * n] += value * left;
                    target[2 * n + 1] += value * right;
                    f += step;
                    // The whole part moves the index and the rest stays as the fraction, so about
                    // every third frame advances one sample. A step below 1 moves the index by at
                    // most 1, so one subtraction is enough to wrap it.
                    const std::int64_t whole = static_cast<std::int64_t>(f);
                    at += whole;
                    f -= static_cast<double>(whole);
                    if (at >= frames)
                        at -= frames;
                }
                index[v] = at;
                fraction[v] = f;
            }
            std::fill(out.begin(), out.end(), 0.0f);
            for (auto& group : groupBuffers)
            {
                for (int u = 0; u < kGraphChainUnits; ++u)
                {
                    // The copies alternate: u = 0 goes from buffer 0 to 1 and u = 3 from 1 back to
                    // 0. The sum below reads buffer 0, so this relies on an even number of units.
                    std::memcpy(group[(u + 1) % 2].data(), group[u % 2].data(), blockFloats * sizeof(float));
                    benchmark::DoNotOptimize(group[(u + 1) % 2].data());
                }
                for (std::size_t k = 0; k < blockFloats; ++k)
                    out[k] += group[0][k];
            }
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGraphBlocks * kGraphFrames);
}
BENCHMARK(BM_PlainLoopGraph32Channels3DThroughCopies)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Arguments are checked before the engine starts, so a bad one exits with nothing to tear
    // down.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StartEngineBaseForTests();
    CreateFileSystem();
    benchmark::RunSpecifiedBenchmarks();
    DestroyFileSystem();
    benchmark::Shutdown();
    return 0;
}
