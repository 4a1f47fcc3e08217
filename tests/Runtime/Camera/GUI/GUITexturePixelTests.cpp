// A GUITexture of a real PNG (the 48 x 48 folder icon of the Adwaita icon
// theme) drawn for real on a headless Mesa context by a camera's GUI layer
// during the camera's render, with the built-in GUI texture shader.
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/GUI/DrawGUITexture.h"
#include "Runtime/Camera/GUI/GUILayer.h"
#include "Runtime/Camera/GUI/GUITexture.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/Texture2D/LoadImage.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace
{
// Loads an icon from disk, shows it through a GUI layer at one texel per pixel, and compares the
// rendered colours with the texture's own. The fixture adds shader services to the Mesa camera
// world, loads the icon and copies the render target into a packed byte array. The test checks the
// element's texture scale and offset before the render, and afterwards one pixel in the icon and
// two in the background.
constexpr int kGUIPixelSize = 64;
constexpr const char* kFolderIcon = "/usr/share/icons/Adwaita/48x48/places/folder.png";

class GUITexturePixelTest : public CameraRenderMesaTest
{
protected:
    GUITexturePixelTest() : CameraRenderMesaTest(kGUIPixelSize) {}
    void SetUp() override
    {
        CameraRenderMesaTest::SetUp();
        if (m_Mesa != nullptr)
            m_Mapper = CreateShaderServicesForTest();
    }
    void ReleaseWorld() override
    {
        // Mirrors SetUp: there is nothing to destroy without a context, and the services go before
        // the base world.
        if (m_Mesa != nullptr)
            DestroyShaderServicesForTest(m_Mapper);
        CameraRenderMesaTest::ReleaseWorld();
    }

    // Returns null both when the file cannot be opened and when its bytes cannot be loaded as an
    // image, so the caller has a single check to make.
    Texture2D* LoadIcon()
    {
        std::ifstream file(kFolderIcon, std::ios::binary);
        if (!file)
            return nullptr;
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                              std::istreambuf_iterator<char>());
        Texture2D* texture = NewTextureObject<Texture2D>(kAfterLoadCreatedAtRuntime, kMemTexture);
        if (texture == nullptr ||
            !LoadImageAndUpload(*texture, bytes.data(), bytes.size(), false, false))
            return nullptr;
        return texture;
    }

    // Makes the target active first, because the readback takes its pixels from the active one.
    // Rows are copied one at a time into a tight array of 64 x 4 = 256 bytes per row, bottom row
    // first. The checks are EXPECT because a fatal ASSERT cannot be used in a function that
    // returns a value.
    std::vector<std::uint8_t> ReadTarget(RenderTexture& target)
    {
        EXPECT_TRUE(SetRenderTextureActive(&target, 0, -1, 0));
        Image image(kGUIPixelSize, kGUIPixelSize, kTexFormatRGBA32);
        EXPECT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, kGUIPixelSize, kGUIPixelSize, 0, 0));
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < kGUIPixelSize; ++y)
            pixels.insert(pixels.end(), image.GetRowPtr(y), image.GetRowPtr(y) + 4 * kGUIPixelSize);
        return pixels;
    }

    ScriptMapper* m_Mapper = nullptr;
};

std::uint8_t ToByte(float channel)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}
} // namespace

TEST_F(GUITexturePixelTest, AGUITextureOfTheFolderIconShowsItOnTheCameraImage)
{
    ASSERT_NE(m_Mesa, nullptr);
    InitializeAllClassesGraphics();
    Texture2D* icon = LoadIcon();
    ASSERT_NE(icon, nullptr) << "needs the adwaita-icon-theme package";
    ASSERT_EQ(icon->GetDataWidth(), 48);

    RenderTexture& target = *NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
    target.SetWidth(kGUIPixelSize);
    target.SetHeight(kGUIPixelSize);
    Camera& camera = MakeCamera("GUI camera");
    camera.SetTargetTexture(&target);
    camera.SetClearFlags(kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    auto& layer = *static_cast<GUILayer*>(Object::CreateByClassID(
        GUILayer::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    layer.Reset();
    AttachComponent(*camera.GetGameObjectPtr(), layer);

    // The icon's own size, centred: camera pixels (8, 8) to (56, 56).
    Orvix::GameObject& holder = MakeGameObject("GUI texture", false);
    holder.GetTransform()->SetLocalPosition(Vector3f(0.5f, 0.5f, 0.0f));
    // With a scale of zero the size comes from the pixel inset alone: the centre at 32 less 24
    // gives 8, and a width of 48 ends at 56.
    holder.GetTransform()->SetLocalScale(Vector3f(0.0f, 0.0f, 1.0f));
    auto& element = *static_cast<GUITexture*>(Object::CreateByClassID(
        GUITexture::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    element.Reset();
    AttachComponent(holder, element);
    element.SetPixelInset(Rectf(-24.0f, -24.0f, 48.0f, 48.0f));
    element.SetTexture(icon);
    holder.Activate();
    ASSERT_NE(element.GetPropertySheet(), nullptr) << ::testing::PrintToString(Errors());
    const Glintform::PropertySheet& sheet = *element.GetPropertySheet();
    const Glintform::FastPropertyName mainTex{GetPropertyNameID("_MainTex")};
    const Glintform::TexturePropertyEntry entry = sheet.GetTextureEntry(sheet.FindTexture(mainTex));
    // The vector holds scale in x and y and offset in z and w. As 48 is not a power of two, a
    // texture padded to 64 would need a scale of 48 / 64 = 0.75 instead of 1.
    EXPECT_EQ(sheet.GetVectorAt(entry.stOffset), Vector4f(1.0f, 1.0f, 0.0f, 0.0f))
        << "no padding on Mesa";

    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    ASSERT_TRUE(output.isCulled);
    m_Mesa->BeginFrame();
    camera.Render(output, GetGlobalShaderState(), nullptr, kRenderFlagSetupTarget);
    // The pixels are copied out before the frame ends, so the checks below no longer need the
    // device.
    const std::vector<std::uint8_t> pixels = ReadTarget(target);
    m_Mesa->EndFrame();
    output.WaitForJobs();
    output.Release();

    // Gives red, green and blue without alpha; pixel (32, 32) starts at byte (32 x 64 + 32) x 4 =
    // 8320.
    auto pixel = [&](int x, int y)
    {
        const std::uint8_t* p = &pixels[std::size_t((y * kGUIPixelSize + x) * 4)];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // The icon's centre texel lands on the element's centre pixel.
    const ColorRGBAf centre = icon->GetPixel(0, 24, 24);
    // A translucent texel would mix with the blue background and could not be compared with the
    // texture's colour. At alpha 0.99 the background adds at most about 2.6 of 255, within the
    // tolerance of 3 below.
    ASSERT_GT(centre.a, 0.99f) << "the folder's body is opaque";
    const std::vector<int> expected{ToByte(centre.r), ToByte(centre.g), ToByte(centre.b)};
    const std::vector<int> got = pixel(32, 32);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[std::size_t(c)], expected[std::size_t(c)], 3)
            << "channel " << c << ::testing::PrintToString(Errors());
    EXPECT_EQ(pixel(2, 2), (std::vector<int>{0, 0, 255})) << "the background outside the element";
    // On the same row as the centre but right of the element's edge at 56, so an icon drawn too
    // wide would show up here.
    EXPECT_EQ(pixel(61, 32), (std::vector<int>{0, 0, 255}));
}
