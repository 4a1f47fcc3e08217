// Loading a shader whose pass has 200 variants per stage, of which the
// conversion compiles only the first, on a device that makes no GPU
// programs: Shader::Parse (parse and conversion) beside ParseGlintform alone
// of the same text, in the same run.
#include "Runtime/Shaders/Glintform/GlintformRecords.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "tests/Support/CountingGfxDevice.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// Builds one large shader text in memory and times how long it takes to load. One benchmark runs
// the full parse on a Shader object, the other runs only the text parser and deletes its result.
// Both use the same cached text and the same lazily built fixture, which starts the engine and
// installs the device before the shader is created.
constexpr int kVariants = 200;

// Each variant gets its own keyword pair from i % 16 and i / 16: variant 37 has BENCH_A5 and
// BENCH_B2, and the last, 199, has BENCH_A7 and BENCH_B12.
std::string MakeProgram(const char* stage)
{
    std::string program = std::string("Program \"") + stage + "\" {\n";
    for (int i = 0; i < kVariants; ++i)
    {
        program += "SubProgram \"gles \" {\nKeywords { \"BENCH_A" + std::to_string(i % 16) + "\" \"BENCH_B" +
                   std::to_string(i / 16) + "\" }\nBind \"vertex\" Vertex\nVector 0 [_Color]\n"
                   "Matrix 1 [orvix_MatrixMVP]\n\"!!GLES\n#ifdef VERTEX\nattribute vec4 _glesVertex;\n"
                   "uniform mat4 glstate_matrix_mvp;\nvoid main() { gl_Position = glstate_matrix_mvp * "
                   "_glesVertex; }\n#endif\n#ifdef FRAGMENT\nuniform lowp vec4 _Color;\nvoid main() { "
                   "gl_FragColor = _Color; }\n#endif\n\"\n}\n";
    }
    return program + "}\n";
}

const std::string& BenchText()
{
    static const std::string text = "Shader \"Bench/Variants\" {\nProperties { _Color (\"Color\", Color) = (1,1,1,1) "
                                    "}\nSubShader {\nPass {\n" +
                                    MakeProgram("vp") + MakeProgram("fp") + "}\n}\n}\n";
    return text;
}

struct Bench
{
    Bench()
    {
        StartEngineBaseForTests();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        shader = NewObjectOfClass<Shader>(kMemShader, kCreateObjectDefault);
    }
    // Held by value in a static Bench, so the pointers given to the engine stay valid between
    // benchmarks.
    CountingDevice device;
    Shader* shader = nullptr;
};

Bench& GetBench()
{
    static Bench bench;
    return bench;
}

void BM_ShaderParse(benchmark::State& state)
{
    Bench& bench = GetBench();
    const std::string& text = BenchText();
    for (auto _ : state)
    {
        // The same Shader is parsed again each time, so later iterations start from the state the
        // previous parse left.
        bench.shader->Parse(text.data(), text.size());
        benchmark::DoNotOptimize(bench.shader->GetRuntimeShader());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ShaderParse)->Unit(benchmark::kMillisecond);

void BM_ParseGlintformOnly(benchmark::State& state)
{
    // Called only for its set-up: the engine must be running before the parser is used.
    GetBench();
    const std::string& text = BenchText();
    for (auto _ : state)
    {
        ShaderMessageSet messages;
        Glintform::ParserShader* parsed = ParseGlintform(text.data(), text.size(), kGfxRendererNull, messages);
        benchmark::DoNotOptimize(parsed);
        // The caller owns the parsed tree; freeing it inside the loop keeps memory flat and counts
        // towards the time.
        delete parsed;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseGlintformOnly)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
