// Render textures on the GLES device over a headless Mesa context: a texture
// is made, bound, drawn into and released while bound; the clear and draw
// that follow must reach the default framebuffer, not the freed surfaces
// (built with ORVIX_ASAN, a use of a freed surface fails the test).
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Support/MesaTestDevice.h"
#include "tests/Support/SimpleProgramGLES.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Side of the default surface in pixels. The test's texture is 16 by 16, so the two targets differ
// in size.
constexpr int kSurfaceSize = 32;

// Holds the device, the class setup and the one texture of a test. Without a GL context m_Device
// stays null, and both SetUp and TearDown stop at that.
class RenderTextureMesaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = CreateMesaDeviceForTests(kSurfaceSize);
        // A skip here drops the test body, but GoogleTest still calls TearDown, which is why that
        // method checks the device again.
        if (m_Device == nullptr)
            GTEST_SKIP() << "no headless GL context";
        RunStartupCallbacks();
        // Dropping the registry before creating it makes class registration start from an empty
        // one, whatever ran earlier in the process.
        DestroyObjectRegistry();
        CreateObjectRegistry();
        RegisterEngineClasses();
        InitializeAllClasses();
        PostInitializeAllClasses();
        ShaderTextureServices services;
        services.getActiveColorSpace = [] { return 0; };
        SetShaderTextureServices(services);
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        // The texture goes first, while the object registry and the device that made its surfaces
        // still exist.
        if (m_Texture != nullptr)
            DestroyObjectNow(m_Texture);
        // The program was built on the device's API object, so it has to be gone before
        // DestroyGfxDevice.
        m_Program.reset();
        SetShaderTextureServices(ShaderTextureServices());
        CleanupAllClasses();
        DestroyObjectRegistry();
        DestroyGfxDevice();
        ResetDeviceCaps();
    }

    // A green triangle over the whole target.
    void DrawTriangle()
    {
        // Built at the first draw, when the device is known to exist, and reused by the second.
        if (m_Program == nullptr)
            m_Program = std::make_unique<SimpleProgramGLES>(m_Device->GetApi());
        // The edge from (3, -1) to (-1, 3) passes through (1, 1), so the clip square from -1 to 1
        // is covered completely.
        const SimpleVertexGLES vertices[3] = {{{-1.0f, -1.0f, 0.0f}, {0, 255, 0, 255}},
                                              {{3.0f, -1.0f, 0.0f}, {0, 255, 0, 255}},
                                              {{-1.0f, 3.0f, 0.0f}, {0, 255, 0, 255}}};
        DrawSimpleTriangle(*m_Device, *m_Program, vertices);
    }

    GfxDeviceGLES* m_Device = nullptr;
    RenderTexture* m_Texture = nullptr;
    std::unique_ptr<SimpleProgramGLES> m_Program;
};
} // namespace

TEST_F(RenderTextureMesaTest, ReleasingTheActiveTextureFallsBackToTheDefaultFramebuffer)
{
    m_Texture = NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
    m_Texture->SetWidth(16);
    m_Texture->SetHeight(16);
    ASSERT_TRUE(m_Texture->Create());
    EXPECT_GT(m_Device->GetRenderTextureMemory(), 0);

    RenderTargetSetup setup;
    setup.color[0] = m_Texture->GetColorSurface();
    setup.depth = m_Texture->GetDepthSurface();
    setup.colorCount = 1;
    RenderTexture* const textures[1] = {m_Texture};
    ASSERT_TRUE(RenderTexture::SetActive(setup, textures, 0));
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    DrawTriangle();

    {
        LogTypeCapture log;
        m_Texture->Release();
        const std::vector<std::string>& messages = log.Messages();
        // The recording device yields only the first message in the matching test; the second
        // appears here, where a real framebuffer is bound.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], "Releasing render texture that is set to be RenderTexture.active!");
        EXPECT_EQ(messages[1],
                  "RenderTexture warning: Destroying active render texture. Switching to main context.");
    }
    EXPECT_EQ(GetActiveRenderTexture(), nullptr);
    EXPECT_EQ(m_Device->GetRenderTextureMemory(), 0);
    EXPECT_TRUE(m_Device->GetActiveRenderColorSurface(0)->isDefault);

    // What follows lands on the default surface.
    m_Device->Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    DrawTriangle();
    Image image(kSurfaceSize, kSurfaceSize, kTexFormatRGBA32);
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, kSurfaceSize, kSurfaceSize, 0, 0));
    // Row 4, then four pixels of four bytes each, so the pixel starts 16 bytes into the row.
    const std::uint8_t* pixel = image.GetRowPtr(4) + 4 * 4;
    // The clear alone would leave 255 and 0 here; 0 and 255 show that the green triangle arrived
    // after it.
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
}
