// Encode-and-replay cost of the device-operation commands: a blend-state
// set, a program set with a 256-byte value block and a two-stream draw,
// through a threaded client whose worker replays them onto the recording
// device, beside the same calls made on that device directly in the run.
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/ShaderProperties/GpuProgramValues.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "tests/Support/RecordingThreadableDevice.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace
{
constexpr int kCalls = 10000;

// What each case draws with, made on the device it draws through.
struct Scene
{
    explicit Scene(GfxDevice& device) : program(kShaderImplGLSL)
    {
        blend = device.CreateBlendState(GfxBlendState());
        // Vector parameters until the values take 256 bytes.
        for (int i = 0; params.GetValueSize() < 256; ++i)
            params.AddVectorParam(("_V" + std::to_string(i)).c_str(), 1000 + i, i, kGpuValueFloat,
                                  4, -1, nullptr);
        params.MakeReady();
        const std::uint32_t vertices[16] = {};
        for (VertexBuffer*& buffer : buffers)
        {
            buffer = device.CreateVertexBuffer();
            device.UpdateVertexBuffer(buffer, kGfxBufferUsageStatic, 1, sizeof(vertices), vertices,
                                      0);
        }
        VertexChannelLayout layout{};
        layout.channels[0].dimension = 3;
        declaration = device.GetVertexDeclaration(layout);
        range.vertexCount = 3;
    }
    void Release(GfxDevice& device)
    {
        for (VertexBuffer* buffer : buffers)
            device.DeleteVertexBuffer(buffer);
    }

    const DeviceBlendState* blend = nullptr;
    GpuProgram program;
    GpuProgramParameters params;
    VertexBuffer* buffers[2] = {};
    VertexDeclaration* declaration = nullptr;
    DrawBuffersRange range;
    ChannelAssigns channels;
};

enum Case
{
    kBlend,
    kShaders,
    kDraw
};

void Call(GfxDevice& device, Scene& scene, Case which)
{
    switch (which)
    {
    case kBlend:
        device.SetBlendState(scene.blend);
        break;
    case kShaders:
    {
        GpuProgram* programs[kShaderTypeCount] = {nullptr, &scene.program};
        const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &scene.params};
        const Glintform::PropertySheet* sheets[kShaderTypeCount] = {};
        // As the pass code hands them; the client prepares the values into
        // its stream.
        SetShadersOnDevice(device, programs, params, sheets);
        break;
    }
    case kDraw:
    {
        const VertexStreamSource streams[2] = {{scene.buffers[0], 16}, {scene.buffers[1], 8}};
        device.DrawBuffers(nullptr, streams, 2, &scene.range, 1, scene.declaration, scene.channels);
        break;
    }
    }
}

class ThreadableRecordingDevice : public RecordingThreadableDevice
{
public:
    ThreadableRecordingDevice() { m_ThreadableShaders = true; }
};

void BM_CommandDirect(benchmark::State& state)
{
    const auto which = static_cast<Case>(state.range(0));
    // Through an opaque pointer, so the empty calls are not inlined away.
    std::unique_ptr<GfxDevice> device(new ThreadableRecordingDevice());
    GfxDevice* opaque = device.get();
    benchmark::DoNotOptimize(opaque);
    Scene scene(*opaque);
    for (auto _ : state)
    {
        for (int i = 0; i < kCalls; ++i)
            Call(*opaque, scene, which);
        benchmark::ClobberMemory();
    }
    scene.Release(*opaque);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kCalls);
}

GfxDevice* CreateThreadableRecordingDevice(int)
{
    return new ThreadableRecordingDevice();
}

// The calls written by the client and replayed by the worker thread; the
// time runs until the worker has replayed the last one.
void BM_CommandThreaded(benchmark::State& state)
{
    const auto which = static_cast<Case>(state.range(0));
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, CreateThreadableRecordingDevice);
    std::unique_ptr<GfxDevice> client(
        CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded));
    Scene scene(*client);
    for (auto _ : state)
    {
        for (int i = 0; i < kCalls; ++i)
            Call(*client, scene, which);
        client->WaitOnCPUFence(client->InsertCPUFence());
    }
    scene.Release(*client);
    client->WaitOnCPUFence(client->InsertCPUFence());
    state.counters["valueBytes"] = scene.params.GetValueSize();
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kCalls);
}

// Arguments: 0 SetBlendState, 1 SetShadersMainThread, 2 two-stream DrawBuffers.
BENCHMARK(BM_CommandDirect)->Arg(kBlend)->Arg(kShaders)->Arg(kDraw)->UseRealTime();
BENCHMARK(BM_CommandThreaded)->Arg(kBlend)->Arg(kShaders)->Arg(kDraw)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
