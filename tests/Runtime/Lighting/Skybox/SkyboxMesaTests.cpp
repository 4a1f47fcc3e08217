// The sky drawn for real on a headless Mesa context by cameras that clear
// with the skybox: a face per view axis, and a sun that goes dark while a
// cube map renders; and the GI environment capture of the same sky.
#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/RealtimeGI/Manager/EnlightenRuntimeManager.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Lighting/Skybox/Skybox.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

#include <cstdarg>
#include <string>
#include <vector>

namespace
{
// Renders small skies through a real GL context and reads the pixels back, to check which pass is
// seen along each axis and which light colour the sky receives. MakeSky builds a material from
// passes made by ColorPass, and the render settings hand it to the renderer. RenderFrame then
// culls and draws a camera into a texture from MakeTarget, and Centre fetches the middle pixel.
// The environment capture follows a shorter path: it needs no camera and writes floats straight
// into a buffer. ReleaseWorld takes everything down while the context still exists.
constexpr int kSize = 8;

// Shared by the whole program because the log hook is a plain function and has no fixture to write
// to. SetUp empties it, so messages from an earlier test are not counted.
std::vector<std::string> s_Messages;

void KeepMessage(const char* message, std::string&, std::string&, int, std::string&, int&, int, std::int32_t)
{
    s_Messages.push_back(message);
}

// One pass of a single colour, drawn at every depth the sky has.
std::string ColorPass(const std::string& color)
{
    // One source text serves both stages, with VERTEX and FRAGMENT selecting the half to compile.
    // The colour is pasted in as a GLSL expression, and _LightColor0 is declared so that the
    // expression may read it.
    const std::string glsl = "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\n"
                             "uniform highp mat4 glstate_matrix_mvp;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\n"
                             "uniform mediump vec4 _LightColor0;\nout mediump vec4 fragColor;\n"
                             "void main() { fragColor = " +
                             color + "; }\n#endif\n";
    const std::string program =
        "SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3\n" + glsl + "\" }";
    // Cull Off keeps the faces visible from inside whatever their winding, and ZWrite Off keeps
    // the sky from leaving depth behind.
    return "Pass { Cull Off ZWrite Off Program \"vp\" { " + program + " } Program \"fp\" { " + program + " } }";
}

// The colour of face f: each channel says one bit of f + 1.
const char* const kFaceColors[6] = {"vec4(1.0, 0.0, 0.0, 1.0)", "vec4(0.0, 1.0, 0.0, 1.0)",
                                    "vec4(1.0, 1.0, 0.0, 1.0)", "vec4(0.0, 0.0, 1.0, 1.0)",
                                    "vec4(1.0, 0.0, 1.0, 1.0)", "vec4(0.0, 1.0, 1.0, 1.0)"};
// The same colours as 8-bit channels. Red is bit 1, green bit 2 and blue bit 4, so face 4 is 5 = 1
// + 4, red and blue. No face is black, so a target that was only cleared to black cannot match
// one.
const std::uint8_t kFaceBytes[6][3] = {{255, 0, 0}, {0, 255, 0}, {255, 255, 0},
                                       {0, 0, 255}, {255, 0, 255}, {0, 255, 255}};

class SkyboxPixels : public CameraRenderMesaTest
{
protected:
    SkyboxPixels() : CameraRenderMesaTest(kSize) {}
    void SetUp() override
    {
        CameraRenderMesaTest::SetUp();
        // Without a context the members below stay null. ReleaseWorld tests the same condition,
        // and each test asserts the context before using them.
        if (m_Mesa == nullptr)
            return;
        m_Mapper = CreateShaderServicesForTest();
        m_Settings = static_cast<RenderSettings*>(Object::CreateByClassID(
            RenderSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        SetGlobalManager(kManagerRenderSettings, m_Settings);
        s_Messages.clear();
        SetLogMessageHook(&KeepMessage);
    }
    void ReleaseWorld() override
    {
        if (m_Mesa != nullptr)
        {
            // The sky's buffers belong to this context, as they do to the
            // engine's until shut-down.
            ReleaseSkyboxBuffers();
            // The manager slot is emptied before the object is destroyed, so it never holds a
            // pointer to a dead RenderSettings.
            SetGlobalManager(kManagerRenderSettings, nullptr);
            DestroyObjectNow(m_Settings);
            // The shaders go before the shader services and before the base class releases the
            // world.
            for (Shader* shader : m_MadeShaders)
                DestroyObjectNow(shader);
            DestroyShaderServicesForTest(m_Mapper);
        }
        CameraRenderMesaTest::ReleaseWorld();
    }

    // Takes complete pass texts and wraps them in a single subshader. The pass count matters: six
    // passes are drawn as a cube with one face each, while a single pass is drawn on the sphere.
    // The shader is recorded so that ReleaseWorld can destroy it.
    Orvix::Material& MakeSky(const std::string& passes)
    {
        Shader* shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        m_MadeShaders.push_back(shader);
        shader->SetScriptText("Shader \"Tests/Sky\" { SubShader { " + passes + " } }", 0);
        EXPECT_TRUE(shader->IsSupported());
        return *Orvix::Material::CreateMaterial(shader, 0);
    }

    // The callers pass 2 for a flat texture and 4 for a cube map.
    RenderTexture& MakeTarget(int dimension)
    {
        RenderTexture& texture = *NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
        texture.SetWidth(kSize);
        texture.SetHeight(kSize);
        texture.SetDimension(dimension);
        return texture;
    }

    // Pass -1 as the face for a flat texture and 0 to 5 for a cube map. The texture is made active
    // first because the readback takes its pixels from the current target, and it stays active
    // afterwards. Of the 8 by 8 image, pixel (4, 4) is returned as red, green and blue; alpha is
    // dropped.
    std::vector<std::uint8_t> Centre(RenderTexture& texture, int face)
    {
        EXPECT_TRUE(SetRenderTextureActive(&texture, 0, face, 0));
        Image image(kSize, kSize, kTexFormatRGBA32);
        EXPECT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        const std::uint8_t* pixel = image.GetRowPtr(kSize / 2) + 4 * (kSize / 2);
        return std::vector<std::uint8_t>(pixel, pixel + 3);
    }

    // A culled frame of the camera, drawn through the whole render.
    void RenderFrame(Camera& camera)
    {
        CullingOutput output;
        output.Init();
        camera.CullForFrame(output);
        camera.Render(output, GetGlobalShaderState(), nullptr, kRenderFlagSetupTarget);
        // Jobs are waited for before the release, since they may still be using the output.
        output.WaitForJobs();
        output.Release();
    }

    ScriptMapper* m_Mapper = nullptr;
    RenderSettings* m_Settings = nullptr;
    std::vector<Shader*> m_MadeShaders;
};
} // namespace

TEST_F(SkyboxPixels, ACameraLookingAlongEachAxisSeesThatFacesColour)
{
    ASSERT_NE(m_Mesa, nullptr);
    std::string passes;
    for (const char* color : kFaceColors)
        passes += ColorPass(color);
    m_Settings->m_SkyboxMaterial = &MakeSky(passes);

    // Rotations that turn the camera's forward (+z) onto +z, -z, +x, -x, +y, -y.
    const float h = 0.70710677f;
    const Quaternionf views[6] = {Quaternionf(0, 0, 0, 1),  Quaternionf(0, 1, 0, 0), Quaternionf(0, h, 0, h),
                                  Quaternionf(0, -h, 0, h), Quaternionf(-h, 0, 0, h), Quaternionf(h, 0, 0, h)};
    RenderTexture& target = MakeTarget(2);
    Camera& camera = MakeCamera("Main");
    camera.SetTargetTexture(&target);
    // The test does not set the clear flags, so it relies on a new camera clearing with the
    // skybox; with another mode the sky would not be drawn.
    ASSERT_EQ(camera.GetClearFlags(), static_cast<std::uint32_t>(kClearSkybox));
    auto* transform =
        static_cast<Transform*>(camera.GetGameObjectPtr()->QueryComponentExactClassID(Transform::kClassID));
    ASSERT_NE(transform, nullptr);
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(::testing::Message() << "face " << face);
        transform->SetRotation(views[face]);
        m_Mesa->BeginFrame();
        RenderFrame(camera);
        // The pixel is read between BeginFrame and EndFrame, while the frame just drawn is still
        // current.
        const std::vector<std::uint8_t> centre = Centre(target, -1);
        m_Mesa->EndFrame();
        // An exact comparison works because every channel is 0.0 or 1.0, which map to 0 and 255
        // without rounding.
        EXPECT_EQ(centre, std::vector<std::uint8_t>(kFaceBytes[face], kFaceBytes[face] + 3));
    }
    for (const std::string& message : s_Messages)
        EXPECT_EQ(message.find("Skybox drawing is not available"), std::string::npos) << message;
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(SkyboxPixels, TheSunLightsTheSphereSkyExceptInACubeMapRender)
{
    ASSERT_NE(m_Mesa, nullptr);
    // The sky paints the light colour itself, so a pixel shows directly what the sun contributed.
    // With one pass it is drawn on the sphere, not the cube.
    m_Settings->m_SkyboxMaterial = &MakeSky(ColorPass("vec4(_LightColor0.rgb, 1.0)"));
    Orvix::GameObject& sunObject = *CreateGameObjectWithComponents("Sun", {"Transform", "Light"});
    Light& sun = *static_cast<Light*>(sunObject.QueryComponentExactClassID(Light::kClassID));
    sun.SetType(kLightDirectional);
    sun.SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    sun.SetIntensity(1.0f);
    // Called after the setters, so that the light's derived values reflect the type, colour and
    // intensity chosen above.
    sun.Precalc();
    m_Settings->m_Sun = &sun;

    RenderTexture& target = MakeTarget(2);
    RenderTexture& cube = MakeTarget(4);
    Camera& camera = MakeCamera("Main");
    camera.SetTargetTexture(&target);
    m_Mesa->BeginFrame();
    RenderFrame(camera);
    const std::vector<std::uint8_t> lit = Centre(target, -1);
    // 0x3F has its six low bits set, one for each cube face.
    ASSERT_TRUE(camera.RenderToCubemap(&cube, 0x3F));
    const std::vector<std::uint8_t> inCube = Centre(cube, 0);
    m_Mesa->EndFrame();

    // Only the sign is checked for red, as the stored level may depend on colour conversion. Green
    // has to be exactly 0 because the sun has none.
    EXPECT_GT(lit[0], 0) << "the sun's colour on the sky";
    EXPECT_EQ(lit[1], 0);
    EXPECT_EQ(inCube, (std::vector<std::uint8_t>{0, 0, 0})) << "no sun colour while a cube map renders";
    // The depth has to be back at 0 after the cube render, or later renders would still count as
    // part of one.
    EXPECT_EQ(GetCubemapRenderDepth(), 0);
}

// The GI environment capture draws the sky itself (no camera): each cube
// face gets the pass seen along its axis, read back and linearised.
TEST_F(SkyboxPixels, TheGIEnvironmentCaptureFillsEachFaceWithItsPassesColour)
{
    ASSERT_NE(m_Mesa, nullptr);
    std::string passes;
    for (const char* color : kFaceColors)
        passes += ColorPass(color);
    m_Settings->m_SkyboxMaterial = &MakeSky(passes);
    m_Settings->m_AmbientMode = RenderSettings::kAmbientSkybox;
    m_Settings->m_AmbientIntensity = 0.5f;
    ASSERT_TRUE(CanBindMultipleRenderTargets());

    const int r = EnlightenRuntimeManager::kEnvironmentResolution;
    // Filled with -1, a value no valid result has, so a texel the capture skipped is counted as
    // wrong.
    std::vector<float> buffer(std::size_t(r) * r * 4 * 6, -1.0f);
    // 6144 bytes are 8 * 8 texels * 4 channels * 6 faces * 4 bytes, so this also pins the
    // resolution at 8.
    ASSERT_EQ(buffer.size() * sizeof(float), 6144u);
    EnlightenRuntimeManager manager;
    ASSERT_TRUE(manager.CaptureEnvironment(r, buffer.data()));

    // +X, -X, +Y, -Y, +Z, -Z see the passes drawn along +x, -x, +y, -y, +z, -z.
    const int passOfFace[6] = {2, 3, 4, 5, 0, 1};
    // The 0.5 ambient intensity is itself converted to linear, about 0.214, and that is what a
    // full channel is expected to hold.
    const float k = GammaToLinearSpace(0.5f);
    for (int face = 0; face < 6; ++face)
    {
        const std::uint8_t* bytes = kFaceBytes[passOfFace[face]];
        int wrong = 0;
        for (int i = 0; i < r * r; ++i)
        {
            // Faces lie one after another with four floats per texel: texel 5 of face 2 starts at
            // float (2 * 64 + 5) * 4 = 532.
            const float* texel = buffer.data() + (std::size_t(face) * r * r + i) * 4;
            // Mismatches are counted so that a bad face reports one failure, not up to 256.
            for (int c = 0; c < 3; ++c)
                wrong += texel[c] != (bytes[c] != 0 ? k : 0.0f);
            // Alpha stays 1; the intensity scales only the colour channels.
            wrong += texel[3] != 1.0f;
        }
        EXPECT_EQ(wrong, 0) << "face " << face;
    }
    // Temporary textures taken by the capture have to be back in the pool when it returns.
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0u);
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}
