// Camera renders drawn for real on a headless Mesa context: the image-effect
// stages through the built-in "Hidden/BlitCopy" and a test shader that
// inverts, and the depth texture of a culled scene.
#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"

#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Camera/ImageFilters/ImageFilters.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

#include <cmath>

namespace
{
// One side length serves the device's surface, the targets and the readback images, so a readback
// covers a whole target. The inset case below computes 5 * kSize / 8, which is exactly 10 here; a
// side that 8 does not divide would move that pixel.
constexpr int kSize = 16;

// A pass that only writes depth, drawn by the camera's depth texture.
const char* const kCasterGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
out mediump vec4 fragColor;
void main() { fragColor = vec4(1.0); }
#endif
)";

// The full-screen quad of a blit with its texture coordinates; the
// fragment stages below sample the blit's source.
const char* const kBlitVertexGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 xlv_TEXCOORD0;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; xlv_TEXCOORD0 = in_TEXCOORD0.xy; }
#endif
)";

// The sampled texture's red channel (a depth texture's depth) as grey.
const char* const kDepthToGreyGLES3 = R"(#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp sampler2D _MainTex;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main() { float d = texture(_MainTex, xlv_TEXCOORD0).r; fragColor = vec4(d, d, d, 1.0); }
#endif
)";

// Puts the same GLSL text into the vertex and the fragment program. That works because the text
// keeps each stage under its own #ifdef, VERTEX or FRAGMENT. The text must therefore hold both
// stages, and it goes in unescaped between quotes, so it must not contain a double quote.
std::string PassProgram(const char* glsl)
{
    // The newline after the !!GLES3 marker matters: the GLSL begins with #ifdef, and a
    // preprocessor directive has to be the first thing on its line.
    const std::string program =
        std::string("SubProgram \"gles3 \" { Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 \"!!GLES3\n") +
        glsl + "\" }";
    return "Program \"vp\" { " + program + " } Program \"fp\" { " + program + " }";
}

// A blit fragment stage's program, with the quad's vertex stage.
std::string BlitProgram(const char* fragment)
{
    // The joined string is a temporary, but it lives until the full expression ends, and
    // PassProgram has copied the text into its result by then.
    return PassProgram((std::string(kBlitVertexGLES3) + fragment).c_str());
}

// Inverts the colour and writes alpha as 1 whatever the source held: a red of 0.2 comes out as
// 0.8, byte 51 as byte 204.
const char* const kInvertGLES3 = R"(#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main() { fragColor = vec4(1.0 - texture(_MainTex, xlv_TEXCOORD0).rgb, 1.0); }
#endif
)";

// An image filter is a plain function pointer, so it cannot capture what a test made. The tests
// hand it over through these statics, setting them before the render that needs them.
Orvix::Material* s_InvertMaterial = nullptr;
Orvix::Material* s_DepthMaterial = nullptr;
Camera* s_DepthCamera = nullptr;

void InvertFilter(Orvix::Component*, RenderTexture* source, RenderTexture* destination)
{
    BlitMaterialPass(source, destination, s_InvertMaterial, -1, true, 0);
}

// Shows the camera's depth texture while it exists: during the render.
void DepthFilter(Orvix::Component*, RenderTexture*, RenderTexture* destination)
{
    // The filter's own source, the colours the camera drew, is ignored. The depth texture is asked
    // for at the moment of the call, because a pointer fetched before or after the render would
    // miss the time it exists.
    BlitMaterialPass(s_DepthCamera->GetDepthTexture(), destination, s_DepthMaterial, -1, true, 0);
}

// Adds shader services to the Mesa world, so tests can build materials from shader text and read
// back what they drew. The tests assert m_Mesa first, since SetUp finishes quietly without a
// context and helpers such as Fill and Centre use the device unchecked.
class CameraRenderPixels : public CameraRenderMesaTest
{
protected:
    CameraRenderPixels() : CameraRenderMesaTest(kSize) {}
    void SetUp() override
    {
        CameraRenderMesaTest::SetUp();
        // ReleaseWorld tests the same pointer, so the services are destroyed exactly when they
        // were made.
        if (m_Mesa != nullptr)
            m_Mapper = CreateShaderServicesForTest();
    }
    void ReleaseWorld() override
    {
        if (m_Mesa != nullptr)
        {
            // The made shaders go first, while the shader services and the context both still
            // exist. The list is not cleared because each test runs on a fresh fixture object.
            for (Shader* shader : m_MadeShaders)
                DestroyObjectNow(shader);
            DestroyShaderServicesForTest(m_Mapper);
        }
        // Has to come last: the base destroys the remaining objects and the context, and sets
        // m_Mesa to null, which the check above still needs.
        CameraRenderMesaTest::ReleaseWorld();
    }

    // Sets the size only; the remaining settings keep the defaults of a new render texture. The
    // caller does not free it, as the world's release destroys the objects that are left.
    RenderTexture& MakeTarget()
    {
        RenderTexture& texture = *NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
        texture.SetWidth(kSize);
        texture.SetHeight(kSize);
        return texture;
    }

    void Fill(RenderTexture& texture, const ColorRGBAf& color)
    {
        // A failed ASSERT returns from Fill alone and the calling test goes on. On success the
        // texture stays the active render target.
        ASSERT_TRUE(SetRenderTextureActive(&texture, 0, -1, 0));
        m_Mesa->Clear(kGfxClearAll, color, 1.0f, 0);
    }

    // One pixel of the texture (RGBA); the centre one by default.
    std::vector<std::uint8_t> Centre(RenderTexture& texture, int x = kSize / 2, int y = kSize / 2)
    {
        // EXPECT is used because ASSERT cannot return from a function that has a result. The
        // texture stays active afterwards, so a caller may read more of it straight from the
        // device.
        EXPECT_TRUE(SetRenderTextureActive(&texture, 0, -1, 0));
        Image image(kSize, kSize, kTexFormatRGBA32);
        EXPECT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        // RGBA32 takes four bytes a pixel: the default pixel (8, 8) starts 32 bytes into row 8.
        const std::uint8_t* pixel = image.GetRowPtr(y) + 4 * x;
        // The bytes are copied out because the image they point into ends with this function.
        return std::vector<std::uint8_t>(pixel, pixel + 4);
    }

    // The stages of a frame around the (empty) render loop: the camera made
    // current and its target set up through the image effects, the camera's
    // clear when asked, and the final image effects into its target.
    void SetUpCamera(Camera& camera)
    {
        GetCameraRegistry().SetCurrentCamera(&camera);
        camera.SetupRenderDefault(GetGlobalShaderState(), kRenderFlagSetupTarget | kRenderFlagPrepareImageEffects);
    }
    // Runs the filters and brings the result into the camera's target. It needs SetUpCamera before
    // it, and a texture that SetUpCamera took from the pool should be read before this call.
    void FinishCamera(Camera& camera)
    {
        camera.RenderImageEffects(*camera.GetRenderLoop(), camera.GetTargetTexture(), false);
    }

    // Compiles the text into a shader and wraps it in a material. The shader is remembered at
    // once, so ReleaseWorld destroys it even when the support check fails; that check prints the
    // text, which shows which shader was rejected.
    Orvix::Material& MakeMaterial(const std::string& text)
    {
        Shader* shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        m_MadeShaders.push_back(shader);
        shader->SetScriptText(text, 0);
        EXPECT_TRUE(shader->IsSupported()) << text;
        return *Orvix::Material::CreateMaterial(shader, 0);
    }

    // Rounds a channel in 0 to 1 to the nearest byte: 0.2 gives 51, and 0.25 gives 63.75 and so
    // 64. A channel above 1 would not fit the byte, as nothing clamps it.
    static std::uint8_t Byte(float channel) { return static_cast<std::uint8_t>(std::lround(channel * 255.0f)); }

    ScriptMapper* m_Mapper = nullptr;
    std::vector<Shader*> m_MadeShaders;
};
} // namespace

// Follows depth through the whole render: the caster pass writes the quad's depth, DepthFilter
// draws the camera's depth texture as grey into the target, and the red byte read back is the
// depth times 255. The caster has no colour pass, so the grey can come only from the filter.
TEST_F(CameraRenderPixels, TheDepthTextureOfACulledSceneHoldsTheObjectsDepths)
{
    ASSERT_NE(m_Mesa, nullptr);
    InitializeAllClassesGraphics();
    Orvix::Material& caster = MakeMaterial(
        "Shader \"Tests/Caster\" { SubShader { Tags { \"RenderType\"=\"Opaque\" } Pass { Tags { \"LightMode\"="
        "\"ShadowCaster\" } Cull Off " +
        PassProgram(kCasterGLES3) + " } } }");
    // ZTest Always and ZWrite Off keep the full-screen quad independent of whatever depth the
    // destination holds, and Cull Off of the way the quad is wound.
    s_DepthMaterial = &MakeMaterial("Shader \"Tests/DepthToGrey\" { Properties { _MainTex (\"Texture\", 2D) = "
                                    "\"white\" {} } SubShader { Pass { ZTest Always Cull Off ZWrite Off " +
                                    BlitProgram(kDepthToGreyGLES3) + " } } }");

    // A box 4 wide and high whose near face is 5.5 in front of the camera.
    Mesh& mesh = *static_cast<Mesh*>(
        Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    mesh.Reset();
    const Vector3f corners[4] = {{-2, -2, 5.5f}, {2, -2, 5.5f}, {2, 2, 5.5f}, {-2, 2, 5.5f}};
    mesh.SetVertices(corners, 4);
    const std::int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    mesh.SetTriangles(triangles, 6, 0, kPrimitiveTriangles);
    // The bounds come from the vertices, so they are computed after SetVertices. Culling goes by
    // bounds, and stale ones could drop the quad before it is drawn.
    mesh.RecalculateBounds();
    mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    Orvix::GameObject& box = *CreateGameObjectWithComponents("Box", {"Transform", "MeshFilter", "MeshRenderer"});
    static_cast<MeshFilter*>(box.QueryComponentExactClassID(MeshFilter::kClassID))->SetSharedMesh(mesh.GetInstanceID());
    auto& renderer = *static_cast<MeshRenderer*>(box.QueryComponentExactClassID(MeshRenderer::kClassID));
    renderer.SetMaterialCount(1);
    renderer.SetMaterialAt(caster.GetInstanceID(), 0);

    // Orthographic from 1 to 11: the depth is linear, (5.5 - 1) / 10.
    RenderTexture& target = MakeTarget();
    Camera& camera = MakeCamera("Main");
    camera.SetTargetTexture(&target);
    camera.SetOrthographic(true);
    // Half the height of the view: 10 units over 16 pixels is 1.6 pixels a unit. The quad from -2
    // to 2 thus spans about 4.8 to 11.2, which covers the centre pixel (8, 8) and leaves the
    // corner (0, 0) empty.
    camera.SetOrthographicSize(5.0f);
    camera.SetNear(1.0f);
    camera.SetFar(11.0f);
    // Set before the cull and the render, because DepthFilter reads the depth texture this mode
    // makes the camera produce.
    camera.SetDepthTextureMode(1);
    s_DepthCamera = &camera;
    ImageFilters::Add(camera.GetRenderLoop()->imageFilters, ImageFilter{nullptr, &DepthFilter, 0, 0});

    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    ASSERT_TRUE(output.isCulled);
    // Makes sure the quad survived the cull. Without it a missing quad would show up only later,
    // as a far-plane value at the centre.
    ASSERT_EQ(output.visibleRenderers.size(), 1);
    m_Mesa->BeginFrame();
    camera.Render(output, GetGlobalShaderState(), nullptr, kRenderFlagSetupTarget);
    const std::vector<std::uint8_t> centre = Centre(target);
    Image image(kSize, kSize, kTexFormatRGBA32);
    // Reads the target again without activating it, relying on Centre having left it active. Both
    // reads come before EndFrame.
    ASSERT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
    m_Mesa->EndFrame();
    // The cull's jobs must be finished before the output they work on is released.
    output.WaitForJobs();
    output.Release();

    // Depth 0.45 times 255 is 114.75, so 115; the tolerance of 2 allows for depth precision and
    // rounding. Logged errors are printed because a failed render would most likely have left one.
    EXPECT_NEAR(centre[0], 115, 2) << ::testing::PrintToString(Errors());
    EXPECT_EQ(image.GetRowPtr(0)[0], 255) << "nothing drawn at the corner: the far plane";
    s_DepthMaterial = nullptr;
    s_DepthCamera = nullptr;
}

// A depth-only clear promises that the target's old colours stay visible. With an image effect the
// camera draws into another texture, so those colours must be copied there first. The test fills
// the target red and looks for that red in the other texture.
TEST_F(CameraRenderPixels, ClearFlagsDepthOnlyIntoATextureCopiesTheTargetIntoTheImageEffectTarget)
{
    ASSERT_NE(m_Mesa, nullptr);
    RenderTexture& target = MakeTarget();
    Camera& camera = MakeCamera("Main");
    camera.SetTargetTexture(&target);
    camera.SetClearFlags(kClearDepthOnly);
    // An opaque filter makes the camera draw into the first image-effect texture.
    ImageFilters::Add(camera.GetRenderLoop()->imageFilters, ImageFilter{nullptr, &InvertFilter, 0, 1});

    m_Mesa->BeginFrame();
    Fill(target, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    SetUpCamera(camera);
    // Asked for after the setup, which is what swaps the target for the intermediate texture.
    RenderTexture* drawnInto = camera.GetCurrentTargetTexture();
    ASSERT_NE(drawnInto, nullptr);
    EXPECT_NE(drawnInto, &target);
    // Read before FinishCamera, which gives the texture back to the pool. The expected red is
    // therefore the copied one, untouched by the filter.
    const std::vector<std::uint8_t> centre = Centre(*drawnInto);
    FinishCamera(camera);
    m_Mesa->EndFrame();

    EXPECT_EQ(centre, (std::vector<std::uint8_t>{255, 0, 0, 255})) << "the target's red, drawn over";
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0u);
}

// Runs setup, clear and image effects by hand, with no scene drawn, so the pixel depends on the
// clear and the filter alone. The expected bytes are 204, 153, 102 for the first case and 102,
// 204, 153 for the second. They differ by at least 51 in each channel, so the first background
// leaking into the second case cannot pass.
TEST_F(CameraRenderPixels, AnInvertingFilterShowsTheBackgroundInverted)
{
    ASSERT_NE(m_Mesa, nullptr);
    s_InvertMaterial = &MakeMaterial(
        "Shader \"Tests/Invert\" { Properties { _MainTex (\"Texture\", 2D) = \"white\" {} } SubShader { Pass { "
        "ZTest Always Cull Off ZWrite Off " +
        BlitProgram(kInvertGLES3) + " } } }");
    // The whole target, then an inset camera of another background: its
    // intermediate texture (the pool's, of the target's size, holding the
    // first camera's background) is cleared whole, so no stale texel reaches
    // the filter. The inset pixel read maps to the intermediate's lower left
    // quarter, outside the camera's own rectangle there.
    const struct
    {
        Rectf viewport;
        // The inset pixel is (10, 10), inside the camera's rectangle of 8 to 16. Its centre lies
        // 2.5 pixels into those 8, which is 5 of the intermediate's 16 and so below the 8 where
        // the rectangle starts there.
        int x, y;
        ColorRGBAf background;
    } cases[] = {{Rectf(0.0f, 0.0f, 1.0f, 1.0f), kSize / 2, kSize / 2, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f)},
                 {Rectf(0.5f, 0.5f, 0.5f, 0.5f), 5 * kSize / 8, 5 * kSize / 8, ColorRGBAf(0.6f, 0.2f, 0.4f, 1.0f)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "viewport x " << c.viewport.x);
        const ColorRGBAf& background = c.background;
        RenderTexture& target = MakeTarget();
        Camera& camera = MakeCamera("Main");
        camera.SetTargetTexture(&target);
        camera.SetNormalizedViewportRect(c.viewport);
        camera.SetBackgroundColor(background);
        camera.SetClearFlags(kClearSolidColor);
        ImageFilters::Add(camera.GetRenderLoop()->imageFilters, ImageFilter{nullptr, &InvertFilter, 0, 0});

        m_Mesa->BeginFrame();
        SetUpCamera(camera);
        // Must follow SetUpCamera, so that the clear lands in the intermediate texture the filter
        // reads and not in the target.
        camera.Clear(false);
        FinishCamera(camera);
        const std::vector<std::uint8_t> pixel = Centre(target, c.x, c.y);
        m_Mesa->EndFrame();

        ASSERT_EQ(pixel.size(), 4u);
        EXPECT_NEAR(pixel[0], 255 - Byte(background.r), 1);
        EXPECT_NEAR(pixel[1], 255 - Byte(background.g), 1);
        EXPECT_NEAR(pixel[2], 255 - Byte(background.b), 1);
    }
    s_InvertMaterial = nullptr;
}

namespace
{
// The vertex-lit test shader: each vertex gets the sum of the first two
// vertex lights' colours, so the drawn colour shows which lights arrived.
const char* const kTwoVertexLightsGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 orvix_LightColor0;
uniform highp vec4 orvix_LightColor1;
uniform highp vec4 orvix_VertexLightParams;
out lowp vec4 xlv_COLOR0;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    lowp float two = orvix_VertexLightParams.x >= 2.0 ? 1.0 : 0.0;
    xlv_COLOR0 = vec4((orvix_LightColor0.rgb + orvix_LightColor1.rgb) * two, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
in lowp vec4 xlv_COLOR0;
out mediump vec4 fragColor;
void main() { fragColor = xlv_COLOR0; }
#endif
)";

// Makes a point light whose range of 20 far exceeds the distance to the quad, which is under 4
// units even to its farthest corner, so range never decides whether a light arrives. The light
// belongs to its game object.
Light& AddPointLight(const char* name, const Vector3f& position, const ColorRGBAf& color)
{
    Orvix::GameObject& object = *CreateGameObjectWithComponents(name, {"Transform", "Light"});
    object.GetTransform()->SetPosition(position);
    Light& light = *static_cast<Light*>(object.QueryComponentExactClassID(Light::kClassID));
    light.SetType(kLightPoint);
    light.SetRange(20.0f);
    light.SetColor(color);
    light.SetIntensity(1.0f);
    return light;
}
} // namespace

// Checks that both point lights reach a vertex-lit pass. The shader adds their colours without any
// falloff and outputs black when fewer than two lights are reported, so a missing light fails the
// test plainly.
TEST_F(CameraRenderPixels, VertexLitPassPixelTest)
{
    ASSERT_NE(m_Mesa, nullptr);
    InitializeAllClassesGraphics();
    Orvix::Material& material = MakeMaterial(
        "Shader \"Tests/TwoVertexLights\" { SubShader { Pass { Tags { \"LightMode\"=\"Vertex\" } Cull Off " +
        PassProgram(kTwoVertexLightsGLES3) + " } } }");

    Mesh& mesh = *static_cast<Mesh*>(
        Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    mesh.Reset();
    const Vector3f corners[4] = {{-2, -2, 5.5f}, {2, -2, 5.5f}, {2, 2, 5.5f}, {-2, 2, 5.5f}};
    mesh.SetVertices(corners, 4);
    const std::int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    mesh.SetTriangles(triangles, 6, 0, kPrimitiveTriangles);
    mesh.RecalculateBounds();
    mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    Orvix::GameObject& box = *CreateGameObjectWithComponents("Box", {"Transform", "MeshFilter", "MeshRenderer"});
    static_cast<MeshFilter*>(box.QueryComponentExactClassID(MeshFilter::kClassID))->SetSharedMesh(mesh.GetInstanceID());
    auto& renderer = *static_cast<MeshRenderer*>(box.QueryComponentExactClassID(MeshRenderer::kClassID));
    renderer.SetMaterialCount(1);
    renderer.SetMaterialAt(material.GetInstanceID(), 0);
    // Each light has a channel to itself, so a wrong colour points to its light. The sum does not
    // depend on which light comes first.
    const Light& red = AddPointLight("Red", Vector3f(-1, 0, 4), ColorRGBAf(0.5f, 0.0f, 0.0f, 1.0f));
    const Light& green = AddPointLight("Green", Vector3f(1, 0, 4), ColorRGBAf(0.0f, 0.25f, 0.0f, 1.0f));

    RenderTexture& target = MakeTarget();
    Camera& camera = MakeCamera("Main");
    camera.SetTargetTexture(&target);
    // Path 0 is the one that draws passes tagged with the Vertex light mode, the only pass this
    // shader has.
    camera.SetRenderingPath(0);
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(5.0f);
    camera.SetNear(1.0f);
    camera.SetFar(11.0f);

    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    ASSERT_TRUE(output.isCulled);
    m_Mesa->BeginFrame();
    camera.Render(output, GetGlobalShaderState(), nullptr, kRenderFlagSetupTarget);
    const std::vector<std::uint8_t> centre = Centre(target);
    const std::vector<std::uint8_t> corner = Centre(target, 0, 0);
    m_Mesa->EndFrame();
    output.WaitForJobs();
    output.Release();

    // Built from the lights' final colours and not from the numbers above, so the test holds
    // whatever conversion the light applies to its colour.
    const ColorRGBAf sum(red.GetFinalColor().r + green.GetFinalColor().r,
                         red.GetFinalColor().g + green.GetFinalColor().g, 0.0f, 1.0f);
    EXPECT_NEAR(centre[0], Byte(sum.r), 2) << ::testing::PrintToString(Errors());
    EXPECT_NEAR(centre[1], Byte(sum.g), 2);
    EXPECT_NEAR(centre[2], 0, 2);
    EXPECT_NE(corner, centre) << "the box covers the middle only";
}
