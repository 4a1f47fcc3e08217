// main() of the benchmark programs that run script code: the engine base and
// the script runtime are up before the first benchmark and down after the last.
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    StartEngineBaseForTests();
    if (!ScriptRuntimeStart("ZOLVAC Root Domain"))
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ScriptRuntimeStop();
    return 0;
}
