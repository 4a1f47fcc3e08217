// A GUIText drawn for real on a headless Mesa context by a camera's GUI
// layer, in the built-in default font and its material: its yellow glyphs
// land inside the screen rectangle it reports and nowhere else.
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/GUI/GUILayer.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

#include <vector>

namespace
{
// Renders a short text through a camera's GUI layer and compares the pixels with the rectangle the
// text reports for itself. The fixture adds shader services to the Mesa camera world. The test
// asks for the rectangle first, renders and reads back the target, then sorts the pixels that
// contain red into glyph pixels inside the rectangle and strays outside it.
constexpr int kTextPixelSize = 64;

class GUITextPixelTest : public CameraRenderMesaTest
{
protected:
    GUITextPixelTest() : CameraRenderMesaTest(kTextPixelSize) {}
    void SetUp() override
    {
        CameraRenderMesaTest::SetUp();
        if (m_Mesa != nullptr)
            m_Mapper = CreateShaderServicesForTest();
    }
    void ReleaseWorld() override
    {
        // Services exist only if SetUp found a context, and they go before the base world is
        // released.
        if (m_Mesa != nullptr)
            DestroyShaderServicesForTest(m_Mapper);
        CameraRenderMesaTest::ReleaseWorld();
    }
    ScriptMapper* m_Mapper = nullptr;
};
} // namespace

TEST_F(GUITextPixelTest, TextPixelsLieInsideTheReportedScreenRectangle)
{
    ASSERT_NE(m_Mesa, nullptr);
    InitializeAllClassesGraphics();
    RenderTexture& target = *NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
    target.SetWidth(kTextPixelSize);
    target.SetHeight(kTextPixelSize);
    Camera& camera = MakeCamera("GUI camera");
    camera.SetTargetTexture(&target);
    camera.SetClearFlags(kClearSolidColor);
    // Blue has no red in it, so red in a pixel can only come from the yellow text.
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    auto& layer = *static_cast<GUILayer*>(
        Object::CreateByClassID(GUILayer::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    layer.Reset();
    AttachComponent(*camera.GetGameObjectPtr(), layer);

    // Centred on the camera image, right-aligned lines: the rectangle has to
    // follow the alignment shift to be where the glyphs are.
    Orvix::GameObject& holder = MakeGameObject("GUI text", false);
    holder.GetTransform()->SetLocalPosition(Vector3f(0.5f, 0.5f, 0.0f));
    auto& label = *static_cast<TextRenderingPrivate::GUIText*>(Object::CreateByClassID(
        TextRenderingPrivate::GUIText::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    label.Reset();
    AttachComponent(holder, label);
    label.m_Text = "HI";
    label.m_Anchor = 4;
    label.m_Alignment = 2;
    label.m_Color = ColorRGBA32(255, 255, 0, 255);
    // Activated only after the text, anchor, alignment and colour are set, so the element goes
    // live fully configured.
    holder.Activate();
    // The camera rectangle passed in has the size of the render target, so the result is in target
    // pixels and can be compared with the image directly.
    const Rectf rect = label.GetScreenRect(Rectf(0.0f, 0.0f, float(kTextPixelSize), float(kTextPixelSize)));
    // A rectangle with next to no area would leave nothing for the inside check to measure, so the
    // test stops here.
    ASSERT_GT(rect.width, 4.0f) << ::testing::PrintToString(Errors());
    ASSERT_GT(rect.height, 4.0f);

    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    ASSERT_TRUE(output.isCulled);
    m_Mesa->BeginFrame();
    camera.Render(output, GetGlobalShaderState(), nullptr, kRenderFlagSetupTarget);
    EXPECT_TRUE(SetRenderTextureActive(&target, 0, -1, 0));
    Image image(kTextPixelSize, kTextPixelSize, kTexFormatRGBA32);
    ASSERT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, kTextPixelSize, kTextPixelSize, 0, 0));
    m_Mesa->EndFrame();
    // The culling output may be released only once its jobs are done.
    output.WaitForJobs();
    output.Release();

    // Rows count up from the bottom, as the rectangle does.
    int glyphPixels = 0;
    // Counts pixels outside the rectangle with even a trace of red, so faint glyph edges count as
    // well.
    int strays = 0;
    for (int y = 0; y < kTextPixelSize; ++y)
    {
        const std::uint8_t* row = image.GetRowPtr(y);
        for (int x = 0; x < kTextPixelSize; ++x)
        {
            if (row[x * 4] == 0)
                continue;
            // Tests pixel centres: pixel 10 has its centre at 10.5, so it is inside when the
            // rectangle starts at 10.4 and outside when it starts at 10.6.
            const bool inside = x + 0.5f >= rect.x && x + 0.5f <= rect.x + rect.width && y + 0.5f >= rect.y &&
                                y + 0.5f <= rect.y + rect.height;
            // Only nearly pure yellow counts as a glyph. An edge pixel mixed half and half with
            // the background has red and blue near 128, so inside the rectangle it is neither a
            // glyph pixel nor a stray.
            if (inside && row[x * 4] > 200 && row[x * 4 + 2] < 60)
                ++glyphPixels;
            if (!inside)
                ++strays;
        }
    }
    // Guards against an empty image, which would have no strays either.
    EXPECT_GT(glyphPixels, 5) << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height;
    EXPECT_EQ(strays, 0) << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height;
}
