// One PlayerLoop frame of the sample scene beside a bare loop that only
// clears and presents, with the same device and GL context, in one run. The
// start-up benchmarks are in PlayerStartupBench.cpp; main is here.
#include "Classes/Player/PlayerLoop.h"
#include "Classes/Player/PlayerStages.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/Shell/PlayerPreferences.h"
#include "Platform/EAGL/GLContext.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "bench/player/ChildRuns.h"
#include "bench/player/PlayerStartupBench.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
std::string s_PlatformRoot;
GLContextHandle s_FrameContext = 0;

// The shell's part of the quit: the context goes after the device.
void ReleaseFrameContext()
{
    DestroyGLContext(s_FrameContext);
    s_FrameContext = 0;
}

// One engine for the frame benchmarks, started on first use.
bool StartPlayerOnce()
{
    static const bool started = []
    {
        const char* const arguments[] = {"bench_player"};
        PlayerPreInit(1, arguments);
        InstallPlayerPreferences(s_PlatformRoot + "/PlayerPreferences");
        PlayerInitNoGraphics(ORVIX_SAMPLE_BUNDLE);
        GLContextDesc desc;
        desc.width = 160;
        desc.height = 240;
        s_FrameContext = CreateGLContext(desc);
        if (s_FrameContext == 0 || !SetCurrentGLContext(s_FrameContext))
            return false;
        PlayerInitGraphics();
        PlayerLoadFirstScene();
        return IsGfxDevicePresent();
    }();
    return started;
}

void BM_PlayerLoopFrameEmptyScene(benchmark::State& state)
{
    if (!StartPlayerOnce())
    {
        state.SkipWithError("the player did not start");
        return;
    }
    for (auto _ : state)
        PlayerLoop(false, true, nullptr);
}
BENCHMARK(BM_PlayerLoopFrameEmptyScene)->Unit(benchmark::kMicrosecond);

void BM_BareClearAndPresentBaseline(benchmark::State& state)
{
    if (!StartPlayerOnce())
    {
        state.SkipWithError("the player did not start");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        device.BeginFrame();
        device.Clear(kGfxClearAll, ColorRGBAf(0.19f, 0.30f, 0.47f, 0.0f), 1.0f, 0);
        device.EndFrame();
        device.PresentFrame(nullptr);
    }
}
BENCHMARK(BM_BareClearAndPresentBaseline)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], kPlayerStagesChildArgument) == 0)
        return RunPlayerStagesChild(argv[2], argv[3]);
    // Before anything grows: the children's peak memory would count ours.
    const bool runner = StartChildRunner();
    char pattern[] = "/tmp/orvix-bench-player-XXXXXX";
    if (!runner || mkdtemp(pattern) == nullptr)
        return 1;
    s_PlatformRoot = pattern;
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0)
        return 1;
    SetStartupBenchPaths({self, s_PlatformRoot});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The player quits as the shell quits it, so no engine thread outlives
    // what the exit-time destructors free.
    if (IsEngineInitialised())
    {
        SetReleaseDisplaysFunction(&ReleaseFrameContext);
        PlayerShutdown();
    }
    PrintStartupSummary();
    StopChildRunner();
    std::system(("rm -rf '" + s_PlatformRoot + "'").c_str());
    return 0;
}
