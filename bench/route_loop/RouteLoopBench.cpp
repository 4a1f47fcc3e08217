// 10,000 PositionAt queries spread along a smooth route of 100 nodes on a
// circle (each scans the distances from the start), beside the same
// Catmull-Rom evaluations with the leg found by a binary search over the
// same distances.
#include "Scripts/Game/Utility/Routes/RouteLoop.h"

#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
using Kelvandor::RouteLoop;
using OrvixEngine::GameObject;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

constexpr int kQueries = 10000;
constexpr int kNodes = 100;

// Builds the route on the first call and hands the same one to both benchmarks, so they query
// identical nodes and distances. Callers fetch it before their timed loop, which keeps the set-up
// out of the figures.
RouteLoop* Route()
{
    static RouteLoop* route = []
    {
        StartBehaviourTestEngine();
        auto* holder = WrapperOf<GameObject>(CreateTestGameObject("Route", true));
        RouteLoop* made = holder->AddComponent<RouteLoop>();
        // The array has to exist at its full size before the loop, which stores by index and does
        // not append.
        made->nodes->items = ScriptArrayNew<Transform*>(kNodes);
        for (int i = 0; i < kNodes; ++i)
        {
            auto* node = WrapperOf<GameObject>(CreateTestGameObject("Node", true));
            // Equal steps round the circle: node 25 gets a quarter turn, about 1.571 radians, and
            // so lies near (0, 0, 50).
            const float angle = 6.2831853f * static_cast<float>(i) / kNodes;
            node->get_transform()->set_position(
                Vector3{50.0f * std::cos(angle), 0.0f, 50.0f * std::sin(angle)});
            made->nodes->items->At(i) = node->get_transform();
        }
        // Comes after the nodes are placed, since the route's distances and points depend on their
        // positions.
        made->Initialise();
        // One query ahead of the timing, so that anything done on a first call is not charged to a
        // benchmark.
        made->PositionAt(0.0f);
        return made;
    }();
    return route;
}

float QueryDistance(const RouteLoop& route, int i)
{
    // Query 5,000 asks for half the length, and the last, 9,999, stays just short of the full
    // length, so the queries cover one lap without repeating the start.
    return route.totalLength * static_cast<float>(i) / kQueries;
}

void BM_RoutePositionAtLinearScan(benchmark::State& state)
{
    RouteLoop* route = Route();
    for (auto _ : state)
    {
        for (int i = 0; i < kQueries; ++i)
            benchmark::DoNotOptimize(route->PositionAt(QueryDistance(*route, i)));
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_RoutePositionAtLinearScan)->Unit(benchmark::kMillisecond);

void BM_RouteCatmullRomBinarySearch(benchmark::State& state)
{
    RouteLoop* route = Route();
    // The raw pointer is held across the whole loop, which is valid only while nothing replaces
    // the cached array.
    const float* distances = &route->cachedDistances->AtUnchecked(0);
    const std::int32_t count = route->cachedDistances->Length();
    const std::int32_t n = route->nodeCount;
    for (auto _ : state)
    {
        for (int i = 0; i < kQueries; ++i)
        {
            const float d =
                OrvixEngine::Mathf::Repeat(QueryDistance(*route, i), route->totalLength);
            // lower_bound needs ascending distances and gives the first one not below d, so the
            // leg runs from the node before p to p.
            const std::int32_t p = static_cast<std::int32_t>(
                std::lower_bound(distances, distances + count, d) - distances);
            // Adding n before the remainder keeps the index from going negative: with n = 100, p =
            // 0 gives 99, where plain -1 % 100 would give -1.
            const std::int32_t i1 = (p - 1 + n) % n;
            const float t = OrvixEngine::Mathf::InverseLerp(distances[i1], distances[p], d);
            ScriptArray<Vector3>* points = route->cachedPoints;
            // The four points are the leg's ends and one neighbour on each side, wrapped round the
            // loop. With n = 100, p = 1 takes points 99, 0, 1 and 2, and p = 100 takes 98, 99, 0
            // and 1.
            benchmark::DoNotOptimize(RouteLoop::CatmullRomPoint(
                points->AtUnchecked((p - 2 + n) % n), points->AtUnchecked(i1),
                points->AtUnchecked(p % n), points->AtUnchecked((p + 1) % n), t));
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_RouteCatmullRomBinarySearch)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
