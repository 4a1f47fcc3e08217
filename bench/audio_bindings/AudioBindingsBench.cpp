// The audio bindings' cost: get_time, set_volume and get_isPlaying through
// their native bodies (resolved by name, receivers converted from managed
// wrappers) on 100 playing sources, beside the same AudioSource calls made
// directly. The kit runs on the manual output, so nothing mixes.
#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Support/EngineClasses.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
// Sizes both vectors in the world and scales the item counts, so one change here keeps the
// reported rates per call correct.
constexpr int kBindingSourceCount = 100;

// Each binding is looked up by its full managed signature, parameter types included, so the string
// and the C++ function type must describe the same method. The receiver travels as the first
// argument.
ScriptBinding<float(System::Object*)> s_BenchGetTime("OrvixEngine.AudioSource::get_time()");
ScriptBinding<void(System::Object*, float)> s_BenchSetVolume("OrvixEngine.AudioSource::set_volume(System.Single)");
ScriptBinding<std::int32_t(System::Object*)> s_BenchIsPlaying("OrvixEngine.AudioSource::get_isPlaying()");

// One scene shared by both benchmarks. wrappers[i] belongs to sources[i], so the two loops visit
// the same sources in the same order and differ only in how the calls are made.
struct AudioBindingsWorld
{
    AudioBindingsWorld()
    {
        CreateFileSystem();
        RunStartupCallbacks();
        InitializeEngineClassesForTests();
        RegisterScriptBindings();
        // The switch is for new systems, so it has to be on before the manager below is created
        // and loaded.
        AudioKitTest::SetManualOutputForNewSystems(true);
        SetCurrentFolder("/usr/share/sounds/freedesktop/stereo/");
        manager = static_cast<AudioManager*>(Object::CreateByClassID(AudioManager::kClassID, kInstanceIDNone,
                                                                     kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        manager->CheckConsistency();
        // The manager is registered before its own load step and before the clip and sources
        // exist, so a lookup of the global manager finds it from then on.
        SetGlobalManager(kManagerAudioManager, manager);
        manager->OnAfterLoad(kAfterLoadDefault);
        auto* clip = static_cast<AudioClip*>(
            Object::CreateByClassID(AudioClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        clip->Reset();
        // The clip is filled in by hand between Reset() and OnAfterLoad(): after the first, so its
        // defaults cannot overwrite these values, and before the second, so loading sees them. The
        // bare file name relies on the current folder set above.
        clip->m_Resource.m_Source = "bell.oga";
        clip->m_Channels = 2;
        clip->m_Length = 1.0f;
        clip->OnAfterLoad(kAfterLoadDefault);
        for (int i = 0; i < kBindingSourceCount; ++i)
        {
            Orvix::GameObject& gameObject = *CreateGameObjectWithComponents("Source", {"Transform"});
            auto* source = static_cast<AudioSource*>(Object::CreateByClassID(
                AudioSource::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            source->m_audioClip = PPtr<AudioClip>(clip);
            // Starting on awake is turned off so that the explicit Play() below is what starts the
            // source. Looping keeps it playing past the clip's one-second length.
            source->m_PlayOnAwake = false;
            source->m_Loop = true;
            AttachComponent(gameObject, *source);
            source->Play();
            sources.push_back(source);
            wrappers.push_back(ConnectScriptingWrapper(ScriptNew<OrvixEngine::Object>(), source));
        }
        manager->Update();
    }

    AudioManager* manager = nullptr;
    std::vector<AudioSource*> sources;
    // Each kept alive by its source's GC handle.
    std::vector<System::Object*> wrappers;
};

AudioBindingsWorld& GetAudioBindingsWorld()
{
    // Built on the first call, whichever benchmark comes first. Both call this before their timed
    // loop, so the setup is not measured.
    static AudioBindingsWorld world;
    return world;
}

void BM_AudioBindingBodies100Sources(benchmark::State& state)
{
    AudioBindingsWorld& world = GetAudioBindingsWorld();
    float volume = 0.5f;
    for (auto _ : state)
    {
        float total = 0.0f;
        std::int32_t playing = 0;
        for (System::Object* wrapper : world.wrappers)
        {
            total += s_BenchGetTime(wrapper);
            s_BenchSetVolume(wrapper, volume);
            playing += s_BenchIsPlaying(wrapper);
        }
        // The volume climbs by 0.01 per iteration from 0.5, and once above 0.9 it drops back to
        // 0.1, so consecutive iterations set different values.
        volume = volume > 0.9f ? 0.1f : volume + 0.01f;
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(playing);
    }
    // Three calls on each of 100 sources make 300 items per iteration.
    state.SetItemsProcessed(state.iterations() * kBindingSourceCount * 3);
}
BENCHMARK(BM_AudioBindingBodies100Sources);

void BM_AudioSourceDirectCalls100Sources(benchmark::State& state)
{
    AudioBindingsWorld& world = GetAudioBindingsWorld();
    float volume = 0.5f;
    for (auto _ : state)
    {
        float total = 0.0f;
        std::int32_t playing = 0;
        for (AudioSource* source : world.sources)
        {
            total += source->GetTime();
            source->SetVolume(volume);
            // The bool becomes 1 or 0 so that the sum matches the integer the binding returns.
            playing += source->IsPlaying() ? 1 : 0;
        }
        volume = volume > 0.9f ? 0.1f : volume + 0.01f;
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(playing);
    }
    state.SetItemsProcessed(state.iterations() * kBindingSourceCount * 3);
}
BENCHMARK(BM_AudioSourceDirectCalls100Sources);
} // namespace
