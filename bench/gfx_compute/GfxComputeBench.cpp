// GLES compute on Mesa's software rasterizer (headless, OpenGL ES 3.1),
// each measurement beside its baseline in the same run:
// - a dispatch that fills a 1 MB compute buffer, then GetComputeBufferData
//   of the whole buffer, against a memcpy of 1 MB;
// - 100 null-geometry draws with four random-write buffers bound (each draw
//   binds them, stamps their writes and flushes the barrier the previous
//   draw's writes owe) against the same draws without targets; the
//   "barriers" counter is the glMemoryBarrier calls per draw, which on
//   llvmpipe flush the queued draws and so dominate the difference.
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/SimpleProgramGLES.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// One device, built on the first call to Bench(), serves the benchmarks that need GL: its
// constructor makes the fill program, the buffers and a draw program, then runs both paths once
// before any timing. The dispatch and draw benchmarks test IsReady() first and skip with an error
// when that setup stopped early. Random-write targets and the barrier count both outlive a single
// run, so the draw benchmark clears the targets when it is done and reports the count as a
// difference taken around its own loop.
constexpr std::size_t kBufferBytes = 1 << 20;
constexpr int kDraws = 100;
// Both the length of the targets array and the larger benchmark argument, so indexing the array by
// the argument stays within bounds.
constexpr int kTargets = 4;

// Each invocation writes its own index into one uint. With 64 invocations per group, 1 MB takes
// 1048576 / 4 / 64 = 4096 groups, and the last uint becomes 262143.
const char* const kFillSource =
    "#version 310 es\n"
    "layout(local_size_x = 64) in;\n"
    "layout(std430, binding = 0) buffer Values { uint values[]; };\n"
    "void main() { values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x; }\n";

// A triangle with no area: the draws cost their submission, not pixels.
const char* const kPointVertex =
    "#version 310 es\nvoid main() { gl_Position = vec4(0, 0, 0, 1); }\n";
const char* const kPlainFragment = "#version 310 es\nprecision mediump float;\nout vec4 o_color;\n"
                                   "void main() { o_color = vec4(1); }\n";

// Replaces the platform's own choice of rendering API; the constructor puts it in the platform
// table before it creates the device.
int SelectES31()
{
    return 4;
}

// Counts the barriers that reach GL by wrapping the table's entry.
struct BarrierCounter
{
    static inline std::int64_t calls = 0;
    // The entry that Install found in the table. The replacement has to be a plain function
    // pointer, so its lambda captures nothing and reaches the real function through this static.
    static inline PFNGLMEMORYBARRIERPROC real = nullptr;

    // Must run once per table: a second call would save the wrapper itself as the real entry, and
    // the wrapper would then call itself without end.
    static void Install(GLFunctions& functions)
    {
        real = functions.MemoryBarrier;
        functions.MemoryBarrier = [](GLbitfield bits) { ++calls, real(bits); };
    }
};

// One headless ES 3.1 device for the whole program.
struct BenchDevice
{
    // The platform choice and the surface size are set first because the device is created from
    // them. An early return leaves fill and program null, which IsReady() reports as false.
    BenchDevice()
    {
        StartEngineBaseForTests();
        GfxDevicePlatform platform = GetGfxDevicePlatform();
        platform.getSelectedRenderingAPI = &SelectES31;
        SetGfxDevicePlatform(platform);
        SetGLESDefaultSurfaceSize(64, 64);
        device.reset(static_cast<GfxDeviceGLES*>(CreateRealGfxDevice(kGfxRendererOpenGLES3x)));
        if (device == nullptr || !device->GetApi().Caps().hasComputeShaders)
            return;
        // Installed ahead of the warm-up, so the warm-up's barriers are counted too; readers of
        // the counter need a difference, not its absolute value.
        BarrierCounter::Install(device->GetApi().MutableFunctions());
        // The length passed includes the terminating zero of the source.
        fill = device->CreateComputeProgram(reinterpret_cast<const std::uint8_t*>(kFillSource),
                                            std::strlen(kFillSource) + 1);
        buffer = device->CreateComputeBufferID();
        device->CreateComputeBuffer(buffer, kBufferBytes / 4, 4, 0);
        // Each target holds 64 elements of 4 bytes. The draw shaders declare no storage block, so
        // these buffers are bound and tracked but no draw writes into them.
        for (ComputeBufferID& target : targets)
        {
            target = device->CreateComputeBufferID();
            device->CreateComputeBuffer(target, 64, 4, 0);
        }
        program =
            std::make_unique<SimpleProgramGLES>(device->GetApi(), kPointVertex, kPlainFragment);
        // WarmUp uses both programs without checking them, so it may only run once they are known
        // to be ready.
        if (IsReady())
            WarmUp();
    }
    // The driver compiles its shader variants on first use; none of that
    // belongs in a measurement.
    void WarmUp()
    {
        std::vector<std::uint8_t> destination(kBufferBytes);
        const ComputeBufferID buffers[] = {buffer};
        const TextureID textures[] = {0};
        const std::uint32_t indices[] = {0};
        // The list only points at the one-element arrays above, so they have to stay alive for the
        // call that takes it.
        ComputeWriteTargetList writes;
        writes.count = 1;
        writes.buffers = buffers;
        writes.textures = textures;
        writes.indexWords = indices;
        device->UpdateComputeResources(ComputeTextureList(), ComputeReadBufferList(), writes);
        device->DispatchComputeProgram(fill, kBufferBytes / 4 / 64, 1, 1);
        device->GetComputeBufferData(buffer, destination.data(), destination.size());
        program->Bind(*device);
        device->BeginFrame();
        // The first pass draws without targets and the second with all four, the two states that
        // the draw benchmark measures.
        for (int withTargets = 0; withTargets < 2; ++withTargets)
        {
            for (int i = 0; i < kTargets && withTargets != 0; ++i)
                device->SetRandomWriteTargetBuffer(i, targets[i]);
            for (int draw = 0; draw < 4; ++draw)
                device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
            device->ClearRandomWriteTargets();
        }
        device->FinishRendering();
        device->EndFrame();
    }
    ~BenchDevice()
    {
        // The compute program is destroyed through the device, and the draw program was built on
        // the device's API, so both go before the device member is released.
        if (device != nullptr)
            device->DestroyComputeProgram(fill);
        program.reset();
    }
    bool IsReady() const { return fill != nullptr && program != nullptr && program->IsReady(); }

    std::unique_ptr<GfxDeviceGLES> device;
    ComputeProgramHandle fill = nullptr;
    ComputeBufferID buffer = 0;
    ComputeBufferID targets[kTargets] = {};
    std::unique_ptr<SimpleProgramGLES> program;
};

// Built on the first call rather than at program start, so a run that selects only the memcpy
// baseline creates no GL device.
BenchDevice& Bench()
{
    static BenchDevice s_Bench;
    return s_Bench;
}

void BM_DispatchFillThenReadBack1MB(benchmark::State& state)
{
    BenchDevice& bench = Bench();
    if (!bench.IsReady())
    {
        state.SkipWithError("no OpenGL ES 3.1 context");
        return;
    }
    GfxDeviceGLES& device = *bench.device;
    std::vector<std::uint8_t> destination(kBufferBytes);
    const ComputeBufferID buffers[] = {bench.buffer};
    const TextureID textures[] = {0};
    const std::uint32_t indices[] = {0};
    ComputeWriteTargetList writes;
    writes.count = 1;
    writes.buffers = buffers;
    writes.textures = textures;
    writes.indexWords = indices;
    for (auto _ : state)
    {
        // Binding the resources is repeated in each iteration and is part of the measured time.
        device.UpdateComputeResources(ComputeTextureList(), ComputeReadBufferList(), writes);
        device.DispatchComputeProgram(bench.fill, kBufferBytes / 4 / 64, 1, 1);
        device.GetComputeBufferData(bench.buffer, destination.data(), destination.size());
        benchmark::DoNotOptimize(destination.data());
    }
    // Checks the result once, after timing. The last four bytes must hold 1048576 / 4 - 1 =
    // 262143; a destination still at its initial zeros fails. The memcpy reads a uint out of a
    // byte array without an aliasing or alignment problem.
    std::uint32_t last = 0;
    std::memcpy(&last, destination.data() + kBufferBytes - 4, 4);
    if (last != kBufferBytes / 4 - 1)
        state.SkipWithError("the dispatch did not fill the buffer");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kBufferBytes));
}
BENCHMARK(BM_DispatchFillThenReadBack1MB)->Unit(benchmark::kMicrosecond);

void BM_Memcpy1MB(benchmark::State& state)
{
    // Both vectors are written in full here, so the first touch of their memory falls outside the
    // loop.
    std::vector<std::uint8_t> source(kBufferBytes, 7);
    std::vector<std::uint8_t> destination(kBufferBytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), kBufferBytes);
        benchmark::DoNotOptimize(destination.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the repeated
        // copies.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kBufferBytes));
}
BENCHMARK(BM_Memcpy1MB)->Unit(benchmark::kMicrosecond);

// Argument: the number of random-write buffers bound (0 or 4).
void BM_NullGeometryDraws(benchmark::State& state)
{
    BenchDevice& bench = Bench();
    if (!bench.IsReady())
    {
        state.SkipWithError("no OpenGL ES 3.1 context");
        return;
    }
    GfxDeviceGLES& device = *bench.device;
    // Bound once before the loop, so the program switch is not part of the time per draw.
    bench.program->Bind(device);
    const int targets = static_cast<int>(state.range(0));
    for (int i = 0; i < targets; ++i)
        device.SetRandomWriteTargetBuffer(i, bench.targets[i]);
    device.BeginFrame();
    // Read after the setup, so barriers from the warm-up and from earlier runs are left out.
    const std::int64_t barriersBefore = BarrierCounter::calls;
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDraws; ++draw)
            device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    }
    // An average over all draws of the run: 100 barriers in an iteration of 100 draws would show
    // as 1.
    state.counters["barriers"] = static_cast<double>(BarrierCounter::calls - barriersBefore) /
                                 static_cast<double>(state.iterations() * kDraws);
    // Comes after the timed loop, so its cost is not in the result.
    device.FinishRendering();
    device.EndFrame();
    // The bindings would otherwise stay on the shared device and reach the next benchmark that
    // draws.
    device.ClearRandomWriteTargets();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kDraws);
}
BENCHMARK(BM_NullGeometryDraws)->Arg(0)->Arg(kTargets)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
