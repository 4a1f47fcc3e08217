// One block of 1,024 stereo frames through a script filter whose
// "OnAudioFilterRead" doubles every sample (the filter's read callback, the
// cached array, the managed call), beside the same doubling in a plain C++
// read callback of a kit unit. Items are blocks; each run is 1,000 blocks.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/ScriptBufferCache.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "bench/Support/ScriptingManagerBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Bench
{
struct DoublingFilter : OrvixEngine::MonoBehaviour
{
    // Works in place, so the array is both input and output. The loop covers the array's whole
    // Length(), not a frame count, and the channel count goes unused because doubling does not
    // depend on the layout.
    void OnAudioFilterRead(ScriptArray<float>* data, std::int32_t)
    {
        float* samples = data->Data();
        for (std::int32_t i = 0; i < data->Length(); ++i)
            samples[i] *= 2.0f;
    }
};
} // namespace Bench

namespace
{
constexpr unsigned kFrames = 1024;
constexpr int kChannels = 2;
constexpr int kBlocks = 1000;

// Describes the class to the script runtime under the assembly name that StartAudioFilterBench()
// also passes to the scripting manager; the two names need to stay the same.
ORVIX_SCRIPT_CLASS(Bench::DoublingFilter, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnAudioFilterRead);
}

// Handles length * inChannels samples, widened to size_t before the multiplication, and writes to
// a separate output buffer.
AudioKit::Result NativeDoubling(AudioKit::DSPState*, float* in, float* out, unsigned length, int inChannels, int)
{
    const std::size_t count = static_cast<std::size_t>(length) * static_cast<std::size_t>(inChannels);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = in[i] * 2.0f;
    return AudioKit::kResultOK;
}

// Both pointers are filled in by StartAudioFilterBench(). main() leaves when that fails, so the
// benchmarks can use s_Filter without a null check.
AudioManager* s_Manager = nullptr;
MonoBehaviour* s_Filter = nullptr;

// Calls the read callback directly, without a mixer, so both benchmarks share the same buffers,
// loop and block size and differ only in the callback and the unit.
void RunBlocks(benchmark::State& state, AudioKit::DSPReadCallback read, AudioKit::DSP unit)
{
    std::vector<float> in(kFrames * kChannels), out(kFrames * kChannels);
    // A small ramp that repeats every 97 samples: sample 96 is 0.096, sample 97 is 0 again and
    // sample 100 is 0.003.
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(i % 97) * 0.001f;
    AudioKit::DSPState dspState;
    // The callback receives no other link to its unit than this state. The native callback ignores
    // it, which is why an empty handle is enough there.
    dspState.instance = unit;
    for (auto _ : state)
    {
        for (int block = 0; block < kBlocks; ++block)
        {
            read(&dspState, in.data(), out.data(), kFrames, kChannels, kChannels);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}

void BM_ScriptFilterBlocks(benchmark::State& state)
{
    RunBlocks(state, &AudioCustomFilter::ReadCallback, s_Filter->GetAudioFilterDSP());
}
BENCHMARK(BM_ScriptFilterBlocks)->Unit(benchmark::kMillisecond);

void BM_NativeReadCallbackBlocks(benchmark::State& state)
{
    RunBlocks(state, &NativeDoubling, AudioKit::DSP());
}
BENCHMARK(BM_NativeReadCallbackBlocks)->Unit(benchmark::kMillisecond);

// Brings up scripting, then the audio module and manager, then the filter object, and returns
// false at the first check that fails. Later steps depend on earlier ones, so the order matters.
bool StartAudioFilterBench()
{
    if (!StartScriptingManagerForBench("Bench.dll"))
        return false;
    AudioKitTest::SetManualOutputForNewSystems(true);
    AudioModule::Create();
    s_Manager = static_cast<AudioManager*>(
        Object::CreateByClassID(AudioManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    if (s_Manager == nullptr)
        return false;
    s_Manager->Reset();
    s_Manager->CheckConsistency();
    SetGlobalManager(kManagerAudioManager, s_Manager);
    s_Manager->OnAfterLoad(kAfterLoadDefault);
    // Loading the manager returns no result here, so this is where a sound system that did not
    // start is noticed.
    if (!s_Manager->IsRunning())
        return false;
    Orvix::GameObject* gameObject = CreateGameObjectWithComponents("Filter", {"Transform"});
    std::string error;
    // The cast gives null both when nothing was attached and when the component is of another
    // type, so one check below covers both cases.
    s_Filter = dynamic_cast<MonoBehaviour*>(AttachNewComponentOfScriptClass(
        *gameObject, MonoBehaviour::kClassID, ScriptClassOf<Bench::DoublingFilter>(), &error));
    if (s_Filter == nullptr || !s_Filter->GetAudioFilterDSP())
        return false;
    // The cached array fits blocks of the bench's size.
    s_Manager->GetScriptBufferCache().Rebuild();
    // A block needs 1,024 * 2 = 2,048 floats. A longer array is accepted; a shorter one stops the
    // program before anything is measured.
    return s_Manager->GetScriptBufferCache().GetFilterArrayLength() >= static_cast<std::int32_t>(kFrames * kChannels);
}
} // namespace

int main(int argc, char** argv)
{
    // Scripting starts before the benchmark library here, and a failed start ends the program with
    // code 1 and no results.
    if (!StartAudioFilterBench())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    return 0;
}
