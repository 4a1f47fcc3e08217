// GPU program values on Mesa's software rasterizer (headless), for a GLSL
// program reading 24 vector parameters, each beside its baseline in the same
// run:
// - PrepareValues writing the 24 values from a material sheet, against a
//   memcpy of the same number of bytes;
// - ApplyGpuProgramGLES with unchanged values (the uniform cache sends
//   nothing) and with every value changed, against 24 raw glUniform4fv calls.
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/GpuProgramValues.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Times the two halves of feeding a GPU program: gathering values from a material into a byte
// buffer, and sending that buffer to GL. All the benchmarks share one Bench, whose constructor
// makes the device, the program, the material and the uniform locations, then a buffer of values
// and an altered copy of it. Benchmarks that use the program ask Ready before their loop and skip
// with an error if the set-up fell short. Items are parameters, 24 per iteration, so the rates of
// all five compare directly.
constexpr int kParams = 24;

// Each uniform is also a term of the sum written to color. GL may drop a uniform that does not
// affect the output, and a dropped one would have neither a location nor a value to send.
std::string ProgramText()
{
    std::string uniforms;
    // Starting from a zero vector lets every term, the first included, be appended with the same
    // leading plus sign.
    std::string sum = "vec4(0.0)";
    for (int i = 0; i < kParams; ++i)
    {
        uniforms += "uniform vec4 _Param" + std::to_string(i) + ";\n";
        sum += " + _Param" + std::to_string(i);
    }
    return "!!GLES3\n#ifdef VERTEX\n#version 300 es\nin vec4 in_POSITION0;\n"
           "void main() { gl_Position = in_POSITION0; }\n#endif\n"
           "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\n" +
           uniforms + "out vec4 color;\nvoid main() { color = " + sum + "; }\n#endif\n";
}

// One headless device and one program for the whole run.
struct Bench
{
    // Without a device the constructor stops early, leaving program null and values empty, which
    // Ready reports as false.
    Bench()
    {
        StartEngineBaseForTests();
        SetGLESDefaultSurfaceSize(16, 16);
        device = static_cast<GfxDeviceGLES*>(CreateRealGfxDevice(kGfxRendererOpenGLES3x));
        if (device == nullptr)
            return;
        // CreateGpuProgram takes no device argument, so the new device is made the current one
        // first.
        SetGfxDevice(device);
        program.reset(static_cast<GlslGpuProgramGLES*>(CreateGpuProgram(ProgramText(), output)));
        material = Glintform::PropertySheet::Create(kMemShader);
        for (int i = 0; i < kParams; ++i)
        {
            const std::string name = "_Param" + std::to_string(i);
            material->SetVector(Glintform::FastPropertyName{GetPropertyNameID(name.c_str())},
                                Vector4f(0.01f * static_cast<float>(i), 0.5f, 0.25f, 1.0f));
            // Kept in parameter order: locations[i] belongs to the uniform whose name ends in i.
            locations.push_back(device->GetApi().Functions().GetUniformLocation(program->GetGLProgram(), name.c_str()));
        }
        // The size comes from the parameters collected for the program, so PrepareValues has
        // exactly the room they ask for.
        values.resize(static_cast<std::size_t>(output.GetParameters().GetValueSize()));
        PrepareValues(output.GetParameters(), material, GetGlobalShaderState(), values.data(), values.data(), nullptr,
                      nullptr);
        // The same values, each changed: applying the two in turn sends all.
        changed = values;
        // One step of 16 bytes is one vector of four floats, and offset 12 is its w. The material
        // sets w to 1, so the copy holds 2 there while x, y and z stay the same; one differing
        // component is enough to make a vector differ.
        for (std::size_t i = 0; i < changed.size(); i += 16)
        {
            float w = 0.0f;
            // memcpy moves the float in and out of the byte buffer without breaking the aliasing
            // rules.
            std::memcpy(&w, &changed[i + 12], sizeof(w));
            w += 1.0f;
            std::memcpy(&changed[i + 12], &w, sizeof(w));
        }
    }

    // The expected size is 24 * 16 = 384 bytes. With fewer parameters in the program, the
    // baselines, which move 24 vectors, would no longer do the same amount of work.
    bool Ready() const { return program != nullptr && program->IsSupported() && values.size() == kParams * 16u; }

    GfxDeviceGLES* device = nullptr;
    CreateGpuProgramOutput output;
    std::unique_ptr<GlslGpuProgramGLES> program;
    Glintform::PropertySheet* material = nullptr;
    std::vector<GLint> locations;
    std::vector<std::uint8_t> values;
    std::vector<std::uint8_t> changed;
};

Bench& Get()
{
    // Built at the first call, which a benchmark makes before its timed loop, so the set-up is not
    // measured.
    static Bench s_Bench;
    return s_Bench;
}

void BM_PrepareValues24(benchmark::State& state)
{
    Bench& bench = Get();
    if (!bench.Ready())
        return state.SkipWithError("no GLSL program on this machine");
    // A separate destination keeps the shared values untouched for the apply benchmarks.
    std::vector<std::uint8_t> destination(bench.values.size());
    for (auto _ : state)
    {
        PrepareValues(bench.output.GetParameters(), bench.material, GetGlobalShaderState(), destination.data(),
                      destination.data(), nullptr, nullptr);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * kParams);
}
BENCHMARK(BM_PrepareValues24);

void BM_MemcpySameBytes(benchmark::State& state)
{
    Bench& bench = Get();
    std::vector<std::uint8_t> destination(kParams * 16);
    std::vector<std::uint8_t> source(kParams * 16, 1);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), destination.size());
        benchmark::DoNotOptimize(destination.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the copy.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParams);
    (void)bench;
}
BENCHMARK(BM_MemcpySameBytes);

void BM_ApplyUnchanged24(benchmark::State& state)
{
    Bench& bench = Get();
    if (!bench.Ready())
        return state.SkipWithError("no GLSL program on this machine");
    const GpuProgramParameters& params = bench.output.GetParameters();
    // One call before the loop sends the values, so even the first timed call finds nothing new.
    bench.program->ApplyGpuProgramGLES(*bench.device, params, bench.values.data());
    for (auto _ : state)
        bench.program->ApplyGpuProgramGLES(*bench.device, params, bench.values.data());
    state.SetItemsProcessed(state.iterations() * kParams);
}
BENCHMARK(BM_ApplyUnchanged24);

void BM_ApplyChanged24(benchmark::State& state)
{
    Bench& bench = Get();
    if (!bench.Ready())
        return state.SkipWithError("no GLSL program on this machine");
    const GpuProgramParameters& params = bench.output.GetParameters();
    bool flip = false;
    for (auto _ : state)
    {
        // The buffers alternate, values then changed then values again, so from the second turn on
        // each vector differs from the one sent before.
        bench.program->ApplyGpuProgramGLES(*bench.device, params, flip ? bench.changed.data() : bench.values.data());
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations() * kParams);
}
BENCHMARK(BM_ApplyChanged24);

void BM_RawUniform4fv24(benchmark::State& state)
{
    Bench& bench = Get();
    if (!bench.Ready())
        return state.SkipWithError("no GLSL program on this machine");
    const GLFunctions& f = bench.device->GetApi().Functions();
    // glUniform calls act on the program in use, so it is bound once before the loop.
    BindProgram(bench.program->GetGLProgram(), false, 0);
    bool flip = false;
    for (auto _ : state)
    {
        const std::uint8_t* values = flip ? bench.changed.data() : bench.values.data();
        // Vector i starts at byte 16 * i; the last, i = 23, covers bytes 368 to 383.
        for (int i = 0; i < kParams; ++i)
            f.Uniform4fv(bench.locations[static_cast<std::size_t>(i)], 1,
                         reinterpret_cast<const float*>(values + 16 * i));
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations() * kParams);
}
BENCHMARK(BM_RawUniform4fv24);
} // namespace

BENCHMARK_MAIN();
