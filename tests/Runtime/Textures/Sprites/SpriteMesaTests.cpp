// On a headless Mesa context: a tight sprite of a real icon drawn through the
// device's sprite batching lights the icon's opaque pixels and leaves the
// transparent corners at the clear colour.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Textures/Sprites/SpriteBatching.h"
#include "tests/Runtime/Textures/Sprites/SpriteTestSupport.h"
#include "tests/Support/MesaTestDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int kIconSize = 64;
constexpr float kIconPixelsPerUnit = 100.0f;

// Runs the engine's class and object setup on a real GL context, so a sprite can be traced, drawn
// and read back as pixels. The fixture owns the sprite and the texture, and TearDown must destroy
// them before the class registry and the context go away.
class SpriteMesaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = m_Mesa.Create(kIconSize);
        // A fatal failure here skips the test body but not TearDown, so m_Registry stays false and
        // the class cleanup is left out.
        ASSERT_NE(m_Device, nullptr) << "no headless GL context";
        RunStartupCallbacks();
        // Destroying first drops any registry that an earlier test in the same process left
        // behind.
        DestroyObjectRegistry();
        CreateObjectRegistry();
        RegisterEngineClasses();
        InitializeAllClasses();
        PostInitializeAllClasses();
        m_Registry = true;
    }
    void TearDown() override
    {
        // The sprite goes before the texture it refers to, and both go while the registry still
        // exists.
        if (m_Sprite != nullptr)
            DestroyObjectNow(m_Sprite);
        if (m_Texture != nullptr)
            DestroyObjectNow(m_Texture);
        if (m_Registry)
        {
            CleanupAllClasses();
            DestroyObjectRegistry();
        }
        m_Mesa.Destroy();
    }

    // Draws the sprite's render data as one batch, scaled so that one texture
    // pixel covers one target pixel, and reads the target back (bottom row
    // first, as the texture stores its rows).
    std::vector<std::uint8_t> DrawBatched(const SpriteRenderData& renderData, std::uint32_t colour)
    {
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelColor, 1);
        // The sprite batch layout: position, colour, uv (24 bytes).
        VertexChannelLayout layout;
        // The second number is the byte offset: position fills bytes 0 to 11, the packed colour 12
        // to 15 and uv 16 to 23, which gives the stride of 24 passed to BeginDynamicBatching.
        layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        layout.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
        layout.channels[kShaderChannelTexCoord0] = {0, 16, kVertexFormatFloat, 2};
        const std::uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) |
                                   (1u << kShaderChannelTexCoord0);
        Matrix4x4f toClip;
        // For the 64 pixel icon this is 2 * 100 / 64 = 3.125, which takes the sprite's edge at
        // 0.32 units to 1.0, the edge of clip space.
        const float scale = 2.0f * kIconPixelsPerUnit / kIconSize;
        toClip.SetScale(Vector3f(scale, scale, 1.0f));

        BeginBlueFrame(*m_Device, kIconSize);
        const SpriteBatchSource source = MakeSpriteBatchSource(renderData, colour);
        // The vertex and index counts announced here equal those of the single sprite that
        // follows, so the batch is filled exactly.
        m_Device->BeginDynamicBatching(channels, mask, 24, m_Device->GetVertexDeclaration(layout),
                                       renderData.vertices.size(), renderData.indices.size(),
                                       kPrimitiveTriangles);
        m_Device->DynamicBatchSprite(
            &toClip, &source, static_cast<std::uint32_t>(renderData.vertices.size()),
            renderData.indices.data(), static_cast<std::uint32_t>(renderData.indices.size()), 0);
        m_Device->EndDynamicBatching(0);
        EXPECT_EQ(m_Device->GetFrameStats().GetCounters().dynamicBatching.objects, 1);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kIconSize * kIconSize * 4));
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kIconSize, kIconSize, pixels.data()));
        m_Device->EndFrame();
        return pixels;
    }

    MesaDrawingDevice m_Mesa;
    GfxDeviceGLES* m_Device = nullptr;
    bool m_Registry = false;
    Texture2D* m_Texture = nullptr;
    Sprite* m_Sprite = nullptr;
};

// Copies the four bytes of one pixel. Rows are 64 pixels long, so (1, 2) starts at byte (2 * 64 +
// 1) * 4 = 516. Coordinates are not range checked.
std::vector<std::uint8_t> PixelAt(const std::vector<std::uint8_t>& pixels, int x, int y)
{
    const auto at = pixels.begin() + (y * kIconSize + x) * 4;
    return std::vector<std::uint8_t>(at, at + 4);
}
} // namespace

TEST_F(SpriteMesaTest, TightIconSpriteLightsOpaquePixelsAndLeavesTransparentCorners)
{
    m_Texture = NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemTexture);
    ASSERT_TRUE(LoadSpriteTestIcon(*m_Texture)) << "needs the adwaita-icon-theme package";
    ASSERT_EQ(m_Texture->GetDataWidth(), kIconSize);
    ASSERT_EQ(m_Texture->GetDataHeight(), kIconSize);
    // The icon's own pixels serve as the reference. They run bottom row first like the captured
    // target, so the same x and y address both without a flip.
    std::vector<ColorRGBA32> icon(static_cast<std::size_t>(kIconSize * kIconSize));
    ASSERT_TRUE(m_Texture->GetPixels32(0, icon.data(), static_cast<int>(icon.size())));

    m_Sprite = NewSpriteObject(kCreateObjectDefault, kMemBaseObject);
    m_Sprite->Initialize(m_Texture, Rectf(0, 0, kIconSize, kIconSize), Vector2f(0.5f, 0.5f), 0,
                         kSpriteMeshTight, Vector4f(), kIconPixelsPerUnit);
    // Texture coordinates are still marked dirty after Initialize and are derived here, before the
    // vertices go into a batch.
    m_Sprite->OnAfterLoad(0);
    const SpriteRenderData& renderData = m_Sprite->GetRenderData();
    ASSERT_NE(renderData.settingsRaw & kSpriteSettingTightMesh, 0u);
    // The flag alone proves little, since a tight request that falls back to a quad is marked
    // tight too. More than 4 vertices rules that quad out.
    ASSERT_GT(renderData.vertices.size(), 4u) << "expected a traced mesh, not a quad";

    // Green survives either byte order of the packed colour.
    const std::vector<std::uint8_t> drawn = DrawBatched(renderData, 0xFF00FF00u);
    const std::vector<std::uint8_t> green{0, 255, 0, 255};
    const std::vector<std::uint8_t> clear{0, 0, 255, 255};
    int opaque = 0, lit = 0;
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x)
        {
            // The match is exact, so a pixel blended between green and blue counts as not lit.
            const bool isLit = PixelAt(drawn, x, y) == green;
            lit += isLit ? 1 : 0;
            // Any alpha above zero counts as opaque, so faint edge pixels must be covered too. The
            // check runs one way: transparent pixels may be lit, because the mesh may reach past
            // the outline.
            if (icon[static_cast<std::size_t>(y * kIconSize + x)].a > 0)
            {
                ++opaque;
                EXPECT_TRUE(isLit) << "opaque pixel " << x << ", " << y << " not drawn";
            }
        }
    // Without this, a fully transparent icon would pass the loop without checking a pixel.
    EXPECT_GT(opaque, 0);
    const int corners[4][2] = {
        {0, 0}, {kIconSize - 1, 0}, {0, kIconSize - 1}, {kIconSize - 1, kIconSize - 1}};
    for (const auto& corner : corners)
    {
        // The icon must be transparent here for the clear colour below to be the right
        // expectation.
        ASSERT_EQ(icon[static_cast<std::size_t>(corner[1] * kIconSize + corner[0])].a, 0);
        EXPECT_EQ(PixelAt(drawn, corner[0], corner[1]), clear) << corner[0] << ", " << corner[1];
    }
    // The tight mesh fills less than the quad would.
    EXPECT_LT(lit, kIconSize * kIconSize);
}
