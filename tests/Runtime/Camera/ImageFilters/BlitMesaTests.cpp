// Blits drawn for real on a headless Mesa context with the built-in
// "Hidden/BlitCopy" shader.
#include "Runtime/Camera/ImageFilters/Blit.h"

#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Runtime/Shaders/Shader/ShaderPixelTestSupport.h"
#include "tests/Support/SimpleProgramGLES.h"

#include <memory>

namespace
{
constexpr int kSize = kPixelTestSize;

class BlitPixels : public ShaderPixelTest
{
protected:
    // The derived part goes first, because textures, materials and the program must be gone before
    // the base TearDown runs. The program would otherwise live until the fixture's destructor,
    // which comes after it.
    void TearDown() override
    {
        for (RenderTexture* texture : m_Textures)
            DestroyObjectNow(texture);
        // The engine's copy material, made by the first blit, goes with this
        // test's world: a later fixture may drop the object registry.
        dynamic_array<Object*> materials(kMemTempAlloc);
        // The list is filled before anything is destroyed, so the registry isn't walked while
        // objects leave it. It is built by class and not by name, so a test that asks for the copy
        // material itself needs no cleanup for it.
        ListObjectsOfClass(Orvix::Material::kClassID, materials, false);
        for (Object* material : materials)
            DestroyObjectNow(material);
        m_Program.reset();
        ShaderPixelTest::TearDown();
    }

    // The texture goes on the list that TearDown destroys, so a test must not destroy it too.
    // Source and destination share one size, which lets a plain copy map pixel to pixel and keeps
    // the coordinates in the checks the same for both.
    RenderTexture* MakeTexture()
    {
        RenderTexture* texture = NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
        texture->SetWidth(kSize);
        texture->SetHeight(kSize);
        m_Textures.push_back(texture);
        return texture;
    }

    // Blue, with a green triangle over the lower-left half (x + y < size).
    void DrawPattern()
    {
        // Draws into whichever target is active, so the caller has to select the source with
        // SetBlitTarget first. The clear must come before the triangle, since it fills the whole
        // target.
        m_Mesa->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        m_Program = std::make_unique<SimpleProgramGLES>(m_Mesa->GetApi());
        // The corners land on pixel corners (0, 0), (kSize, 0) and (0, kSize), which makes the
        // slanted edge the line x + y = kSize. The pattern is different under a vertical flip, and
        // that is what lets the tests tell which way up a copy is.
        const SimpleVertexGLES vertices[3] = {{{-1.0f, -1.0f, 0.0f}, {0, 255, 0, 255}},
                                              {{1.0f, -1.0f, 0.0f}, {0, 255, 0, 255}},
                                              {{-1.0f, 1.0f, 0.0f}, {0, 255, 0, 255}}};
        DrawSimpleTriangle(*m_Mesa, *m_Program, vertices);
    }

    std::vector<RenderTexture*> m_Textures;
    std::unique_ptr<SimpleProgramGLES> m_Program;
};

// Expects four bytes per pixel with red first, as in the RGBA32 images used here. Going through
// GetRowPtr avoids any assumption about row stride. x and y must lie inside the image, and the
// pointer is good only as long as the image lives.
const std::uint8_t* Pixel(const Image& image, int x, int y)
{
    return image.GetRowPtr(y) + 4 * x;
}
} // namespace

TEST_F(BlitPixels, BlitCopiesARenderTexturesPixelsUpright)
{
    // An ASSERT and not an EXPECT, because it has to leave the test before the next line
    // dereferences the pointer.
    ASSERT_NE(m_Mesa, nullptr);
    GfxDeviceGLES& device = *m_Mesa;
    RenderTexture* source = MakeTexture();
    RenderTexture* destination = MakeTexture();

    device.BeginFrame();
    ASSERT_TRUE(SetBlitTarget(source, 0));
    DrawPattern();
    ASSERT_TRUE(SetBlitTarget(destination, 0));
    device.Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);

    Blit(source, destination);
    // ReadbackImage is not told which texture to read, so the readback below shows the copy only
    // if Blit leaves the destination active.
    EXPECT_EQ(GetActiveRenderTexture(), destination);
    Image image(kSize, kSize, kTexFormatRGBA32);
    ASSERT_TRUE(device.ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
    device.EndFrame();

    // A vertical flip would swap these two; a missing draw leaves red.
    const std::uint8_t* inside = Pixel(image, 12, 2);
    // Same column, mirrored row: with a size of 16, row 13 flips to 15 - 13 = 2. The sum 12 + 13 =
    // 25 is well past the triangle's edge, while 12 + 2 = 14 is inside it.
    const std::uint8_t* outside = Pixel(image, 12, 13);
    EXPECT_EQ(inside[0], 0) << Console();
    EXPECT_EQ(inside[1], 255);
    EXPECT_EQ(inside[2], 0);
    EXPECT_EQ(outside[0], 0);
    EXPECT_EQ(outside[1], 0);
    EXPECT_EQ(outside[2], 255);

    // The copy material is kept for the next blit.
    Orvix::Material* copy = GetBlitCopyMaterial();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy, GetBlitCopyMaterial());
    EXPECT_EQ(copy->GetHideFlags(), 61);
}

TEST_F(BlitPixels, AnInvalidPassIsReportedAndDrawsNothing)
{
    ASSERT_NE(m_Mesa, nullptr);
    GfxDeviceGLES& device = *m_Mesa;
    RenderTexture* source = MakeTexture();
    RenderTexture* destination = MakeTexture();
    Orvix::Material* copy = GetBlitCopyMaterial();
    ASSERT_NE(copy, nullptr);
    // The error text quotes the material's name, so a known name is set for the messages matched
    // below.
    copy->SetName("Copy");

    device.BeginFrame();
    ASSERT_TRUE(SetBlitTarget(source, 0));
    DrawPattern();
    ASSERT_TRUE(SetBlitTarget(destination, 0));
    device.Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // The material has one pass, so 0 is its only index. The two calls try the first number past
    // the end and a negative one, covering both sides of the range.
    BlitMaterialPass(source, destination, copy, 1, true, 0);
    BlitMaterialPass(source, destination, copy, -2, true, 0);
    Image image(kSize, kSize, kTexFormatRGBA32);
    ASSERT_TRUE(device.ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
    device.EndFrame();

    // Red alone is enough here: both colours of the source have a red value of 0, so either call
    // drawing over this pixel would change it.
    EXPECT_EQ(Pixel(image, 12, 2)[0], 255) << "still red";
    const std::string console = Console();
    EXPECT_NE(console.find("Invalid pass number (1) for Graphics.Blit. Material=Copy, npasses=1"), std::string::npos)
        << console;
    EXPECT_NE(console.find("Invalid pass number (-2) for Graphics.Blit. Material=Copy, npasses=1"),
              std::string::npos);
}

TEST_F(BlitPixels, MultiTapOffsetsAreInTexelsOfTheSource)
{
    ASSERT_NE(m_Mesa, nullptr);
    GfxDeviceGLES& device = *m_Mesa;
    RenderTexture* source = MakeTexture();
    RenderTexture* destination = MakeTexture();
    Orvix::Material* copy = GetBlitCopyMaterial();
    ASSERT_NE(copy, nullptr);

    device.BeginFrame();
    ASSERT_TRUE(SetBlitTarget(source, 0));
    DrawPattern();
    // Four texels to the right: a pixel just inside the green half reads blue.
    const float offsets[2] = {4.0f, 0.0f};
    // The count is in taps and each tap takes an x, y pair, so one tap goes with two floats.
    BlitMultiTap(source, destination, copy, 1, offsets, 0);
    EXPECT_EQ(GetActiveRenderTexture(), destination);
    Image image(kSize, kSize, kTexFormatRGBA32);
    ASSERT_TRUE(device.ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));

    // Missing inputs draw nothing.
    BlitMultiTap(source, destination, nullptr, 1, offsets, 0);
    BlitMultiTap(source, destination, copy, 1, nullptr, 0);
    device.EndFrame();

    // Without the shift (10, 3) would be green, as 10 + 3 = 13 is inside the triangle for a size
    // of 16. A shift to the left would read (6, 3) and be green as well, so blue proves both the
    // distance and the direction.
    EXPECT_EQ(Pixel(image, 10, 3)[2], 255) << "moved: (14, 3) is blue";
    EXPECT_EQ(Pixel(image, 10, 3)[1], 0);
    EXPECT_EQ(Pixel(image, 3, 3)[1], 255) << "(7, 3) is still green";
    const std::string console = Console();
    EXPECT_NE(console.find("Graphics.BlitMultiTap: material is null"), std::string::npos) << console;
    EXPECT_NE(console.find("Graphics.BlitMultiTap: offsets is null"), std::string::npos);
}

TEST_F(BlitPixels, APaddedTextureIsDrawnWithItsDataOnly)
{
    ASSERT_NE(m_Mesa, nullptr);
    GfxDeviceGLES& device = *m_Mesa;
    // Three texels, green, green, red, kept in a four-texel block whose
    // padding repeats the red edge.
    DeviceCaps& caps = GetDeviceCaps();
    // The capabilities are shared by the whole program, so the old value is kept and put back once
    // the texture is uploaded. With 0 in place the width of 3 is rounded up to 4, which the
    // GetGLWidth check confirms.
    const int npotSupport = caps.npotSupport;
    caps.npotSupport = 0;
    Texture2D* source = NewTextureObject<Texture2D>(kAfterLoadCreatedAtRuntime, kMemTexture);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->InitTexture(3, 1, kTexFormatRGBA32, 0, 1, -1, 0));
    const ColorRGBAf green(0.0f, 1.0f, 0.0f, 1.0f);
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    const ColorRGBAf texels[3] = {green, green, red};
    source->SetPixels(0, 0, 3, 1, 3, texels, 0, 0);
    source->SetFilterMode(0);
    source->SetUsageMode(kTextureUsagePaddedPrimary);
    source->UploadOnly();
    caps.npotSupport = npotSupport;
    ASSERT_EQ(source->GetGLWidth(), 4);
    RenderTexture* destination = MakeTexture();

    device.BeginFrame();
    Blit(source, destination);
    Image image(kSize, kSize, kTexFormatRGBA32);
    ASSERT_TRUE(device.ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
    device.EndFrame();
    // This texture did not come from MakeTexture, so TearDown doesn't know about it and the test
    // has to destroy it.
    DestroyObjectNow(source);

    // The middle of the target reads the second texel (green), not the third.
    EXPECT_EQ(Pixel(image, kSize / 2, kSize / 2)[0], 0) << Console();
    // With a size of 16 the centre of pixel 8 is at 8.5 / 16 = 0.53. Over the three data texels
    // that is 1.59, so texel 1, green. Over the padded four it would be 2.13, so texel 2, red.
    EXPECT_EQ(Pixel(image, kSize / 2, kSize / 2)[1], 255);
    // Guards the other end of the scaling: 15.5 / 16 * 3 = 2.9 still falls in texel 2. A scale
    // that was too small would stop in the green ones.
    EXPECT_EQ(Pixel(image, kSize - 1, kSize / 2)[0], 255) << "the red texel at the right edge";
}
