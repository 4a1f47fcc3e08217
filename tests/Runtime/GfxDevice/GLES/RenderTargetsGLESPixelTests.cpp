// Render textures on a headless Mesa context: a 4x-multisampled target is
// drawn, resolved, grabbed and read back (whole, and as a narrower
// half-float rectangle), a 1280x720 texture is blitted onto a larger default
// surface, and a pass switch's viewport is the one the device reports (the
// client's own copy through the client).
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/Images/ImagePixels.h"
#include "tests/Runtime/GfxDevice/GLES/TextureTestSupport.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/MesaClientDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Parameter: drawing through the threaded client.
class RenderTargetsGLESPixelTest : public ::testing::TestWithParam<bool>
{
protected:
    void TearDown() override { m_Mesa.Destroy(); }

    GfxDevice& CreateDevice(int width, int height)
    {
        GfxDevice* created = m_Mesa.Create(width, height, GetParam());
        EXPECT_NE(created, nullptr);
        return *created;
    }

    // A red triangle over the lower-left half of the target (x + y < size).
    void DrawLowerLeftTriangle(GfxDevice& device)
    {
        const SimpleVertexGLES vertices[3] = {{{-1.0f, -1.0f, 0.0f}, {255, 0, 0, 255}},
                                              {{1.0f, -1.0f, 0.0f}, {255, 0, 0, 255}},
                                              {{-1.0f, 1.0f, 0.0f}, {255, 0, 0, 255}}};
        m_Mesa.BindProgram();
        SetClipSpaceDrawing(device);
        GfxDepthState noDepth;
        noDepth.depthFunc = kFuncAlways;
        device.SetDepthState(device.CreateDepthState(noDepth));
        const std::uint16_t indices[3] = {0, 1, 2};
        DrawSimpleIndexed(device, vertices, 3, indices, 3);
    }

    static RenderTargetSetup Setup(RenderSurfaceBase* color, RenderSurfaceBase* depth = nullptr)
    {
        RenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        return setup;
    }

    // Reads the whole of a target as RGBA32.
    static const Image& ReadTarget(GfxDevice& device, RenderSurfaceBase* color, Image& image)
    {
        device.SetRenderTargets(Setup(color));
        EXPECT_TRUE(device.ReadbackImage(image, 0, 0, image.GetWidth(), image.GetHeight(), 0, 0));
        return image;
    }

    static void ExpectRGBA(const Image& image, int x, int y, int r, int g, int b, int a)
    {
        const std::uint8_t* pixel = image.GetRowPtr(y) + x * 4;
        EXPECT_EQ(pixel[0], r) << x << "," << y;
        EXPECT_EQ(pixel[1], g) << x << "," << y;
        EXPECT_EQ(pixel[2], b) << x << "," << y;
        EXPECT_EQ(pixel[3], a) << x << "," << y;
    }

    // Inside the triangle red, outside the clear colour blue.
    static void ExpectTriangle(const Image& image, int size, int offset = 0)
    {
        ExpectRGBA(image, 2, 2, 255, 0, 0, 255);
        ExpectRGBA(image, size - 3 - offset, size - 3 - offset, 0, 0, 255, 255);
    }

    MesaClientDevice m_Mesa;
    ConsoleCapture m_Capture;
};
} // namespace

TEST_P(RenderTargetsGLESPixelTest, AMultisampledTargetIsResolvedGrabbedAndReadBack)
{
    constexpr int kSize = 32;
    GfxDevice& device = CreateDevice(kSize, kSize);
    ASSERT_TRUE(GetDeviceCaps().hasMultisampling);
    device.BeginFrame();

    RenderSurfaceBase* multisampled = device.CreateRenderColorSurface(0, kSize, kSize, 4, 1, 2, kRTFormatARGB32, 0);
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(0, kSize, kSize, 4, 2, 2, 0);
    ASSERT_EQ(multisampled->samples, 4);
    GLuint renderbuffer = 0;
    m_Mesa.OnRealDevice([&](GfxDeviceGLES&)
                        { renderbuffer = m_Mesa.RealSurface(multisampled)->renderbuffer; });
    ASSERT_NE(renderbuffer, 0u);
    RenderSurfaceBase* resolved =
        device.CreateRenderColorSurface(device.CreateTextureID(), kSize, kSize, 1, 1, 2, kRTFormatARGB32, 0);
    RenderSurfaceBase* grabbed =
        device.CreateRenderColorSurface(device.CreateTextureID(), kSize, kSize, 1, 1, 2, kRTFormatARGB32, 0);
    RenderSurfaceBase* grabbedPart =
        device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, 1, 2, kRTFormatARGB32, 0);

    device.SetRenderTargets(Setup(multisampled, depth));
    device.SetViewport(GfxRectInt{0, 0, kSize, kSize});
    device.Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    DrawLowerLeftTriangle(device);

    device.ResolveColorSurface(multisampled, resolved);
    device.GrabIntoRenderTexture(grabbed, nullptr, 0, 0, kSize, kSize);
    // A part: resolved into a temporary texture, then drawn by the blitter.
    device.GrabIntoRenderTexture(grabbedPart, nullptr, 8, 8, 16, 16);
    Image direct(kSize, kSize, kTexFormatRGBA32);
    EXPECT_TRUE(device.ReadbackImage(direct, 0, 0, kSize, kSize, 0, 0));
    EXPECT_EQ(m_Mesa.GetGLError(), static_cast<GLenum>(GL_NO_ERROR));

    ExpectTriangle(direct, kSize);
    Image image(kSize, kSize, kTexFormatRGBA32);
    ExpectTriangle(ReadTarget(device, resolved, image), kSize);
    ExpectTriangle(ReadTarget(device, grabbed, image), kSize);
    Image partImage(16, 16, kTexFormatRGBA32);
    const Image& part = ReadTarget(device, grabbedPart, partImage);
    ExpectRGBA(part, 0, 0, 255, 0, 0, 255);   // source (8, 8)
    ExpectRGBA(part, 15, 15, 0, 0, 255, 255); // source (23, 23)
    // The diagonal stays soft in the multisampled target's resolve only:
    // a pixel on it is neither pure red nor pure blue.
    const Image& edge = ReadTarget(device, resolved, image);
    const std::uint8_t* onEdge = edge.GetRowPtr(16) + 15 * 4;
    EXPECT_GT(onEdge[0], 0);
    EXPECT_GT(onEdge[2], 0);
    EXPECT_EQ(m_Mesa.GetGLError(), static_cast<GLenum>(GL_NO_ERROR));

    device.SetRenderTargets(Setup(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface()));
    for (RenderSurfaceBase* surface : {multisampled, depth, resolved, grabbed, grabbedPart})
        device.DestroyRenderSurface(surface);
    device.EndFrame();
}

TEST_P(RenderTargetsGLESPixelTest, ANarrowerHalfFloatRectangleLandsAtTheImagesPitch)
{
    constexpr int kSize = 16;
    GfxDevice& device = CreateDevice(kSize, kSize);
    if (!GetDeviceCaps().renderTextureFormatSupported[kRTFormatARGBHalf])
        GTEST_SKIP() << "no half-float render textures on this driver";
    device.BeginFrame();
    RenderSurfaceBase* half =
        device.CreateRenderColorSurface(device.CreateTextureID(), kSize, kSize, 1, 1, 2, kRTFormatARGBHalf, 0);
    device.SetRenderTargets(Setup(half));
    device.SetViewport(GfxRectInt{0, 0, kSize, kSize});
    device.Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    DrawLowerLeftTriangle(device);

    Image image(16, 8, kTexFormatRGBAHalf);
    std::memset(image.GetImageData(), 0, static_cast<std::size_t>(image.GetRowBytes()) * 8);
    ASSERT_TRUE(device.ReadbackImage(image, 8, 0, 8, 4, 4, 2));
    auto expect = [&](int x, int y, float r, float b) {
        const ColorRGBAf c = ReadImagePixel(image, x, y);
        EXPECT_FLOAT_EQ(c.r, r) << x << "," << y;
        EXPECT_FLOAT_EQ(c.b, b) << x << "," << y;
    };
    expect(4, 2, 1.0f, 0.0f);  // source (8, 0): inside
    expect(11, 5, 0.0f, 1.0f); // source (15, 3): outside
    expect(4, 5, 1.0f, 0.0f);  // source (8, 3): inside
    expect(3, 2, 0.0f, 0.0f);  // left of the rectangle: untouched
    expect(12, 2, 0.0f, 0.0f); // right of it
    expect(4, 6, 0.0f, 0.0f);  // below it
    EXPECT_EQ(ReadImagePixel(image, 4, 2).a, 1.0f);

    // The whole width reads straight in.
    Image whole(16, 16, kTexFormatRGBAHalf);
    ASSERT_TRUE(device.ReadbackImage(whole, 0, 0, 16, 16, 0, 0));
    EXPECT_FLOAT_EQ(ReadImagePixel(whole, 2, 2).r, 1.0f);
    EXPECT_FLOAT_EQ(ReadImagePixel(whole, 13, 13).b, 1.0f);
    EXPECT_EQ(m_Mesa.GetGLError(), static_cast<GLenum>(GL_NO_ERROR));
    device.SetRenderTargets(Setup(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface()));
    device.DestroyRenderSurface(half);
    device.EndFrame();
}

TEST_P(RenderTargetsGLESPixelTest, ATextureIsBlittedOntoALargerDefaultSurfaceWithOpaqueAlpha)
{
    GfxDevice& device = CreateDevice(1600, 900);
    constexpr int kWidth = 1280;
    constexpr int kHeight = 720;
    // Left half red, right half green, alpha half.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
        {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            p[0] = x < kWidth / 2 ? 255 : 0;
            p[1] = x < kWidth / 2 ? 0 : 255;
            p[2] = 0;
            p[3] = 128;
        }
    }
    const TextureID texture = device.CreateTextureID();
    device.SetTextureParams(texture, 2, 0, 1, 1, 0.0f, false, 0);
    device.UploadTexture2D(texture, 2, pixels.data(), pixels.size(), kWidth, kHeight, kTexFormatRGBA32, 1, 0, 0, 0);

    device.BeginFrame();
    device.SetViewport(GfxRectInt{0, 0, 1600, 900});
    BlitterGLES shellBlitter;
    bool blitted = false;
    m_Mesa.OnRealDevice(
        [&](GfxDeviceGLES& real)
        {
            GetCurrentFramebufferCache(real)->PrepareForDraw();
            blitted = shellBlitter.Init(real, 0) && shellBlitter.Blit(real, texture);
        });
    ASSERT_TRUE(blitted);

    std::uint8_t left[4] = {};
    std::uint8_t right[4] = {};
    std::uint8_t corner[4] = {};
    ASSERT_TRUE(device.CaptureScreenshot(100, 450, 1, 1, left));
    ASSERT_TRUE(device.CaptureScreenshot(1500, 450, 1, 1, right));
    ASSERT_TRUE(device.CaptureScreenshot(1599, 899, 1, 1, corner));
    EXPECT_EQ(std::vector<int>(left, left + 4), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(std::vector<int>(right, right + 4), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(std::vector<int>(corner, corner + 4), (std::vector<int>{0, 255, 0, 255}));
    // The same square across the colour edge, read back into an image.
    std::uint8_t shot[4 * 4 * 4] = {};
    ASSERT_TRUE(device.CaptureScreenshot(798, 448, 4, 4, shot));
    Image readBack(4, 4, kTexFormatRGBA32);
    ASSERT_TRUE(device.ReadbackImage(readBack, 798, 448, 4, 4, 0, 0));
    EXPECT_EQ(0, std::memcmp(shot, readBack.GetImageData(), sizeof(shot)));
    ExpectRGBA(readBack, 0, 0, 255, 0, 0, 255);
    ExpectRGBA(readBack, 3, 3, 0, 255, 0, 255);
    EXPECT_EQ(m_Mesa.GetGLError(), static_cast<GLenum>(GL_NO_ERROR));
    m_Mesa.OnRealDevice([&](GfxDeviceGLES&) { shellBlitter.Release(); });
    device.DeleteTexture(texture);
    device.EndFrame();
}

// A lookup table without mips keeps its rows apart under forced anisotropic
// filtering: each row of a 256 x 4 table blitted 1:1 reads back exactly (on
// Mesa an anisotropic footprint over level 0 alone blends neighbouring rows).
TEST_P(RenderTargetsGLESPixelTest, AMiplessTableKeepsItsRowsUnderForcedAnisotropy)
{
    constexpr int kWidth = 256;
    constexpr int kRows = 4;
    GfxDevice& device = CreateDevice(kWidth, kRows);
    const std::uint8_t rowValues[kRows] = {0, 60, 70, 205};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kRows * 4);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            p[0] = p[1] = p[2] = rowValues[y];
            p[3] = 255;
        }
    const TextureID texture = device.CreateTextureID();
    device.SetTextureParams(texture, 2, 1, 1, 9, 0.0f, false, 0);
    device.UploadTexture2D(texture, 2, pixels.data(), pixels.size(), kWidth, kRows,
                           kTexFormatRGBA32, 1, 0, 0, 0);

    device.BeginFrame();
    device.SetViewport(GfxRectInt{0, 0, kWidth, kRows});
    BlitterGLES shellBlitter;
    bool blitted = false;
    m_Mesa.OnRealDevice(
        [&](GfxDeviceGLES& real)
        {
            GetCurrentFramebufferCache(real)->PrepareForDraw();
            blitted = shellBlitter.Init(real, 0) && shellBlitter.Blit(real, texture);
        });
    ASSERT_TRUE(blitted);
    Image readBack(kWidth, kRows, kTexFormatRGBA32);
    ASSERT_TRUE(device.ReadbackImage(readBack, 0, 0, kWidth, kRows, 0, 0));
    for (int y = 0; y < kRows; ++y)
        for (const int x : {0, 139, 255})
        {
            SCOPED_TRACE("row " + std::to_string(y) + " column " + std::to_string(x));
            ExpectRGBA(readBack, x, y, rowValues[y], rowValues[y], rowValues[y], 255);
        }
    EXPECT_EQ(m_Mesa.GetGLError(), static_cast<GLenum>(GL_NO_ERROR));
    m_Mesa.OnRealDevice([&](GfxDeviceGLES&) { shellBlitter.Release(); });
    device.DeleteTexture(texture);
    device.EndFrame();
}

// Switching passes gives the new pass its whole surface as viewport; the
// viewport the device reports must say so, or a caller that saves and
// restores it around its work (camera renders, the blitter) shrinks the new
// pass to the old pass's rectangle.
// Directly, the pass switch sets the viewport to the whole target and the
// device reports it. Through the client the viewport asked is the client's
// own copy, the last one set, while the worker's pass switch still draws
// over the whole target.
TEST_P(RenderTargetsGLESPixelTest, ThePassSwitchViewportIsTheOneTheDeviceReports)
{
    constexpr int kSize = 32;
    GfxDevice& device = CreateDevice(kSize, kSize);
    device.BeginFrame();
    const GfxRectInt corner{0, 0, 4, 4};
    device.SetViewport(corner);
    RenderSurfaceBase* target = device.CreateRenderColorSurface(device.CreateTextureID(), kSize,
                                                                kSize, 1, 1, 2, kRTFormatARGB32, 0);
    device.SetRenderTargets(Setup(target));
    const GfxRectInt whole{0, 0, kSize, kSize};
    EXPECT_TRUE(device.GetViewport() == (GetParam() ? corner : whole));

    device.Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    DrawLowerLeftTriangle(device);
    Image image(kSize, kSize, kTexFormatRGBA32);
    ReadTarget(device, target, image);
    ExpectTriangle(image, kSize);
    ExpectRGBA(image, 20, 2, 255, 0, 0, 255);
    ExpectRGBA(image, 2, 20, 255, 0, 0, 255);

    // The copy answered is what a caller restores: the corner again.
    const GfxRectInt saved = device.GetViewport();
    device.SetRenderTargets(Setup(target));
    device.SetViewport(saved);
    device.Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    DrawLowerLeftTriangle(device);
    ReadTarget(device, target, image);
    ExpectRGBA(image, 1, 1, 255, 0, 0, 255);
    if (GetParam())
        ExpectRGBA(image, 20, 2, 0, 0, 255, 255);
    else
        ExpectRGBA(image, 20, 2, 255, 0, 0, 255);

    EXPECT_EQ(m_Mesa.GetGLError(), static_cast<GLenum>(GL_NO_ERROR));
    device.SetRenderTargets(
        Setup(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface()));
    device.DestroyRenderSurface(target);
    device.EndFrame();
}

INSTANTIATE_TEST_SUITE_P(Client, RenderTargetsGLESPixelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param)
                         { return param.param ? "Threaded" : "Direct"; });
