// Parsing a generated 5,000-line Glintform text with long program strings,
// in bytes per second, beside a plain byte loop that counts the lines and
// braces of the same text.
#include "Runtime/Shaders/Glintform/GlintformRecords.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// A target, not an exact length: the generator adds whole passes until its running count comes
// within 40 lines of it.
constexpr int kTargetLines = 5000;
constexpr int kProgramLines = 60;

// Built at the first call and kept, so both benchmarks read the same text. Both call it before
// their timed loop, so generation is never measured.
const std::string& BenchText()
{
    static const std::string text = [] {
        StartEngineBaseForTests();
        std::string t = "Shader \"Bench/Generated\" {\nProperties {\n"
                        "  _Color (\"Color\", Color) = (1, 1, 1, 1)\n"
                        "  _MainTex (\"Base\", 2D) = \"white\" {}\n"
                        "  _Cutoff (\"Cutoff\", Range(0, 1)) = 0.5\n}\nSubShader {\n"
                        "  Tags { \"Queue\" = \"Geometry\" \"RenderType\" = \"Opaque\" }\n  LOD 200\n";
        int lines = 10;
        // Each pass adds 17 + 60 = 77 to the count. From 10 it reaches 4,938 after 64 passes,
        // still under 4,960, so a 65th pass follows and the count ends at 5,015.
        for (int pass = 0; lines < kTargetLines - 40; ++pass)
        {
            t += "  Pass {\n    Name \"P" + std::to_string(pass) + "\"\n    ZWrite On Cull Back\n"
                 "    Blend SrcAlpha OneMinusSrcAlpha\n    Stencil { Ref 2 Comp Always Pass Replace }\n"
                 "    Program \"vp\" {\n      SubProgram \"gles \" {\n        Keywords { \"GLINT_A\" }\n"
                 "        Bind \"vertex\" Vertex\n        Matrix 0 [orvix_MatrixMVP]\n        Vector 4 [_Color]\n"
                 "        \"#version 100\n";
            // These lines fall inside the quoted string opened before "#version 100" and closed
            // after main, so most of the text is program string.
            for (int l = 0; l < kProgramLines; ++l)
                t += "uniform highp vec4 _Var" + std::to_string(l) + "; // a long line of generated program text\n";
            t += "void main() {}\"\n      }\n    }\n    SetTexture [_MainTex] { Combine Texture * Primary Double }\n  }\n";
            lines += 17 + kProgramLines;
        }
        t += "}\nFallback \"Diffuse\"\n}\n";
        return t;
    }();
    return text;
}

void BM_ParseGlintform(benchmark::State& state)
{
    const std::string& text = BenchText();
    for (auto _ : state)
    {
        // A new set for each parse, so messages do not pile up over the iterations.
        ShaderMessageSet messages;
        Glintform::ParserShader* shader = ParseGlintform(text.data(), text.size(), 16, messages);
        if (!shader)
            state.SkipWithError("the generated text did not parse");
        benchmark::DoNotOptimize(shader);
        // The caller owns the returned shader, so the time covers freeing it as well as parsing.
        // Deleting null after a failed parse does nothing.
        delete shader;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseGlintform)->Unit(benchmark::kMicrosecond);

void BM_CountLinesAndBraces(benchmark::State& state)
{
    const std::string& text = BenchText();
    for (auto _ : state)
    {
        int lines = 0, braces = 0;
        for (char c : text)
        {
            lines += c == '\n';
            // Adds 1 for an opening brace and takes 1 off for a closing one. The generated text is
            // balanced, so the sum ends at 0.
            braces += (c == '{') - (c == '}');
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(braces);
    }
    // Counts the same bytes as the parser benchmark, which makes the two rates directly
    // comparable.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CountLinesAndBraces)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
