// The player's costs beside their baselines:
// - start-up to the first presented frame (a whole headless player process)
//   beside starting a process that does nothing;
// - one PlayerLoop frame of the sample scene beside a bare loop that only
//   clears and presents, with the same device and GL context, in one run.
#include "Classes/Player/PlayerLoop.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/Shell/PlayerPreferences.h"
#include "Platform/EAGL/GLContext.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
std::string s_PlatformRoot;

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
        const GLContextHandle context = CreateGLContext(desc);
        if (context == 0 || !SetCurrentGLContext(context))
            return false;
        PlayerInitGraphics();
        PlayerLoadFirstScene();
        return IsGfxDevicePresent();
    }();
    return started;
}

int RunProcess(const std::string& command)
{
    return std::system(command.c_str());
}

void BM_PlayerStartupToFirstPresentedFrame(benchmark::State& state)
{
    const std::string command = "ORVIX_PLATFORM_ROOT='" + s_PlatformRoot +
                                "' '" ORVIX_PLAYER_PATH
                                "' --headless --frames 1 '" ORVIX_SAMPLE_BUNDLE
                                "' > /dev/null 2>&1";
    for (auto _ : state)
    {
        if (RunProcess(command) != 0)
        {
            state.SkipWithError("the player failed");
            break;
        }
    }
}
BENCHMARK(BM_PlayerStartupToFirstPresentedFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_ProcessStartBaseline(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RunProcess("/bin/true"));
}
BENCHMARK(BM_ProcessStartBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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
    char pattern[] = "/tmp/orvix-bench-player-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    s_PlatformRoot = pattern;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::system(("rm -rf '" + s_PlatformRoot + "'").c_str());
    return 0;
}
