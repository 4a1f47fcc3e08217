// The weapon kit's per-frame effect work beside plain native baselines:
//   - 300 projectiles in flight stepped for 60 frames (ProjectileEffect's
//     per-frame update: the step, its ray cast against the scene and the
//     move) beside the same 300 ray casts a frame through the physics
//     manager's native query in a loop;
//   - the lightning's re-draw of a 100-unit beam at 4 points per 10 units
//     (40 points, 38 of them jittered) beside setting the same 40 positions
//     on the native line renderer.
// The scene holds a few boxes off the flight paths, so every ray misses.
#include "Scripts/Game/WeaponKit/Effects/LightningBeamEffect.h"
#include "Scripts/Game/WeaponKit/Effects/ProjectileEffect.h"
#include "Scripts/Game/WeaponKit/WeaponEffectPool.h"

#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Runtime/Base/Math/Geometry/Ray.h"
#include "Runtime/Camera/LineRenderer/LineRenderer.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
using Kelvandor::WeaponKit::LightningBeamEffect;
using Kelvandor::WeaponKit::ProjectileEffect;
using Kelvandor::WeaponKit::WeaponEffectPool;
using OrvixEngine::GameObject;
using OrvixEngine::Quaternion;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

// Times projectile updates and lightning re-draws in a small physics scene, each beside direct
// calls to the native code for similar work. TheWorld() builds that scene once: boxes, a pool that
// supplies the projectiles, and a beam with its line renderer. The benchmarks share it, and the
// projectiles keep the positions that earlier updates gave them. The baselines read the
// projectiles' current rays or write to the lightning's own line, so they work on the same
// objects.
constexpr std::int32_t kProjectiles = 300;
constexpr int kFrames = 60;
constexpr std::int32_t kLinePoints = 40;

// Creates the native test object and returns its script-side wrapper, which the set-up needs to
// add script components.
GameObject* Make(const char* name, bool active)
{
    return WrapperOf<GameObject>(CreateTestGameObject(name, active));
}

// Plain pointers to the parts the benchmarks use. They do not keep script objects alive by
// themselves; the handles in TheWorld() do that.
struct World
{
    PhysicsManager* physics = nullptr;
    ScriptArray<ProjectileEffect*>* projectiles = nullptr;
    LightningBeamEffect* lightning = nullptr;
    ::LineRenderer* line = nullptr;
};

// The static is filled by a lambda that is called at once, so the whole set-up runs on the first
// call and later calls return the finished world.
World& TheWorld()
{
    static World world = []
    {
        StartBehaviourTestEngine();
        if (!IsPhysXLoaded())
            InitializePhysics();
        World made;
        made.physics = static_cast<PhysicsManager*>(Object::CreateByClassID(
            PhysicsManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        made.physics->Reset();
        // The manager is reset and registered before the boxes are made, so it is in place when
        // the first collider is added.
        SetGlobalManager(kManagerPhysicsManager, made.physics);
        // Statics are scanned by the collector: the world's references live there.
        static ScriptHandle<System::Object> keep[4];

        for (int i = 0; i < 8; ++i)
        {
            GameObject* box = Make("Box", true);
            // The boxes stand at x from -40 to 30 with their tops at y = -18. The projectiles
            // start at y = 0 or higher and climb.
            box->get_transform()->set_position(
                Vector3{-40.0f + 10.0f * static_cast<float>(i), -20.0f, 50.0f});
            box->AddComponent<OrvixEngine::BoxCollider>()->set_size(Vector3{4.0f, 4.0f, 4.0f});
        }

        Transform* prefab = Make("Bolt", false)->get_transform();
        auto* settings = prefab->get_gameObject()->AddComponent<ProjectileEffect>();
        // As unsigned bits, -5 is 0xFFFFFFFB: every layer but number 2. The native baseline passes
        // the same mask, so both query the same layers.
        settings->hitLayers.m_Mask = -5;
        // Long enough that the flight time does not run out, however many iterations the benchmark
        // library chooses.
        settings->maxFlightTime = 1e9f;
        // Made inactive so that the pool component has its prefabs, counts and sounds before
        // SetActive(true) turns it on below.
        GameObject* holder = Make("Pool", false);
        auto* pool = holder->AddComponent<WeaponEffectPool>();
        pool->effectPrefabs = ScriptArrayNew<Transform*>(1);
        pool->effectPrefabs->At(0) = prefab;
        // Runs parallel to the prefab array: the count at index 0 belongs to the prefab at index
        // 0. It equals the number of projectiles spawned below.
        pool->effectCounts = ScriptArrayNew<std::int32_t>(1);
        pool->effectCounts->At(0) = kProjectiles;
        pool->soundClips = ScriptArrayNew<OrvixEngine::AudioClip*>(0);
        holder->SetActive(true);
        made.projectiles = ScriptArrayNew<ProjectileEffect*>(kProjectiles);
        for (std::int32_t i = 0; i < kProjectiles; ++i)
        {
            // Side by side, flying up and away from the boxes.
            Transform* shot = pool->SpawnEffect(
                prefab, nullptr,
                Vector3{static_cast<float>(i % 20) - 10.0f, static_cast<float>(i / 20), 0.0f},
                Quaternion::Euler(-30.0f, 0.0f, 0.0f));
            made.projectiles->At(i) = shot->get_gameObject()->GetComponent<ProjectileEffect>();
        }

        GameObject* beam = Make("Lightning", true);
        auto* line = beam->AddComponent<OrvixEngine::LineRenderer>();
        // Keeps the native renderer behind the script component, so the benchmarks can check and
        // set its points without going through the script layer.
        made.line = static_cast<::LineRenderer*>(line->GetCachedPtr());
        made.lightning = beam->AddComponent<LightningBeamEffect>();
        made.lightning->pointsPer10Units = 4;
        made.lightning->jitter = 0.5f;
        made.lightning->maxBeamLength = 100.0f;

        // Past the time manager's first frames: a frame time of 1/60 s.
        for (int frame = 0; frame < 3; ++frame)
            RunTestFrame(1.0 / 60.0);
        // Its casts in those frames found nothing: the full 100 units.
        if (made.lightning->beamLength != 100.0f)
            std::abort();
        keep[0] = ScriptHandle<System::Object>(pool);
        // The handle to the array also keeps the projectiles in it alive, because the collector
        // follows the array's elements.
        keep[1] = ScriptHandle<System::Object>(made.projectiles);
        keep[2] = ScriptHandle<System::Object>(made.lightning);
        return made;
    }();
    return world;
}

void BM_ProjectileFlightFrames(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
            for (std::int32_t i = 0; i < kProjectiles; ++i)
                world.projectiles->AtUnchecked(i)->Update();
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kProjectiles);
}
BENCHMARK(BM_ProjectileFlightFrames)->Unit(benchmark::kMillisecond);

void BM_PlainNativeRaycasts(benchmark::State& state)
{
    World& world = TheWorld();
    // The rays are read once, from wherever the projectiles are when this benchmark starts, and
    // converted to native vectors before timing. They then stay fixed, so the loop measures the
    // queries without any movement.
    std::vector<Ray> rays;
    for (std::int32_t i = 0; i < kProjectiles; ++i)
    {
        const Vector3 at = world.projectiles->At(i)->get_transform()->get_position();
        const Vector3 forward = world.projectiles->At(i)->get_transform()->get_forward();
        rays.push_back(Ray(Vector3f(at.x, at.y, at.z), Vector3f(forward.x, forward.y, forward.z)));
    }
    // Twice a 300-units-a-second step at 60 fps, as the projectiles cast.
    const float length = 300.0f / 60.0f * 2.0f;
    RaycastHit hit{};
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
            for (const Ray& ray : rays)
                benchmark::DoNotOptimize(world.physics->Raycast(ray, hit, 0xFFFFFFFBu, 0, length));
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kProjectiles);
}
BENCHMARK(BM_PlainNativeRaycasts)->Unit(benchmark::kMillisecond);

void BM_LightningRedraw(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state)
        world.lightning->RedrawLine();
    // Checked after the loop, so it adds nothing to the time. A different point count would make
    // the item rate and the comparison with the baseline wrong.
    if (world.line->GetVertexCount() != kLinePoints)
        state.SkipWithError("the re-draw did not give 40 points");
    state.SetItemsProcessed(state.iterations() * kLinePoints);
}
BENCHMARK(BM_LightningRedraw);

void BM_PlainNativeLinePositions(benchmark::State& state)
{
    World& world = TheWorld();
    // Draws from the engine's global random state, two numbers for each inner point, which makes
    // 76 per re-draw.
    RandomState& random = GetGlobalRandomState();
    for (auto _ : state)
    {
        world.line->SetVertexCount(kLinePoints);
        world.line->SetPosition(0, Vector3f(0.0f, 0.0f, 0.0f));
        // The first and last points are set outside this loop and stay on the axis. Inner points
        // are spaced evenly along z and shifted by up to 0.5 in x and y, the jitter set on the
        // lightning: point 13 lies at z = 100 * 13 / 39, about 33.3.
        for (int i = 1; i < kLinePoints - 1; ++i)
            world.line->SetPosition(i,
                                    Vector3f(RandomRangeFloat(random, -0.5f, 0.5f),
                                             RandomRangeFloat(random, -0.5f, 0.5f),
                                             100.0f * static_cast<float>(i) / (kLinePoints - 1)));
        world.line->SetPosition(kLinePoints - 1, Vector3f(0.0f, 0.0f, 100.0f));
    }
    state.SetItemsProcessed(state.iterations() * kLinePoints);
}
BENCHMARK(BM_PlainNativeLinePositions);
} // namespace

BENCHMARK_MAIN();
