// Texture uploads on a headless Mesa context with real inputs: an icon PNG
// decoded by libpng, its ETC1 encoding from etc1tool and its DXT5 blocks
// from libsquish. Each texture is sampled texel by texel into a framebuffer
// the test attaches, then read back.
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/TexturesGLES.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "tests/Runtime/GfxDevice/GLES/TextureTestSupport.h"
#include "tests/Support/MesaTestDevice.h"
#include "tests/Support/TextureFetchGLES.h"

#include <gtest/gtest.h>
#include <png.h>
#include <squish.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Uploads real image data through the device, draws each texture back into readable pixels and
// compares them with the source or with a reference decode. The fixture loads the icon and creates
// the device, Convert derives other formats from the icon, and SampleBack returns what the GPU
// sees. Lossless paths must match exactly, while lossy ones are held to a per-channel limit
// through MaxDifference. Captured console text tells whether an upload took the native path or the
// fall-back.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes to 8-bit RGBA whatever the file holds. Failure gives an empty image with width 0, so
// callers detect it by checking the size.
Image ReadPNG(const std::string& path)
{
    Image image;
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return image;
    // Has to be set between the two libpng calls: PNG_IMAGE_SIZE depends on it. A 32 by 32 icon
    // needs 32 * 32 * 4 = 4096 bytes.
    png.format = PNG_FORMAT_RGBA;
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    // A new image is returned here because the buffer has already been resized and may be partly
    // filled.
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr))
        return Image();
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    return image;
}

// A file that cannot be opened yields an empty vector, not an error, so callers check the size.
std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Largest difference of one channel between two RGBA images; channels not
// in the mask are skipped.
int MaxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int channelMask)
{
    int worst = 0;
    // Compares up to the end of the shorter image; if either is empty the result is 0.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        // Bytes cycle through red, green, blue and alpha, so bit 0 of the mask is red and bit 3 is
        // alpha. Mask 0b0101 compares red and blue only.
        if ((channelMask & (1 << (i % 4))) != 0)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

class TextureUploadPixelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineBaseForTests();
        SetTextureDecompressorGLES(&kPVRTCOnlyDecompressor);
        m_Icon = ReadPNG(ORVIX_TEST_ICON_PNG);
        ASSERT_EQ(m_Icon.width, 32) << ORVIX_TEST_ICON_PNG;
        ASSERT_EQ(m_Icon.height, 32);
        m_Device = CreateMesaDeviceForTests(64);
        ASSERT_NE(m_Device, nullptr);
        // Drops whatever device creation printed, so a later search for warnings sees only the
        // test's own uploads.
        m_Console.clear();
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion ends SetUp early, and the device is then still
        // null. Fetch resources are released first, while the device they belong to exists.
        if (m_Device != nullptr)
        {
            m_Fetch.Release(*m_Device);
        }
        SetTextureDecompressorGLES(nullptr);
        DestroyMesaDeviceForTests();
    }

    std::vector<std::uint8_t> SampleBack(TextureID texture, int width, int height)
    {
        return m_Fetch.SampleBack(*m_Device, texture, width, height);
    }

    std::vector<std::uint8_t> Convert(TextureFormat format) const
    {
        // Sized for a single mip level, for example 32 * 32 * 2 = 2048 bytes for RGB565.
        std::vector<std::uint8_t> out(GetMipLevelSize(m_Icon.width, m_Icon.height, format));
        ConvertTextureData(kTexFormatRGBA32, format, m_Icon.width, m_Icon.height, 1, m_Icon.rgba.data(), out.data());
        return out;
    }

    GfxDeviceGLES* m_Device = nullptr;
    Image m_Icon;
    ConsoleCapture m_Capture;
    std::string& m_Console = m_Capture.Text();
    TextureFetchGLES m_Fetch;
};
} // namespace

TEST_F(TextureUploadPixelTest, IconSamplesBackAsRGBAAndThroughConversions)
{
    const int w = m_Icon.width, h = m_Icon.height;
    m_Device->UploadTexture2D(1, 2, m_Icon.rgba.data(), m_Icon.rgba.size(), w, h, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(SampleBack(1, w, h), m_Icon.rgba);

    // ARGB32 data is converted to RGBA32 on the way up.
    const std::vector<std::uint8_t> argb = Convert(kTexFormatARGB32);
    m_Device->UploadTexture2D(2, 2, argb.data(), argb.size(), w, h, kTexFormatARGB32, 1, 0, 0, 0);
    EXPECT_EQ(SampleBack(2, w, h), m_Icon.rgba);

    // 5-6-5 keeps the top bits of each colour channel; alpha reads as 255.
    const std::vector<std::uint8_t> rgb565 = Convert(kTexFormatRGB565);
    m_Device->UploadTexture2D(3, 2, rgb565.data(), rgb565.size(), w, h, kTexFormatRGB565, 1, 0, 0, 0);
    const std::vector<std::uint8_t> sampled565 = SampleBack(3, w, h);
    // Red and blue have 5 bits, so neighbouring levels lie about 255 / 31 = 8 apart; green has 6
    // bits and a step of about 255 / 63 = 4. The limits are one step each.
    EXPECT_LE(MaxDifference(sampled565, m_Icon.rgba, 0b0101), 8);
    EXPECT_LE(MaxDifference(sampled565, m_Icon.rgba, 0b0010), 4);

    // Alpha goes up as a one-channel texture swizzled into alpha.
    const std::vector<std::uint8_t> alpha = Convert(kTexFormatAlpha8);
    m_Device->UploadTexture2D(4, 2, alpha.data(), alpha.size(), w, h, kTexFormatAlpha8, 1, 0, 0, 0);
    const std::vector<std::uint8_t> sampledAlpha = SampleBack(4, w, h);
    EXPECT_EQ(MaxDifference(sampledAlpha, m_Icon.rgba, 0b1000), 0);
    // Comparing with an all-zero image under the colour mask shows that red, green and blue read
    // as 0.
    EXPECT_EQ(MaxDifference(sampledAlpha, std::vector<std::uint8_t>(sampledAlpha.size(), 0), 0b0111), 0);
}

TEST_F(TextureUploadPixelTest, ETC1FromEtc1toolMatchesItsReferenceDecode)
{
    ASSERT_TRUE(GetDeviceCaps().textureFormatSupported[kTexFormatETC1_RGB]);
    const std::vector<std::uint8_t> pkm = ReadFile(ORVIX_TEST_ICON_PKM);
    // A 16-byte header comes before the blocks, and ETC1 takes half a byte per texel: 16 + 512 =
    // 528 bytes. The upload below skips the header.
    ASSERT_EQ(pkm.size(), 16u + 32u * 32u / 2u);
    ASSERT_EQ(std::string(pkm.begin(), pkm.begin() + 6), "PKM 10");
    const Image reference = ReadPNG(ORVIX_TEST_ICON_ETC1_PNG);
    ASSERT_EQ(reference.width, 32);

    m_Device->UploadTexture2D(1, 2, pkm.data() + 16, pkm.size() - 16, 32, 32, kTexFormatETC1_RGB, 1, 0, 0, 0);
    const std::vector<std::uint8_t> sampled = SampleBack(1, 32, 32);
    EXPECT_LE(MaxDifference(sampled, reference.rgba, 0b0111), 2);
    // ETC1 carries no alpha, so each texel must sample as opaque.
    EXPECT_EQ(MaxDifference(sampled, std::vector<std::uint8_t>(sampled.size(), 255), 0b1000), 0);
    EXPECT_EQ(m_Console.find("WARNING"), std::string::npos) << m_Console;
}

TEST_F(TextureUploadPixelTest, DXT5NativeAndWithoutDXTSupport)
{
    const int w = m_Icon.width, h = m_Icon.height;
    std::vector<std::uint8_t> blocks(GetMipLevelSize(w, h, kTexFormatDXT5));
    squish::CompressImage(m_Icon.rgba.data(), w, h, blocks.data(), squish::kDxt5);
    std::vector<std::uint8_t> reference(m_Icon.rgba.size());
    // The reference is the decode of the same blocks, not the icon, so compression loss does not
    // count and the limit of 3 only has to cover differences between decoders.
    squish::DecompressImage(reference.data(), w, h, blocks.data(), squish::kDxt5);

    ASSERT_TRUE(GetDeviceCaps().textureFormatSupported[kTexFormatDXT5]) << "Mesa reports S3TC here";
    m_Device->UploadTexture2D(1, 2, blocks.data(), blocks.size(), w, h, kTexFormatDXT5, 1, 0, 0, 0);
    EXPECT_LE(MaxDifference(SampleBack(1, w, h), reference, 0b1111), 3);
    EXPECT_EQ(m_Console.find("WARNING"), std::string::npos) << m_Console;

    // A profile without DXT: the fall-back has no DXT decoder, so the texture
    // is the defined colour and the error says which format.
    GetDeviceCaps().textureFormatSupported[kTexFormatDXT5] = false;
    // Uses a second texture ID, so the result cannot come from the native upload above. The
    // installed decompressor accepts only PVRTC formats and turns DXT5 down.
    m_Device->UploadTexture2D(2, 2, blocks.data(), blocks.size(), w, h, kTexFormatDXT5, 1, 0, 0, 0);
    EXPECT_NE(m_Console.find("WARNING: DXT texture format is not supported, decompressing texture"),
              std::string::npos);
    EXPECT_NE(m_Console.find("Texture format 12 cannot be decompressed"), std::string::npos) << m_Console;
    std::vector<std::uint8_t> magenta;
    for (int i = 0; i < w * h; ++i)
        magenta.insert(magenta.end(), {255, 0, 255, 255});
    // Exact equality: the whole texture must be filled with opaque magenta, not just part of it.
    EXPECT_EQ(SampleBack(2, w, h), magenta);
}
