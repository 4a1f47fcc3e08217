// The shell's per-repaint view work and its notification fan-out, each
// beside the plain work it stands on, in the same run:
// - the orientation check and the surface-recreation test of a repaint
//   (nothing to do: the common case) beside comparing the same six values
//   directly;
// - one notification to 32 listeners through the notification center
//   beside calling the same 32 handlers directly.
#include "Classes/Orvix/DisplayManager.h"
#include "Classes/Player/ScreenManagerIPhone.h"
#include "Classes/UI/OrvixAppControllerViewHandling.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <memory>

namespace
{
// Serves as the console print hook while a Views object lives; it ignores the message and formats
// nothing.
bool Quiet(int, const char*, va_list)
{
    return false;
}

// Brings the shell up in its constructor and takes it down in its destructor. A benchmark creates
// one before its timed loop, so neither is measured.
struct Views
{
    Views()
    {
        StartEngineBaseForTests();
        SetConsolePrintHook(&Quiet);
        ResetScreenRecord();
        InitScreenManager(std::make_unique<ScreenManagerIPhone>());
        // Orientation 1 and the 64 by 96 surface set below are the values the plain comparison
        // uses too.
        GetScreenManager()->RequestOrientation(1);
        SetGLESDefaultSurfaceSize(64, 96);
        // Creation may yield null; the views are then built without a device, and the destructor
        // checks for one before destroying it.
        if (GfxDevice* device = CreateRealGfxDevice(kGfxRendererOpenGLES3x))
        {
            SetGfxDevice(device);
            InitRenderingGLES(3);
        }
        screen = GetCurrentGLContext();
        DisplayManager::Initialize(screen);
        AppControllerHooks hooks;
        hooks.isGraphicsReady = [] { return true; };
        app = std::make_unique<OrvixAppController>(hooks);
        app->createWindow(screen);
        app->createMainView();
        app->createUI();
        app->showGameUI();
    }
    ~Views()
    {
        // Reset by hand because members are destroyed only after this body ends, when the display
        // manager and the device would already be gone.
        app.reset();
        DisplayManager::Shutdown();
        if (IsGfxDevicePresent())
            DestroyGfxDevice();
        ReleaseScreenManager();
        // Removed last, so messages printed during the teardown still go to the quiet hook.
        SetConsolePrintHook(nullptr);
    }
    GLContextHandle screen = 0;
    std::unique_ptr<OrvixAppController> app;
};

void BM_RepaintOrientationAndSurfaceCheck(benchmark::State& state)
{
    Views views;
    OrvixView* view = views.app->orvixView();
    for (auto _ : state)
    {
        views.app->checkOrientationRequest();
        view->recreateGLESSurfaceIfNeeded();
    }
    // Lets a reader check that the loop measured the idle case and not real orientation changes.
    state.counters["transitions"] = views.app->transitionCount();
}
BENCHMARK(BM_RepaintOrientationAndSurfaceCheck);

// Baseline: the six values compared directly.
void BM_PlainSurfaceCompare(benchmark::State& state)
{
    RenderingSurfaceParams wanted;
    wanted.width = 64;
    wanted.height = 96;
    // A copy, so all the fields match and the chain of || below cannot stop early: all six
    // comparisons run.
    RenderingSurfaceParams current = wanted;
    int orientation = 1;
    for (auto _ : state)
    {
        // Makes the compiler treat the value as changed on each pass; otherwise the comparison
        // could be worked out once at compile time.
        benchmark::DoNotOptimize(wanted);
        benchmark::DoNotOptimize(orientation);
        const bool recreate = wanted.width != current.width || wanted.height != current.height ||
                              wanted.sampleCount != current.sampleCount || wanted.srgbColor != current.srgbColor ||
                              wanted.noDepthAndStencil != current.noDepthAndStencil || orientation != 1;
        benchmark::DoNotOptimize(recreate);
    }
}
BENCHMARK(BM_PlainSurfaceCompare);

constexpr int kListeners = 32;

// The observer pointer must be the address of an int counter, as both benchmarks pass it.
void CountCall(void* observer, const Notification&)
{
    ++*static_cast<int*>(observer);
}

void BM_NotificationTo32Listeners(benchmark::State& state)
{
    int counters[kListeners] = {};
    // Each counter's address acts as a separate observer, so one post makes 32 handler calls.
    for (int& counter : counters)
        AddNotificationObserver(&counter, "kOrvixViewDidAppear", &CountCall);
    for (auto _ : state)
        PostNotification("kOrvixViewDidAppear", nullptr, nullptr);
    // The counters live on this stack frame, so their registrations must go before the function
    // returns. It also keeps a repeated run from adding to old listeners.
    RemoveAllNotificationObservers();
    benchmark::DoNotOptimize(counters[kListeners - 1]);
}
BENCHMARK(BM_NotificationTo32Listeners);

// Baseline: the same 32 handlers called directly.
void BM_Direct32HandlerCalls(benchmark::State& state)
{
    int counters[kListeners] = {};
    NotificationHandler handlers[kListeners];
    for (NotificationHandler& handler : handlers)
        handler = &CountCall;
    // Built once outside the loop, so the baseline times only the 32 calls through function
    // pointers.
    const Notification notification{"kOrvixViewDidAppear", nullptr, nullptr};
    for (auto _ : state)
    {
        for (int i = 0; i < kListeners; ++i)
            handlers[i](&counters[i], notification);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(counters[kListeners - 1]);
}
BENCHMARK(BM_Direct32HandlerCalls);
} // namespace

BENCHMARK_MAIN();
