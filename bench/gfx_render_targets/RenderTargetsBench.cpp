// Render targets through the GLES device on Mesa's software rasterizer
// (headless), each beside its raw GL baseline in the same run:
// - switching among 8 render textures of 64 x 64 with a clear and a small
//   draw each, through the framebuffer cache, beside creating, attaching
//   and deleting a GL framebuffer per pass for the same clears and draws;
// - ReadbackImage of a 256 x 256 RGBA32 target, beside glReadPixels of it.
// Each iteration ends with glFinish so every path pays for its GPU work.
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/SimpleProgramGLES.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// The four benchmarks borrow one lazily built device, which holds eight small targets, one larger
// readback target and the buffers of a single triangle. The two switching benchmarks share Draw(),
// which draws into whatever framebuffer is current; the baseline leaves the device on its back
// buffer and swaps raw framebuffers underneath it. The two readback benchmarks read the same
// surface, once through the device and once through glReadPixels. Raw GL calls change state behind
// the device's back, so the switching baseline ends by invalidating what the device remembers.
constexpr int kTargetCount = 8;
constexpr int kTargetSize = 64;
constexpr int kReadbackSize = 256;

// 16 bytes with the colour at offset 12. The channel layout in the constructor and the stride in
// Draw() both depend on this, so a change here has to be made there too.
struct Vertex
{
    float position[3];
    std::uint8_t color[4];
};

struct BenchDevice
{
    BenchDevice()
    {
        StartEngineBaseForTests();
        SetGLESDefaultSurfaceSize(64, 64);
        device.reset(static_cast<GfxDeviceGLES*>(CreateRealGfxDevice(kGfxRendererOpenGLES3x)));
        // Leaves the other members null; callers reach them only through BenchOrSkip, which tests
        // the device first.
        if (device == nullptr)
            return;
        program = std::make_unique<SimpleProgramGLES>(device->GetApi());
        const Vertex vertices[3] = {{{-1.0f, -1.0f, 0.0f}, {255, 0, 0, 255}},
                                    {{1.0f, -1.0f, 0.0f}, {0, 255, 0, 255}},
                                    {{0.0f, 1.0f, 0.0f}, {0, 0, 255, 255}}};
        const std::uint16_t indices[3] = {0, 1, 2};
        vertexBuffer = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(vertexBuffer, kGfxBufferUsageStatic, 1, sizeof(vertices), vertices, 0);
        indexBuffer = device->CreateIndexBuffer();
        device->UpdateIndexBuffer(indexBuffer, kGfxBufferUsageStatic, 1, sizeof(indices), indices, 0);
        VertexChannelLayout layout;
        // The position starts at byte 0 and the colour at byte 12, after three 4-byte floats, both
        // in stream 0.
        layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        layout.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
        declaration = device->GetVertexDeclaration(layout);
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelColor, 1);
        // The loop variable is a reference to the pointer, so the new surface is stored in the
        // array. Each surface gets a texture ID of its own.
        for (RenderSurfaceBase*& target : targets)
            target = device->CreateRenderColorSurface(device->CreateTextureID(), kTargetSize, kTargetSize, 1, 1, 2,
                                                      kRTFormatARGB32, 0);
        readback = device->CreateRenderColorSurface(device->CreateTextureID(), kReadbackSize, kReadbackSize, 1, 1, 2,
                                                    kRTFormatARGB32, 0);
    }

    // Sets neither a render target nor a viewport, which lets the raw baseline draw through the
    // device into a framebuffer the device knows nothing about.
    void Draw()
    {
        program->Bind(*device);
        VertexStreamSource stream{vertexBuffer, sizeof(Vertex)};
        // Only the counts are set, three indices over three vertices; the other fields keep their
        // defaults.
        DrawBuffersRange range;
        range.indexCount = 3;
        range.vertexCount = 3;
        device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, channels);
    }

    std::unique_ptr<GfxDeviceGLES> device;
    std::unique_ptr<SimpleProgramGLES> program;
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    ChannelAssigns channels;
    RenderSurfaceBase* targets[kTargetCount] = {};
    RenderSurfaceBase* readback = nullptr;
};

// The shared device, or null after marking the run skipped.
BenchDevice* BenchOrSkip(benchmark::State& state)
{
    // Built on the first call and kept even if it has no device, so later benchmarks skip at once
    // instead of trying again.
    static BenchDevice s_Bench;
    if (s_Bench.device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return nullptr;
    }
    return &s_Bench;
}

// Describes one colour target; everything else in the setup keeps its default.
RenderTargetSetup Setup(RenderSurfaceBase* color)
{
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    return setup;
}

void BM_SwitchTargetsThroughFramebufferCache(benchmark::State& state)
{
    BenchDevice* found = BenchOrSkip(state);
    if (found == nullptr)
        return;
    BenchDevice& bench = *found;
    GfxDeviceGLES& device = *bench.device;
    const GfxRectInt viewport{0, 0, kTargetSize, kTargetSize};
    for (auto _ : state)
    {
        // Neighbouring passes use different surfaces, and the last of one iteration differs from
        // the first of the next, so each pass is a real switch.
        for (RenderSurfaceBase* target : bench.targets)
        {
            device.SetRenderTargets(Setup(target));
            device.SetViewport(viewport);
            device.Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
            bench.Draw();
        }
        device.GetApi().Functions().Finish();
    }
    // Counts passes, eight per iteration, so the rate can be set beside that of the raw baseline.
    state.SetItemsProcessed(state.iterations() * kTargetCount);
}
BENCHMARK(BM_SwitchTargetsThroughFramebufferCache)->Unit(benchmark::kMicrosecond);

void BM_SwitchTargetsFramebufferPerPass(benchmark::State& state)
{
    BenchDevice* found = BenchOrSkip(state);
    if (found == nullptr)
        return;
    BenchDevice& bench = *found;
    GfxDeviceGLES& device = *bench.device;
    const GLFunctions& gl = device.GetApi().Functions();
    // The GL names of the same textures the device renders to, looked up before the loop so the
    // lookup is not timed.
    GLuint textures[kTargetCount];
    for (int i = 0; i < kTargetCount; ++i)
        textures[i] = device.FindTextureRecord(bench.targets[i]->textureID)->name;
    // The draws go through the device as above; only the framebuffer
    // handling differs.
    device.SetRenderTargets(Setup(device.GetBackBufferColorSurface()));
    // Has the device apply the back-buffer target now. The draws in the loop then have no target
    // change pending that could replace the raw framebuffer.
    device.BeforeDrawCall();
    for (auto _ : state)
    {
        for (GLuint texture : textures)
        {
            GLuint framebuffer = 0;
            gl.GenFramebuffers(1, &framebuffer);
            gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            // Set by raw GL, because the device is not told about this framebuffer or its size.
            gl.Viewport(0, 0, kTargetSize, kTargetSize);
            gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            bench.Draw();
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
            // Deleting the framebuffer does not delete the attached texture, so the next iteration
            // can attach it again.
            gl.DeleteFramebuffers(1, &framebuffer);
        }
        gl.Finish();
    }
    // The raw calls changed the framebuffer binding, viewport and clear colour. Without this the
    // device could trust stale records and leave out a GL call that a later benchmark needs.
    device.InvalidateState();
    state.SetItemsProcessed(state.iterations() * kTargetCount);
}
BENCHMARK(BM_SwitchTargetsFramebufferPerPass)->Unit(benchmark::kMicrosecond);

void BM_ReadbackImage(benchmark::State& state)
{
    BenchDevice* found = BenchOrSkip(state);
    if (found == nullptr)
        return;
    BenchDevice& bench = *found;
    GfxDeviceGLES& device = *bench.device;
    // Target, viewport and clear are set up once, so the loop times the readback alone, from a
    // surface with known contents.
    device.SetRenderTargets(Setup(bench.readback));
    device.SetViewport(GfxRectInt{0, 0, kReadbackSize, kReadbackSize});
    device.Clear(kGfxClearColor, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    Image image(kReadbackSize, kReadbackSize, kTexFormatRGBA32);
    for (auto _ : state)
    {
        device.ReadbackImage(image, 0, 0, kReadbackSize, kReadbackSize, 0, 0);
        benchmark::DoNotOptimize(image.GetImageData());
    }
    // 256 * 256 * 4 = 262144 bytes per iteration, the same count as in the raw version.
    state.SetBytesProcessed(state.iterations() * kReadbackSize * kReadbackSize * 4);
}
BENCHMARK(BM_ReadbackImage)->Unit(benchmark::kMicrosecond);

void BM_RawReadPixels(benchmark::State& state)
{
    BenchDevice* found = BenchOrSkip(state);
    if (found == nullptr)
        return;
    BenchDevice& bench = *found;
    GfxDeviceGLES& device = *bench.device;
    device.SetRenderTargets(Setup(bench.readback));
    // Has the device apply the new target, so the binding queried below belongs to the readback
    // surface.
    device.BeforeDrawCall();
    const GLFunctions& gl = device.GetApi().Functions();
    // glReadPixels takes its pixels from the read framebuffer, so the framebuffer the device holds
    // at binding 0 is bound at 1 as well.
    device.GetApi().BindFramebuffer(1, device.GetApi().GetBinding(0));
    // A row is 256 * 4 = 1024 bytes, a multiple of every pack alignment GL allows, so no padding
    // is added and this size is exact.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kReadbackSize) * kReadbackSize * 4);
    for (auto _ : state)
    {
        // Reading into client memory returns only when the pixels are there, so the loop needs no
        // glFinish.
        gl.ReadPixels(0, 0, kReadbackSize, kReadbackSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * kReadbackSize * kReadbackSize * 4);
}
BENCHMARK(BM_RawReadPixels)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
