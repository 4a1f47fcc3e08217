// Immediate mode on the GLES device over Mesa's software rasterizer (headless):
// 10,000 strip vertices emitted one by one (flushed 768 at a time) beside one
// DrawBuffers of a prebuilt buffer holding the same 88-byte vertices, in the
// same run. Both wait for the GPU each iteration; the strip is thin, so the
// rasterizer's share stays small.
#include "bench/gfx_batching/GfxBatchingBench.h"

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kVertices = 10000;

// The device's immediate vertex: position, normal, colour, four texture
// coordinate sets.
struct ImmediateVertex
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};

// A thin strip across the target.
float StripX(int v)
{
    return -0.9f + 1.8f * static_cast<float>(v) / kVertices;
}
float StripY(int v)
{
    return (v & 1) != 0 ? 0.01f : -0.01f;
}

void BM_ImmediateStrip_10000Vertices(benchmark::State& state)
{
    GfxDeviceGLES* device = GetBatchingBenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    PrepareBatchingBenchDevice(*device);
    Matrix4x4f identity;
    device->SetWorldMatrix(identity.SetIdentity());
    for (auto _ : state)
    {
        device->ImmediateBegin(kPrimitiveTriangleStrip, nullptr);
        device->ImmediateColor(1.0f, 0.5f, 0.0f, 1.0f);
        for (int v = 0; v < kVertices; ++v)
            device->ImmediateVertex(StripX(v), StripY(v), 0.0f);
        device->ImmediateEnd();
        device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_ImmediateStrip_10000Vertices)->Unit(benchmark::kMicrosecond);

void BM_PrebuiltStrip_OneDrawBuffers(benchmark::State& state)
{
    GfxDeviceGLES* device = GetBatchingBenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    PrepareBatchingBenchDevice(*device);
    Matrix4x4f identity;
    device->SetWorldMatrix(identity.SetIdentity());
    std::vector<ImmediateVertex> vertices(kVertices);
    for (int v = 0; v < kVertices; ++v)
        vertices[v] = {{StripX(v), StripY(v), 0.0f}, {0, 0, 0}, {1.0f, 0.5f, 0.0f, 1.0f}, {}};
    VertexBuffer* buffer = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(buffer, kGfxBufferUsageStatic, 1, vertices.size() * sizeof(ImmediateVertex),
                               vertices.data(), 0);
    VertexChannelLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 24, kVertexFormatFloat, 4};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    const VertexStreamSource stream{buffer, sizeof(ImmediateVertex)};
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangleStrip;
    range.vertexCount = kVertices;
    for (auto _ : state)
    {
        device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);
        device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
    device->DeleteVertexBuffer(buffer);
}
BENCHMARK(BM_PrebuiltStrip_OneDrawBuffers)->Unit(benchmark::kMicrosecond);
} // namespace
