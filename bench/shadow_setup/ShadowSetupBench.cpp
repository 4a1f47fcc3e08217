// Directional shadow set-up for a four-cascade light over 1,000 casters: the
// caster bounds grown box by box, then the cascades fitted in the stable and
// the receiver-fitted modes, beside a plain loop that only unions the same
// boxes, in the same run.
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Lighting/ShadowMaps/ShadowProjection.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int kCasterCount = 1000;

struct SetupScene
{
    std::vector<AABB> casters;
    CascadeFitParams params;
};

const SetupScene& GetScene()
{
    static const SetupScene scene = []
    {
        SetupScene s;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> position(-80.0f, 80.0f);
        std::uniform_real_distribution<float> size(0.5f, 3.0f);
        for (int i = 0; i < kCasterCount; ++i)
            s.casters.emplace_back(Vector3f(position(random), size(random), position(random) - 80.0f),
                                   Vector3f(size(random), size(random), size(random)));
        CascadeFitParams& p = s.params;
        p.fieldOfView = 60.0f;
        p.aspect = 16.0f / 9.0f;
        p.nearDistance = 0.3f;
        p.farDistance = 1000.0f;
        p.shadowDistance = 150.0f;
        p.cameraToWorld.SetTranslate(Vector3f(0.0f, 2.0f, 0.0f));
        Matrix4x4f projection, viewProjection, worldToCamera;
        projection.SetPerspective(p.fieldOfView, p.aspect, p.nearDistance, p.farDistance);
        InvertMatrix4x4Full(p.cameraToWorld, worldToCamera);
        MulMatrix4x4(projection, worldToCamera, viewProjection);
        InvertMatrix4x4Full(viewProjection, p.clipToWorld);
        const float c = std::cos(0.6f), sn = std::sin(0.6f);
        p.lightRotation = Quaternionf(sn, 0.0f, 0.0f, c);
        p.receiverBounds = MinMaxBox(Vector3f(-90.0f, -1.0f, -170.0f), Vector3f(90.0f, 4.0f, 10.0f));
        p.splits.cascadeCount = 4;
        const float ratios[5] = {0.0f, 0.067f, 0.2f, 0.467f, 1.0f};
        for (int k = 0; k < 5; ++k)
        {
            p.splits.ratios[k] = ratios[k];
            p.splits.distances[k] = p.nearDistance + (p.shadowDistance - p.nearDistance) * ratios[k];
        }
        p.mapWidth = 4096;
        p.mapHeight = 4096;
        return s;
    }();
    return scene;
}

MinMaxBox UnionCasterBounds(const std::vector<AABB>& casters)
{
    MinMaxBox bounds;
    for (const AABB& box : casters)
    {
        bounds.Encapsulate(box.m_Center - box.m_Extent);
        bounds.Encapsulate(box.m_Center + box.m_Extent);
    }
    return bounds;
}

void BM_PlainCasterBoundsUnion(benchmark::State& state)
{
    const SetupScene& scene = GetScene();
    for (auto _ : state)
    {
        MinMaxBox bounds = UnionCasterBounds(scene.casters);
        benchmark::DoNotOptimize(bounds);
    }
    state.SetItemsProcessed(state.iterations() * kCasterCount);
}
BENCHMARK(BM_PlainCasterBoundsUnion);

void BM_FitFourCascades(benchmark::State& state)
{
    const SetupScene& scene = GetScene();
    CascadeFitParams params = scene.params;
    params.projectionMode = int(state.range(0));
    CascadeFitResult result;
    for (auto _ : state)
    {
        params.casterBounds = UnionCasterBounds(scene.casters);
        FitDirectionalCascades(params, result);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kCasterCount);
}
BENCHMARK(BM_FitFourCascades)->Arg(0)->Arg(1);
} // namespace

BENCHMARK_MAIN();
