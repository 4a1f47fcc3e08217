// The animation module's frame pass: UpdateAnimationList over 1,000 Animation
// components with one playing looping state each (one position curve), beside
// a flat loop calling Animation::UpdateAnimation on the same components with
// the same time. Both advance the time manager by one frame first. Then
// 10,000 BindFloatCurve look-ups of a component field on those GameObjects
// beside std::unordered_map look-ups of the same attribute hashes.
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/AnimationClip/GenericBinding.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationBindingCache.h"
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

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <zlib.h>

namespace
{
// Also the item count of both frame benchmarks, so their rates read as components per second.
constexpr int kComponentCount = 1000;

// Holds the time manager and the components that the benchmarks share. The clock is created and
// registered first, then one clip is built, and every component gets that same clip and starts
// playing it. The frame benchmarks advance the clock and update the components; the binding
// benchmark only uses their GameObjects.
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
        // Set before the manager is registered, so both frame benchmarks advance one clock under
        // the same setting.
        time->SetCaptureFramerate(60);
        SetGlobalManager(kManagerTimeManager, time);

        AnimationClip* clip = NewObjectOfClass<AnimationClip>(kMemBaseObject, kCreateObjectDefault);
        clip->AllocateInstanceID();
        // Play below looks the clip up by this name, so the two strings must stay equal.
        clip->SetName("Bob");
        clip->SetLegacy(true);
        clip->SetWrapMode(2);
        // Rises to 0.25 at 1 s and returns to the start value at 2 s, so the motion closes without
        // a jump when it repeats.
        const KeyframeTpl<Vector3f> keys[] = {KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)),
                                              KeyframeTpl<Vector3f>(1.0f, Vector3f(0.0f, 0.25f, 0.0f)),
                                              KeyframeTpl<Vector3f>(2.0f, Vector3f(0.0f, 0.0f, 0.0f))};
        AnimationClip::Vector3Curve position;
        position.curve.AssignKeys(keys, 3);
        clip->GetPositionCurves().push_back(position);
        // Runs after the curve has been added and before any component is given the clip.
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

// Built on first use, outside the timed loops, and never deleted. All benchmarks here see the same
// components, with the clock where the previous run left it.
UpdateWorld& World()
{
    static UpdateWorld* world = new UpdateWorld();
    return *world;
}
} // namespace

static void BM_UpdateAnimationList(benchmark::State& state)
{
    UpdateWorld& world = World();
    // The first component stands for the rest, as all are set up alike. If it is not listed, the
    // pass would have nothing to measure; after SkipWithError the loop below runs no iterations.
    if (!world.animations.front()->IsInUpdateList())
        state.SkipWithError("the components are not on the frame list");
    for (auto _ : state)
    {
        // The clock is advanced inside the timed loop in both frame benchmarks, so its cost is in
        // both figures and the difference between them comes from the update pass.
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
        // Read once after the clock has moved, so all components in this frame get the same time.
        const double now = world.time->GetCurTime();
        for (Animation* animation : world.animations)
            animation->UpdateAnimation(now);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kComponentCount);
}
BENCHMARK(BM_FlatUpdateAnimationLoop)->Unit(benchmark::kMicrosecond);

namespace
{
// 10,000 look-ups visit each of the 1,000 components ten times. As 1,000 is a multiple of the four
// attributes, a component always meets the same one: component 5 gets index 1, m_AnimatePhysics.
constexpr int kBindCount = 10000;
// The last name is the deliberate miss: the map benchmark leaves it out of its table, so keep it
// at the end.
const char* const kBoundAttributes[] = {"m_PlayAutomatically", "m_AnimatePhysics", "m_Enabled", "m_Missing"};

// CRC-32 of the characters without the terminating zero. The text "123456789" gives 0xCBF43926,
// the usual check value. The temporary string only supplies the length, and hashing happens before
// the timed loops.
std::uint32_t AttributeHash(const char* text)
{
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text),
                                            static_cast<uInt>(std::string(text).size())));
}
} // namespace

static void BM_BindFloatCurve(benchmark::State& state)
{
    UpdateWorld& world = World();
    std::vector<GenericBinding> bindings;
    for (const char* attribute : kBoundAttributes)
    {
        GenericBinding binding;
        binding.path = 1;
        binding.attribute = AttributeHash(attribute);
        binding.classID = static_cast<std::uint16_t>(Animation::kClassID);
        bindings.push_back(binding);
    }
    AnimationBindingCache& cache = GetAnimationBindingCache();
    for (auto _ : state)
    {
        int bound = 0;
        for (int i = 0; i < kBindCount; ++i)
        {
            // A fresh target for each look-up, so no result carries over from the one before.
            GenericCurveTarget target;
            Transform& transform = *world.animations[static_cast<std::size_t>(i) % world.animations.size()]
                                        ->GetGameObjectPtr()
                                        ->GetTransform();
            // The comparison adds 1 for a bound curve and 0 otherwise. The sum gives the compiler
            // a result it has to keep.
            bound += cache.BindFloatCurve(bindings[static_cast<std::size_t>(i) % bindings.size()], transform,
                                          target) != kUnboundCurve;
        }
        benchmark::DoNotOptimize(bound);
    }
}
// One iteration is a whole batch of look-ups, so divide the time by 10,000: 500 microseconds means
// 50 ns each.
BENCHMARK(BM_BindFloatCurve)->Unit(benchmark::kMicrosecond);

static void BM_UnorderedMapHashLookups(benchmark::State& state)
{
    std::unordered_map<std::uint32_t, std::uint32_t> offsets;
    std::vector<std::uint32_t> hashes;
    for (const char* attribute : kBoundAttributes)
        hashes.push_back(AttributeHash(attribute));
    // Stops one short of the end, so the first three hashes get the values 0, 4 and 8 and the last
    // gets none. Barring a hash collision, 7,500 of the 10,000 look-ups then hit.
    for (std::size_t i = 0; i + 1 < hashes.size(); ++i)
        offsets.emplace(hashes[i], static_cast<std::uint32_t>(i * 4));
    for (auto _ : state)
    {
        int bound = 0;
        for (int i = 0; i < kBindCount; ++i)
            bound += offsets.find(hashes[static_cast<std::size_t>(i) % hashes.size()]) != offsets.end();
        benchmark::DoNotOptimize(bound);
    }
}
BENCHMARK(BM_UnorderedMapHashLookups)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
