// SelectProbesForRenderer for 10,000 renderer bounds among 64 probes on an
// 8 x 8 grid of overlapping boxes, beside a brute-force loop that computes
// the same intersection volumes of every renderer with every probe and keeps
// the two largest. Both walk the same bounds in the same order.
#include "Runtime/Base/Math/Geometry/Intersection.h"
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kRendererCount = 10000;
constexpr int kProbeGrid = 8;

struct ProbeScene
{
    std::vector<std::unique_ptr<ReflectionProbe>> probes;
    std::unique_ptr<ReflectionProbeManager> manager;
    std::vector<AABB> renderers;
};

const ProbeScene& Scene()
{
    static ProbeScene* scene = nullptr;
    if (scene != nullptr)
        return *scene;
    scene = new ProbeScene();
    scene->manager = std::make_unique<ReflectionProbeManager>();
    for (int x = 0; x < kProbeGrid; ++x)
    {
        for (int z = 0; z < kProbeGrid; ++z)
        {
            auto probe = std::make_unique<ReflectionProbe>();
            probe->position = Vector3f(x * 10.0f, 0.0f, z * 10.0f);
            // Boxes of 14 on a grid of 10: neighbours overlap.
            probe->boxSize = Vector3f(14.0f, 10.0f, 14.0f);
            probe->importance = (x + z) % 3 == 0 ? 2 : 1;
            scene->manager->AddProbe(*probe);
            scene->probes.push_back(std::move(probe));
        }
    }
    scene->manager->UpdateProbeArrays();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-5.0f, 75.0f);
    std::uniform_real_distribution<float> extent(0.2f, 3.0f);
    for (int i = 0; i < kRendererCount; ++i)
        scene->renderers.emplace_back(Vector3f(place(random), 0.0f, place(random)),
                                      Vector3f(extent(random), extent(random), extent(random)));
    return *scene;
}

void BM_SelectProbesForRenderer(benchmark::State& state)
{
    const ProbeScene& scene = Scene();
    ReflectionProbeBlendPair pair;
    for (auto _ : state)
    {
        for (const AABB& bounds : scene.renderers)
        {
            scene.manager->SelectProbesForRenderer(bounds, kInstanceIDNone, 1, pair);
            benchmark::DoNotOptimize(pair.weight);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_SelectProbesForRenderer)->Unit(benchmark::kMicrosecond);

// The baseline: every probe's overlap with every renderer, the two largest
// kept, no ordering by importance or distance and no pair filled.
void BM_BruteForceIntersectionVolumes(benchmark::State& state)
{
    const ProbeScene& scene = Scene();
    const std::vector<AABB>& boxes = scene.manager->GetCubeProbeBounds();
    for (auto _ : state)
    {
        for (const AABB& bounds : scene.renderers)
        {
            float best[2] = {0.0f, 0.0f};
            for (const AABB& box : boxes)
            {
                AABB overlap;
                if (!IntersectAABBAABB(box, bounds, overlap))
                    continue;
                const float volume = 8.0f * overlap.m_Extent.x * overlap.m_Extent.y * overlap.m_Extent.z;
                if (volume > best[0])
                {
                    best[1] = best[0];
                    best[0] = volume;
                }
                else if (volume > best[1])
                {
                    best[1] = volume;
                }
            }
            benchmark::DoNotOptimize(best);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_BruteForceIntersectionVolumes)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
