// Lines drawn for real on a headless Mesa context through a camera render:
// the culled line's strip through the forward pass with an unlit
// vertex-colour shader, and once per material slot.
#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"

#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/LineRenderer/LineRenderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "tests/Runtime/Shaders/Shader/ShaderPixelTestSupport.h"

#include <string>
#include <vector>

namespace
{
// Odd, so the centre pixel's centre lies on the view axis.
constexpr int kSize = 17;

// Returns the text of a one-pass shader with state pasted into the pass before its programs. An
// empty state leaves the pass without blending, while "Blend One One" makes each draw add to the
// target.
std::string VertexColorShader(const char* name, const char* state)
{
    // The same subprogram text goes into both the vp and the fp block below, so one source has to
    // serve both stages.
    const std::string program =
        std::string("SubProgram \"gles3 \" { Bind \"vertex\" Vertex Bind \"color\" Color \"!!GLES3\n") +
        kVertexColorGLES3 + "\" }";
    return std::string("Shader \"") + name + "\" { SubShader { Pass { Cull Off ZWrite Off " + state +
           " Program \"vp\" { " + program + " } Program \"fp\" { " + program + " } } } }";
}

// Adds shader services and made shaders to the Mesa camera world. m_Mesa may be null after the
// base SetUp. The fixture then skips its own setup and teardown, and each test stops at its first
// assertion.
class LineRendererPixelTest : public CameraRenderMesaTest
{
protected:
    LineRendererPixelTest() : CameraRenderMesaTest(kSize) {}
    void SetUp() override
    {
        // The base goes first because the check of m_Mesa below depends on it.
        CameraRenderMesaTest::SetUp();
        if (m_Mesa != nullptr)
        {
            m_Mapper = CreateShaderServicesForTest();
            InitializeAllClassesGraphics();
        }
    }
    void ReleaseWorld() override
    {
        if (m_Mesa != nullptr)
        {
            // Shaders are destroyed while the shader services still exist. The services go next
            // and the base world last, the reverse of the order in SetUp.
            for (Shader* shader : m_MadeShaders)
                DestroyObjectNow(shader);
            DestroyShaderServicesForTest(m_Mapper);
        }
        CameraRenderMesaTest::ReleaseWorld();
    }

    // Makes a runtime shader from the text and a material on it. The shader is remembered so that
    // ReleaseWorld destroys it. An unsupported shader is reported with its source, but the
    // material is still made.
    Orvix::Material& MakeMaterial(const std::string& text)
    {
        auto* shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        m_MadeShaders.push_back(shader);
        shader->SetScriptText(text, 0);
        EXPECT_TRUE(shader->IsSupported()) << text;
        return *Orvix::Material::CreateMaterial(shader, 0);
    }

    // A world-space line across the view at depth 5, one unit wide.
    LineRenderer& MakeLine(const ColorRGBA32& start, const ColorRGBA32& end)
    {
        Orvix::GameObject& gameObject = *CreateGameObjectWithComponents("Line", {"Transform", "LineRenderer"});
        auto& line = *static_cast<LineRenderer*>(gameObject.QueryComponentExactClassID(LineRenderer::kClassID));
        line.SetVertexCount(3);
        // The middle point has x = 0, so it falls on the centre pixel. What the test reads there
        // is the colour halfway along the strip.
        line.SetPosition(0, Vector3f(-2, 0, 5));
        line.SetPosition(1, Vector3f(0, 0, 5));
        line.SetPosition(2, Vector3f(2, 0, 5));
        line.SetColors(start, end);
        return line;
    }

    // Culls and renders the camera into a black target; the centre pixel.
    std::vector<std::uint8_t> RenderCentre()
    {
        // Each call makes its own target and camera, so a second call in one test starts from
        // black again and never adds to the first picture.
        RenderTexture& target = *NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
        target.SetWidth(kSize);
        target.SetHeight(kSize);
        Camera& camera = MakeCamera("Main");
        camera.SetTargetTexture(&target);
        camera.SetClearFlags(kClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));

        CullingOutput output;
        output.Init();
        camera.CullForFrame(output);
        // The line must be the one renderer that survives culling. Without this check a culled
        // line would only show up as a black pixel.
        EXPECT_EQ(output.visibleRenderers.size(), 1);
        m_Mesa->BeginFrame();
        camera.Render(output, GetGlobalShaderState(), nullptr, kRenderFlagSetupTarget);
        // Makes the target active before the readback, which is given only a rectangle and no
        // texture to read from.
        EXPECT_TRUE(SetRenderTextureActive(&target, 0, -1, 0));
        Image image(kSize, kSize, kTexFormatRGBA32);
        EXPECT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        m_Mesa->EndFrame();
        // The culling output is released only after its jobs have ended.
        output.WaitForJobs();
        output.Release();
        // 17 / 2 is 8, so this is row 8 and byte 32 of that row, at four bytes a pixel. With
        // indices 0 to 16, pixel 8 is the exact middle. Alpha is left out of the result.
        const std::uint8_t* pixel = image.GetRowPtr(kSize / 2) + 4 * (kSize / 2);
        return std::vector<std::uint8_t>(pixel, pixel + 3);
    }

    // Stays null when there is no Mesa context; otherwise made in SetUp and given back in
    // ReleaseWorld.
    ScriptMapper* m_Mapper = nullptr;
    std::vector<Shader*> m_MadeShaders;
};

TEST_F(LineRendererPixelTest, ARedToBlueLineIsPurpleInTheMiddle)
{
    ASSERT_NE(m_Mesa, nullptr);
    Orvix::Material& material = MakeMaterial(VertexColorShader("Tests/StripColor", ""));
    LineRenderer& line = MakeLine(ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255));
    line.SetMaterialAt(material.GetInstanceID(), 0);
    const std::vector<std::uint8_t> centre = RenderCentre();
    ASSERT_EQ(centre.size(), 3u);
    // Halfway between 255 and 0 is 127.5, so either neighbour is accepted for red and blue. Green
    // is 0 at both ends and has to stay exactly 0.
    EXPECT_NEAR(centre[0], 128, 1) << ::testing::PrintToString(Errors());
    EXPECT_EQ(centre[1], 0);
    EXPECT_NEAR(centre[2], 128, 1);
}

TEST_F(LineRendererPixelTest, TwoMaterialsDrawTheStripTwice)
{
    ASSERT_NE(m_Mesa, nullptr);
    // Additive blending turns the number of draws into a brightness. Over black, one draw of 60
    // gives 60 and two give 120, far enough below 255 that clamping can't hide an extra draw.
    Orvix::Material& additive = MakeMaterial(VertexColorShader("Tests/StripAdd", "Blend One One"));
    const ColorRGBA32 grey(60, 60, 60, 255);
    LineRenderer& line = MakeLine(grey, grey);
    line.SetMaterialAt(additive.GetInstanceID(), 0);
    EXPECT_EQ(RenderCentre(), (std::vector<std::uint8_t>{60, 60, 60}));
    // The count is raised before slot 1 is filled. Both slots hold the same material, so the
    // doubled value comes from the second slot alone.
    line.SetMaterialCount(2);
    line.SetMaterialAt(additive.GetInstanceID(), 1);
    EXPECT_EQ(RenderCentre(), (std::vector<std::uint8_t>{120, 120, 120}));
}
} // namespace
