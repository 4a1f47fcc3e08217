// Start-up of the player beside the bare GL context it runs on, each a whole
// process run and measured from outside (wall time from fork to reaping, peak
// resident memory), in the same run:
// - the bare-context program: EGL context, clear, one pixel read, teardown;
//   and the same with one small program compiled and one triangle drawn,
//   the least a first frame that draws anything costs on this driver;
// - `orvix-player --headless --frames 1` on the sample data, with the times
//   its launch, activation and termination lines arrived at;
// - the player's start-up stages one by one through the shell's entry points
//   in a child of this program (the time outside the stages is process
//   loading and exit).
// Counters are per run in milliseconds and megabytes. One run per
// repetition, so the brief pass stays brief: --benchmark_repetitions=N
// gives N of each, and the program ends with the medians of every run and
// the ratios.
#include "bench/player/PlayerStartupBench.h"

#include "Classes/Player/ScreenManagerIPhone.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/Shell/PlayerPreferences.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/EAGL/GLContext.h"
#include "bench/player/ChildRuns.h"
#include "bench/player/StageClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
StartupBenchPaths s_StartupPaths;

struct ProcessSamples
{
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
    std::vector<double> peakMB;
};
ProcessSamples s_BareSamples;
ProcessSamples s_BareDrawSamples;
ProcessSamples s_PlayerSamples;

double StartupMedian(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Sums per counter name, reported as the mean per run.
class RunCounters
{
public:
    void Add(const std::string& name, double value) { m_Sums[name] += value; }
    void Report(benchmark::State& state) const
    {
        for (const auto& [name, sum] : m_Sums)
            state.counters[name] = benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
    }

private:
    std::map<std::string, double> m_Sums;
};

// "stage <name> <ms> [<processor ms>]" lines into "<name>_ms" (and
// "<name>_cpu_ms") counters; answers the sum of the wall times.
double AddStageLines(const ChildRun& run, RunCounters& counters)
{
    double total = 0.0;
    for (const ChildLine& line : run.lines)
    {
        char name[64];
        double ms = 0.0;
        double cpuMs = 0.0;
        const int fields = std::sscanf(line.text.c_str(), "stage %63s %lf %lf", name, &ms, &cpuMs);
        if (fields >= 2)
        {
            counters.Add(std::string(name) + "_ms", ms);
            total += ms;
        }
        if (fields == 3)
            counters.Add(std::string(name) + "_cpu_ms", cpuMs);
    }
    return total;
}

bool CheckRun(benchmark::State& state, const ChildRun& run, const char* what)
{
    if (run.started && run.exitStatus == 0)
        return true;
    state.SkipWithError(what);
    return false;
}

void RunBareContext(benchmark::State& state, const char* mode, ProcessSamples& samples)
{
    RunCounters counters;
    for (auto _ : state)
    {
        std::vector<std::string> arguments = {ORVIX_BARE_CONTEXT_PATH};
        if (mode != nullptr)
            arguments.push_back(mode);
        const ChildRun run = RunChild(arguments, {});
        if (!CheckRun(state, run, "the bare-context program failed"))
            return;
        state.SetIterationTime(run.wallMs / 1e3);
        counters.Add("peak_MB", run.peakMemoryMB);
        counters.Add("cpu_ms", run.cpuMs);
        AddStageLines(run, counters);
        samples.wallMs.push_back(run.wallMs);
        samples.cpuMs.push_back(run.cpuMs);
        samples.peakMB.push_back(run.peakMemoryMB);
    }
    counters.Report(state);
}

void BM_BareContextProcess(benchmark::State& state)
{
    RunBareContext(state, nullptr, s_BareSamples);
}
BENCHMARK(BM_BareContextProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_BareContextDrawProcess(benchmark::State& state)
{
    RunBareContext(state, "--draw", s_BareDrawSamples);
}
BENCHMARK(BM_BareContextDrawProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_PlayerProcessHeadlessOneFrame(benchmark::State& state)
{
    RunCounters counters;
    for (auto _ : state)
    {
        const ChildRun run =
            RunChild({ORVIX_PLAYER_PATH, "--headless", "--frames", "1", ORVIX_SAMPLE_BUNDLE},
                     {"ORVIX_PLATFORM_ROOT=" + s_StartupPaths.platformRoot});
        if (!CheckRun(state, run, "the player failed"))
            return;
        state.SetIterationTime(run.wallMs / 1e3);
        counters.Add("peak_MB", run.peakMemoryMB);
        counters.Add("cpu_ms", run.cpuMs);
        // The shell's own lines mark its steps: launched (process loaded,
        // engine pre-initialised), active (engine without graphics, GL
        // context, views), terminating (graphics, first scene, first frames).
        const double launched = run.LineTimeMs("-> applicationDidFinishLaunching()");
        const double active = run.LineTimeMs("-> applicationDidBecomeActive()");
        const double terminating = run.LineTimeMs("-> applicationWillTerminate()");
        if (launched >= 0.0 && active >= launched && terminating >= active)
        {
            counters.Add("launch_ms", launched);
            counters.Add("init_ms", active - launched);
            counters.Add("start_and_frames_ms", terminating - active);
            counters.Add("quit_ms", run.wallMs - terminating);
        }
        s_PlayerSamples.wallMs.push_back(run.wallMs);
        s_PlayerSamples.cpuMs.push_back(run.cpuMs);
        s_PlayerSamples.peakMB.push_back(run.peakMemoryMB);
    }
    counters.Report(state);
}
BENCHMARK(BM_PlayerProcessHeadlessOneFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_PlayerStagesInChild(benchmark::State& state)
{
    RunCounters counters;
    for (auto _ : state)
    {
        const ChildRun run = RunChild({s_StartupPaths.self, kPlayerStagesChildArgument,
                                       ORVIX_SAMPLE_BUNDLE, s_StartupPaths.platformRoot},
                                      {});
        if (!CheckRun(state, run, "the stage child failed"))
            return;
        state.SetIterationTime(run.wallMs / 1e3);
        counters.Add("peak_MB", run.peakMemoryMB);
        counters.Add("cpu_ms", run.cpuMs);
        const double staged = AddStageLines(run, counters);
        counters.Add("outside_stages_ms", run.wallMs - staged);
    }
    counters.Report(state);
}
BENCHMARK(BM_PlayerStagesInChild)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

GLContextHandle s_StagesContext = 0;

void ReleaseStagesContext()
{
    DestroyGLContext(s_StagesContext);
    s_StagesContext = 0;
}
} // namespace

void SetStartupBenchPaths(const StartupBenchPaths& paths)
{
    s_StartupPaths = paths;
}

int RunPlayerStagesChild(const char* bundlePath, const std::string& platformRoot)
{
    StageClock stages;
    // The shell's order: the headless display starts opening, pre-init, the
    // engine without graphics, the GL context, graphics, the first scene,
    // one presented frame, shut-down.
    const char* const arguments[] = {"orvix-player"};
    // As the player's main does: its quit leaves the sound device layer to
    // the process's end.
    AudioKit::LeaveDeviceLayerToProcessExit();
    PrepareHeadlessGLDisplay();
    PlayerPreInit(1, arguments);
    if (!InstallPlayerPreferences(platformRoot + "/PlayerPreferences"))
        return 1;
    stages.Stage("pre_init");
    PlayerInitNoGraphics(bundlePath);
    stages.Stage("init_no_graphics");
    GLContextDesc desc;
    desc.surface = kGLSurfaceHeadless;
    desc.width = 160;
    desc.height = 240;
    s_StagesContext = CreateGLContext(desc);
    if (s_StagesContext == 0 || !SetCurrentGLContext(s_StagesContext))
        return 1;
    stages.Stage("gl_context");
    PlayerInitGraphics();
    SetScreenSize(desc.width, desc.height);
    stages.Stage("init_graphics");
    PlayerLoadFirstScene();
    stages.Stage("first_scene");
    PlayerRunFrame();
    PresentGLContext(s_StagesContext);
    stages.Stage("first_frame");
    SetReleaseDisplaysFunction(&ReleaseStagesContext);
    PlayerShutdown();
    stages.Stage("shutdown");
    std::fflush(stdout);
    return 0;
}

void PrintStartupSummary()
{
    if (s_PlayerSamples.wallMs.empty())
        return;
    const double playerWall = StartupMedian(s_PlayerSamples.wallMs);
    const double playerCpu = StartupMedian(s_PlayerSamples.cpuMs);
    const double playerPeak = StartupMedian(s_PlayerSamples.peakMB);
    const auto beside = [&](const char* name, const ProcessSamples& baseline)
    {
        if (baseline.wallMs.empty())
            return;
        const double wall = StartupMedian(baseline.wallMs);
        const double cpu = StartupMedian(baseline.cpuMs);
        const double peak = StartupMedian(baseline.peakMB);
        std::printf("Player start, first frame and quit beside %s (medians of %zu and %zu runs):\n"
                    "  wall  %.1f ms beside %.1f ms: %.2fx\n"
                    "  cpu   %.1f ms beside %.1f ms: %.2fx\n"
                    "  peak  %.1f MB beside %.1f MB: %+.1f MB\n",
                    name, s_PlayerSamples.wallMs.size(), baseline.wallMs.size(), playerWall, wall,
                    playerWall / wall, playerCpu, cpu, playerCpu / cpu, playerPeak, peak,
                    playerPeak - peak);
    };
    beside("the bare GL context", s_BareSamples);
    beside("the bare GL context drawing one triangle", s_BareDrawSamples);
}
