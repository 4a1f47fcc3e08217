// Applying a pass on a device that only takes the calls, each beside a
// plain loop making the same device calls in the same run:
// - a pass whose state key is served from its cache (the material's key);
// - a pass whose state refers to a property the shader does not declare, so
//   it hashes the property values at every application.
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "tests/Support/CountingGfxDevice.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

namespace
{
// Measures what applying a shader pass costs beyond the device calls it makes. The fixture builds
// two passes that differ only in the property their blend and cull states refer to: one property
// is set in the default sheet, the other is not. Setup collects the state properties, hashes them
// into a key and creates the device states for that key, and this order matters because the cached
// benchmark passes the key back in. The baseline takes the programs and states out of the cached
// pass and hands them to the device directly.
class PlainProgram : public GpuProgram
{
};

// Takes the state calls and hands out one state object per kind.
class SinkDevice : public CountingDevice
{
public:
    // Each creation overwrites the one stored object and returns the same address, so cache
    // entries for different keys share it. That is enough here because the setters look only at
    // the pointer.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& s) override { return &(blend = {s}); }
    const DeviceDepthState* CreateDepthState(GfxDepthState s) override { return &(depth = {s}); }
    const DeviceStencilState* CreateStencilState(const GfxStencilState& s) override { return &(stencil = {s}); }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& s) override { return &(raster = {s}); }
    void SetBlendState(const DeviceBlendState* s) override { benchmark::DoNotOptimize(s); }
    void SetDepthState(const DeviceDepthState* s) override { benchmark::DoNotOptimize(s); }
    void SetRasterState(const DeviceRasterState* s) override { benchmark::DoNotOptimize(s); }
    void SetStencilState(const DeviceStencilState* s, int ref) override
    {
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(ref);
    }
    // Passing one program to DoNotOptimize keeps the call from being reduced to nothing.
    void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const*,
                              const Glintform::PropertySheet* const*) override
    {
        benchmark::DoNotOptimize(programs[1]);
    }

    DeviceBlendState blend;
    DeviceDepthState depth;
    DeviceStencilState stencil;
    DeviceRasterState raster;
};

struct Bench
{
    Bench()
    {
        StartEngineBaseForTests();
        device = new SinkDevice;
        // The device must be in place before the passes are made, since MakePass already asks for
        // device states.
        SetGfxDevice(device);
        defaults = Glintform::PropertySheet::Create(kMemShader);
        // The value has to be in the defaults before they are copied into the material and before
        // MakePass resolves states against them.
        defaults->SetFloat(Glintform::FastPropertyName{GetPropertyNameID("_SrcBlend")}, 5.0f);
        material = Glintform::PropertySheet::CreateCopy(kMemShader, *defaults);
        cached = MakePass("_SrcBlend");
        perDraw = MakePass("_BenchUndeclaredCull");
        std::vector<std::int32_t> properties;
        // Fills the list of properties the pass state depends on; the hash on the next line reads
        // that list, so the two cannot be swapped.
        cached->GetState().CollectStateProperties(defaults, properties);
        key = StatePropertyHash(properties, material, GetGlobalShaderState());
        // Creates the states under this key ahead of time, so that Apply with the same key and
        // material finds them ready.
        cached->GetState().EnsureDeviceStates(key, material, GetGlobalShaderState());
        // The list is not used afterwards. The call is made so that this pass has also had its
        // state properties collected against the defaults.
        std::vector<std::int32_t> ignored;
        perDraw->GetState().CollectStateProperties(defaults, ignored);
    }

    // Builds a pass with one variant without keywords for each of stages 1 and 2, whose source
    // blend factor and cull mode both come from the given property.
    Glintform::Pass* MakePass(const char* property)
    {
        auto* pass = new Glintform::Pass(Glintform::kPassNormal);
        for (int stage : {1, 2})
        {
            Glintform::Program* program = Glintform::Program::Create(1, stage);
            auto* variant = new Glintform::SubProgram("", nullptr);
            variant->SetGpuProgram(new PlainProgram);
            program->AddSubProgram(variant);
            pass->GetState().SetProgram(stage, program);
            // Drops this function's own reference; the pass state keeps the program, as the later
            // GetProgram calls rely on.
            program->Release();
        }
        pass->GetState().m_Blend[Glintform::PassState::kSrcColor] =
            ShaderPropertyValue::Property(GetPropertyNameID(property));
        pass->GetState().m_Cull = ShaderPropertyValue::Property(GetPropertyNameID(property));
        // Makes a first set of states under key 0, resolved from the defaults alone.
        pass->GetState().EnsureDeviceStates(0, defaults, GetGlobalShaderState());
        return pass;
    }

    SinkDevice* device;
    Glintform::PropertySheet* defaults;
    Glintform::PropertySheet* material;
    Glintform::Pass* cached;
    Glintform::Pass* perDraw;
    std::uint32_t key = 0;
};

Bench& GetBench()
{
    static Bench bench;
    return bench;
}

void BM_PassApplyCachedKey(benchmark::State& state)
{
    Bench& bench = GetBench();
    // The key was worked out during setup, so no hashing by the caller is included in the time.
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.cached->Apply(bench.key, bench.material, GetGlobalShaderState(), nullptr));
}
BENCHMARK(BM_PassApplyCachedKey);

void BM_PassApplyHashedPerDraw(benchmark::State& state)
{
    Bench& bench = GetBench();
    // Key 0 is passed because no key made in advance can stand for a state that depends on an
    // undeclared property.
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.perDraw->Apply(0, bench.material, GetGlobalShaderState(), nullptr));
}
BENCHMARK(BM_PassApplyHashedPerDraw);

// Baseline: the same device calls made directly.
void BM_PlainDeviceCalls(benchmark::State& state)
{
    Bench& bench = GetBench();
    GfxDevice& device = *bench.device;
    // Setup ensured the states for key 0 first and for bench.key second, so the newest entry is
    // taken.
    const PassStateCacheEntry& entry = bench.cached->GetState().GetCacheEntries().back();
    // Zeroed arrays leave every stage other than 1 and 2 null.
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const Glintform::PropertySheet* sheets[kShaderTypeCount] = {};
    for (int stage : {1, 2})
    {
        Glintform::SubProgram* variant = bench.cached->GetState().GetProgram(stage)->GetSubProgram(0);
        programs[stage] = variant->GetGpuProgram();
        params[stage] = &variant->GetParameters();
        sheets[stage] = bench.material;
    }
    for (auto _ : state)
    {
        // One shader call and four state calls per iteration, with everything they need looked up
        // before the loop.
        device.SetShadersMainThread(programs, params, sheets);
        device.SetBlendState(entry.blend);
        device.SetDepthState(entry.depth);
        device.SetRasterState(entry.raster);
        device.SetStencilState(entry.stencil, 0);
    }
}
BENCHMARK(BM_PlainDeviceCalls);
} // namespace

BENCHMARK_MAIN();
