// Immediate mode on the GLES device over Mesa's software rasterizer (headless):
// 10,000 strip vertices emitted one by one (flushed 768 at a time), in the
// same run beside
// - its raw GL twin: the same 88-byte vertices written into a CPU array,
//   handed to one GL buffer with glBufferSubData and drawn, in the same
//   batches of 768 (each strip batch starts with the last two vertices of
//   the one before), with the same program;
// - one DrawBuffers of a prebuilt buffer holding all of them.
// Each iteration is one frame that waits for the GPU; the strip is thin, so
// the rasterizer's share stays small.
#include "bench/gfx_batching/GfxBatchingBench.h"

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/Internal/BufferGLES.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kVertices = 10000;
// The most vertices immediate mode buffers before it draws.
constexpr int kImmediateBatch = 768;

// The device's immediate vertex: position, normal, colour, four texture
// coordinate sets.
struct ImmediateVertex
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};

// The frame's GPU work finished and the frame ended, which lets the device's
// buffer pool take back buffers the GPU is done with.
void EndBenchFrame(GfxDeviceGLES& device)
{
    device.FinishRendering();
    device.EndFrame();
    device.BeginFrame();
}

// A thin strip across the target.
float StripX(int v)
{
    return -0.9f + 1.8f * static_cast<float>(v) / kVertices;
}
float StripY(int v)
{
    return (v & 1) != 0 ? 0.01f : -0.01f;
}

// The device prepared for the strip, or null after marking the run skipped.
GfxDeviceGLES* StripDeviceOrSkip(benchmark::State& state)
{
    GfxDeviceGLES* device = GetBatchingBenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return nullptr;
    }
    PrepareBatchingBenchDevice(*device);
    Matrix4x4f identity;
    device->SetWorldMatrix(identity.SetIdentity());
    return device;
}

// The strip's vertices as the program reads them from a buffer of
// immediate vertices: position and colour.
struct StripDraw
{
    StripDraw(GfxDeviceGLES& device, VertexBuffer* buffer) : stream{buffer, sizeof(ImmediateVertex)}
    {
        VertexChannelLayout layout;
        layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        layout.channels[kShaderChannelColor] = {0, 24, kVertexFormatFloat, 4};
        declaration = device.GetVertexDeclaration(layout);
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelColor, 1);
    }
    VertexStreamSource stream;
    VertexDeclaration* declaration = nullptr;
    ChannelAssigns channels;
};

void BM_ImmediateStrip_10000Vertices(benchmark::State& state)
{
    GfxDeviceGLES* device = StripDeviceOrSkip(state);
    if (device == nullptr)
        return;
    for (auto _ : state)
    {
        device->ImmediateBegin(kPrimitiveTriangleStrip, nullptr);
        device->ImmediateColor(1.0f, 0.5f, 0.0f, 1.0f);
        for (int v = 0; v < kVertices; ++v)
            device->ImmediateVertex(StripX(v), StripY(v), 0.0f);
        device->ImmediateEnd();
        EndBenchFrame(*device);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_ImmediateStrip_10000Vertices)->Unit(benchmark::kMicrosecond);

void BM_RawBufferSubDataStrip_10000Vertices(benchmark::State& state)
{
    GfxDeviceGLES* device = StripDeviceOrSkip(state);
    if (device == nullptr)
        return;
    VertexBuffer* buffer = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(buffer, kGfxBufferUsageDynamic, 1, kImmediateBatch * sizeof(ImmediateVertex), nullptr,
                               0);
    const StripDraw strip(*device, buffer);
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangleStrip;
    range.vertexCount = 3;
    // The program, matrices and vertex layout set up once through the
    // device; from there on only GL calls.
    device->DrawBuffers(nullptr, &strip.stream, 1, &range, 1, strip.declaration, strip.channels);
    const GLFunctions& gl = device->GetApi().Functions();
    const GLuint name = static_cast<VertexBufferGLES*>(buffer)->GetGLBuffer();
    std::vector<ImmediateVertex> batch(kImmediateBatch);
    for (auto _ : state)
    {
        gl.BindBuffer(GL_ARRAY_BUFFER, name);
        int count = 0;
        const auto draw = [&gl, &batch](int vertices) {
            gl.BufferSubData(GL_ARRAY_BUFFER, 0, vertices * sizeof(ImmediateVertex), batch.data());
            gl.DrawArrays(GL_TRIANGLE_STRIP, 0, vertices);
        };
        for (int v = 0; v < kVertices; ++v)
        {
            batch[count++] = {{StripX(v), StripY(v), 0.0f}, {0, 0, 0}, {1.0f, 0.5f, 0.0f, 1.0f}, {}};
            if (count == kImmediateBatch)
            {
                draw(count);
                // The next batch continues the strip.
                batch[0] = batch[kImmediateBatch - 2];
                batch[1] = batch[kImmediateBatch - 1];
                count = 2;
            }
        }
        if (count > 2)
            draw(count);
        EndBenchFrame(*device);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
    device->InvalidateState();
    device->DeleteVertexBuffer(buffer);
}
BENCHMARK(BM_RawBufferSubDataStrip_10000Vertices)->Unit(benchmark::kMicrosecond);

void BM_PrebuiltStrip_OneDrawBuffers(benchmark::State& state)
{
    GfxDeviceGLES* device = StripDeviceOrSkip(state);
    if (device == nullptr)
        return;
    std::vector<ImmediateVertex> vertices(kVertices);
    for (int v = 0; v < kVertices; ++v)
        vertices[v] = {{StripX(v), StripY(v), 0.0f}, {0, 0, 0}, {1.0f, 0.5f, 0.0f, 1.0f}, {}};
    VertexBuffer* buffer = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(buffer, kGfxBufferUsageStatic, 1, vertices.size() * sizeof(ImmediateVertex),
                               vertices.data(), 0);
    const StripDraw strip(*device, buffer);
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangleStrip;
    range.vertexCount = kVertices;
    for (auto _ : state)
    {
        device->DrawBuffers(nullptr, &strip.stream, 1, &range, 1, strip.declaration, strip.channels);
        EndBenchFrame(*device);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
    device->DeleteVertexBuffer(buffer);
}
BENCHMARK(BM_PrebuiltStrip_OneDrawBuffers)->Unit(benchmark::kMicrosecond);
} // namespace
