// Setting up a material's pass on a device that only takes the calls, beside
// applying the pass state directly with the material's sheet and key:
// - SetPass of an unchanged material;
// - SetFloat then SetPass, as a per-draw property change does;
// - PassState::Apply alone (the baseline).
// And the material's binary write and read beside a memcpy of the same bytes.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "tests/Support/CountingGfxDevice.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace
{
class PlainProgram : public GpuProgram
{
};

// The blend factor comes from _SrcBlend and the two programs read _Color and _Tint, so applying
// the pass has to look values up in the material's sheet. Nothing in the pass reads _Level, so
// changing it leaves the pass's own inputs alone.
const char* const kShaderText =
    "Shader \"Bench/Material\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) _Tint (\"Tint\", Color) = "
    "(1,1,1,1) _Level (\"Level\", Float) = 0.5 _SrcBlend (\"Src\", Float) = 1 _MainTex (\"Tex\", 2D) = \"white\" "
    "{} } SubShader { Pass { Blend [_SrcBlend] Zero "
    "Program \"vp\" { SubProgram \"gles \" { Vector 0 [_Color] \"!!GLES\nvoid main() {}\" } } "
    "Program \"fp\" { SubProgram \"gles \" { Vector 0 [_Tint] \"!!GLES\nvoid main() {}\" } } } } }";

struct Bench
{
    Bench()
    {
        StartEngineBaseForTests();
        RegisterEngineClasses();
        InitializeAllClasses();
        PostInitializeAllClasses();
        // The device is installed before the shader is created. It is a member of the static
        // Bench, so these pointers stay good for as long as the benchmarks run.
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        shader->SetScriptText(kShaderText, 0);
        // The null device makes no GPU programs: give every variant one.
        Glintform::ShaderRuntime& runtime = *shader->GetRuntimeShader();
        pass = runtime.GetSubShader(0)->GetPass(0);
        // The shader text has a vertex and a fragment program; every subprogram of each gets its
        // own PlainProgram.
        for (int stage : {1, 2})
        {
            Glintform::Program* program = pass->GetState().GetProgram(stage);
            for (int i = 0; i < program->GetSubProgramCount(); ++i)
                program->GetSubProgram(i)->SetGpuProgram(new PlainProgram);
        }
        material = Orvix::Material::CreateMaterial(shader, 0);
        material->EnableKeyword("BENCH_KEYWORD");
        // Differs from the default of 0.5 in the shader text. The keyword and this value are set
        // before the write below so that the saved bytes include them.
        material->SetFloat(GetPropertyNameID("_Level"), 0.25f);
        WriteObjectToMemory(*material, bytes, kTransferNoFlags);
    }

    CountingDevice device;
    Shader* shader = nullptr;
    Glintform::Pass* pass = nullptr;
    Orvix::Material* material = nullptr;
    dynamic_array<std::uint8_t> bytes;
};

Bench& GetBench()
{
    static Bench bench;
    return bench;
}

void BM_SetPassUnchanged(benchmark::State& state)
{
    Bench& bench = GetBench();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.material->SetPass(0, GetGlobalShaderState(), 0));
}
BENCHMARK(BM_SetPassUnchanged);

void BM_SetFloatThenSetPass(benchmark::State& state)
{
    Bench& bench = GetBench();
    // Looked up once here so that the name search is not part of the timing.
    const std::int32_t level = GetPropertyNameID("_Level");
    float value = 0.0f;
    for (auto _ : state)
    {
        // Steps through 0.125, 0.25 and so on up to 1, then back to 0. Eighths are exact in
        // binary, so the value reaches 1 exactly, and each SetFloat in the loop gets a different
        // value from the one before.
        value = value < 1.0f ? value + 0.125f : 0.0f;
        bench.material->SetFloat(level, value);
        benchmark::DoNotOptimize(bench.material->SetPass(0, GetGlobalShaderState(), 0));
    }
}
BENCHMARK(BM_SetFloatThenSetPass);

// Baseline: the pass state applied directly with the material's values.
void BM_PassStateApply(benchmark::State& state)
{
    Bench& bench = GetBench();
    // Runs before the sheet and key are fetched, so both belong to a material that has been set
    // up. They are then reused in every iteration, so the loop must not change the material.
    bench.material->SetPass(0, GetGlobalShaderState(), 0);
    const Glintform::PropertySheet* sheet = bench.material->GetPropertySheet();
    const std::uint32_t key = bench.material->GetStateKey();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            bench.pass->GetState().Apply(key, sheet, GetGlobalShaderState(), bench.shader, bench.pass));
}
BENCHMARK(BM_PassStateApply);

void BM_MaterialWrite(benchmark::State& state)
{
    Bench& bench = GetBench();
    dynamic_array<std::uint8_t> bytes;
    for (auto _ : state)
    {
        // Empties the array so that each round writes one material's bytes into it, not on top of
        // the last round's.
        bytes.clear();
        WriteObjectToMemory(*bench.material, bytes, kTransferNoFlags);
        benchmark::DoNotOptimize(bytes.data());
    }
    // Counts the bytes saved at set-up, the same figure the read and memcpy benchmarks use, so the
    // three rates can be compared.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench.bytes.size()));
}
BENCHMARK(BM_MaterialWrite);

void BM_MaterialRead(benchmark::State& state)
{
    Bench& bench = GetBench();
    // Reads go into a separate material, so the shared one keeps its values. It is created once,
    // which keeps object creation out of the timing.
    Orvix::Material* target = static_cast<Orvix::Material*>(
        Object::CreateByClassID(Orvix::Material::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    for (auto _ : state)
    {
        // Cache and reader are made anew in each round so that reading starts again at offset 0.
        // Transfer has to run between BeginReading and EndReading.
        MemoryCacheReader cache(bench.bytes);
        BinaryReader reader(kTransferNoFlags, target->GetMemoryLabel());
        reader.BeginReading(cache, 0, bench.bytes.size());
        target->Transfer(reader);
        benchmark::DoNotOptimize(reader.EndReading());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench.bytes.size()));
}
BENCHMARK(BM_MaterialRead);

// Baseline: copying the same bytes.
void BM_MemcpySameBytes(benchmark::State& state)
{
    Bench& bench = GetBench();
    dynamic_array<std::uint8_t> copy;
    // Sized before the loop so that only the copy is timed, not the allocation.
    copy.resize(bench.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), bench.bytes.data(), bench.bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Forces the copied bytes to count as used; otherwise the compiler could drop repeated
        // copies of unchanged data.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench.bytes.size()));
}
BENCHMARK(BM_MemcpySameBytes);
} // namespace

BENCHMARK_MAIN();
