// The 2D queries and the contact report against plain library and engine
// calls on the same scenes:
// - 10,000 single-hit ray casts over 1,000 static unit boxes through the
//   engine's query (colliders under the start, one hit per collider, sorted),
//   beside the library's world ray cast with a plain closest-hit callback;
// - the contact report of 1,000 touching pairs (each a stay to both sides),
//   beside 1,000 plain message deliveries to the same components.
// Scenes are built once per benchmark, untimed.
//
// Counters: hits (rays that hit something; the engine's count is higher by
// the rays that start inside a box, which the library does not report),
// pairs.
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Internal/ContactFilter2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DQuery.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "tests/Support/Physics2DScenes.h"

#include <benchmark/benchmark.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr int kQueryBoxes = 1000;
constexpr int kQueryColumns = 50;
constexpr int kRays = 10000;
constexpr float kRayLength = 40.0f;

struct BenchRay
{
    Vector2f origin;
    Vector2f direction;
};

// Boxes 2 apart on a 50 x 20 grid; rays from spread-out starts (some inside
// boxes) in turning directions.
std::vector<BenchRay> StartRayScene()
{
    Physics2DScenes::StartPhysics2DScene();
    for (int i = 0; i < kQueryBoxes; ++i)
        Physics2DScenes::MakeBox2D("Box",
                                   Vector3f(float(i % kQueryColumns) * 2.0f, float(i / kQueryColumns) * 2.0f, 0.0f));
    std::vector<BenchRay> rays;
    rays.reserve(kRays);
    for (int i = 0; i < kRays; ++i)
    {
        const float angle = float(i) * 0.61803398f * 6.2831853f;
        rays.push_back({Vector2f(float(i % 97) * 1.03f, float(i % 41) * 0.97f),
                        Vector2f(std::cos(angle), std::sin(angle))});
    }
    return rays;
}

void BM_EngineRaycast(benchmark::State& state)
{
    const std::vector<BenchRay> rays = StartRayScene();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const BenchRay& ray : rays)
        {
            RaycastHit2D hit;
            hits += Physics2DQuery::Raycast(ray.origin, ray.direction, kRayLength, -1, &hit, 1, -kInfinity, kInfinity);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    Physics2DScenes::StopPhysics2DScene();
}
BENCHMARK(BM_EngineRaycast)->Unit(benchmark::kMillisecond);

class ClosestHitCallback : public b2RayCastCallback
{
public:
    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        m_Fixture = fixture;
        return fraction;
    }
    b2Fixture* m_Fixture = nullptr;
};

// Baseline: the library's ray cast keeping the closest hit, same rays.
void BM_LibraryRayCast(benchmark::State& state)
{
    const std::vector<BenchRay> rays = StartRayScene();
    b2World& world = *GetPhysics2DWorld();
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const BenchRay& ray : rays)
        {
            ClosestHitCallback callback;
            const b2Vec2 start(ray.origin.x, ray.origin.y);
            world.RayCast(&callback, start,
                          b2Vec2(start.x + ray.direction.x * kRayLength, start.y + ray.direction.y * kRayLength));
            hits += callback.m_Fixture != nullptr ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    Physics2DScenes::StopPhysics2DScene();
}
BENCHMARK(BM_LibraryRayCast)->Unit(benchmark::kMillisecond);

constexpr int kPairs = 1000;

// 1,000 resting boxes, each overlapping its own wall: 1,000 touching pairs
// after one step.
std::vector<Collider2D*> StartPairScene()
{
    Physics2DSettings& settings = Physics2DScenes::StartPhysics2DScene();
    settings.m_Gravity = Vector2f(0.0f, 0.0f);
    settings.OnAfterLoad(0);
    std::vector<Collider2D*> colliders;
    for (int i = 0; i < kPairs; ++i)
    {
        const float x = float(i % 50) * 4.0f;
        const float y = float(i / 50) * 4.0f;
        colliders.push_back(
            &Physics2DScenes::MakeBox2D("Mover", Vector3f(x, y, 0.0f), Physics2DScenes::Body2D::kDynamic));
        colliders.push_back(&Physics2DScenes::MakeBox2D("Wall", Vector3f(x + 0.5f, y, 0.0f)));
    }
    GetPhysics2DManager()->StepWorld(0.02f);
    return colliders;
}

void BM_ReportContacts(benchmark::State& state)
{
    StartPairScene();
    CollisionListener2D& listener = ContactFilter2D::Get()->GetListener();
    for (auto _ : state)
        listener.ReportContacts();
    state.counters["pairs"] = double(listener.GetPairCount());
    Physics2DScenes::StopPhysics2DScene();
}
BENCHMARK(BM_ReportContacts)->Unit(benchmark::kMicrosecond);

// Baseline: one plain message delivery per pair.
void BM_PlainDeliverMessage(benchmark::State& state)
{
    const std::vector<Collider2D*> colliders = StartPairScene();
    for (auto _ : state)
    {
        for (int i = 0; i < kPairs; ++i)
        {
            MessageData data = MessageData::FromObject(colliders[std::size_t(i) * 2 + 1], Collider2D::kClassID);
            colliders[std::size_t(i) * 2]->DeliverMessage(kMessageOnTriggerStay2D, data);
        }
    }
    state.counters["pairs"] = kPairs;
    Physics2DScenes::StopPhysics2DScene();
}
BENCHMARK(BM_PlainDeliverMessage)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
