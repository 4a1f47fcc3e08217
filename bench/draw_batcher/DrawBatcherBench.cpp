// The draw-call batcher and the depth passes' records, each beside its
// baseline in the same run:
//   - 10,000 draws of 16 materials (one applied pass each, draws grouped by
//     material as the passes sort them) through DrawCallBatcher::Add and
//     Flush on the recording device, against the same draws set up and
//     rendered one by one;
//   - the depth-pass records of 10,000 visible slots (16 materials, varied
//     depths) built and sorted, against std::sort of 10,000 plain 32-bit keys.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/Lighting/RenderLoop/DrawCallBatcher.h"
#include "Runtime/Lighting/RenderLoop/PerObjectSetup.h"
#include "Runtime/Lighting/RenderLoop/UnlitPasses.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
// With 16 materials, 10,000 draws make 625 per material, the length of each group that the batcher
// benchmark feeds in.
constexpr int kDrawCount = 10000;
constexpr int kMaterialCount = 16;

// Merges runs by summing their translations, the least a merging renderer
// reads of each entry.
class BenchRenderer : public BaseRenderer
{
public:
    BenchRenderer() : BaseRenderer(kRendererMesh) {}
    // Subset 0 adds 1, so one pass of the one-by-one baseline raises the counter by 10,000. The
    // sum also gives the loop a visible result, which keeps it from being dropped as dead work.
    void Render(int subsetIndex, const ChannelAssigns&) override { drawn += subsetIndex + 1; }
    // Answering true opens the merged path, where a run arrives in RenderMultiple instead of as
    // single Render calls.
    bool CanRenderMultiple() const override { return true; }
    void RenderMultiple(const RenderNodeRun& batch, const ChannelAssigns&) override
    {
        // Element 12 is the x translation that BenchWorld sets to the draw's index. Reading one
        // float per node touches each entry of the run without adding real rendering work.
        for (int i = 0; i < batch.nodeCount; ++i)
            sum += batch.nodes[i].worldMatrix[12];
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    InstanceID GetMaterialID(int) const override { return material; }
    void UpdateTransformInfo() override {}
    TransformInfo& Transform() { return m_TransformInfo; }

    InstanceID material = kInstanceIDNone;
    // Both totals are static, so the renderers share them and they keep growing across iterations.
    // Only their use as a sink matters, not their value.
    static inline long drawn = 0;
    static inline float sum = 0.0f;
};

// Shared scene of the four benchmarks. The applied passes and the visible entries hold pointers
// into this object and into its renderers, so it has to stay where it was built.
struct BenchWorld
{
    BenchWorld()
    {
        // The engine base and the class tables come first, because the shader below is created by
        // class ID and the materials are made from that shader.
        StartEngineBaseForTests();
        RegisterEngineClasses();
        InitializeAllClasses();
        PostInitializeAllClasses();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        const std::string pass = "Program \"vp\" { SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" } } "
                                 "Program \"fp\" { SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" } }";
        shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        // Two passes with the same programs: a plain one, and one tagged ShadowCaster.
        shader->SetScriptText("Shader \"Bench/Depth\" { SubShader { Pass { " + pass +
                                  " } Pass { Tags { \"LightMode\"=\"ShadowCaster\" } " + pass + " } } }",
                              0);
        for (int m = 0; m < kMaterialCount; ++m)
        {
            // Each pass points at its own channel set and is marked batchable. The address is that
            // of a member array, so it holds as long as the world does.
            passes[m] = AppliedPass{&channels[m], kAppliedPassBatchable};
            materials[m] = Orvix::Material::CreateMaterial(shader, 0);
        }
        renderers.reserve(kDrawCount);
        visible.entries.reserve(kDrawCount);
        std::uint32_t random = 12345;
        for (int i = 0; i < kDrawCount; ++i)
        {
            // Each renderer has its own heap block, so the raw pointer stored in the visible entry
            // stays valid however the vector changes.
            renderers.push_back(std::make_unique<BenchRenderer>());
            BenchRenderer& renderer = *renderers.back();
            renderer.Transform().worldMatrix.SetIdentity();
            renderer.Transform().worldMatrix[12] = static_cast<float>(i);
            // A linear step that wraps at 32 bits from a fixed start, so each run gets the same
            // depths and keys.
            random = random * 1664525u + 1013904223u;
            // The upper 16 bits range from 0 to 65535, which puts z between 1.0 and about 656.35.
            renderer.Transform().worldAABB.m_Center.z = 1.0f + static_cast<float>(random >> 16) * 0.01f;
            // Neighbouring slots get different materials here (0, 1, 2 and so on up to 15, then 0
            // again), unlike the grouped order of MaterialOfDraw. The depth records therefore do
            // not start out sorted by material.
            renderer.material = materials[i % kMaterialCount]->GetInstanceID();
            VisibleRendererEntry entry;
            // Assigned only after the matrix and the bounds are set, so that the entry carries the
            // finished transform.
            entry.transformInfo = renderer.Transform();
            entry.renderer = &renderer;
            visible.entries.push_back(entry);
            keys.push_back(random);
        }
    }
    RecordingGfxDevice device;
    std::vector<std::unique_ptr<BenchRenderer>> renderers;
    ChannelAssigns channels[kMaterialCount];
    AppliedPass passes[kMaterialCount];
    Shader* shader = nullptr;
    Orvix::Material* materials[kMaterialCount] = {};
    VisibleRendererList visible;
    std::vector<std::uint32_t> keys;
};

BenchWorld& World()
{
    // Built on the first call and kept until the process ends. The benchmarks call World() ahead
    // of their loops, so set-up is not timed.
    static BenchWorld s_World;
    return s_World;
}

// Maps a draw to its material group in contiguous runs: draws 0 to 624 give 0, draw 625 gives
// 10000 / 10000 = 1, and draw 9999 gives 159984 / 10000 = 15, the last valid index.
int MaterialOfDraw(int draw)
{
    return draw * kMaterialCount / kDrawCount;
}

void BM_BatcherAddAndFlush(benchmark::State& state)
{
    BenchWorld& world = World();
    for (auto _ : state)
    {
        // A new batcher per iteration, so no run carries over from the iteration before.
        DrawCallBatcher batcher;
        for (int i = 0; i < kDrawCount; ++i)
        {
            BenchRenderer& renderer = *world.renderers[static_cast<std::size_t>(i)];
            batcher.Add(renderer, renderer.Transform(), 0, world.passes[MaterialOfDraw(i)]);
        }
        // Part of the timed work: the draws still gathered when the loop ends have to be issued
        // too.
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
            // The baseline sets the world matrix for each draw, the per-draw cost that merging is
            // compared with.
            SetDeviceWorldMatrix(renderer.Transform().worldMatrix,
                                 static_cast<TransformType>(renderer.Transform().transformType));
            renderer.Render(0, *world.passes[MaterialOfDraw(i)].channels);
        }
        benchmark::DoNotOptimize(BenchRenderer::drawn);
    }
    state.SetItemsProcessed(state.iterations() * kDrawCount);
}
BENCHMARK(BM_RenderOneByOneBaseline)->Unit(benchmark::kMicrosecond);

void BM_DepthRecordsBuildAndSort(benchmark::State& state)
{
    BenchWorld& world = World();
    Matrix4x4f worldToCamera;
    worldToCamera.SetIdentity();
    // Kept outside the loop so that its storage can be reused between iterations.
    dynamic_array<UnlitDrawRecord> records(kMemTempAlloc);
    for (auto _ : state)
    {
        BuildSceneDepthRecords(world.visible, worldToCamera, nullptr, -1, records);
        benchmark::DoNotOptimize(records.data());
    }
    // Looks at the last iteration's result. Equality also requires the call to replace earlier
    // records, since appending would give a multiple of 10,000.
    if (records.size() != static_cast<std::size_t>(kDrawCount))
        state.SkipWithError("not every slot made a record");
    state.SetItemsProcessed(state.iterations() * kDrawCount);
}
BENCHMARK(BM_DepthRecordsBuildAndSort)->Unit(benchmark::kMicrosecond);

void BM_SortPlainKeysBaseline(benchmark::State& state)
{
    BenchWorld& world = World();
    std::vector<std::uint32_t> keys;
    for (auto _ : state)
    {
        // Restores the unsorted order, as otherwise later iterations would sort sorted keys. The
        // copy is timed along with the sort.
        keys = world.keys;
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * kDrawCount);
}
BENCHMARK(BM_SortPlainKeysBaseline)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
