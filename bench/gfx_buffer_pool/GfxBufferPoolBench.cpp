// GLES buffers on Mesa's software rasterizer (headless), both measurements
// beside their baseline, plain glBufferData of the same 1,000 x 4 KB into
// fresh GL buffers (BM_FreshGLBufferData):
// - dynamic streaming: per frame 1,000 writes of 4 KB into one dynamic
//   vertex buffer, each drawn (in flight) before the next, then a frame end;
// - acquire/release churn: 1,000 pool buffers of 4 KB taken, given storage
//   and released.
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kWrites = 1000;
constexpr int kBytes = 4096;

struct BenchDevice
{
    BenchDevice()
    {
        StartEngineBaseForTests();
        SetGLESDefaultSurfaceSize(64, 64);
        device.reset(static_cast<GfxDeviceGLES*>(CreateRealGfxDevice(kGfxRendererOpenGLES3x)));
    }
    std::unique_ptr<GfxDeviceGLES> device;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kBytes, 0x5A);
};

BenchDevice& Bench()
{
    static BenchDevice s_Bench;
    return s_Bench;
}

// Plain GL: every write gets a fresh buffer with the bytes.
void FreshBufferData(const GLFunctions& gl, const void* bytes)
{
    GLuint name = 0;
    gl.GenBuffers(1, &name);
    gl.BindBuffer(GL_ARRAY_BUFFER, name);
    gl.BufferData(GL_ARRAY_BUFFER, kBytes, bytes, GL_DYNAMIC_DRAW);
    gl.DeleteBuffers(1, &name);
}

void BM_DynamicStreaming_Pool(benchmark::State& state)
{
    GfxDeviceGLES* device = Bench().device.get();
    if (device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    VertexBuffer* buffer = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(buffer, kGfxBufferUsageDynamic, 1, kBytes, nullptr, 0);
    auto* gles = static_cast<VertexBufferGLES*>(buffer);
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
        {
            void* target = device->BeginVertexBufferWrite(buffer, 0, kBytes);
            std::memcpy(target, Bench().bytes.data(), kBytes);
            device->EndVertexBufferWrite(buffer, kBytes);
            gles->GetDataBuffer()->MarkUsed(); // as a draw does
        }
        GetBufferPool().OnFrameEnd();
    }
    device->DeleteVertexBuffer(buffer);
    device->InvalidateState();
}
BENCHMARK(BM_DynamicStreaming_Pool);

void BM_FreshGLBufferData(benchmark::State& state)
{
    GfxDeviceGLES* device = Bench().device.get();
    if (device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    const GLFunctions& gl = device->GetApi().Functions();
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
            FreshBufferData(gl, Bench().bytes.data());
    }
    device->InvalidateState();
}
BENCHMARK(BM_FreshGLBufferData);

void BM_AcquireReleaseChurn_Pool(benchmark::State& state)
{
    GfxDeviceGLES* device = Bench().device.get();
    if (device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    BufferPoolGLES& pool = GetBufferPool();
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
        {
            DataBufferGLES* buffer = pool.AcquireBuffer(kBytes, kDataBufferDynamicVertex);
            buffer->Upload(0, kBytes, Bench().bytes.data());
            buffer->Release();
        }
    }
    device->InvalidateState();
}
BENCHMARK(BM_AcquireReleaseChurn_Pool);

} // namespace

BENCHMARK_MAIN();
