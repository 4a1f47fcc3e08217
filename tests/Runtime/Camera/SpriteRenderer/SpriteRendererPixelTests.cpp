// Sprites drawn for real on a headless Mesa context through a camera render
// and the forward pass, with our built-in default sprite material: a sprite
// of a real icon shows the icon's centre, tinted when asked, and two sprites
// with equal property blocks go out as one dynamic batch.
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"

#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/SpriteRenderer/SpriteRenderer.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/Sprites/Sprite.h"
#include "Runtime/Textures/Texture2D/LoadImage.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Odd, so the centre pixel's centre lies on the view axis.
constexpr int kSize = 17;
// Even, so the icon's middle lies on the corner shared by texels 23 and 24 in each direction;
// IconCentre averages those four. MakeIconSprite refuses an icon of another width.
constexpr int kIconSize = 48;
// Read from the installed icon theme, not from the test data. Without the file MakeIconSprite
// returns null and the test stops at its assertion, which names the package to install.
constexpr const char* kIconPath = "/usr/share/icons/Adwaita/48x48/places/folder.png";

// Adds the shader services and the default sprite material to the Mesa camera world. A test makes
// the icon sprite first, then its renderers, then calls RenderCentre and compares the pixel with
// IconCentre, whose texels come from the sprite step. The context can be missing, so set-up and
// release both check m_Mesa, and each test asserts it before drawing.
class SpriteRendererPixelTest : public CameraRenderMesaTest
{
protected:
    SpriteRendererPixelTest() : CameraRenderMesaTest(kSize) {}
    void SetUp() override
    {
        CameraRenderMesaTest::SetUp();
        if (m_Mesa != nullptr)
        {
            // The mapper is kept because ReleaseWorld has to hand the same one back for
            // destruction.
            m_Mapper = CreateShaderServicesForTest();
            InitializeAllClassesGraphics();
            // What the end of graphics start-up runs.
            LoadDefaultSpriteMaterial();
        }
    }
    void ReleaseWorld() override
    {
        // Undoes SetUp in reverse: the material goes before the shader services, and both go
        // before the base releases its world.
        if (m_Mesa != nullptr)
        {
            ForgetDefaultSpriteMaterial();
            DestroyShaderServicesForTest(m_Mapper);
        }
        CameraRenderMesaTest::ReleaseWorld();
    }

    // The icon as a sprite at 10 pixels per unit (4.8 units across).
    Sprite* MakeIconSprite()
    {
        // Opened as binary so that the image decoder gets the file's bytes unchanged.
        std::ifstream file(kIconPath, std::ios::binary);
        if (!file)
            return nullptr;
        // The extra parentheses around the first iterator keep this a variable; without them the
        // line would declare a function.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                              std::istreambuf_iterator<char>());
        Texture2D& texture = *NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemTexture);
        // A failed decode or a width other than 48 ends in null, so the caller stops before any
        // texel arithmetic runs.
        if (!LoadImageAndUpload(texture, bytes.data(), bytes.size(), false, false) ||
            texture.GetDataWidth() != kIconSize)
            return nullptr;
        // Sized before the read, because GetPixels32 fills the buffer it is given: 48 * 48 = 2304
        // texels.
        m_Icon.resize(std::size_t(kIconSize * kIconSize));
        EXPECT_TRUE(texture.GetPixels32(0, m_Icon.data(), static_cast<int>(m_Icon.size())));
        Sprite* sprite = NewSpriteObject(kCreateObjectDefault, kMemBaseObject);
        // The pivot (0.5, 0.5) puts the icon's middle on the object's position, so a renderer at x
        // = 0, y = 0 shows its centre on the view axis.
        sprite->Initialize(&texture, Rectf(0, 0, kIconSize, kIconSize), Vector2f(0.5f, 0.5f), 0, kSpriteMeshFullRect,
                           Vector4f(), 10.0f);
        sprite->OnAfterLoad(0);
        return sprite;
    }
    // The icon's centre as sampled halfway between its four centre texels.
    std::vector<int> IconCentre(float tint) const
    {
        std::vector<int> centre(3, 0);
        for (int channel = 0; channel < 3; ++channel)
        {
            float sum = 0.0f;
            // Both loops run from 48 / 2 - 1 = 23 to 24, so the first texel read is 23 * 48 + 23 =
            // 1127.
            for (int y = kIconSize / 2 - 1; y <= kIconSize / 2; ++y)
                for (int x = kIconSize / 2 - 1; x <= kIconSize / 2; ++x)
                {
                    const ColorRGBA32& texel = m_Icon[std::size_t(y * kIconSize + x)];
                    // The expected colour leaves alpha out, which is right only for opaque texels;
                    // through others the black background would show.
                    EXPECT_EQ(texel.a, 255) << "the icon's centre is opaque";
                    sum += channel == 0 ? texel.r : channel == 1 ? texel.g : texel.b;
                }
            // Adding 0.5 rounds to nearest before the cast cuts the fraction off: an average of
            // 101 at tint 0.5 is 50.5 and becomes 51.
            centre[std::size_t(channel)] = static_cast<int>(sum / 4.0f * tint + 0.5f);
        }
        return centre;
    }
    // Leaves the material slot to the caller; both tests call ResetMaterials on the result before
    // they render.
    SpriteRenderer& MakeSpriteRenderer(Sprite& sprite, const Vector3f& position)
    {
        Orvix::GameObject& gameObject = *CreateGameObjectWithComponents("Sprite", {"Transform", "SpriteRenderer"});
        gameObject.GetTransform()->SetPosition(position);
        auto& renderer =
            *static_cast<SpriteRenderer*>(gameObject.QueryComponentExactClassID(SpriteRenderer::kClassID));
        renderer.SetSprite(sprite.GetInstanceID());
        return renderer;
    }

    // Culls and renders the camera into a black target; the centre pixel.
    std::vector<int> RenderCentre(int visible)
    {
        // Each call makes its own target and camera, so the tinted second render of the first test
        // can't pick up pixels of the first.
        RenderTexture& target = *NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
        target.SetWidth(kSize);
        target.SetHeight(kSize);
        Camera& camera = MakeCamera("Main");
        camera.SetTargetTexture(&target);
        camera.SetClearFlags(kClearSolidColor);
        // A centre pixel the sprite misses reads 0, 0, 0, which is far from the icon's colour.
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));

        CullingOutput output;
        output.Init();
        camera.CullForFrame(output);
        // Checked apart from the pixel, so a sprite lost in culling can be told from one that was
        // culled in but drawn wrongly.
        EXPECT_EQ(output.visibleRenderers.size(), visible);
        // Reset just before the frame, so the batch counters read after this method returns cover
        // this frame alone.
        m_Mesa->ResetFrameStats();
        m_Mesa->BeginFrame();
        camera.Render(output, GetGlobalShaderState(), nullptr, kRenderFlagSetupTarget);
        // Made active again so that the readback takes this target's pixels, whichever target the
        // render left active.
        EXPECT_TRUE(SetRenderTextureActive(&target, 0, -1, 0));
        Image image(kSize, kSize, kTexFormatRGBA32);
        EXPECT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        m_Mesa->EndFrame();
        // The jobs are waited for before the output they belong to is released.
        output.WaitForJobs();
        output.Release();
        // 17 / 2 = 8, so this is row 8 and byte 4 * 8 = 32 in it, with eight pixels on either
        // side. Three bytes are kept and alpha is dropped.
        const std::uint8_t* pixel = image.GetRowPtr(kSize / 2) + 4 * (kSize / 2);
        return std::vector<int>(pixel, pixel + 3);
    }

    // Allows a difference of 2 in each channel for rounding on the way through sampling and the
    // target: 100 against 102 passes, 103 fails. The size check comes first because the loop
    // indexes both vectors; when it fails it leaves this helper only, not the calling test.
    static void ExpectNear(const std::vector<int>& actual, const std::vector<int>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
            EXPECT_LE(std::abs(actual[i] - expected[i]), 2)
                << ::testing::PrintToString(actual) << " vs " << ::testing::PrintToString(expected);
    }

    ScriptMapper* m_Mapper = nullptr;
    // The icon's texels, row by row. Empty until MakeIconSprite has run, so IconCentre must not be
    // called before it.
    std::vector<ColorRGBA32> m_Icon;
};

TEST_F(SpriteRendererPixelTest, TheDefaultMaterialShowsTheIconCentreTinted)
{
    ASSERT_NE(m_Mesa, nullptr);
    ASSERT_NE(GetDefaultSpriteMaterial(), nullptr) << ::testing::PrintToString(Errors());
    Sprite* sprite = MakeIconSprite();
    ASSERT_NE(sprite, nullptr) << "needs the adwaita-icon-theme package";
    SpriteRenderer& renderer = MakeSpriteRenderer(*sprite, Vector3f(0, 0, 5));
    renderer.ResetMaterials();
    ASSERT_EQ(renderer.GetMaterial(0), GetDefaultSpriteMaterial()->GetInstanceID());
    const std::vector<int> centre = IconCentre(1.0f);
    // Bright enough for a half tint to show.
    ASSERT_GT(centre[0] + centre[1] + centre[2], 90) << ::testing::PrintToString(centre);
    ExpectNear(RenderCentre(1), centre);
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());

    renderer.SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    // The sum above 90 means 30 a channel on average, so halving moves the colour by about 15,
    // well past the tolerance of 2.
    ExpectNear(RenderCentre(1), IconCentre(0.5f));
}

TEST_F(SpriteRendererPixelTest, SpritesWithEqualBlocksShareABatch)
{
    ASSERT_NE(m_Mesa, nullptr);
    Sprite* sprite = MakeIconSprite();
    ASSERT_NE(sprite, nullptr) << "needs the adwaita-icon-theme package";
    // Side by side, the second one on the view axis.
    SpriteRenderer& left = MakeSpriteRenderer(*sprite, Vector3f(-4.8f, 0, 5));
    // Each sprite is 4.8 units wide, so the left one covers x from -7.2 to -2.4 and this one from
    // -2.4 to 2.4. They touch without overlapping, and the centre pixel belongs to this one alone.
    SpriteRenderer& right = MakeSpriteRenderer(*sprite, Vector3f(0.0f, 0, 5));
    left.ResetMaterials();
    right.ResetMaterials();
    // Equal blocks are the condition for sharing a batch, so this is settled before the batch
    // count is looked at.
    ASSERT_EQ(left.GetCustomPropertyBlock()->GetHash(), right.GetCustomPropertyBlock()->GetHash());
    ExpectNear(RenderCentre(2), IconCentre(1.0f));
    const GfxBatchCounters& batches = m_Mesa->GetFrameStats().GetCounters().dynamicBatching;
    EXPECT_EQ(batches.batches, 1);
    EXPECT_EQ(batches.objects, 2);
}
} // namespace
