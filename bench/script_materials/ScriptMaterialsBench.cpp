// Material property writes from script code, each beside its baseline in the
// same run: one million Material.SetFloat and Material.SetColor calls by
// property name (converted on every call) and by property ID, beside the
// engine's Orvix::Material::SetFloat and SetColor called natively with the ID.
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Scripts/OrvixEngine/Material.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"
#include "tests/Support/CountingGfxDevice.h"

#include <benchmark/benchmark.h>

namespace
{
// Times writes to one float and one colour property of a single shared material, by script call
// with a name, by script call with an ID, and by native call with the ID. Each benchmark hands its
// one write to RunMillion, which starts the engine on first use, repeats the write and counts the
// items. Material, wrapper and name strings live in statics, so all the benchmarks work on the
// same objects.
constexpr int kCallsPerIteration = 1000000;

// A material of a parsed shader with a colour and a float; the managed
// wrapper sits in static storage, which the collector scans.
Orvix::Material* s_Material = nullptr;
OrvixEngine::Material* s_Script = nullptr;
// The names are made into script strings once, so the by-name figures hold the conversion of the
// name but not the creation of a string.
System::String* s_LevelName = nullptr;
System::String* s_ColorName = nullptr;

// The lambda behind the static runs once per process and its result is remembered: after a
// failure, later calls return false again without a retry.
bool StartMaterialBench()
{
    static const bool s_Started = []
    {
        if (!StartScriptingManagerForBench("OrvixEngine.dll"))
            return false;
        // Static because its address is registered as the device and must stay valid after the
        // lambda returns.
        static CountingDevice device;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        RegisterScriptBindings();
        // The engine services are brought up before the shader and the material are created; keep
        // that order when adding a step.
        CreateFileSystem();
        AsyncReadManagerCreate();
        CreatePersistentManager();
        CreateBuiltinResources();
        InitializeBuiltinResources();
        auto* shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        // The GLSL tag keeps the inert device from making GPU programs.
        shader->SetScriptText("Shader \"Bench/Fade\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) "
                              "_Level (\"Level\", Float) = 0.5 } SubShader { Pass { "
                              "Program \"vp\" { SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" } } "
                              "Program \"fp\" { SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" } } } } }",
                              0);
        s_Material = Orvix::Material::CreateMaterial(shader, 0);
        // Failing here makes RunMillion skip the benchmark instead of writing through a null
        // material.
        if (s_Material == nullptr)
            return false;
        s_Script = reinterpret_cast<OrvixEngine::Material*>(GetOrCreateManagedWrapper(s_Material));
        s_LevelName = ScriptStringNew("_Level");
        s_ColorName = ScriptStringNew("_Color");
        return true;
    }();
    return s_Started;
}

// Being a template on the callable, this gets its own copy for each lambda, which the compiler can
// inline, so the loop adds little to the call being timed. Start-up is done before the timed loop.
template <class Calls> void RunMillion(benchmark::State& state, Calls calls)
{
    if (!StartMaterialBench())
    {
        state.SkipWithError("script runtime or material did not start");
        return;
    }
    for (auto _ : state)
    {
        // The index becomes the written value, so no write repeats the one before it. Floats hold
        // whole numbers exactly up to 16,777,216, so even 999,998 and 999,999 stay distinct.
        for (int i = 0; i < kCallsPerIteration; ++i)
            calls(i);
        // One barrier per million calls, so its own cost does not show.
        benchmark::ClobberMemory();
    }
    // Multiplied in 64 bits: 3,000 iterations already give 3,000,000,000 calls, more than a 32-bit
    // int holds.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCallsPerIteration);
}

void BM_ScriptSetFloatByName(benchmark::State& state)
{
    RunMillion(state, [](int i) { s_Script->SetFloat(s_LevelName, float(i)); });
}
BENCHMARK(BM_ScriptSetFloatByName)->Unit(benchmark::kMillisecond);

void BM_ScriptSetFloatByID(benchmark::State& state)
{
    // Resolved once outside the loop, which leaves the name conversion as the difference from the
    // by-name benchmark.
    const std::int32_t id = GetPropertyNameID("_Level");
    RunMillion(state, [id](int i) { s_Script->SetFloat(id, float(i)); });
}
BENCHMARK(BM_ScriptSetFloatByID)->Unit(benchmark::kMillisecond);

void BM_NativeSetFloat(benchmark::State& state)
{
    const std::int32_t id = GetPropertyNameID("_Level");
    // Same ID and values as the script version, but straight on the engine object, so the gap
    // between the two is the cost of the script layer.
    RunMillion(state, [id](int i) { s_Material->SetFloat(id, float(i)); });
}
BENCHMARK(BM_NativeSetFloat)->Unit(benchmark::kMillisecond);

void BM_ScriptSetColorByName(benchmark::State& state)
{
    // Only the red component follows the index; that is enough to make each colour differ from the
    // last.
    RunMillion(state, [](int i) { s_Script->SetColor(s_ColorName, OrvixEngine::Color{float(i), 0.5f, 0.25f, 1.0f}); });
}
BENCHMARK(BM_ScriptSetColorByName)->Unit(benchmark::kMillisecond);

void BM_ScriptSetColorByID(benchmark::State& state)
{
    const std::int32_t id = GetPropertyNameID("_Color");
    RunMillion(state, [id](int i) { s_Script->SetColor(id, OrvixEngine::Color{float(i), 0.5f, 0.25f, 1.0f}); });
}
BENCHMARK(BM_ScriptSetColorByID)->Unit(benchmark::kMillisecond);

void BM_NativeSetColor(benchmark::State& state)
{
    const std::int32_t id = GetPropertyNameID("_Color");
    RunMillion(state, [id](int i) { s_Material->SetColor(id, ColorRGBAf(float(i), 0.5f, 0.25f, 1.0f)); });
}
BENCHMARK(BM_NativeSetColor)->Unit(benchmark::kMillisecond);
} // namespace

// Nothing is started here: the first RunMillion does it, so a bad command line returns 1 before
// any engine set-up.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    return 0;
}
