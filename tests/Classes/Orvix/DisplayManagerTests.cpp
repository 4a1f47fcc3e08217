// The display manager on a headless Mesa context: surfaces for native and
// reduced rendering sizes, multisampling and no depth, and what a present
// puts on the display's surface.
#include "Classes/Orvix/DisplayManager.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/GLES/DisplaySurfaceGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "tests/Support/MesaTestDevice.h"

#include <GLES3/gl3.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <vector>
#include <string>

namespace
{
std::string* s_Console = nullptr;
bool CaptureConsole(int, const char* format, va_list args)
{
    char line[4096];
    std::vsnprintf(line, sizeof(line), format, args);
    if (s_Console != nullptr)
        *s_Console += line;
    return false;
}

class DisplayManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Console = &m_Console;
        SetConsolePrintHook(CaptureConsole);
        ASSERT_NE(CreateMesaDeviceForTests(64), nullptr);
        ASSERT_TRUE(InitRenderingGLES(3));
        m_Screen = GetCurrentGLContext();
        DisplayManager::Initialize(m_Screen);
        m_Console.clear();
    }
    void TearDown() override
    {
        DisplayManager::Shutdown();
        DestroyMesaDeviceForTests();
        SetConsolePrintHook(nullptr);
        s_Console = nullptr;
    }

    // Renders one frame cleared to a colour (and, when given, a rectangle of
    // it to a second colour) into the display's engine buffers and presents it.
    void RenderFrame(const ColorRGBAf& color, const GfxRectInt& rect = GfxRectInt{}, const ColorRGBAf& rectColor = {})
    {
        RenderSurfaceBase* engineColor = nullptr;
        RenderSurfaceBase* engineDepth = nullptr;
        ASSERT_TRUE(GetDisplayRenderBuffers(m_Screen, &engineColor, &engineDepth));
        StartFrameRendering();
        PlayerStartFrameRenderingGLES(engineColor, engineDepth);
        GfxDevice& device = GetGfxDevice();
        device.BeginFrame();
        device.SetViewport(GfxRectInt{0, 0, engineColor->width, engineColor->height});
        device.Clear(kGfxClearAll, color, 1.0f, 0);
        if (rect.width > 0)
        {
            device.SetScissorRect(rect);
            device.Clear(kGfxClearColor, rectColor, 1.0f, 0);
            device.DisableScissor();
        }
        device.EndFrame();
        DisplayManager::Instance()->Present();
        DisplayManager::Instance()->EndFrameRendering();
    }

    // A pixel of what the display's surface shows (or of another framebuffer).
    void ShownPixel(int x, int y, std::uint8_t rgba[4], GLuint framebuffer = 0)
    {
        auto bind = reinterpret_cast<decltype(&glBindFramebuffer)>(GetGLProcAddress("glBindFramebuffer"));
        auto read = reinterpret_cast<decltype(&glReadPixels)>(GetGLProcAddress("glReadPixels"));
        auto getInteger = reinterpret_cast<decltype(&glGetIntegerv)>(GetGLProcAddress("glGetIntegerv"));
        GLint previous = 0;
        getInteger(GL_READ_FRAMEBUFFER_BINDING, &previous);
        bind(GL_READ_FRAMEBUFFER, framebuffer);
        read(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        bind(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    }

    DisplayScreen m_Screen = 0;
    std::string m_Console;
};
} // namespace

TEST_F(DisplayManagerTest, NativeSurfaceRendersStraightIntoTheShownBuffer)
{
    EXPECT_EQ(GetDisplayCount(), 1);
    EXPECT_TRUE(IsDisplayAvailable(m_Screen));
    int width = 0;
    int height = 0;
    ASSERT_TRUE(GetDisplaySystemResolution(m_Screen, width, height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    OrvixDisplaySurfaceGLES* record = DisplayManager::Instance()->GetMainDisplay()->GetSurfaceGLES();
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->shownFramebuffer, 0u);
    EXPECT_NE(record->depthRenderbuffer, 0u);
    EXPECT_EQ(record->targetFramebuffer, 0u);
    EXPECT_EQ(record->systemColorBuffer, nullptr);
    ASSERT_NE(record->engineColorBuffer, nullptr);
    EXPECT_EQ(record->engineColorBuffer->width, 64);

    RenderFrame(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    std::uint8_t pixel[4] = {};
    ShownPixel(10, 10, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(m_Console.find("OpenGLES error"), std::string::npos) << m_Console;
}

TEST_F(DisplayManagerTest, ReducedRenderingSizeTakesEffectAfterThePresentAndIsCopiedOntoTheShownBuffer)
{
    SetDisplayRenderingResolution(m_Screen, 32, 16);
    OrvixDisplaySurfaceGLES* record = DisplayManager::Instance()->GetMainDisplay()->GetSurfaceGLES();
    EXPECT_EQ(record->renderWidth, 64u) << "the frame being presented keeps the old size";
    RenderFrame(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(record->renderWidth, 32u);
    EXPECT_EQ(record->renderHeight, 16u);
    EXPECT_EQ(record->nativeWidth, 64u);
    EXPECT_NE(record->targetFramebuffer, 0u);
    EXPECT_NE(record->targetColorTexture, 0u);
    ASSERT_NE(record->systemColorBuffer, nullptr);
    EXPECT_EQ(record->systemColorBuffer->width, 64);
    EXPECT_EQ(record->resolveTargetBuffer, nullptr);
    EXPECT_EQ(record->engineColorBuffer->width, 32);

    // Left half red, right half green, both translucent: the copy scales
    // the 32x16 frame over the 64x64 buffer and makes it opaque.
    RenderFrame(ColorRGBAf(0.0f, 1.0f, 0.0f, 0.25f), GfxRectInt{0, 0, 16, 16}, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.5f));
    const struct
    {
        int x, y;
        std::uint8_t red, green;
    } kCases[] = {{4, 4, 255, 0}, {28, 60, 255, 0}, {36, 4, 0, 255}, {60, 60, 0, 255}};
    for (const auto& c : kCases)
    {
        std::uint8_t shown[4] = {};
        std::uint8_t window[4] = {};
        ShownPixel(c.x, c.y, shown, record->shownFramebuffer);
        ShownPixel(c.x, c.y, window);
        EXPECT_EQ(shown[0], c.red) << c.x << "," << c.y;
        EXPECT_EQ(shown[1], c.green) << c.x << "," << c.y;
        EXPECT_EQ(shown[3], 255) << "the shell's copy forces alpha to one";
        EXPECT_EQ(window[0], c.red) << c.x << "," << c.y;
        EXPECT_EQ(window[1], c.green) << c.x << "," << c.y;
    }
    EXPECT_EQ(m_Console.find("OpenGLES error"), std::string::npos) << m_Console;
}

TEST_F(DisplayManagerTest, MultisampledTargetResolvesBeforeTheCopy)
{
    DisplayConnection* display = DisplayManager::Instance()->GetMainDisplay();
    RenderingSurfaceParams params;
    params.sampleCount = 4;
    params.width = 32;
    params.height = 32;
    display->RecreateSurface(params);
    OrvixDisplaySurfaceGLES* record = display->GetSurfaceGLES();
    EXPECT_NE(record->multisampleFramebuffer, 0u);
    EXPECT_NE(record->targetFramebuffer, 0u);
    EXPECT_NE(record->resolveTargetBuffer, nullptr);
    EXPECT_EQ(record->engineColorBuffer->samples, 4);

    RenderFrame(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    std::uint8_t pixel[4] = {};
    ShownPixel(32, 32, pixel);
    EXPECT_EQ(pixel[2], 255);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(m_Console.find("OpenGLES error"), std::string::npos) << m_Console;
}

TEST_F(DisplayManagerTest, NoDepthAndStencilLeavesAPlaceholderDepthSurface)
{
    DisplayConnection* display = DisplayManager::Instance()->GetMainDisplay();
    RenderingSurfaceParams params;
    params.noDepthAndStencil = 1;
    display->RecreateSurface(params);
    OrvixDisplaySurfaceGLES* record = display->GetSurfaceGLES();
    EXPECT_EQ(record->depthRenderbuffer, 0u);
    ASSERT_NE(record->engineDepthBuffer, nullptr);
    EXPECT_TRUE(record->engineDepthBuffer->IsPlaceholder());
    RenderFrame(ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f));
    std::uint8_t pixel[4] = {};
    ShownPixel(5, 5, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 255);
}

TEST_F(DisplayManagerTest, SecondInitializeAndUnknownDisplaysAreRefused)
{
    DisplayManager* first = DisplayManager::Instance();
    DisplayManager::Initialize(m_Screen);
    EXPECT_EQ(DisplayManager::Instance(), first);
    int width = 0;
    int height = 0;
    EXPECT_FALSE(GetDisplaySystemResolution(0x7777, width, height));
    EXPECT_FALSE(IsDisplayAvailable(0x7777));
    DisplayManager::Instance()->ScreenDidDisconnect(m_Screen);
    EXPECT_EQ(GetDisplayCount(), 0);
}

namespace
{
bool s_ScreenshotPending = false;
std::vector<std::uint8_t> s_Captured;
int s_FramesResolved = 0;

// What the capture hook sees: the frame read through the device's binding.
void CaptureBoundFrame()
{
    s_Captured.assign(4, 0);
    GetGfxDevice().CaptureScreenshot(16, 16, 1, 1, s_Captured.data());
    s_ScreenshotPending = false;
}
} // namespace

TEST_F(DisplayManagerTest, APresentServesAPendingScreenshotFromTheResolvedFrameOfEveryKindOfSurface)
{
    PresentFrameHooks hooks;
    hooks.isScreenshotPending = [] { return s_ScreenshotPending; };
    hooks.captureScreenshot = &CaptureBoundFrame;
    hooks.frameResolved = [] { ++s_FramesResolved; };
    SetPresentFrameHooks(hooks);
    DisplayConnection* display = DisplayManager::Instance()->GetMainDisplay();
    const struct
    {
        const char* name;
        int samples;
        int size;
    } cases[] = {{"native", 1, -1}, {"reduced", 1, 32}, {"multisampled, reduced", 4, 32}, {"multisampled", 4, -1}};
    for (const auto& c : cases)
    {
        RenderingSurfaceParams params;
        params.sampleCount = c.samples;
        params.width = c.size;
        params.height = c.size;
        display->RecreateSurface(params);
        display->GetSurface()->screenshotSource = 1;
        s_Captured.clear();
        s_FramesResolved = 0;
        s_ScreenshotPending = true;
        RenderFrame(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
        EXPECT_EQ(s_Captured, (std::vector<std::uint8_t>{0, 255, 0, 255})) << c.name;
        EXPECT_EQ(s_FramesResolved, 1) << c.name;

        // A display that serves no screenshots leaves the request pending.
        display->GetSurface()->screenshotSource = 0;
        s_ScreenshotPending = true;
        s_Captured.clear();
        RenderFrame(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_TRUE(s_Captured.empty()) << c.name;
        EXPECT_TRUE(s_ScreenshotPending);
    }
    SetPresentFrameHooks(PresentFrameHooks());
    EXPECT_EQ(m_Console.find("OpenGLES error"), std::string::npos) << m_Console;
}
