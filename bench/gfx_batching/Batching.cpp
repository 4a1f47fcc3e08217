// 1,000 small meshes (a 4-vertex quad each, its own world matrix) drawn on
// Mesa three ways in the same run:
// - DrawRenderNodesBatched merging them into dynamic batches;
// - DrawRenderNodesBatched of a static run: the same quads combined into one
//   mesh of 1,000 sub-meshes, one mesh renderer on each, drawn as one
//   multi-range draw;
// - the baseline: 1,000 separate DrawBuffers, each after its world matrix.
// Each iteration is one frame: the GPU work is finished and the dynamic
// buffers are recycled.
#include "bench/gfx_batching/GfxBatchingBench.h"

#include "Runtime/Camera/Batching/BatchRenderNodes.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "tests/Support/BatchingRenderers.h"
#include "tests/Support/EngineClasses.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kNodes = 1000;
constexpr float kSide = 0.04f;

Vector3f GridPosition(int i)
{
    return Vector3f(-0.95f + 1.9f * float(i % 40) / 40.0f, -0.95f + 1.9f * float(i / 40) / 25.0f,
                    0.0f);
}

std::vector<ColorRGBA32> Colours(std::size_t count)
{
    std::vector<ColorRGBA32> colours(count);
    for (std::size_t v = 0; v < count; ++v)
        colours[v] = ColorRGBA32(std::uint8_t(v * 40), 128, std::uint8_t(255 - v * 40));
    return colours;
}

struct Scene
{
    Scene()
    {
        // The mesh renderers need the engine's classes.
        RunStartupCallbacks();
        InitializeEngineClassesForTests();
        quad = MakeMesh({{0, 0, 0}, {kSide, 0, 0}, {0, kSide, 0}, {kSide, kSide, 0}},
                        {{0, 1, 2, 2, 1, 3}}, kPrimitiveTriangles, Colours(4));
        // The static batch mesh: every quad already in its world place.
        std::vector<Vector3f> positions;
        std::vector<std::vector<std::uint16_t>> subMeshes;
        for (int i = 0; i < kNodes; ++i)
        {
            const Vector3f at = GridPosition(i);
            const std::uint16_t first = std::uint16_t(positions.size());
            for (const Vector3f& corner : {Vector3f(0, 0, 0), Vector3f(kSide, 0, 0),
                                           Vector3f(0, kSide, 0), Vector3f(kSide, kSide, 0)})
                positions.push_back(Vector3f(at.x + corner.x, at.y + corner.y, 0));
            subMeshes.push_back({first, std::uint16_t(first + 1), std::uint16_t(first + 2),
                                 std::uint16_t(first + 2), std::uint16_t(first + 1),
                                 std::uint16_t(first + 3)});
        }
        combined = MakeMesh(positions, subMeshes, kPrimitiveTriangles, Colours(positions.size()));
        // One record for the one mesh, as a scene has one renderer record
        // per mesh it draws many times.
        record = std::make_unique<MeshRecord>(quad.get());
        for (int i = 0; i < kNodes; ++i)
        {
            RenderNode node;
            node.worldMatrix.SetTranslate(GridPosition(i));
            node.renderer = record.get();
            dynamicNodes.push_back(node);

            MeshRenderer& renderer = MakeMeshRenderer(combined.get());
            renderer.SetSubsetIndex(0, i);
            RenderNode part;
            part.worldMatrix.SetIdentity();
            part.renderer = &renderer;
            part.subMeshIndex = std::uint32_t(i);
            staticNodes.push_back(part);
        }
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelColor, 1);
    }

    MeshPtr quad;
    MeshPtr combined;
    std::unique_ptr<MeshRecord> record;
    std::vector<RenderNode> dynamicNodes;
    std::vector<RenderNode> staticNodes;
    ChannelAssigns channels;
};

Scene& GetScene()
{
    static Scene* s_Scene = new Scene();
    return *s_Scene;
}

// Ends the frame's GPU work and the frame: the dynamic buffers start over
// and the buffer pool takes back what the GPU is done with, as in a game.
void FinishFrame(GfxDeviceGLES& device)
{
    device.FinishRendering();
    device.ResetDynamicResources();
    device.EndFrame();
    device.BeginFrame();
}

void ReportDrawCalls(benchmark::State& state, GfxDeviceGLES& device)
{
    const GfxStatsCounters& counters = device.GetFrameStats().GetCounters();
    state.counters["draw_calls"] =
        benchmark::Counter(double(counters.draw.calls), benchmark::Counter::kAvgIterations);
    state.counters["batches"] = benchmark::Counter(
        double(counters.dynamicBatching.batches + counters.staticBatching.batches),
        benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kNodes);
    device.ResetFrameStats();
}

void BM_RenderNodes_DynamicBatching(benchmark::State& state)
{
    GfxDeviceGLES* device = GetBatchingBenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    Scene& scene = GetScene();
    PrepareBatchingBenchDevice(*device);
    device->ResetFrameStats();
    for (auto _ : state)
    {
        DrawRenderNodesBatched(scene.dynamicNodes.data(), kNodes, true, scene.channels);
        FinishFrame(*device);
    }
    ReportDrawCalls(state, *device);
}
BENCHMARK(BM_RenderNodes_DynamicBatching)->Unit(benchmark::kMillisecond);

void BM_RenderNodes_StaticRun(benchmark::State& state)
{
    GfxDeviceGLES* device = GetBatchingBenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    Scene& scene = GetScene();
    PrepareBatchingBenchDevice(*device);
    device->ResetFrameStats();
    for (auto _ : state)
    {
        DrawRenderNodesBatched(scene.staticNodes.data(), kNodes, true, scene.channels);
        FinishFrame(*device);
    }
    ReportDrawCalls(state, *device);
}
BENCHMARK(BM_RenderNodes_StaticRun)->Unit(benchmark::kMillisecond);

void BM_RenderNodes_SeparateDrawBuffers(benchmark::State& state)
{
    GfxDeviceGLES* device = GetBatchingBenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    Scene& scene = GetScene();
    PrepareBatchingBenchDevice(*device);
    MeshBuffers buffers;
    if (!scene.quad->GetMeshBuffers(buffers, scene.channels.GetSourceMap(), nullptr, false))
    {
        state.SkipWithError("the quad has no device buffers");
        return;
    }
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    device->ResetFrameStats();
    for (auto _ : state)
    {
        for (const RenderNode& node : scene.dynamicNodes)
        {
            device->SetWorldMatrix(node.worldMatrix);
            device->DrawBuffers(buffers.indexBuffer, buffers.vertexStreams,
                                buffers.vertexStreamCount, &range, 1, buffers.vertexDecl,
                                scene.channels);
        }
        FinishFrame(*device);
    }
    ReportDrawCalls(state, *device);
}
BENCHMARK(BM_RenderNodes_SeparateDrawBuffers)->Unit(benchmark::kMillisecond);
} // namespace
