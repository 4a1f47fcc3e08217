// The GI textures on the GLES device over a headless Mesa context: made from
// code, zero-filled and uploaded; every face is read back from the device.
#include "Runtime/Lighting/RealtimeGI/GITextures.h"

#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/Internal/TexturesGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/MesaTestDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// Each test runs against its own device and object registry. Textures pass through Keep so that
// TearDown can destroy them while both still exist, and ReadBack fetches the pixels the device
// holds.
class GITexturesMesa : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = CreateMesaDeviceForTests(16);
        // GTEST_SKIP returns from SetUp here, so the engine objects are not started. GoogleTest
        // skips the test body but still calls TearDown.
        if (m_Device == nullptr)
            GTEST_SKIP() << "no headless GL context";
        StartEngineObjectsForTest();
        ShaderTextureServices services;
        services.getActiveColorSpace = [] { return 0; };
        SetShaderTextureServices(services);
    }
    void TearDown() override
    {
        // A null device means SetUp skipped early, so there is nothing to undo.
        if (m_Device == nullptr)
            return;
        // Textures go first, before the object registry and the device are shut down below.
        for (Object* texture : m_Textures)
            DestroyObjectNow(texture);
        SetShaderTextureServices(ShaderTextureServices());
        StopEngineObjectsForTest();
        DestroyMesaDeviceForTests();
    }

    // The level-0 RGBA8 bytes of a 2D texture (target GL_TEXTURE_2D) or of
    // one cube face, read through a framebuffer.
    std::vector<std::uint8_t> ReadBack(const Texture2D& texture, GLenum target, int width,
                                       int height)
    {
        const GLTextureRecord* record = m_Device->FindTextureRecord(texture.GetTextureID());
        EXPECT_NE(record, nullptr);
        // EXPECT_NE does not stop the function, so this check prevents the null dereference. The
        // empty result then makes AllZero return false.
        if (record == nullptr)
            return {};
        const GLFunctions& gl = m_Device->GetApi().Functions();
        GLuint framebuffer = 0;
        gl.GenFramebuffers(1, &framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, record->name, 0);
        EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        // The non-zero fill keeps a read that writes nothing from passing as a zeroed texture. An
        // 8 by 4 image takes 8 * 4 * 4 = 128 bytes.
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 0xAB);
        gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
        gl.DeleteFramebuffers(1, &framebuffer);
        // The raw GL calls above changed the framebuffer binding without going through the device,
        // so its view of the GL state must be dropped before it is used again.
        m_Device->InvalidateState();
        return pixels;
    }
    // Registers a texture for destruction in TearDown and hands it back. Null passes through
    // unregistered, so the caller can assert on it.
    template <class T> T* Keep(T* texture)
    {
        if (texture != nullptr)
            m_Textures.push_back(texture);
        return texture;
    }
    static bool AllZero(const std::vector<std::uint8_t>& bytes)
    {
        // std::all_of is true for an empty range, so without the first test a failed ReadBack
        // would count as zeroed.
        return !bytes.empty() &&
               std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
    }

    GfxDeviceGLES* m_Device = nullptr;
    std::vector<Object*> m_Textures;
};
} // namespace

TEST_F(GITexturesMesa, A2DTextureUploadsZeroedAndReadsBackAsZeroBytes)
{
    Texture2D* texture = Keep(CreateGITexture2D(8, 4, kTexFormatRGBA32, 1, "GI output"));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "GI output");
    EXPECT_EQ(texture->GetHideFlags(), 61);
    EXPECT_EQ(texture->GetUsageMode(), 1);
    EXPECT_EQ(texture->GetMipmapCount(), 1);
    EXPECT_TRUE(texture->IsUploaded());
    const SharedTextureData* data = texture->GetSharedData();
    ASSERT_NE(data, nullptr);
    // This checks the CPU-side copy, 128 bytes; the next line checks what reached the device.
    EXPECT_TRUE(AllZero(std::vector<std::uint8_t>(data->GetData(), data->GetData() + 8 * 4 * 4)));
    EXPECT_TRUE(AllZero(ReadBack(*texture, GL_TEXTURE_2D, 8, 4)));
}

TEST_F(GITexturesMesa, EveryCubemapFaceUploadsZeroedAndReadsBackAsZeroBytes)
{
    Cubemap* cubemap = Keep(CreateGICubemap(8, kTexFormatRGBA32, 1, false));
    ASSERT_NE(cubemap, nullptr);
    EXPECT_STREQ(cubemap->GetName(), "Orvix GI cubemap");
    EXPECT_EQ(cubemap->GetHideFlags(), 61);
    EXPECT_EQ(cubemap->GetFilterMode(), 2);
    EXPECT_EQ(cubemap->GetSharedData()->GetImageCount(), 6);
    // The six face targets are consecutive GL enums starting at positive X, so face 5 is negative
    // Z.
    for (int face = 0; face < 6; ++face)
        EXPECT_TRUE(
            AllZero(ReadBack(*cubemap, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 8, 8)))
            << "face " << face;

    Cubemap* mipmapped = Keep(CreateGICubemap(8, kTexFormatRGBA32, 1, true));
    ASSERT_NE(mipmapped, nullptr);
    // A full chain from size 8 is 8, 4, 2, 1, hence four levels.
    EXPECT_EQ(mipmapped->GetMipmapCount(), 4);
}

TEST_F(GITexturesMesa, RefusedSizesLeaveNoTextureBehind)
{
    // The capture must exist before the refused calls to see what they log. The final check needs
    // just one message from the two calls together.
    LogTypeCapture log;
    EXPECT_EQ(CreateGITexture2D(-1, 4, kTexFormatRGBA32, 1, "bad"), nullptr);
    EXPECT_EQ(CreateGICubemap(20000, kTexFormatRGBA32, 1, false), nullptr);
    EXPECT_FALSE(log.Messages().empty());
}
