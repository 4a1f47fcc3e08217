// One frame drawn through the bindings on a headless Mesa context: a canvas
// renderer given a quad, the default canvas material, a texture and a colour
// by script calls shows that colour where the quad is.
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/Shaders/Shader/ForwardDiffuseShader.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"
#include "tests/Support/MesaTestDevice.h"
#include "tests/artifacts/generated/common/runtime/CanvasBindingsSupport.h"

#include <vector>

namespace
{
using ObjectSetIntMesaBody = void (*)(ScriptingObjectPtr, std::int32_t);
using ObjectSetObjectMesaBody = void (*)(ScriptingObjectPtr, ScriptingObjectPtr);
using SetMaterialMesaBody = void (*)(ScriptingObjectPtr, ScriptingObjectPtr, std::int32_t);
using SetColorMesaBody = void (*)(ScriptingObjectPtr, const ColorRGBAf*);
using DefaultMaterialBody = ScriptingObjectPtr (*)();

class CanvasBindingsMesaTest : public CanvasBindingTest
{
public:
    void SetUp() override
    {
        m_Mesa = CreateMesaDeviceForTests(kCanvasBindingScreen);
        if (m_Mesa == nullptr)
            return;
        SetRealGfxDevice(m_Mesa);
        m_Mapper = CreateShaderServicesForTest();
        auto* shader =
            static_cast<Shader*>(GetBuiltinResources().GetResource(Shader::kClassID, kUIDefaultShaderResource));
        ASSERT_NE(shader, nullptr);
        // Makes the built-in shader known to the mapper under the name "UI/Default".
        m_Mapper->AddShader(shader, "UI/Default");
    }
    void TearDown() override
    {
        // The base class cleans up first, while the services its objects may need still exist. It
        // runs even when no device was made, so it comes before the early return.
        CanvasBindingTest::TearDown();
        if (m_Mesa == nullptr)
            return;
        // The shader services without the other global managers: the
        // scripting manager stays for the rest of the program.
        DestroyObjectNow(m_Mapper);
        // The mapper has just been destroyed, so its slot among the global managers must not go on
        // pointing at it.
        SetGlobalManager(kManagerScriptMapper, nullptr);
        // Resources go before the shader system, and the device goes last, after everything that
        // was created on it.
        GetBuiltinResources().UnloadAllResources();
        Shader::CleanupShaderSystem();
        DestroyBuiltinResources();
        DestroyPersistentManager();
        DestroyFileSystem();
        DestroyMesaDeviceForTests();
    }

    GfxDeviceGLES* m_Mesa = nullptr;
    ScriptMapper* m_Mapper = nullptr;
};

// The context is made once per program: one test draws.
TEST_F(CanvasBindingsMesaTest, ARendererFedThroughTheBindingsDrawsItsColourOverTheQuad)
{
    ASSERT_NE(m_Mesa, nullptr);
    // The body is looked up by name, and the function type is the caller's own statement. It has
    // to match the registered body exactly.
    const auto defaultMaterial = CanvasBody<DefaultMaterialBody>("OrvixEngine.Canvas::GetDefaultCanvasMaterial");
    ScriptingObjectPtr material = defaultMaterial();
    ASSERT_NE(material, nullptr);
    // A second call must return the same object, not a fresh material.
    EXPECT_EQ(defaultMaterial(), material);
    Keep(UI::Canvas::GetDefaultCanvasMaterial());

    UI::Canvas& canvas = RootCanvas("canvas", UI::kCanvasScreenSpaceOverlay);
    Orvix::GameObject& holder = CanvasScene::MakeGameObject("quad", canvas.GetGameObjectPtr());
    ScriptingObjectPtr renderer = Wrap(CanvasScene::Add<UI::CanvasRenderer>(holder));
    // Canvas space has its origin at the screen's centre (32, 32).
    Mesh* quad = Keep(CanvasScene::MakeQuadMesh(-8, -8, 16, 16));
    // An opaque alpha-only texture samples white.
    Texture2D* texture = Keep(NewObjectOfClass<Texture2D>(kMemBaseObject, kCreateObjectDefault));
    // Wrappers refer to native objects by instance ID, so the texture needs one before it is
    // wrapped below.
    texture->AllocateInstanceID();
    ASSERT_TRUE(texture->InitTexture(2, 2, 1, 0, 1, 1, 0));
    // Four entries for the 2 by 2 texture.
    const std::vector<ColorRGBAf> opaque(4, ColorRGBAf(1, 1, 1, 1));
    texture->SetPixels(0, 0, 2, 2, 4, opaque.data(), 0, 0);
    texture->UpdateImageData(false, false);

    CanvasBody<ObjectSetObjectMesaBody>("OrvixEngine.CanvasRenderer::SetMesh")(renderer, Wrap(*quad));
    // One material slot has to exist before slot 0 is filled on the next line.
    CanvasBody<ObjectSetIntMesaBody>("OrvixEngine.CanvasRenderer::set_materialCount")(renderer, 1);
    CanvasBody<SetMaterialMesaBody>("OrvixEngine.CanvasRenderer::SetMaterial")(renderer, material, 0);
    CanvasBody<ObjectSetObjectMesaBody>("OrvixEngine.CanvasRenderer::SetTexture")(renderer, Wrap(*texture));
    // The body takes the colour by pointer, so it lives in a named variable for the length of the
    // call.
    const ColorRGBAf teal(0, 1, 1, 1);
    CanvasBody<SetColorMesaBody>("OrvixEngine.CanvasRenderer::INTERNAL_CALL_SetColor")(renderer, &teal);

    CanvasScene::Update();
    // Clearing to black gives the pixels outside the quad a known value, and it has to come before
    // the overlay is drawn.
    m_Mesa->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    CanvasScene::Manager().DrawOverlays();
    Image image(kCanvasBindingScreen, kCanvasBindingScreen, kTexFormatRGBA32);
    ASSERT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, kCanvasBindingScreen, kCanvasBindingScreen, 0, 0));
    auto pixel = [&image](int x, int y)
    {
        // Each pixel takes 4 bytes, so x = 32 starts at byte 128 of its row. Alpha is left out,
        // and the values become ints so that a failure prints numbers.
        const std::uint8_t* p = image.GetRowPtr(y) + 4 * x;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // The quad runs from -8 to 8 around the centre, which is pixel 24 to 40 on both axes. (32, 32)
    // lies inside it and shows 0, 1, 1 as 0, 255, 255.
    EXPECT_EQ(pixel(32, 32), (std::vector<int>{0, 255, 255}));
    // (4, 4) lies outside the quad and must keep the clear colour, which shows that the draw did
    // not fill the whole screen.
    EXPECT_EQ(pixel(4, 4), (std::vector<int>{0, 0, 0}));
}
} // namespace
