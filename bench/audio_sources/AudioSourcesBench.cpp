// The audio manager's frame update with 200 playing 3-D sources that have
// custom rolloff, spatial blend, spread and reverb curves (the scheduled
// starts, every source's 3-D update of its voice, and the kit's update with
// its rolloff callbacks), beside a plain loop that computes the same
// distances and curve values into arrays. The kit runs on the manual output,
// so nothing is mixed: both sides measure the per-source work.
#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kBenchSourceCount = 200;
// Used both as the sources' maximum distance and as the divisor in the plain loop, so both sides
// work at the same scale. Changing it for one side only would make the curve reads differ.
constexpr float kBenchMaxDistance = 60.0f;

// Lays the sources out on a grid of 20 columns and 10 rows at height 1: source 45 is at (15, 1,
// 8). Distances from the origin run from 1 for source 0 to about 67.4 for source 199, so a few
// sources lie beyond the maximum distance.
Vector3f BenchSourcePosition(int i)
{
    return Vector3f(static_cast<float>(i % 20) * 3.0f, 1.0f, static_cast<float>(i / 20) * 4.0f);
}

// The four curves every source carries: a few keys each, so evaluation
// walks real segments.
void FillBenchCurves(AnimationCurve& rolloff, AnimationCurve& blend, AnimationCurve& spread,
                     AnimationCurve& reverb)
{
    // Pairs of time and value, where the time is distance divided by the maximum distance: 0.3
    // stands for 18 units when the maximum is 60.
    const float rolloffKeys[][2] = {{0.0f, 1.0f}, {0.1f, 0.6f}, {0.3f, 0.3f}, {0.6f, 0.1f}, {1.0f, 0.0f}};
    // Each curve is emptied before its keys are added, so keys that a source's curve already holds
    // cannot mix with these and both benchmarks evaluate the same shapes.
    rolloff.RemoveKeys(0, rolloff.GetKeyCount());
    for (const auto& key : rolloffKeys)
        rolloff.AddKey(Keyframe(key[0], key[1]));
    blend.AssignKeys(nullptr, 0);
    blend.AddKey(Keyframe(0.0f, 0.2f));
    blend.AddKey(Keyframe(0.5f, 1.0f));
    spread.AssignKeys(nullptr, 0);
    spread.AddKey(Keyframe(0.0f, 0.5f));
    spread.AddKey(Keyframe(1.0f, 0.0f));
    reverb.AssignKeys(nullptr, 0);
    reverb.AddKey(Keyframe(0.0f, 1.0f));
    reverb.AddKey(Keyframe(1.0f, 0.2f));
}

// The setup the manager benchmark runs in. The constructor's order matters: engine services first,
// then the manager, then the clip, then the sources that refer to it.
struct AudioSourcesWorld
{
    AudioSourcesWorld()
    {
        StartEngineBaseForTests();
        CreateFileSystem();
        RunStartupCallbacks();
        // The engine classes have to be set up before the CreateByClassID calls below, which look
        // objects up by their class ID.
        InitializeEngineClassesForTests();
        // Applies to sound systems made after this call, so it comes before the manager is created
        // and loaded.
        AudioKitTest::SetManualOutputForNewSystems(true);
        SetCurrentFolder("/usr/share/sounds/freedesktop/stereo/");
        manager = static_cast<AudioManager*>(Object::CreateByClassID(AudioManager::kClassID, kInstanceIDNone,
                                                                     kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        manager->CheckConsistency();
        // Registered as the global audio manager before OnAfterLoad, so code that looks the
        // manager up globally finds this one from then on.
        SetGlobalManager(kManagerAudioManager, manager);
        manager->OnAfterLoad(kAfterLoadDefault);
        clip = static_cast<AudioClip*>(
            Object::CreateByClassID(AudioClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        clip->Reset();
        // The clip's fields are filled in before OnAfterLoad, which is the point where the object
        // takes up its loaded values. The file name is relative to the current folder set above.
        clip->m_Resource.m_Source = "bell.oga";
        clip->m_Channels = 2;
        clip->m_Length = 1.0f;
        clip->OnAfterLoad(kAfterLoadDefault);
        for (int i = 0; i < kBenchSourceCount; ++i)
        {
            // The object starts with a Transform only. The audio source is created apart from it,
            // so that it can be configured completely before it is attached.
            Orvix::GameObject& gameObject = *CreateGameObjectWithComponents("Source", {"Transform"});
            gameObject.GetTransform()->SetPosition(BenchSourcePosition(i));
            auto* source = static_cast<AudioSource*>(Object::CreateByClassID(
                AudioSource::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            source->m_audioClip = PPtr<AudioClip>(clip);
            // With this off, the explicit Play below is what starts the source, after it has its
            // clip, curves and object. Looping keeps the one-second clip from running out while
            // the benchmark is still iterating.
            source->m_PlayOnAwake = false;
            source->m_Loop = true;
            source->m_RolloffMode = AudioSource::kRolloffCustom;
            source->m_MaxDistance = kBenchMaxDistance;
            FillBenchCurves(source->GetRolloffCurve(), source->GetSpatialBlendCurve(), source->GetSpreadCurve(),
                            source->GetReverbZoneMixCurve());
            // Attached only after the curves and modes are set, and before Play, which needs the
            // source to sit on its object with a position.
            AttachComponent(gameObject, *source);
            source->Play();
            sources.push_back(source);
        }
        // One untimed round of both updates after all 200 Play calls, so the work of the first
        // update does not fall into the first measured iteration.
        manager->Update();
        manager->GetSoundManager()->Update();
    }

    // Plain pointers to engine objects. The struct has no destructor of its own and does not
    // destroy them, so they stay valid for as long as the benchmarks run.
    AudioManager* manager = nullptr;
    AudioClip* clip = nullptr;
    std::vector<AudioSource*> sources;
};

AudioSourcesWorld& GetAudioSourcesWorld()
{
    // Built on the first call and then reused. The benchmark library may call a benchmark function
    // several times while it settles on an iteration count, and the 200 sources must not be
    // created again each time.
    static AudioSourcesWorld world;
    return world;
}

void BM_AudioManagerUpdate200Sources3D(benchmark::State& state)
{
    AudioSourcesWorld& world = GetAudioSourcesWorld();
    // Reports an error instead of timing updates of a manager that did not start, which would give
    // a misleadingly small number.
    if (!world.manager->IsRunning())
    {
        state.SkipWithError("the audio manager did not start");
        return;
    }
    for (auto _ : state)
        world.manager->Update();
    // An item is one source, so the rate is source updates per second; the plain loop counts the
    // same way.
    state.SetItemsProcessed(state.iterations() * kBenchSourceCount);
}
BENCHMARK(BM_AudioManagerUpdate200Sources3D);

// The same distances (to a listener at the origin) and curve values, in a
// plain loop over arrays.
void BM_PlainDistanceAndCurveLoop(benchmark::State& state)
{
    std::vector<Vector3f> positions(kBenchSourceCount);
    // Every source gets its own four curves instead of sharing one set, so the loop walks as many
    // separate curve objects as the sources own.
    std::vector<AnimationCurve> rolloff(kBenchSourceCount), blend(kBenchSourceCount),
        spread(kBenchSourceCount), reverb(kBenchSourceCount);
    for (int i = 0; i < kBenchSourceCount; ++i)
    {
        positions[i] = BenchSourcePosition(i);
        FillBenchCurves(rolloff[i], blend[i], spread[i], reverb[i]);
    }
    std::vector<float> distances(kBenchSourceCount), gains(kBenchSourceCount), blends(kBenchSourceCount),
        spreads(kBenchSourceCount), reverbs(kBenchSourceCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kBenchSourceCount; ++i)
        {
            const Vector3f& p = positions[i];
            distances[i] = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            // Source 20 is at (0, 1, 4), a distance of about 4.12, which gives t of about 0.069,
            // between the first two rolloff keys. Nothing is clamped here, so the farthest source
            // reads its curves at about 1.12, past their last keys.
            const float t = distances[i] / kBenchMaxDistance;
            gains[i] = rolloff[i].Evaluate(t);
            blends[i] = blend[i].Evaluate(t);
            // The curve holds a fraction of a full circle: its first key, 0.5, becomes 180
            // degrees.
            spreads[i] = spread[i].Evaluate(t) * 360.0f;
            reverbs[i] = reverb[i].Evaluate(t);
        }
        // Each result array is handed over separately, since the compiler could otherwise remove
        // the evaluations behind the one left out. The distances are kept alive by feeding all
        // four.
        benchmark::DoNotOptimize(gains.data());
        benchmark::DoNotOptimize(blends.data());
        benchmark::DoNotOptimize(spreads.data());
        benchmark::DoNotOptimize(reverbs.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBenchSourceCount);
}
BENCHMARK(BM_PlainDistanceAndCurveLoop);
} // namespace

BENCHMARK_MAIN();
