// Replaying a recorded display list of 50 state and draw commands whose
// program reads six values from the global sheet (patched at each replay),
// beside making the same 50 calls through the threaded client, in one run.
// The worker replays onto the recording device; the time runs until it has
// played the last command.
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/GpuProgramValues.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "tests/Support/RecordingThreadableDevice.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace
{
// Both benchmarks build the same scene on a fresh threaded client and time 1,000 plays of it per
// iteration. One records the scene once and calls the finished list; the other issues the scene's
// commands again for each play. Every iteration ends by waiting on a fence, so the worker's share
// is inside the measured time. The global shader state is shared by the whole process, and each
// scene writes its values there before anything is drawn or recorded.
constexpr int kCommands = 50;
constexpr int kPatchedValues = 6;
constexpr int kPlays = 1000;

class ThreadableRecordingDevice : public RecordingThreadableDevice
{
public:
    // Set during construction, so the flag already holds when the creator function hands the
    // device over.
    ThreadableRecordingDevice() { m_ThreadableShaders = true; }
};

GfxDevice* CreateThreadableRecordingDevice(int)
{
    return new ThreadableRecordingDevice();
}

// What the 50 commands use, made on the client.
struct Scene
{
    explicit Scene(GfxDevice& device) : program(kShaderImplGLSL)
    {
        // Created only when absent, because the state outlives a single benchmark; the second
        // scene finds it in place and rewrites the same values.
        if (GetGlobalShaderState().GetProperties() == nullptr)
            GlobalShaderState::Create();
        for (int i = 0; i < kPatchedValues; ++i)
        {
            // The same number names the program parameter and the global property, which ties the
            // two together. For i = 2, name 31002 sits at index 2 and holds (2, 1, 2, 3).
            const std::int32_t name = 31000 + i;
            params.AddVectorParam(("_G" + std::to_string(i)).c_str(), name, i, kGpuValueFloat, 4,
                                  -1, nullptr);
            GetGlobalShaderState().GetProperties()->SetVector(Glintform::FastPropertyName{name},
                                                              Vector4f(float(i), 1, 2, 3));
        }
        params.MakeReady();
        blend = device.CreateBlendState(GfxBlendState());
        // 64 zero bytes, which at the 16-byte stride used in Draw make four vertices; the range
        // draws three.
        const std::uint32_t vertices[16] = {};
        buffer = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(buffer, kGfxBufferUsageStatic, 1, sizeof(vertices), vertices, 0);
        VertexChannelLayout layout{};
        layout.channels[0].dimension = 3;
        declaration = device.GetVertexDeclaration(layout);
        range.vertexCount = 3;
    }

    // The program first, then blend states and draws in turn.
    void Draw(GfxDevice& device)
    {
        // Only slot 1 is filled; the other stages stay null.
        GpuProgram* programs[kShaderTypeCount] = {nullptr, &program};
        const GpuProgramParameters* sets[kShaderTypeCount] = {nullptr, &params};
        const Glintform::PropertySheet* sheets[kShaderTypeCount] = {};
        SetShadersOnDevice(device, programs, sets, sheets);
        const VertexStreamSource stream{buffer, 16};
        // Starts at 1 because the program set above is the first command. Odd steps give 25 blend
        // states and even steps 24 draws, so 1 + 25 + 24 = 50.
        for (int i = 1; i < kCommands; ++i)
        {
            if (i % 2 == 1)
                device.SetBlendState(blend);
            else
                device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);
        }
    }

    GpuProgram program;
    GpuProgramParameters params;
    const DeviceBlendState* blend = nullptr;
    VertexBuffer* buffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    DrawBuffersRange range;
    ChannelAssigns channels;
};

std::unique_ptr<GfxDeviceClient> MakeClient()
{
    // Registered before the client is created, so that the renderer type resolves to the recording
    // device.
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, CreateThreadableRecordingDevice);
    return std::unique_ptr<GfxDeviceClient>(static_cast<GfxDeviceClient*>(
        CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded)));
}

void BM_DisplayListReplay(benchmark::State& state)
{
    std::unique_ptr<GfxDeviceClient> client = MakeClient();
    Scene scene(*client);
    // Recording happens once, outside the timing loop, so its cost is not part of the result.
    client->BeginRecording();
    scene.Draw(*client);
    GfxDisplayList* list = nullptr;
    if (!client->EndRecording(list, GetGlobalShaderState()))
    {
        state.SkipWithError("the list was not kept");
        return;
    }
    auto* threaded = static_cast<ThreadedDisplayList*>(list);
    // Added up over all patch kinds and reported as a counter, to show how many patches the list
    // carries.
    std::size_t patches = 0;
    for (const std::vector<DisplayListPatch>& kind : threaded->GetPatches())
        patches += kind.size();
    for (auto _ : state)
    {
        for (int i = 0; i < kPlays; ++i)
            list->Call(GetGlobalShaderState());
        // Without this wait the loop would time only the handing over of commands, not their
        // replay.
        client->WaitOnCPUFence(client->InsertCPUFence());
    }
    // The last wait has passed, so the worker has finished replaying when the list is released.
    threaded->Release();
    client->DeleteVertexBuffer(scene.buffer);
    // Lets the worker carry out the buffer's deletion before the client is destroyed at the end of
    // the function.
    client->WaitOnCPUFence(client->InsertCPUFence());
    state.counters["patches"] = double(patches);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kPlays * kCommands);
}

// Baseline: the same 50 calls made through the client every time.
void BM_DisplayListCallsThreaded(benchmark::State& state)
{
    std::unique_ptr<GfxDeviceClient> client = MakeClient();
    Scene scene(*client);
    for (auto _ : state)
    {
        for (int i = 0; i < kPlays; ++i)
            scene.Draw(*client);
        client->WaitOnCPUFence(client->InsertCPUFence());
    }
    client->DeleteVertexBuffer(scene.buffer);
    client->WaitOnCPUFence(client->InsertCPUFence());
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kPlays * kCommands);
}

// Wall-clock time is used because much of the work runs on the worker, which the calling thread's
// CPU time would not count.
BENCHMARK(BM_DisplayListCallsThreaded)->UseRealTime();
BENCHMARK(BM_DisplayListReplay)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
