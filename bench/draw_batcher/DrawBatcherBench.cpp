// The draw-call batcher beside its baseline in the same run: 10,000 draws of
// 16 materials (one applied pass each, draws grouped by material as the
// passes sort them) through DrawCallBatcher::Add and Flush on the recording
// device, against the same draws set up and rendered one by one.
#include "Runtime/Camera/RenderLoop/DrawCallBatcher.h"
#include "Runtime/Camera/RenderLoop/PerObjectSetup.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kDrawCount = 10000;
constexpr int kMaterialCount = 16;

// Merges runs by summing their translations, the least a merging renderer
// reads of each entry.
class BenchRenderer : public BaseRenderer
{
public:
    BenchRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int subsetIndex, const ChannelAssigns&) override { drawn += subsetIndex + 1; }
    bool CanRenderMultiple() const override { return true; }
    void RenderMultiple(const void* run, const ChannelAssigns&) override
    {
        const auto& batch = *static_cast<const DrawCallBatchRun*>(run);
        for (int i = 0; i < batch.count; ++i)
            sum += batch.entries[i].worldMatrix[12];
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    InstanceID GetMaterialID(int) const override { return kInstanceIDNone; }
    void UpdateTransformInfo() override {}
    TransformInfo& Transform() { return m_TransformInfo; }

    static inline long drawn = 0;
    static inline float sum = 0.0f;
};

struct BenchWorld
{
    BenchWorld()
    {
        StartEngineBaseForTests();
        SetGfxDevice(&device);
        renderers.reserve(kDrawCount);
        for (int i = 0; i < kDrawCount; ++i)
        {
            renderers.push_back(std::make_unique<BenchRenderer>());
            renderers.back()->Transform().worldMatrix.SetIdentity();
            renderers.back()->Transform().worldMatrix[12] = static_cast<float>(i);
        }
        for (int m = 0; m < kMaterialCount; ++m)
            passes[m] = AppliedPass{&channels[m], kAppliedPassBatchable};
    }
    RecordingGfxDevice device;
    std::vector<std::unique_ptr<BenchRenderer>> renderers;
    ChannelAssigns channels[kMaterialCount];
    AppliedPass passes[kMaterialCount];
};

BenchWorld& World()
{
    static BenchWorld s_World;
    return s_World;
}

int MaterialOfDraw(int draw)
{
    return draw * kMaterialCount / kDrawCount;
}

void BM_BatcherAddAndFlush(benchmark::State& state)
{
    BenchWorld& world = World();
    for (auto _ : state)
    {
        DrawCallBatcher batcher;
        for (int i = 0; i < kDrawCount; ++i)
        {
            BenchRenderer& renderer = *world.renderers[static_cast<std::size_t>(i)];
            batcher.Add(renderer, renderer.Transform(), 0, world.passes[MaterialOfDraw(i)]);
        }
        batcher.Flush();
        benchmark::DoNotOptimize(BenchRenderer::sum);
    }
    state.SetItemsProcessed(state.iterations() * kDrawCount);
}
BENCHMARK(BM_BatcherAddAndFlush)->Unit(benchmark::kMicrosecond);

void BM_RenderOneByOneBaseline(benchmark::State& state)
{
    BenchWorld& world = World();
    for (auto _ : state)
    {
        for (int i = 0; i < kDrawCount; ++i)
        {
            BenchRenderer& renderer = *world.renderers[static_cast<std::size_t>(i)];
            SetDeviceWorldMatrix(renderer.Transform().worldMatrix,
                                 static_cast<TransformType>(renderer.Transform().transformType));
            renderer.Render(0, *world.passes[MaterialOfDraw(i)].channels);
        }
        benchmark::DoNotOptimize(BenchRenderer::drawn);
    }
    state.SetItemsProcessed(state.iterations() * kDrawCount);
}
BENCHMARK(BM_RenderOneByOneBaseline)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
