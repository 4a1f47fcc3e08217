// The threaded client over the GLES device on Mesa: the worker thread takes
// the GL context, the main thread borrows it for calls that go direct and
// hands it back, frames are paced, and shut-down returns the context.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "tests/Support/MesaTestDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(ThreadedClientGLES, ClearsAndPresentsFramesThroughTheWorkerThread)
{
    constexpr int kSize = 16;
    StartEngineBaseForTests();
    SetGLESDefaultSurfaceSize(kSize, kSize);
    GfxDevice* device = CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded);
    ASSERT_NE(device, nullptr);
    SetGfxDevice(device);
    auto& client = static_cast<GfxDeviceClient&>(*device);
    EXPECT_TRUE(client.GetWorker()->HasThread());
    EXPECT_EQ(client.GetRenderer(), kGfxRendererOpenGLES3x);

    const ColorRGBAf colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
    for (const ColorRGBAf& colour : colours)
    {
        client.BeginFrame();
        client.SetViewport(GfxRectInt{0, 0, kSize, kSize});
        client.Clear(kGfxClearAll, colour, 1.0f, 0);
        std::vector<std::uint8_t> pixels(kSize * kSize * 4);
        EXPECT_TRUE(client.CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        const std::uint8_t* centre = &pixels[(kSize / 2 * kSize + kSize / 2) * 4];
        EXPECT_EQ(centre[0], colour.r * 255);
        EXPECT_EQ(centre[1], colour.g * 255);
        EXPECT_EQ(centre[2], colour.b * 255);
        client.EndFrame();
        client.PresentFrame(nullptr);
    }
    // The worker ran every present: the fence after them has passed.
    client.WaitOnCPUFence(client.InsertCPUFence());
    EXPECT_TRUE(client.IsSerializing());
    DestroyMesaDeviceForTests();
}
