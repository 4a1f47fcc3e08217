// The animation module's frame pass: UpdateAnimationList over 1,000 Animation
// components with one playing looping state each (one position curve), beside
// a flat loop calling Animation::UpdateAnimation on the same components with
// the same time. Both advance the time manager by one frame first.
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationModule.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr int kComponentCount = 1000;

struct UpdateWorld
{
    UpdateWorld()
    {
        StartEngineBaseForTests();
        RunStartupCallbacks();
        InitializeEngineClassesForTests();
        time = NewObjectOfClass<TimeManager>(kMemBaseObject, kCreateObjectDefault);
        time->AllocateInstanceID();
        time->Reset();
        time->ResetTime(true);
        time->SetCaptureFramerate(60);
        SetGlobalManager(kManagerTimeManager, time);

        AnimationClip* clip = NewObjectOfClass<AnimationClip>(kMemBaseObject, kCreateObjectDefault);
        clip->AllocateInstanceID();
        clip->SetName("Bob");
        clip->SetLegacy(true);
        clip->SetWrapMode(2);
        const KeyframeTpl<Vector3f> keys[] = {KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)),
                                              KeyframeTpl<Vector3f>(1.0f, Vector3f(0.0f, 0.25f, 0.0f)),
                                              KeyframeTpl<Vector3f>(2.0f, Vector3f(0.0f, 0.0f, 0.0f))};
        AnimationClip::Vector3Curve position;
        position.curve.AssignKeys(keys, 3);
        clip->GetPositionCurves().push_back(position);
        clip->OnAfterLoad(kAfterLoadDefault);

        for (int i = 0; i < kComponentCount; ++i)
        {
            const std::string name = "Beacon" + std::to_string(i);
            Orvix::GameObject& beacon = *CreateGameObjectWithComponents(name.c_str(), {"Transform"});
            AddComponentsByName(beacon, {"Animation"});
            Animation* animation = beacon.QueryComponent<Animation>();
            animation->SetClips({clip});
            animation->Play("Bob", Animation::kStopSameLayer);
            animations.push_back(animation);
        }
    }

    TimeManager* time = nullptr;
    std::vector<Animation*> animations;
};

UpdateWorld& World()
{
    static UpdateWorld* world = new UpdateWorld();
    return *world;
}
} // namespace

static void BM_UpdateAnimationList(benchmark::State& state)
{
    UpdateWorld& world = World();
    if (!world.animations.front()->IsInUpdateList())
        state.SkipWithError("the components are not on the frame list");
    for (auto _ : state)
    {
        world.time->Update();
        UpdateAnimationList();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kComponentCount);
}
BENCHMARK(BM_UpdateAnimationList)->Unit(benchmark::kMicrosecond);

static void BM_FlatUpdateAnimationLoop(benchmark::State& state)
{
    UpdateWorld& world = World();
    for (auto _ : state)
    {
        world.time->Update();
        const double now = world.time->GetCurTime();
        for (Animation* animation : world.animations)
            animation->UpdateAnimation(now);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kComponentCount);
}
BENCHMARK(BM_FlatUpdateAnimationLoop)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
