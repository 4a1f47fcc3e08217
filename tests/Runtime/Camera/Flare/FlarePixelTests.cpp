// Flares drawn for real on a headless Mesa context during a camera's render,
// with the built-in "Hidden/Internal-Flare" and one-colour flare textures.
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/Flare/FlareManager.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Runtime/Camera/Flare/FlareTestSupport.h"
#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

namespace
{
// Draws two flares through a full cull and render of one camera into a small render texture, then
// checks pixels read back and the number of shader passes set. The fixture adds flare records,
// their resolver and shader services to the Mesa camera world. Data runs from records by ID to
// manager handles, then to per-camera fades, which have to be updated before the render because
// they decide what is drawn.
constexpr int kFlarePixelSize = 32;

class FlarePixelTest : public CameraRenderMesaTest
{
protected:
    FlarePixelTest() : CameraRenderMesaTest(kFlarePixelSize) {}
    void SetUp() override
    {
        CameraRenderMesaTest::SetUp();
        FlareLayerStandIn::Register();
        FlareRecords().clear();
        SetFlareResolver(&ResolveFlareRecord);
        // SetUp carries on without a context, so the services depend on one here and in
        // ReleaseWorld; the test's first assertion reports the missing context.
        if (m_Mesa != nullptr)
            m_Mapper = CreateShaderServicesForTest();
    }
    void ReleaseWorld() override
    {
        // The manager goes first, while the resolver and shader services still exist; the base
        // world goes last.
        DestroyFlareManager();
        SetFlareResolver(nullptr);
        if (m_Mesa != nullptr)
            DestroyShaderServicesForTest(m_Mapper);
        CameraRenderMesaTest::ReleaseWorld();
    }

    // A uniform texture gives the same colour wherever it is sampled, so the pixel checks do not
    // depend on texture coordinates or filtering. Returns null if creation or initialisation
    // fails.
    Texture2D* MakeOneColorTexture(const ColorRGBAf& color)
    {
        Texture2D* texture = NewTextureObject<Texture2D>(kAfterLoadCreatedAtRuntime, kMemTexture);
        if (texture == nullptr || !texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1, 0))
            return nullptr;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                texture->SetPixel(0, x, y, color);
        texture->UpdateImageData(false, false);
        return texture;
    }

    ScriptMapper* m_Mapper = nullptr;
};

// Assumes four bytes per pixel, as in RGBA32: x = 16 with c = 1 reads byte 65 of row y.
int Channel(const Image& image, int x, int y, int c)
{
    return image.GetRowPtr(y)[4 * x + c];
}
} // namespace

TEST_F(FlarePixelTest, AFlareOfAOneColourTextureLightsItsQuadAndAFadedOneSetsNoPass)
{
    ASSERT_NE(m_Mesa, nullptr);
    InitializeAllClassesGraphics();
    Texture2D* red = MakeOneColorTexture(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    Texture2D* green = MakeOneColorTexture(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    ASSERT_NE(red, nullptr);
    ASSERT_NE(green, nullptr);

    RenderTexture& target = *NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
    target.SetWidth(kFlarePixelSize);
    target.SetHeight(kFlarePixelSize);
    Camera& camera = MakeCamera("Flare camera");
    camera.SetTargetTexture(&target);
    camera.SetClearFlags(kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    auto& layer = *static_cast<FlareLayerStandIn*>(Object::CreateByClassID(
        FlareLayerStandIn::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    layer.Reset();
    AttachComponent(*camera.GetGameObjectPtr(), layer);

    // One element of the whole texture at the source, 5 in front of the
    // camera: s = 20 x -5 x 0.01 = -1, a square of 2 x 2 at depth 5, about
    // 0.35 of the half view (60 degrees).
    Flare shown;
    shown.texture = PPtr<Texture>(red);
    shown.textureLayout = 2;
    FlareElement element;
    element.size = 20.0f;
    shown.elements = {element};
    FlareRecords()[1] = shown;
    // The copy keeps the element and layout, so the two records differ only in texture.
    Flare hidden = shown;
    hidden.texture = PPtr<Texture>(green);
    FlareRecords()[2] = hidden;

    FlareManager& manager = GetFlareManager();
    ASSERT_TRUE(manager.HasMaterial());
    const int shownHandle = manager.AddFlare();
    manager.UpdateFlare(shownHandle, 1, Vector3f(0.0f, 0.0f, 5.0f), false, ColorRGBAf(1, 1, 1, 1),
                        1, 6, 1.0f, 3.0f);
    // At depth 5 the half view is 5 x tan(30 degrees), about 2.9, so x = 100 is far outside it.
    const int hiddenHandle = manager.AddFlare();
    // Out of view: its fade stays 0.
    manager.UpdateFlare(hiddenHandle, 2, Vector3f(100.0f, 0.0f, 5.0f), false,
                        ColorRGBAf(1, 1, 1, 1), 1, 6, 1.0f, 3.0f);
    manager.AddCamera(camera);
    manager.UpdateVisibility(camera, 1.0f);
    ASSERT_EQ(*manager.GetFades(camera), (std::vector<float>{1.0f, 0.0f}));

    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    ASSERT_TRUE(output.isCulled);
    m_Mesa->BeginFrame();
    // Taken just before the render and subtracted just after it, so that passes set elsewhere do
    // not count.
    const int setPassesBefore = m_Mesa->GetFrameStats().GetCounters().setPassCalls;
    camera.Render(output, GetGlobalShaderState(), nullptr, kRenderFlagSetupTarget);
    const int setPasses = m_Mesa->GetFrameStats().GetCounters().setPassCalls - setPassesBefore;
    ASSERT_TRUE(SetRenderTextureActive(&target, 0, -1, 0));
    Image image(kFlarePixelSize, kFlarePixelSize, kTexFormatRGBA32);
    ASSERT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, kFlarePixelSize, kFlarePixelSize, 0, 0));
    m_Mesa->EndFrame();
    // Jobs started for the culling output have to finish before it is released.
    output.WaitForJobs();
    output.Release();

    const int mid = kFlarePixelSize / 2;
    EXPECT_EQ(Channel(image, mid, mid, 0), 255) << ::testing::PrintToString(Errors());
    EXPECT_EQ(Channel(image, mid, mid, 1), 0) << "the faded green flare is not drawn";
    // Half the quad is about 0.35 x 16 = 5.5 pixels, so it spans roughly 10.5 to 21.5 on both
    // axes; (20, 12) lies near one of its corners.
    EXPECT_EQ(Channel(image, mid + 4, mid - 4, 0), 255) << "inside the quad";
    EXPECT_EQ(Channel(image, 1, 1, 0), 0) << "outside the quad";
    EXPECT_EQ(Channel(image, kFlarePixelSize - 2, mid, 0), 0);
    // Pixels alone cannot tell a skipped flare from one drawn off screen, but the pass count can.
    EXPECT_EQ(setPasses, 1) << "one pass for the red texture, none for the faded green one";
}
