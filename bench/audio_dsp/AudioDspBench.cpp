// Eight engine DSPs made from effect definitions (pass-through process
// callbacks), chained on one group and mixed for 1,000 blocks of 1,024
// stereo frames, beside the same eight block copies in a plain loop; and,
// between the two, the same chain of kit units made straight from kit
// descriptions. The engine chain over the kit chain is the relay's cost.
// One silent-looking but playing channel keeps the group pulling its chain.
// The mixer runs on the manual output, on the benchmark's thread.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "Runtime/Audio/AudioEffectDefinition.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
const char* const kDspSoundPath = "/usr/share/sounds/sound-icons/xylofon.wav";
// 1,000 blocks of 1,024 frames are 1,024,000 frames, a little over 21 seconds of sound at 48 kHz,
// per benchmark iteration.
constexpr int kDspBlocks = 1000;
constexpr int kDspFrames = 1024;
constexpr int kDspChannels = 2;
constexpr int kDspUnits = 8;

// Copies length * inChannels floats, here 1,024 * 2 * 4 = 8,192 bytes. The output channel count is
// ignored, so the output must have room for as many channels as the input.
int EnginePassThrough(AudioEffectState*, float* in, float* out, unsigned length, int inChannels,
                      int)
{
    std::memcpy(out, in, sizeof(float) * length * static_cast<unsigned>(inChannels));
    return 0;
}

// The same copy under the kit's callback signature, so that the two chains differ in the path to
// the callback and not in the work done there.
AudioKit::Result KitPassThrough(AudioKit::DSPState*, float* in, float* out, unsigned length,
                                int inChannels, int)
{
    std::memcpy(out, in, sizeof(float) * length * static_cast<unsigned>(inChannels));
    return AudioKit::kResultOK;
}

// A manual-output system with one group playing a looping sound.
bool SetUpDspSystem(AudioKit::System& system, AudioKit::ChannelGroup& group)
{
    AudioKit::Sound sound;
    AudioKit::Channel channel;
    // The && chain stops at the first step that fails. Output, format and buffer size are chosen
    // before init(), and the group and sound are made after it. The channel is moved into the
    // group last, which gives the units added later something to process.
    return AudioKit::SystemCreate(&system) == AudioKit::kResultOK &&
           AudioKitTest::SelectManualOutput(system) == AudioKit::kResultOK &&
           system.setSoftwareFormat(48000, AudioKit::kSoundFormatPCMFloat, 0, 8,
                                    AudioKit::kResampleLinear) == AudioKit::kResultOK &&
           system.setDSPBufferSize(kDspFrames, 4) == AudioKit::kResultOK &&
           system.init(32, 0, nullptr) == AudioKit::kResultOK &&
           system.createChannelGroup("chain", &group) == AudioKit::kResultOK &&
           system.createSound(kDspSoundPath, AudioKit::kModeCreateSample | AudioKit::kModeLoopNormal,
                              nullptr, &sound) == AudioKit::kResultOK &&
           system.playSound(-1, sound, false, &channel) == AudioKit::kResultOK &&
           channel.setChannelGroup(group) == AudioKit::kResultOK;
}

void MixDspBlocks(benchmark::State& state, AudioKit::System system)
{
    for (auto _ : state)
    {
        // Blocks are requested one at a time with no destination buffer, since only the time spent
        // mixing matters.
        for (int block = 0; block < kDspBlocks; ++block)
            AudioKitTest::MixBlocks(system, 1, nullptr);
        benchmark::ClobberMemory();
    }
    // Items are frames here, as in the plain loop below, so the three rates can be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * kDspBlocks * kDspFrames);
}

void BM_EngineDSPChainOf8(benchmark::State& state)
{
    AudioKit::System system;
    AudioKit::ChannelGroup group;
    // Zeroing the whole structure leaves unused callbacks null and guarantees that the name stays
    // terminated, because the strncpy below never writes its last byte.
    AudioEffectDefinition definition{};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    std::strncpy(definition.name, "pass", sizeof(definition.name) - 1);
    definition.process = &EnginePassThrough;
    bool ok = SetUpDspSystem(system, group);
    {
        // The inner scope ends the handle before any mixing starts. The definition itself lives on
        // this function's stack until after the system is released, so it outlasts the units made
        // from it.
        AudioEffectDefinitionHandle handle(&definition, false);
        // With ok in the condition, a failed setup skips the loop entirely and a failed unit ends
        // it, leaving a single error exit below.
        for (int u = 0; u < kDspUnits && ok; ++u)
        {
            const AudioKit::DSP unit = CreateEffectDSP(handle, system, nullptr, nullptr, nullptr);
            // The unit is tested first, so an empty one is never added to the group.
            ok = unit && group.addDSP(unit, nullptr) == AudioKit::kResultOK;
        }
    }
    if (!ok)
    {
        state.SkipWithError("the kit could not be set up");
        system.release();
        return;
    }
    MixDspBlocks(state, system);
    system.release();
}
BENCHMARK(BM_EngineDSPChainOf8)->Unit(benchmark::kMillisecond);

void BM_KitUnitChainOf8(benchmark::State& state)
{
    AudioKit::System system;
    AudioKit::ChannelGroup group;
    AudioKit::DSPDescription description;
    std::strncpy(description.name, "pass", sizeof(description.name) - 1);
    description.read = &KitPassThrough;
    bool ok = SetUpDspSystem(system, group);
    // One description serves all eight units, but each pass creates its own unit.
    for (int u = 0; u < kDspUnits && ok; ++u)
    {
        AudioKit::DSP unit;
        ok = system.createDSP(&description, &unit) == AudioKit::kResultOK &&
             group.addDSP(unit, nullptr) == AudioKit::kResultOK;
    }
    if (!ok)
    {
        state.SkipWithError("the kit could not be set up");
        system.release();
        return;
    }
    MixDspBlocks(state, system);
    system.release();
}
BENCHMARK(BM_KitUnitChainOf8)->Unit(benchmark::kMillisecond);

// The eight copies alone, block by block.
void BM_PlainLoopCopiesOf8(benchmark::State& state)
{
    const std::size_t floats = static_cast<std::size_t>(kDspFrames) * kDspChannels;
    std::vector<float> buffers[2] = {std::vector<float>(floats, 0.25f), std::vector<float>(floats)};
    for (auto _ : state)
    {
        for (int block = 0; block < kDspBlocks; ++block)
        {
            for (int u = 0; u < kDspUnits; ++u)
            {
                // The two buffers swap roles on each copy: u = 0 goes from buffer 0 to 1, u = 1
                // from 1 to 0, and u = 7 ends in buffer 0. The result is back in buffer 0 only
                // because the number of copies is even.
                float* in = buffers[u & 1].data();
                float* out = buffers[(u + 1) & 1].data();
                // Called directly with a null state, which the function never reads.
                EnginePassThrough(nullptr, in, out, kDspFrames, kDspChannels, kDspChannels);
            }
            benchmark::DoNotOptimize(buffers[0].data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDspBlocks * kDspFrames);
}
BENCHMARK(BM_PlainLoopCopiesOf8)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize() has removed the flags it knows, so anything left is an error. Leaving here
    // comes before the engine starts, so there is nothing to shut down.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StartEngineBaseForTests();
    // The file system has to exist for the whole run, since the benchmarks open their sound by
    // path, and it is destroyed only after the last one finishes.
    CreateFileSystem();
    benchmark::RunSpecifiedBenchmarks();
    DestroyFileSystem();
    benchmark::Shutdown();
    return 0;
}
