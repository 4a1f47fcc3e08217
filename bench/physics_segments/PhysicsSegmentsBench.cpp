// Particle collision's segment batch through the raycast interface.
//
// 1,000 particle-length segments (0.1 long, a particle at 5 units per
// second over a 20 ms step, falling just above a 20 x 10 grid of 200 static
// box colliders; about a tenth of them cross a box's top) cast by one
// PhysXRaycast::Intersect (one box overlap for the batch, then the segments
// against the candidates near each) beside one PhysicsManager::Raycast per
// segment (a broad-phase query each) over the same scene.
//
// Counters: segments hitting (of 1,000).
#include "Runtime/Base/Math/Geometry/Ray.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "tests/Support/EngineClasses.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kColliders = 200;
constexpr int kGridWidth = 20;
constexpr float kSpacing = 2.0f;
constexpr int kSegments = 1000;
constexpr float kSegmentLength = 0.1f;

PhysicsManager* StartScene()
{
    StartEngineObjectsForTest();
    auto* manager = static_cast<PhysicsManager*>(
        Object::CreateByClassID(PhysicsManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    SetGlobalManager(kManagerPhysicsManager, manager);
    for (int i = 0; i < kColliders; ++i)
    {
        Orvix::GameObject& gameObject = *CreateGameObjectWithComponents("Box", {"Transform"});
        gameObject.GetTransform()->SetPosition(
            Vector3f(kSpacing * float(i % kGridWidth), 0.0f, kSpacing * float(i / kGridWidth)));
        AddComponentByName(gameObject, "BoxCollider", nullptr);
    }
    return manager;
}

// Deterministic segments over the grid, each kSegmentLength long in a
// falling direction of its own.
std::vector<CollisionRay> Segments()
{
    std::vector<CollisionRay> rays(kSegments);
    std::uint32_t state = 12345u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    for (int i = 0; i < kSegments; ++i)
    {
        // Just above the boxes' tops (y = 0.5), falling.
        const Vector3f start(next() * kSpacing * kGridWidth - 0.5f, 0.45f + next() * 0.2f,
                             next() * kSpacing * (kColliders / kGridWidth) - 0.5f);
        Vector3f direction(next() - 0.5f, -0.2f - next(), next() - 0.5f);
        direction = direction / Magnitude(direction);
        rays[i].particleIndex = i;
        rays[i].start = start;
        rays[i].end = start + direction * kSegmentLength;
    }
    return rays;
}

void BM_EngineIntersectSegments(benchmark::State& state)
{
    StartScene();
    IRaycast* raycast = GetIRaycast();
    const std::vector<CollisionRay> rays = Segments();
    std::vector<CollisionHit> hits(rays.size());
    std::size_t count = 0;
    for (auto _ : state)
    {
        count = raycast->Intersect(rays.data(), rays.size(), hits.data(), 0xFFFFFFFFu, false, 0);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(count);
    StopEngineObjectsForTest();
}
BENCHMARK(BM_EngineIntersectSegments)->Unit(benchmark::kMicrosecond);

// Baseline: the closest-hit scene query once per segment.
void BM_BaselineRaycastPerSegment(benchmark::State& state)
{
    PhysicsManager* manager = StartScene();
    const std::vector<CollisionRay> rays = Segments();
    int count = 0;
    for (auto _ : state)
    {
        count = 0;
        for (const CollisionRay& ray : rays)
        {
            const Vector3f d = ray.end - ray.start;
            const float length = Magnitude(d);
            RaycastHit hit;
            count += manager->Raycast(Ray(ray.start, d / length), hit, 0xFFFFFFFFu, 0, length) ? 1 : 0;
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["hits"] = double(count);
    StopEngineObjectsForTest();
}
BENCHMARK(BM_BaselineRaycastPerSegment)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
