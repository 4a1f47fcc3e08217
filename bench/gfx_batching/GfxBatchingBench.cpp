/*
 * Creates one headless GLES device and its test program on first use and hands the same pair to
 * all batching cases. A case asks for the device first: if creation failed it is null, and there
 * is no program to bind. PrepareBatchingBenchDevice then clears what the previous case left set.
 */
#include "bench/gfx_batching/GfxBatchingBench.h"

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct BenchDevice
{
    BenchDevice()
    {
        StartEngineBaseForTests();
        SetGLESDefaultSurfaceSize(64, 64);
        device = static_cast<GfxDeviceGLES*>(CreateRealGfxDevice(kGfxRendererOpenGLES3x));
        if (device == nullptr)
            return;
        SetGfxDevice(device);
        // Built from the device's API, so it can only follow a successful creation.
        program = std::make_unique<SimpleProgramGLES>(device->GetApi());
    }
    GfxDeviceGLES* device = nullptr;
    std::unique_ptr<SimpleProgramGLES> program;
};

BenchDevice& Bench()
{
    // Lives until the process ends: meshes and vertex formats keep its objects.
    static BenchDevice* s_Bench = new BenchDevice();
    return *s_Bench;
}
} // namespace

GfxDeviceGLES* GetBatchingBenchDevice()
{
    return Bench().device;
}

SimpleProgramGLES& GetBatchingBenchProgram()
{
    return *Bench().program;
}

void PrepareBatchingBenchDevice(GfxDeviceGLES& device)
{
    device.InvalidateState();
    GetBatchingBenchProgram().Bind(device);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(identity);
    device.SetViewMatrix(identity);
    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(noCull));
}

BENCHMARK_MAIN();
