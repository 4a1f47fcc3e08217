// Canvases drawn for real on a headless Mesa context with the built-in
// "UI/Default" shader: overlay frames read back from the surface.
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ForwardDiffuseShader.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Runtime/UI/CanvasGroup.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"
#include "tests/Runtime/UI/CanvasSceneSupport.h"
#include "tests/Support/MesaTestDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
// Quads go through the canvas manager onto a small surface, and single pixels of the result are
// compared. SetUp makes the device, then the shader services, then the texture that the quads
// share; Quad adds a renderer to the scene, and Frame updates, clears, draws and copies out the
// pixels that Pixel looks up. The surface, the scene and the readback use the same size, so one
// canvas unit covers one pixel and expected positions can be worked out by adding 16.
constexpr int kCanvasSurface = 32;

class CanvasDrawingMesaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a device SetUp stops with m_Mesa still null. The tests assert on the pointer
        // first, and TearDown then has nothing to undo.
        m_Mesa = CreateMesaDeviceForTests(kCanvasSurface);
        if (m_Mesa == nullptr)
            return;
        SetRealGfxDevice(m_Mesa);
        m_Mapper = CreateShaderServicesForTest();
        auto* shader = static_cast<Shader*>(GetBuiltinResources().GetResource(Shader::kClassID, kUIDefaultShaderResource));
        ASSERT_NE(shader, nullptr);
        EXPECT_TRUE(shader->IsSupported());
        m_Mapper->AddShader(shader, "UI/Default");
        // A 2 x 2 alpha-only texture, opaque: sampled white through
        // "_TextureSampleAdd".
        m_Texture = NewObjectOfClass<Texture2D>(kMemBaseObject, kCreateObjectDefault);
        m_Texture->AllocateInstanceID();
        ASSERT_TRUE(m_Texture->InitTexture(2, 2, 1, 0, 1, 1, 0));
        // One colour for each of the 2 * 2 texels.
        const std::vector<ColorRGBAf> opaque(4, ColorRGBAf(1, 1, 1, 1));
        m_Texture->SetPixels(0, 0, 2, 2, 4, opaque.data(), 0, 0);
        m_Texture->UpdateImageData(false, false);
    }
    void TearDown() override
    {
        if (m_Mesa == nullptr)
            return;
        // The device goes last, because the shaders and the texture destroyed before it hold
        // resources on it.
        DestroyShaderServicesForTest(m_Mapper);
        DestroyAllObjectsForTest();
        DestroyMesaDeviceForTests();
    }

    // x and y give the corner with the smaller coordinates, measured from the canvas centre. At
    // -12 with size 16 a quad covers canvas -12 to 4, which is pixels 4 to 19.
    UI::CanvasRenderer& Quad(const char* name, Orvix::GameObject& parent, float x, float y, float size,
                             ColorRGBA32 color)
    {
        UI::CanvasRenderer& renderer = CanvasScene::MakeRenderer(
            name, parent, CanvasScene::MakeQuadMesh(x, y, size, size, color), UI::Canvas::GetDefaultCanvasMaterial());
        renderer.SetTexture(m_Texture);
        return renderer;
    }

    // Updates and draws the overlays over black; the surface's pixels.
    std::vector<std::uint8_t> Frame()
    {
        // The update has to come before the drawing, since it builds the batches that DrawOverlays
        // draws.
        CanvasScene::Update();
        m_Mesa->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        CanvasScene::Manager().DrawOverlays();
        Image image(kCanvasSurface, kCanvasSurface, kTexFormatRGBA32);
        EXPECT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, kCanvasSurface, kCanvasSurface, 0, 0));
        std::vector<std::uint8_t> pixels;
        // Copying row by row, 4 * 32 = 128 bytes at a time, packs the pixels tightly whatever the
        // image's row stride, as the arithmetic in Pixel requires.
        for (int y = 0; y < kCanvasSurface; ++y)
            pixels.insert(pixels.end(), image.GetRowPtr(y), image.GetRowPtr(y) + 4 * kCanvasSurface);
        return pixels;
    }
    // Pixel (14, 24) starts at byte 4 * (24 * 32 + 14) = 3128. Alpha is left out, so expected
    // values have three numbers.
    static std::vector<int> Pixel(const std::vector<std::uint8_t>& pixels, int x, int y)
    {
        const std::uint8_t* p = pixels.data() + 4 * (y * kCanvasSurface + x);
        return {p[0], p[1], p[2]};
    }

    CanvasScene m_Scene{kCanvasSurface, kCanvasSurface};
    GfxDeviceGLES* m_Mesa = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Texture2D* m_Texture = nullptr;
};

TEST_F(CanvasDrawingMesaTest, TheDefaultMaterialIsMadeOnceFromTheCanvasShader)
{
    ASSERT_NE(m_Mesa, nullptr);
    Orvix::Material* material = UI::Canvas::GetDefaultCanvasMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetName(), std::string("Default UI Material"));
    EXPECT_EQ(material->GetHideFlags(), 61);
    EXPECT_EQ(UI::Canvas::GetDefaultCanvasMaterial(), material);

    // The stencil state masks set through the material, at defaults that draw
    // as without a mask.
    const struct
    {
        const char* name;
        float value;
    } stencil[] = {{"_StencilRef", 0},      {"_StencilOperation", 0}, {"_StencilCompare", 8},
                   {"_StencilReadBits", 255}, {"_StencilWriteBits", 255}, {"_ColourWriteMask", 15},
                   {"_AlphaClip", 0}};
    for (const auto& property : stencil)
    {
        // Presence is tested apart from the value: three of the defaults are 0, and a 0 alone
        // would say little about a property that is absent.
        const std::int32_t id = GetPropertyNameID(property.name);
        EXPECT_TRUE(material->HasProperty(id)) << property.name;
        EXPECT_EQ(property.value, material->GetFloat(id)) << property.name;
    }
}

// One test draws every frame: the vertex formats keep the device's
// declarations for the life of the process, so the context is made once.
TEST_F(CanvasDrawingMesaTest, OverlayFramesShowClippedQuadsAndAHalvedGroup)
{
    ASSERT_NE(m_Mesa, nullptr);
    UI::Canvas& canvas = CanvasScene::MakeCanvas("canvas", UI::kCanvasScreenSpaceOverlay);
    // Canvas space has its origin at the screen's centre (16, 16).
    Quad("red", *canvas.GetGameObjectPtr(), -12, -12, 16, ColorRGBA32(255, 0, 0, 255));
    UI::CanvasRenderer& green = Quad("green", *canvas.GetGameObjectPtr(), -4, -4, 16, ColorRGBA32(0, 255, 0, 255));
    // Green covers pixels 12 to 27 and the clip leaves 16 to 27 of it. At (14, 14) the red quad
    // therefore shows through, and at (14, 24), beyond red's last row 19, the black background
    // does.
    green.EnableRectClipping(Rectf(0, 0, 12, 12));
    const std::vector<std::uint8_t> image = Frame();
    EXPECT_EQ(Pixel(image, 8, 8), (std::vector<int>{255, 0, 0}));    // red only
    EXPECT_EQ(Pixel(image, 14, 14), (std::vector<int>{255, 0, 0}));  // both, green clipped away
    EXPECT_EQ(Pixel(image, 18, 18), (std::vector<int>{0, 255, 0}));  // both, green on top
    EXPECT_EQ(Pixel(image, 24, 24), (std::vector<int>{0, 255, 0}));  // green only
    EXPECT_EQ(Pixel(image, 14, 24), (std::vector<int>{0, 0, 0}));    // green outside its clip
    EXPECT_EQ(Pixel(image, 30, 2), (std::vector<int>{0, 0, 0}));     // nothing

    // Takes the first canvas out of the following frames, which then show just the blue quad on
    // pixels 8 to 23.
    canvas.SetEnabled(false);
    UI::Canvas& second = CanvasScene::MakeCanvas("second", UI::kCanvasScreenSpaceOverlay);
    Orvix::GameObject& faded = CanvasScene::MakeGameObject("faded", second.GetGameObjectPtr());
    Quad("blue", faded, -8, -8, 16, ColorRGBA32(0, 0, 255, 255));
    // Drawn once at full alpha before the group is added, so the next frame has to pick up a
    // change to a canvas already built. The group sits on the quad's parent, and the fade must
    // reach the renderer through the hierarchy.
    EXPECT_EQ(Pixel(Frame(), 16, 16), (std::vector<int>{0, 0, 255}));
    CanvasScene::Add<UI::CanvasGroup>(faded).SetAlpha(0.5f);
    const std::vector<int> half = Pixel(Frame(), 16, 16);
    EXPECT_EQ(half[0], 0);
    // Half alpha over black gives 255 * 0.5 = 127.5. The margin of 2 leaves room for rounding in
    // the vertex alpha and in the blend.
    EXPECT_NEAR(half[2], 128, 2);
    EXPECT_EQ(Pixel(Frame(), 12, 20), (std::vector<int>{0, 0, 128}));
}
} // namespace
