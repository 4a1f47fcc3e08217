// 500 bound voices taking a frame's 3-D attributes, volume and pitch, plus
// the sound manager's update, beside the same kit calls made straight on 500
// kit channels. The kit runs on the manual output (nothing mixes), so both
// measure the call paths: the voice's buffer marks, main-thread checks and
// the manager's list walks against the bare kit calls.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// Read from the machine's own sound files. If it cannot be opened, no voice or channel starts and
// the benchmarks report a skip instead of a time.
const char* const kVoicesIconPath = "/usr/share/sounds/sound-icons/xylofon.wav";
constexpr int kVoiceCount = 500;
// Used by both benchmarks so they play the same kind of sound. Looping keeps it from running out
// during the measurement, and the 3-D mode is what gives the position and velocity calls a
// meaning.
constexpr AudioKit::Mode kVoicesMode =
    AudioKit::kModeCreateSample | AudioKit::kModeLoopNormal | AudioKit::kMode3D;

// A system for 500 channels at once (64 mixed, the rest virtual).
bool MakeVoicesSystem(AudioKit::System& system)
{
    // The chain stops at the first call that fails, so later calls never touch a system that was
    // not created. Output and format are chosen before init, which starts the system with them.
    return AudioKit::SystemCreate(&system) == AudioKit::kResultOK &&
           AudioKitTest::SelectManualOutput(system) == AudioKit::kResultOK &&
           system.setSoftwareFormat(48000, AudioKit::kSoundFormatPCMFloat, 0, 8,
                                    AudioKit::kResampleLinear) == AudioKit::kResultOK &&
           system.init(1024, 0, nullptr) == AudioKit::kResultOK;
}

// Voice i's place and motion in frame f.
AudioKit::Vector VoicePosition(int i, int frame)
{
    // Voices stand on a grid of 25 by 20 and rise by 0.01 a frame: voice 60 in frame 100 is at
    // (10, 1, 2). The velocity of 0.6 used below matches that climb at 60 frames a second.
    return AudioKit::Vector{static_cast<float>(i % 25), 0.01f * static_cast<float>(frame),
                            static_cast<float>(i / 25)};
}

// Starts 500 voices from one shared handle, then times their setters and the manager's update.
// Set-up and teardown stay outside the timed loop.
void BM_SoundVoices500PerFrameCallsAndUpdate(benchmark::State& state)
{
    AudioKit::System system;
    if (!MakeVoicesSystem(system))
    {
        state.SkipWithError("the kit could not be set up");
        return;
    }
    {
        // The manager lives in a scope of its own so that it is destroyed before the system it was
        // built on is released.
        SoundManager manager(system);
        StreamedResource resource;
        resource.m_Source = kVoicesIconPath;
        SoundHandle sound =
            manager.GetHandle(resource, -1, kVoicesMode, SoundHandle::Shareable, {}, false);
        std::vector<SoundChannel> voices;
        // An empty handle ends the loop at once, and a voice without a kit channel is left out.
        // Either way the count falls short and the check below catches it.
        for (int i = 0; i < kVoiceCount && sound; ++i)
        {
            SoundChannel voice = sound.CreateChannel(false);
            if (voice && voice->GetFMODChannel())
                voices.push_back(voice);
        }
        if (static_cast<int>(voices.size()) != kVoiceCount)
        {
            // There is no return here: control goes on to the clean-up below, which is needed
            // whether or not the loop ran.
            state.SkipWithError("the voices could not be started");
        }
        else
        {
            const AudioKit::Vector velocity{0.0f, 0.6f, 0.0f};
            int frame = 0;
            for (auto _ : state)
            {
                for (int i = 0; i < kVoiceCount; ++i)
                {
                    // The lookup through the handle is repeated for each voice and frame, so its
                    // cost is part of the result.
                    SoundChannelInstance* voice = voices[static_cast<std::size_t>(i)].Get();
                    const AudioKit::Vector position = VoicePosition(i, frame);
                    voice->set3DAttributes(&position, &velocity);
                    // The volume climbs from 0.5 to 0.755 over 256 frames and starts again. It
                    // differs from the frame before each time, so no call repeats the last value.
                    voice->m_Volume = 0.5f + 0.001f * static_cast<float>(frame & 255);
                    voice->UpdateVolume();
                    // Pitch is a factor here, moving from 1.0 to 1.0255 in the same rhythm.
                    voice->m_Pitch = 1.0f + 0.0001f * static_cast<float>(frame & 255);
                    voice->UpdatePitch();
                }
                // Once a frame, after all voices have been changed. The baseline has no
                // counterpart to this call.
                manager.Update();
                ++frame;
            }
            state.SetItemsProcessed(state.iterations() * kVoiceCount);
        }
        // Voices go first, then the sound they came from, then the manager at the end of the
        // scope, and the system last.
        voices.clear();
        sound.Release();
    }
    system.release();
}
BENCHMARK(BM_SoundVoices500PerFrameCallsAndUpdate)->Unit(benchmark::kMicrosecond);

// The baseline: the same three calls straight on 500 kit channels.
void BM_KitChannels500PerFrameCalls(benchmark::State& state)
{
    AudioKit::System system;
    AudioKit::Sound sound;
    // The sound is created only if the system came up, since the second operand is not evaluated
    // after a failure.
    if (!MakeVoicesSystem(system) ||
        system.createSound(kVoicesIconPath, kVoicesMode, nullptr, &sound) != AudioKit::kResultOK)
    {
        state.SkipWithError("the kit could not be set up");
        system.release();
        return;
    }
    std::vector<AudioKit::Channel> channels;
    std::vector<float> baseFrequency;
    for (int i = 0; i < kVoiceCount; ++i)
    {
        AudioKit::Channel channel;
        float frequency = 0.0f;
        // The base frequency is kept because setFrequency takes an absolute rate while a voice
        // takes a factor. With a base of 44,100, frame 100 sets 1.01 * 44,100 = 44,541.
        if (system.playSound(-1, sound, false, &channel) != AudioKit::kResultOK ||
            channel.getFrequency(&frequency) != AudioKit::kResultOK)
            break;
        // Both lists grow together, so index i names one channel and its own base frequency.
        channels.push_back(channel);
        baseFrequency.push_back(frequency);
    }
    // A break above leaves the list short; timing fewer channels would make the items per second
    // wrong.
    if (static_cast<int>(channels.size()) != kVoiceCount)
    {
        state.SkipWithError("the channels could not be started");
        system.release();
        return;
    }
    const AudioKit::Vector velocity{0.0f, 0.6f, 0.0f};
    int frame = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kVoiceCount; ++i)
        {
            const AudioKit::Channel channel = channels[static_cast<std::size_t>(i)];
            const AudioKit::Vector position = VoicePosition(i, frame);
            channel.set3DAttributes(&position, &velocity);
            channel.setVolume(0.5f + 0.001f * static_cast<float>(frame & 255));
            channel.setFrequency((1.0f + 0.0001f * static_cast<float>(frame & 255)) *
                                 baseFrequency[static_cast<std::size_t>(i)]);
        }
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kVoiceCount);
    system.release();
}
BENCHMARK(BM_KitChannels500PerFrameCalls)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Takes the benchmark flags out of argv first, so whatever is left is unknown and ends the
    // program before the engine is started.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StartEngineBaseForTests();
    // The file system has to exist while the benchmarks run, as both open the sound by path. That
    // is why this program has its own main instead of BENCHMARK_MAIN.
    CreateFileSystem();
    benchmark::RunSpecifiedBenchmarks();
    DestroyFileSystem();
    benchmark::Shutdown();
    return 0;
}
