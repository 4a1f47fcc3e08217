// Immediate-mode drawing on the GLES device of a headless Mesa context: one
// GL.Begin(quads) / GL.End of 10,000 GL.Vertex3 calls from script code,
// beside the same primitive made with the device's immediate calls natively,
// in the same run.
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Materials/Material/ImmediateDrawSlots.h"
#include "Scripts/OrvixEngine/GL.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"
#include "tests/Support/MesaTestDevice.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kVertexCount = 10000;
constexpr int kQuadsMode = 7;

// The scripting bridge with the GL bodies and one Mesa device with the test
// program bound, made once before the first benchmark; null when no
// context could be made.
struct ScriptGLBenchWorld
{
    ScriptGLBenchWorld()
    {
        if (!StartScriptingManagerForBench("OrvixEngine.dll"))
            return;
        RegisterScriptBindings();
        device = mesa.Create(64);
        if (device == nullptr)
            return;
        SetRealGfxDevice(device);
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelColor, 1);
        Orvix::GetImmediateDrawSlots().channels = &channels;
        device->BeginFrame();
    }
    MesaDrawingDevice mesa;
    GfxDeviceGLES* device = nullptr;
    ChannelAssigns channels;
};

ScriptGLBenchWorld& World()
{
    static ScriptGLBenchWorld s_World;
    return s_World;
}

// Vertices on a small grid inside clip space, so the quads rasterise little.
float GridX(int i)
{
    return -0.5f + 0.001f * static_cast<float>(i % 100);
}

float GridY(int i)
{
    return -0.5f + 0.001f * static_cast<float>(i / 100);
}

void BM_ScriptGLVertex3(benchmark::State& state)
{
    if (World().device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    for (auto _ : state)
    {
        OrvixEngine::GL::Begin(kQuadsMode);
        for (int i = 0; i < kVertexCount; ++i)
            OrvixEngine::GL::Vertex3(GridX(i), GridY(i), 0.0f);
        OrvixEngine::GL::End();
    }
    World().device->FinishRendering();
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_ScriptGLVertex3)->Unit(benchmark::kMicrosecond);

void BM_NativeImmediateVertex(benchmark::State& state)
{
    GfxDeviceGLES* device = World().device;
    if (device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    for (auto _ : state)
    {
        device->ImmediateBegin(kPrimitiveQuads, &World().channels);
        for (int i = 0; i < kVertexCount; ++i)
            device->ImmediateVertex(GridX(i), GridY(i), 0.0f);
        device->ImmediateEnd();
    }
    device->FinishRendering();
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_NativeImmediateVertex)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Made before the first benchmark; without a GL context each benchmark
    // reports the skip.
    World();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    return 0;
}
