// The GLES device on Mesa's software rasterizer (headless), each measurement
// beside raw GL doing the same work in the same run:
// - state-change filtering: 10,000 redundant blend/depth/raster sets through
//   the device against the same sets issued straight to GL; the "gl_calls"
//   counter is the GL calls each path issued per iteration;
// - draw submission: 1,000 small indexed draws, each with its own world
//   matrix, through DrawBuffers against glUniformMatrix4fv + glDrawElements.
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "tests/Support/SimpleProgramGLES.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// One iteration makes this many rounds of the state sets, so the raw path, with seven GL calls a
// round, issues 70,000 calls per iteration.
constexpr int kStateSets = 10000;
constexpr int kDraws = 1000;

// Counts the state calls that reach GL by wrapping the table's entries.
struct CallCounter
{
    // The wrappers are stored as plain function pointers and so cannot capture anything; the count
    // and the real entries are therefore static.
    static inline std::int64_t calls = 0;
    static inline GLFunctions real;

    // May run only once on a table. A second call would copy the wrappers into real, and each
    // wrapper would then call itself without end. BenchDevice's constructor is the one caller.
    static void Install(GLFunctions& functions)
    {
        // The copy has to be taken before the entries are replaced. Only the eight entries set
        // below are counted; draws, uniforms and buffer calls pass through uncounted.
        real = functions;
        functions.Enable = [](GLenum cap) { ++calls, real.Enable(cap); };
        functions.Disable = [](GLenum cap) { ++calls, real.Disable(cap); };
        functions.BlendFuncSeparate = [](GLenum a, GLenum b, GLenum c, GLenum d) {
            ++calls, real.BlendFuncSeparate(a, b, c, d);
        };
        functions.BlendEquationSeparate = [](GLenum a, GLenum b) { ++calls, real.BlendEquationSeparate(a, b); };
        functions.ColorMask = [](GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
            ++calls, real.ColorMask(r, g, b, a);
        };
        functions.DepthFunc = [](GLenum f) { ++calls, real.DepthFunc(f); };
        functions.DepthMask = [](GLboolean m) { ++calls, real.DepthMask(m); };
        functions.CullFace = [](GLenum f) { ++calls, real.CullFace(f); };
    }
};

// Twelve bytes of position followed by four of colour, 16 in all. DrawScene's channel layout and
// stream stride depend on this arrangement.
struct BenchVertex
{
    float position[3];
    std::uint8_t color[4];
};

// One headless device for the whole program.
struct BenchDevice
{
    BenchDevice()
    {
        // The engine base and the surface size are set up before the device is created.
        StartEngineBaseForTests();
        SetGLESDefaultSurfaceSize(64, 64);
        device.reset(static_cast<GfxDeviceGLES*>(CreateRealGfxDevice(kGfxRendererOpenGLES3x)));
        // A failed creation leaves the pointer null. Each benchmark tests for that and skips with
        // an error, so a machine without the device still finishes the run.
        if (device != nullptr)
            CallCounter::Install(device->GetApi().MutableFunctions());
    }
    std::unique_ptr<GfxDeviceGLES> device;
};

BenchDevice& Bench()
{
    // Created at the first call, not when the benchmarks are registered, and then shared by all of
    // them. State left behind by one benchmark is therefore seen by the next.
    static BenchDevice s_Bench;
    return s_Bench;
}

struct StateObjects
{
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    const DeviceRasterState* raster;
};

// The objects are made once, before timing starts; the timed loop only passes their pointers.
StateObjects MakeStates(GfxDeviceGLES& device)
{
    GfxBlendState alpha;
    alpha.srcBlend = 5;
    alpha.dstBlend = 10;
    GfxDepthState depth;
    depth.depthFunc = 2;
    GfxRasterState raster;
    raster.cullMode = kCullFront;
    return {device.CreateBlendState(alpha), device.CreateDepthState(depth), device.CreateRasterState(raster)};
}

void BM_RedundantStateSets_Device(benchmark::State& state)
{
    GfxDeviceGLES* device = Bench().device.get();
    if (device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    const StateObjects states = MakeStates(*device);
    // The count is shared by the whole program, so it is cleared after the set-up and just before
    // the loop. What remains is what this loop causes.
    CallCounter::calls = 0;
    for (auto _ : state)
    {
        // The same three objects are set each time, so only the first round can change anything.
        // That is 30,000 device calls per iteration, and the counter shows how many GL calls get
        // through.
        for (int i = 0; i < kStateSets; ++i)
        {
            device->SetBlendState(states.blend);
            device->SetDepthState(states.depth);
            device->SetRasterState(states.raster);
        }
    }
    // kAvgIterations divides the total by the iteration count, so the figure does not depend on
    // how long the benchmark runs.
    state.counters["gl_calls"] = benchmark::Counter(static_cast<double>(CallCounter::calls),
                                                    benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RedundantStateSets_Device);

void BM_RedundantStateSets_RawGL(benchmark::State& state)
{
    GfxDeviceGLES* device = Bench().device.get();
    if (device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    // This is the same table that CallCounter wrapped, so the raw calls are counted too and carry
    // the same wrapper cost as the device's.
    const GLFunctions& gl = device->GetApi().Functions();
    CallCounter::calls = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kStateSets; ++i)
        {
            gl.Enable(GL_BLEND);
            gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
            gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            gl.Enable(GL_DEPTH_TEST);
            gl.DepthFunc(GL_LESS);
            gl.DepthMask(GL_TRUE);
            gl.CullFace(GL_FRONT);
        }
    }
    state.counters["gl_calls"] = benchmark::Counter(static_cast<double>(CallCounter::calls),
                                                    benchmark::Counter::kAvgIterations);
    // The calls above changed GL behind the device's back. Without this, the device could drop a
    // later set as redundant although GL holds another value.
    device->InvalidateState();
}
BENCHMARK(BM_RedundantStateSets_RawGL);

// Small triangles spread over the target, one world matrix each.
struct DrawScene
{
    explicit DrawScene(GfxDeviceGLES& device) : program(device.GetApi())
    {
        const BenchVertex vertices[3] = {{{-0.02f, -0.02f, 0.0f}, {255, 0, 0, 255}},
                                         {{0.02f, -0.02f, 0.0f}, {0, 255, 0, 255}},
                                         {{0.0f, 0.02f, 0.0f}, {0, 0, 255, 255}}};
        const std::uint16_t indices[3] = {0, 1, 2};
        vertexBuffer = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(vertexBuffer, kGfxBufferUsageStatic, 1, sizeof(vertices), vertices, 0);
        indexBuffer = device.CreateIndexBuffer();
        device.UpdateIndexBuffer(indexBuffer, kGfxBufferUsageStatic, 1, sizeof(indices), indices, 0);
        VertexChannelLayout layout;
        // Position starts at byte 0 and takes three floats; colour follows at 3 * 4 = 12. Both
        // must change together with BenchVertex.
        layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        layout.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
        declaration = device.GetVertexDeclaration(layout);
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelColor, 1);
        stream = {vertexBuffer, sizeof(BenchVertex)};
        range.indexCount = 3;
        range.vertexCount = 3;
        for (int i = 0; i < kDraws; ++i)
        {
            // Lays the draws out in 40 columns and 25 rows, which holds exactly 1,000. Draw 41 is
            // column 1, row 1, at about (-0.90, -0.87), and draw 999 ends at about (0.90, 0.87),
            // so with a half size of 0.02 no triangle leaves the clip range. A larger kDraws needs
            // more rows than 25.
            worlds[i].SetTranslate(Vector3f(-0.95f + 1.9f * static_cast<float>(i % 40) / 40.0f,
                                            -0.95f + 1.9f * static_cast<float>(i / 40) / 25.0f, 0.0f));
        }
    }

    // Every triangle is rasterised, whatever its winding.
    void UseNoCulling(GfxDeviceGLES& device) const
    {
        GfxRasterState noCull;
        noCull.cullMode = kCullOff;
        device.SetRasterState(device.CreateRasterState(noCull));
    }

    SimpleProgramGLES program;
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    ChannelAssigns channels;
    VertexStreamSource stream;
    DrawBuffersRange range;
    Matrix4x4f worlds[kDraws];
};

void BM_SmallDraws_Device(benchmark::State& state)
{
    GfxDeviceGLES* device = Bench().device.get();
    if (device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    DrawScene scene(*device);
    Matrix4x4f identity;
    identity.SetIdentity();
    // Earlier benchmarks share this device, so its tracked state is dropped before the scene's own
    // state is set.
    device->InvalidateState();
    scene.UseNoCulling(*device);
    scene.program.Bind(*device);
    // With projection and view as identity, the world matrix alone is the full transform. This is
    // what lets the raw path upload worlds[i] directly and still draw the same picture.
    device->SetProjectionMatrix(identity);
    device->SetViewMatrix(identity);
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            device->SetWorldMatrix(scene.worlds[i]);
            device->DrawBuffers(scene.indexBuffer, &scene.stream, 1, &scene.range, 1, scene.declaration,
                                scene.channels);
        }
        // Once per iteration and inside the timing, opposite gl.Finish() in the raw path.
        device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    state.counters["draw_calls"] = benchmark::Counter(
        static_cast<double>(device->GetFrameStats().GetCounters().draw.calls), benchmark::Counter::kAvgIterations);
    // Follows the read of the counter, so that the draws of this run are not added to the next run
    // of this benchmark.
    device->ResetFrameStats();
    // DrawScene has no destructor that frees its buffers, so each benchmark deletes them itself.
    device->DeleteVertexBuffer(scene.vertexBuffer);
    device->DeleteIndexBuffer(scene.indexBuffer);
}
BENCHMARK(BM_SmallDraws_Device)->Unit(benchmark::kMillisecond);

void BM_SmallDraws_RawGL(benchmark::State& state)
{
    GfxDeviceGLES* device = Bench().device.get();
    if (device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    DrawScene scene(*device);
    device->InvalidateState();
    scene.UseNoCulling(*device);
    const GLFunctions& gl = device->GetApi().Functions();
    // The same set-up once, then only the per-draw work.
    scene.program.Bind(*device);
    // One untimed draw through the device leaves the program, buffers and vertex layout bound. The
    // raw loop depends on these bindings and sets none of them again.
    device->DrawBuffers(scene.indexBuffer, &scene.stream, 1, &scene.range, 1, scene.declaration, scene.channels);
    const GLint mvp = scene.program.GetMvpLocation();
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            // Replaces the whole transform for each draw with no matrix product, since view and
            // projection are identity in the device path.
            gl.UniformMatrix4fv(mvp, 1, GL_FALSE, scene.worlds[i].m_Data);
            // The null pointer is an offset of 0 into the bound index buffer, not an address; it
            // is valid only because that buffer is still bound.
            gl.DrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
        }
        // Blocks until GL has completed the draws, so the time covers the rasterising and not just
        // the submission.
        gl.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    device->DeleteVertexBuffer(scene.vertexBuffer);
    device->DeleteIndexBuffer(scene.indexBuffer);
}
BENCHMARK(BM_SmallDraws_RawGL)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
