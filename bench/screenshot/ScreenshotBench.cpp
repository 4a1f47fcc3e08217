// Screenshots of a 1280 x 720 frame on Mesa's headless GLES context, written
// as PNG files: a single and a super-size-2 capture through the request and
// the writer thread, beside glReadPixels of the same frame plus libpng's own
// encode and write of the same pixels, in the same run.
#include "Classes/Player/Screenshot.h"
#include "Platform/EAGL/GLContext.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "bench/Support/MesaSceneBench.h"
#include "tests/Support/SizedScreen.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Bench
{
    Bench()
    {
        device = StartMesaSceneForBench(kWidth, kHeight);
        if (device == nullptr)
            return;
        InitScreenManager(std::make_unique<SizedScreen>(kWidth, kHeight));
        char pattern[] = "/tmp/orvix-screenshot-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            folder = pattern;
        SetPlatformFolderRoot(folder.c_str());
        std::filesystem::create_directories(GetDocumentsPath());
        // A frame with something in it: a gradient would compress differently
        // from a flat colour, so half and half.
        device->SetViewport(GfxRectInt{0, 0, kWidth, kHeight});
        device->Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
        device->SetScissorRect(GfxRectInt{0, 0, kWidth / 2, kHeight});
        device->Clear(kGfxClearColor, ColorRGBAf(0.9f, 0.1f, 0.3f, 1.0f), 1.0f, 0);
        device->DisableScissor();
    }
    ~Bench()
    {
        WaitForScreenshotWriter();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    GfxDeviceGLES* device = nullptr;
    std::string folder;
};

Bench& GetBench()
{
    static Bench bench;
    return bench;
}

void BM_ReadPixelsAndLibpng(benchmark::State& state)
{
    Bench& bench = GetBench();
    if (bench.device == nullptr)
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    const std::string path = JoinPath(GetDocumentsPath(), "baseline.png");
    std::vector<std::uint8_t> rgba(std::size_t(kWidth) * kHeight * 4);
    auto readPixels = reinterpret_cast<decltype(&glReadPixels)>(GetGLProcAddress("glReadPixels"));
    for (auto _ : state)
    {
        readPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kWidth;
        image.height = kHeight;
        image.format = PNG_FORMAT_RGBA;
        png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), -kWidth * 4, nullptr);
    }
}
BENCHMARK(BM_ReadPixelsAndLibpng)->Unit(benchmark::kMillisecond);

void CaptureAndWrite(benchmark::State& state, int superSize)
{
    Bench& bench = GetBench();
    if (bench.device == nullptr)
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    for (auto _ : state)
    {
        RequestScreenshot("captured.png", superSize);
        CapturePendingScreenshot();
        WaitForScreenshotWriter();
    }
}

void BM_CaptureSingle(benchmark::State& state)
{
    CaptureAndWrite(state, 1);
}
BENCHMARK(BM_CaptureSingle)->Unit(benchmark::kMillisecond);

void BM_CaptureSuperSize2(benchmark::State& state)
{
    CaptureAndWrite(state, 2);
}
BENCHMARK(BM_CaptureSuperSize2)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
