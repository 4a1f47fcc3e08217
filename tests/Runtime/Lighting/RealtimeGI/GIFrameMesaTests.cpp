// The per-frame GI update on a headless Mesa context, through the player
// loop's GI step: the generated scene's systems lit by one directional light,
// their albedo rendered by the renderers' materials' meta pass, solved into
// the atlases and uploaded; a camera drawing a system's renderer with a
// shader that samples "orvix_DynamicLightmap" shows the solved colour.
#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Legacy/AnimationBindingCache.h"
#include "Runtime/Animation/Legacy/AnimationModule.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Camera/Renderer/RendererAnimationBinding.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Lighting/RealtimeGI/Atlas/AtlasedSystem.h"
#include "Runtime/Lighting/RealtimeGI/Manager/EnlightenRuntimeManager.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "Tools/AnimationBuilder/MuscleClipBuilder.h"
#include "Tools/GISceneWriter/GISceneWriter.h"
#include "tests/Runtime/Lighting/RealtimeGI/GIFileTestSupport.h"
#include "tests/Runtime/Lighting/RealtimeGI/GIMetaShaderText.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"
#include "tests/Support/TextureFetchGLES.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace
{
using Orvix::GameObject;
using Texel = std::array<std::uint8_t, 4>;

// Side in pixels of the camera's target.
constexpr int kSize = 16;
// Side in texels of a system's atlas; each system has one to itself.
constexpr int kSystemSide = 4;
// Lies under the "gi:/" prefix, so it is served from memory by m_Files.
constexpr const char* kDataPath = "gi:/Levels/GI/Race";

// The drawn colour is the real-time lightmap's texel under the second UV set.
const char* const kLitGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD1;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 orvix_DynamicLightmapST;
out highp vec2 xlv_TEXCOORD1;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    xlv_TEXCOORD1 = in_TEXCOORD1 * orvix_DynamicLightmapST.xy + orvix_DynamicLightmapST.zw;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform lowp sampler2D orvix_DynamicLightmap;
in highp vec2 xlv_TEXCOORD1;
out mediump vec4 fragColor;
void main() { fragColor = texture(orvix_DynamicLightmap, xlv_TEXCOORD1); }
#endif
)";

// Wraps one GLSL text as both the vertex and the fragment program. The text holds both stages,
// each under its own #ifdef, so the same string can serve twice. The Bind entries connect the
// mesh's positions and second UV set to the shader.
std::string PassProgram(const char* glsl)
{
    const std::string program = std::string("SubProgram \"gles3 \" { Bind \"vertex\" Vertex Bind "
                                            "\"texcoord1\" TexCoord1 \"!!GLES3\n") +
                                glsl + "\" }";
    return "Program \"vp\" { " + program + " } Program \"fp\" { " + program + " }";
}

// The "Vertex" pass draws what the camera sees, and the "Meta" pass renders the albedo for the GI.
// The first does not use _Color, so a material's colour can reach the screen through the lightmap
// alone. The text is put together on the first call and kept.
const std::string& LitShaderText()
{
    static const std::string text =
        "Shader \"Tests/GILit\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } SubShader { "
        "Pass { Tags { \"LightMode\" = \"Vertex\" } Cull Off " +
        PassProgram(kLitGLES3) + " } Pass { Tags { \"LightMode\" = \"Meta\" } Cull Off " +
        PassProgram(kGIMetaGLES3) + " } } }";
    return text;
}

// Builds a world in which each GI system has its own material, renderer and atlas, while the
// renderers share one quad. A test adds a sun, sets albedos, calls UpdateGIData with the data
// folder and runs frames; the atlases then hold the solved colours.
class GIFrameMesa : public CameraRenderMesaTest
{
protected:
    GIFrameMesa() : CameraRenderMesaTest(kSize) {}

    void SetUp() override
    {
        CameraRenderMesaTest::SetUp();
        // The skip leaves before any of the objects below are made; ReleaseWorld tests the same
        // pointer to know that.
        if (m_Mesa == nullptr)
            GTEST_SKIP() << "no headless GL context";
        m_Mapper = CreateShaderServicesForTest();
        // The scene is written to "gi:/" below, so its file system has to be mounted by then.
        RegisterFileSystemHandler(&m_Files);
        InitializeAllClassesGraphics();
        ASSERT_TRUE(WriteGIPlaneScene(kDataPath));
        const GIPlaneScene scene = GetGIPlaneScene();
        for (int i = 0; i < GIPlaneScene::kSystemCount; ++i)
            m_Systems[i] = GetGISceneHash(scene.systems[i]);

        m_Settings = static_cast<LightmapSettings*>(Object::CreateByClassID(
            LightmapSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        m_Settings->Reset();
        SetGlobalManager(kManagerLightmapSettings, m_Settings);
        // No ambient light: the sun alone lights the systems.
        m_RenderSettings = static_cast<RenderSettings*>(Object::CreateByClassID(
            RenderSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        m_RenderSettings->m_AmbientIntensity = 0.0f;
        SetGlobalManager(kManagerRenderSettings, m_RenderSettings);

        Shader& shader = *static_cast<Shader*>(Object::CreateByClassID(
            Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        // From here on, what is made is noted in order of creation, and ReleaseWorld relies on
        // that order.
        m_Made.push_back(shader.GetInstanceID());
        shader.SetScriptText(LitShaderText(), 0);
        // Checked here so that a shader the device cannot use is not mistaken for a wrong GI
        // result later.
        ASSERT_TRUE(shader.IsSupported());
        m_Mesh = &MakeQuad();
        InstanceID renderers[GIPlaneScene::kSystemCount];
        for (int i = 0; i < GIPlaneScene::kSystemCount; ++i)
        {
            // One material per system lets SetAlbedo colour a system without touching the others.
            m_Materials[i] = Orvix::Material::CreateMaterial(&shader, 0);
            m_Made.push_back(m_Materials[i]->GetInstanceID());
            // The second system's renderer lies outside the camera's view.
            m_Renderers[i] = &MakeRenderer(*m_Mesh, *m_Materials[i], float(i) * 20.0f);
            renderers[i] = m_Renderers[i]->GetInstanceID();
        }
        // The mapping refers to the renderers by instance ID, so they have to exist before it is
        // filled.
        MakeGIPlaneSceneMappingWithOwnAtlases(m_Settings->GetEnlightenSceneMapping(), renderers);
        const EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
        for (int i = 0; i < GIPlaneScene::kSystemCount; ++i)
        {
            // Renderer i points at atlas i. Its scale and offset come from the mapping just filled
            // and place the second UV set on the system's own part of the atlas.
            m_Renderers[i]->SetLightmapIndex(i, 1);
            m_Renderers[i]->SetLightmapScaleOffset(
                mapping.GetLightmapST(&mapping.GetSystemAtlases()[std::size_t(i)],
                                      mapping.GetRenderers()[std::size_t(i)]),
                1);
        }

        // Started last, when the files, both settings objects, the mapping and the renderers are
        // in place.
        InitializeEnlightenModule();
        m_Manager = GetEnlightenRuntimeManager();
        ASSERT_NE(m_Manager, nullptr);
    }

    void ReleaseWorld() override
    {
        // After a skipped SetUp there is nothing of this fixture to undo, and the base clean-up
        // alone runs.
        if (m_Mesa != nullptr)
        {
            // Needs the GL context, so it comes before the base releases the world.
            m_Fetch.Release(*m_Mesa);
            // Animation is taken down while the renderers that carry the animators still exist.
            StopAnimation();
            CleanupEnlightenModule();
            // The clean-up has just been called by hand; taking it off the global list keeps it
            // from being called again from there.
            UnregisterGlobalCallback(GetModuleCallbackLists().cleanup, &CleanupEnlightenModule);
            // Both managers leave the global table before they are destroyed, so that no lookup
            // returns a dead object.
            SetGlobalManager(kManagerRenderSettings, nullptr);
            SetGlobalManager(kManagerLightmapSettings, nullptr);
            DestroyObjectNow(m_RenderSettings);
            DestroyObjectNow(m_Settings);
            // Newest first, so that the renderers' objects go before the materials, mesh and
            // shader they use.
            for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
                DestroyObjectNow(FindObjectInInstanceIDMap(*it));
            // Unmounted after the GI module has stopped, since the module loads its data from
            // here.
            UnregisterFileSystemHandler(&m_Files);
            DestroyShaderServicesForTest(m_Mapper);
        }
        CameraRenderMesaTest::ReleaseWorld();
    }

    // A 4 x 4 quad facing the camera 5.5 in front of it, its second UV set
    // covering [0, 1].
    Mesh& MakeQuad()
    {
        Mesh& mesh = *static_cast<Mesh*>(Object::CreateByClassID(
            Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(mesh.GetInstanceID());
        mesh.Reset();
        // The corners go round from the lower left in the same order as the UVs below, so the
        // lightmap lies upright on the quad. The triangles 0 1 2 and 0 2 3 share its diagonal.
        const Vector3f corners[4] = {{-2, -2, 5.5f}, {2, -2, 5.5f}, {2, 2, 5.5f}, {-2, 2, 5.5f}};
        const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh.SetVertices(corners, 4);
        // Channel 1 is the second UV set, two floats for each of the four vertices; the lit shader
        // reads it as in_TEXCOORD1.
        mesh.SetUV(1, uvs, 2, 4);
        const std::int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        mesh.SetTriangles(triangles, 6, 0, kPrimitiveTriangles);
        // Must follow the vertices, because culling works with the bounds.
        mesh.RecalculateBounds();
        mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        return mesh;
    }
    // Makes an object whose filter holds the shared mesh and whose renderer holds one material.
    // SetUp moves each further one 20 units along x, well outside a camera view 10 units wide.
    MeshRenderer& MakeRenderer(Mesh& mesh, Orvix::Material& material, float x)
    {
        GameObject& gameObject =
            *CreateGameObjectWithComponents("Plane", {"Transform", "MeshFilter", "MeshRenderer"});
        // Recording the game object is enough, as its components are destroyed with it.
        m_Made.push_back(gameObject.GetInstanceID());
        gameObject.GetTransform()->SetPosition(Vector3f(x, 0.0f, 0.0f));
        static_cast<MeshFilter*>(gameObject.QueryComponentExactClassID(MeshFilter::kClassID))
            ->SetSharedMesh(mesh.GetInstanceID());
        auto& renderer = *static_cast<MeshRenderer*>(
            gameObject.QueryComponentExactClassID(MeshRenderer::kClassID));
        // Makes the slot that the next line fills.
        renderer.SetMaterialCount(1);
        renderer.SetMaterialAt(material.GetInstanceID(), 0);
        return renderer;
    }
    // A directional light shining straight down (the systems' normals are up).
    Light& MakeSun(const ColorRGBAf& colour)
    {
        GameObject& gameObject = *CreateGameObjectWithComponents("Sun", {"Transform", "Light"});
        m_Made.push_back(gameObject.GetInstanceID());
        // A quarter turn about x turns the light's forward +z to -y.
        const float half = 0.70710678f;
        // A quaternion takes half the angle: sine and cosine of 45 degrees are both 0.7071, which
        // gives 90 degrees about x. The light then meets the planes straight on, so Solved needs
        // no cosine factor.
        gameObject.GetTransform()->SetRotation(Quaternionf(half, 0.0f, 0.0f, half));
        Light& light = *static_cast<Light*>(gameObject.QueryComponentExactClassID(Light::kClassID));
        light.SetType(kLightDirectional);
        light.SetLightmapping(4);
        light.SetColor(colour);
        // Both intensities are 1, which leaves the colour as the light's one factor, as Solved
        // assumes.
        light.SetIntensity(1.0f);
        light.SetBounceIntensity(1.0f);
        return light;
    }

    // The animation module with the renderer bindings registered to it.
    void StartAnimation()
    {
        AnimationModuleRegister();
        RegisterRendererAnimationBindings();
        // Tells StopAnimation that there is something to take down.
        m_Animating = true;
    }
    void StopAnimation()
    {
        // Clearing the flag at the end also makes a second call harmless.
        if (!m_Animating)
            return;
        // Animators go before the module.
        for (MeshRenderer* renderer : m_Renderers)
            if (Object* animator =
                    renderer->GetGameObjectPtr()->QueryComponentExactClassID(Animator::kClassID))
                DestroyObjectNow(animator);
        UnregisterRendererAnimationBindings();
        // Empties the cache's entries for both renderer bindings, so that it keeps no pointer to
        // them after they are unregistered.
        for (int kind : {RendererAnimationBinding::kBindingKind,
                         RendererMaterialAnimationBinding::kBindingKind})
            GetAnimationBindingCache().RegisterBinding(Renderer::kClassID, kind, nullptr);
        AnimationModuleUnregister();
        m_Animating = false;
    }
    // The material's "_Color", the meta pass's albedo.
    void SetAlbedo(int system, const ColorRGBA32& albedo)
    {
        // Each byte is divided by 255 with no gamma step. Solved treats the same albedo in the
        // same way, so both sides of a comparison start from equal numbers.
        m_Materials[system]->SetColor(
            GetPropertyNameID("_Color"),
            ColorRGBAf(albedo.r / 255.0f, albedo.g / 255.0f, albedo.b / 255.0f, 1.0f));
    }
    // Runs the player loop's GI step; each frame's solve is waited for.
    void RunFrames(int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            // Going through the hook tests the path the player loop takes, including the hook's
            // registration.
            CallPlayerLoopHook(kGlobalIlluminationHook);
            // Without the wait a solve could still be running when the next frame starts, and the
            // number of frames until a result shows would vary. The update manager can be null,
            // hence the check.
            if (HLRTManager* kit = m_Manager->GetUpdateManager())
                kit->Flush();
        }
    }
    // The atlas of a system as the device holds it.
    std::vector<Texel> AtlasTexels(int system)
    {
        // Stays empty when the system has no atlas, so callers check the size or compare whole
        // vectors.
        std::vector<Texel> texels;
        Texture2D* atlas = GetAtlasTexture(m_Systems[system], kAtlasIrradiance);
        if (atlas == nullptr)
            return texels;
        // Sampling the GL texture instead of looking at pixels in main memory makes a solve that
        // was never uploaded show up.
        const std::vector<std::uint8_t> bytes =
            m_Fetch.SampleBack(*m_Mesa, atlas->GetTextureID(), kSystemSide, kSystemSide);
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
            texels.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
        return texels;
    }
    // The solver's texel for an albedo of 8-bit channels lit by a light of
    // the colour straight on: albedo x linear light colour.
    static Texel Solved(const ColorRGBA32& albedo, const ColorRGBAf& light)
    {
        const float a[3] = {albedo.r / 255.0f, albedo.g / 255.0f, albedo.b / 255.0f};
        // The light's colour is taken as gamma-coded and made linear, while the albedo is used as
        // it is.
        const float l[3] = {GammaToLinearSpace(light.r), GammaToLinearSpace(light.g),
                            GammaToLinearSpace(light.b)};
        Texel texel{0, 0, 0, 255};
        for (int c = 0; c < 3; ++c)
        {
            // The value is clamped before the cast, as a float beyond the range of a byte has no
            // defined conversion, and 0.5 is added to round to the nearest step. Albedo 128 under
            // a channel of 1 gives 128.0 + 0.5, cut to 128.
            const float value = a[c] * l[c];
            texel[std::size_t(c)] =
                value >= 1.0f ? 255 : std::uint8_t(value > 0.0f ? value * 255.0f + 0.5f : 0.0f);
        }
        return texel;
    }

    // A member, so that it outlives the GI module, which is stopped in ReleaseWorld.
    CountingFileSystem m_Files;
    ScriptMapper* m_Mapper = nullptr;
    LightmapSettings* m_Settings = nullptr;
    RenderSettings* m_RenderSettings = nullptr;
    // Borrowed from the GI module, which is why ReleaseWorld does not destroy it.
    EnlightenRuntimeManager* m_Manager = nullptr;
    // Name each system's data files and find its atlas.
    Hash128 m_Systems[GIPlaneScene::kSystemCount];
    Mesh* m_Mesh = nullptr;
    // For access by system index; their destruction goes through m_Made.
    Orvix::Material* m_Materials[GIPlaneScene::kSystemCount] = {};
    MeshRenderer* m_Renderers[GIPlaneScene::kSystemCount] = {};
    // Instance IDs in order of creation. ReleaseWorld looks each one up again before destroying
    // it, so no raw pointer is kept here.
    std::vector<InstanceID> m_Made;
    TextureFetchGLES m_Fetch;
    bool m_Animating = false;
};
} // namespace

TEST_F(GIFrameMesa, EachSystemsAtlasHoldsTheSolversValueForItsMaterialsAlbedoUnderTheSun)
{
    // The three channels differ, and so do the two albedos below, so that swapped channels or an
    // atlas filled from the wrong system cannot pass.
    const ColorRGBAf sun(1.0f, 0.5f, 0.25f, 1.0f);
    MakeSun(sun);
    const ColorRGBA32 albedo[2] = {ColorRGBA32(128, 255, 191, 255), ColorRGBA32(255, 64, 32, 255)};
    for (int i = 0; i < GIPlaneScene::kSystemCount; ++i)
        SetAlbedo(i, albedo[i]);
    // Called after the sun and the albedos are set, so the first frame already works with them.
    m_Manager->UpdateGIData(kDataPath);
    // Albedo and lights are handed over in the first frame and solved; the
    // next frame uploads what the solve wrote.
    RunFrames(3);
    // The counter stands at 1 after three frames: unchanged materials are not handed over again.
    EXPECT_EQ(m_Manager->GetAlbedoCounter(), 1u);

    for (int i = 0; i < GIPlaneScene::kSystemCount; ++i)
    {
        const std::vector<Texel> texels = AtlasTexels(i);
        // Also guards the loop below, which would pass without a single comparison if the atlas
        // were missing.
        ASSERT_EQ(texels.size(), std::size_t(kSystemSide * kSystemSide)) << i;
        // For system 0 the green albedo is 1 and the sun's 0.5 is about 0.214 when linear; times
        // 255 that is 54.6, rounded to 55.
        const Texel expected = Solved(albedo[i], sun);
        for (std::size_t t = 0; t < texels.size(); ++t)
            EXPECT_EQ(texels[t], expected) << "system " << i << " texel " << t;
    }
}

// The lightmap settings' dynamic table, filled with the atlases by the
// update, is what the vertex-lit loop binds as "orvix_DynamicLightmap".
TEST_F(GIFrameMesa, ACameraDrawingASystemsRendererShowsTheSolvedColourAtTheCentre)
{
    const ColorRGBAf sun(0.75f, 1.0f, 0.5f, 1.0f);
    MakeSun(sun);
    const ColorRGBA32 albedo(200, 100, 255, 255);
    // Just the first system is in the camera's view, so the other keeps its material's default
    // colour.
    SetAlbedo(0, albedo);
    m_Manager->UpdateGIData(kDataPath);
    RunFrames(3);
    Texture2D* atlas = GetAtlasTexture(m_Systems[0], kAtlasIrradiance);
    ASSERT_NE(atlas, nullptr);
    const auto& table = m_Settings->GetDynamicLightmapTextureIDs();
    ASSERT_EQ(table.size(), std::size_t(GIPlaneScene::kSystemCount));
    // The first renderer has lightmap index 0, so entry 0 must be its system's atlas or the camera
    // would show another one.
    EXPECT_EQ(table[0].lightmap, atlas->GetTextureID());

    RenderTexture& target = *NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
    m_Made.push_back(target.GetInstanceID());
    target.SetWidth(kSize);
    target.SetHeight(kSize);
    Camera& camera = MakeCamera("Main");
    camera.SetTargetTexture(&target);
    // Path 0 is the vertex-lit loop, which draws the shader's "Vertex" pass.
    camera.SetRenderingPath(0);
    camera.SetOrthographic(true);
    // Half the view's height: 10 units span 16 pixels, so the quad's 4 units cover about 6.4
    // pixels in the middle. Pixel 8 lies inside and pixel 0 outside. The near and far planes at 1
    // and 11 enclose the quad at depth 5.5.
    camera.SetOrthographicSize(5.0f);
    camera.SetNear(1.0f);
    camera.SetFar(11.0f);

    CullingOutput output;
    output.Init();
    // Render below draws from this output, so culling comes first.
    camera.CullForFrame(output);
    ASSERT_TRUE(output.isCulled);
    m_Mesa->BeginFrame();
    camera.Render(output, GetGlobalShaderState(), nullptr, kRenderFlagSetupTarget);
    // The read-back takes the active target's pixels, so the texture is made active again after
    // the camera has rendered.
    ASSERT_TRUE(SetRenderTextureActive(&target, 0, -1, 0));
    Image image(kSize, kSize, kTexFormatRGBA32);
    // The result is asserted after the frame is ended and the output released, because a failed
    // ASSERT leaves the test at once and would skip both.
    const bool readBack = m_Mesa->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0);
    m_Mesa->EndFrame();
    // Jobs may still be using the culling output, so they are waited for before it is released.
    output.WaitForJobs();
    output.Release();
    ASSERT_TRUE(readBack);

    const Texel expected = Solved(albedo, sun);
    // Row 8, pixel 8: at four bytes per pixel that is 32 bytes into the row.
    const std::uint8_t* centre = image.GetRowPtr(kSize / 2) + 4 * (kSize / 2);
    // One step of difference is allowed, since the colour is sampled from the atlas and stored in
    // 8 bits a second time. Alpha is left out.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(centre[c], expected[std::size_t(c)], 1) << "channel " << c;
    // A target filled with one colour would pass the check of the centre; the corner rules that
    // out.
    const std::uint8_t* corner = image.GetRowPtr(0);
    EXPECT_FALSE(corner[0] == centre[0] && corner[1] == centre[1] && corner[2] == centre[2])
        << "the plane covers the middle only";
}

namespace
{
// Makes a key with the same slope on both sides. Between two such keys the curve is a straight
// line if the slope equals the rise per second.
Keyframe Ramp(float time, float value, float slope)
{
    Keyframe key(time, value);
    key.inSlope = slope;
    key.outSlope = slope;
    return key;
}

// A one-second clip ramping "_EmissionColor" of the renderer it is bound to
// from black to `to`, through the renderer material binding.
AnimationClip& MakeEmissionClip(const ColorRGBAf& to)
{
    auto& clip = *static_cast<AnimationClip*>(Object::CreateByClassID(
        AnimationClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    clip.SetName("Glow");
    MuscleClipDescription description;
    const float ends[3] = {to.r, to.g, to.b};
    // Over one second the rise from 0 equals the end value, so that value serves as the slope as
    // well. At 0.5 s the curve gives half of it.
    for (float end : ends)
        description.streamedCurves.push_back({Ramp(0.0f, 0.0f, end), Ramp(1.0f, end, end)});
    description.startTime = 0.0f;
    description.stopTime = 1.0f;
    // Built with the clip's own allocator, since the clip takes the constant over in
    // SetMuscleClip.
    ClipMuscleConstant* muscle = BuildMuscleClip(description, clip.GetAllocator());
    EXPECT_NE(muscle, nullptr);
    clip.SetMuscleClip(muscle, 4096);
    // Found in the cache only once StartAnimation has registered it, so a test has to call that
    // before making a clip.
    const IAnimationBinding* material =
        GetAnimationBindingCache().GetCustomBinding(RendererMaterialAnimationBinding::kBindingKind);
    EXPECT_NE(material, nullptr);
    // Same order as the curves added above: curve 0 drives red, 1 green and 2 blue. Changing one
    // list without the other would swap channels.
    for (const char* attribute :
         {"material._EmissionColor.r", "material._EmissionColor.g", "material._EmissionColor.b"})
    {
        GenericBinding binding;
        binding.classID = Renderer::kClassID;
        binding.customType = RendererMaterialAnimationBinding::kBindingKind;
        // The null test is needed because a failed EXPECT does not stop the function.
        EXPECT_TRUE(material != nullptr &&
                    material->GenerateBinding(attribute, false, binding.attribute))
            << attribute;
        clip.GetBindingConstant().genericBindings.push_back(binding);
    }
    // Comes after the curves and bindings are set, so that the clip is complete when it runs.
    clip.OnAfterLoad(0);
    return clip;
}

// One state playing the clip.
AnimatorController& MakeController(AnimationClip& clip)
{
    auto& controller = *static_cast<AnimatorController*>(Object::CreateByClassID(
        AnimatorController::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    // Describes the smallest useful controller: one layer over one state machine, with one state
    // and one motion.
    ControllerDescription description;
    description.clipCount = 1;
    StateMachineDescription machine;
    machine.name = "Base";
    StateDescription state;
    state.name = "Glow";
    MotionDescription motion;
    motion.kind = MotionDescription::kClip;
    // An index into the controller's clip references, where the clip becomes entry 0 below.
    motion.clip = 0;
    state.motions.push_back(motion);
    machine.states.push_back(state);
    description.stateMachines.push_back(machine);
    LayerDescription layer;
    layer.name = "Layer0";
    description.layers.push_back(layer);
    // The position in this list has to match motion.clip, and the length has to match clipCount.
    controller.GetClipReferences().push_back(PPtr<AnimationClip>(&clip));
    std::map<std::uint32_t, std::string> names;
    std::string error;
    // The build fills in the names, which are moved to the controller below, and on failure the
    // error text shown by the check.
    const BuiltControllerConstant built =
        BuildControllerConstant(description, controller.GetAllocator(), names, error);
    EXPECT_NE(built.constant, nullptr) << error;
    controller.SetControllerConstant(built.constant, built.reservationSize);
    controller.SetStringTable(std::move(names));
    // Called last, when clip references, constant and string table are in place.
    controller.OnAfterLoad(0);
    return controller;
}
} // namespace

// The animation module evaluates the clip on the renderer; the material
// binding hands the colour to the GI, which solves it into the atlas.
TEST_F(GIFrameMesa, AnEmissionColourAnimatedOnARendererShowsInItsSystemsAtlasAFewFramesLater)
{
    // Has to come before MakeEmissionClip, which asks the cache for the material binding.
    StartAnimation();
    // Under white light the solver gives the albedo back, here 64, 128 and 32. That leaves room
    // below 255 for the emission to add to.
    const ColorRGBAf sun(1.0f, 1.0f, 1.0f, 1.0f);
    MakeSun(sun);
    const ColorRGBA32 albedo(64, 128, 32, 255);
    SetAlbedo(0, albedo);
    m_Manager->UpdateGIData(kDataPath);
    RunFrames(3);
    const Texel lit = Solved(albedo, sun);
    // Fixes the state without emission, so that a later change can be put down to the clip.
    EXPECT_EQ(AtlasTexels(0), std::vector<Texel>(kSystemSide * kSystemSide, lit));

    AnimationClip& clip = MakeEmissionClip(ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    m_Made.push_back(clip.GetInstanceID());
    AnimatorController& controller = MakeController(clip);
    m_Made.push_back(controller.GetInstanceID());
    // Goes on the object of the first system's renderer, because the clip's bindings act on the
    // renderer found there.
    auto* animator = static_cast<Animator*>(
        AddComponentByName(*m_Renderers[0]->GetGameObjectPtr(), "Animator", nullptr));
    ASSERT_NE(animator, nullptr);
    animator->SetRuntimeController(&controller);
    // Binding is called directly, so that the play state exists and can be advanced by hand below.
    ASSERT_TRUE(animator->EnsureBound());
    ASSERT_NE(animator->GetPlayState(), nullptr);
    // Half-way through the ramp: (0.5, 0.25, 0).
    DirectorManager::Advance(*animator->GetPlayState(), 0.5);
    // Both update points run in frame order, which evaluates the clip at 0.5 s and hands the
    // colour to the renderer's binding without a whole player loop.
    GetDirectorManagerPtr()->RunUpdatePoint(kDirectorBeforeAnimation);
    GetDirectorManagerPtr()->RunUpdatePoint(kDirectorAfterAnimation);
    EXPECT_EQ(m_Manager->GetPendingAlbedo().size(), 1u) << "the binding wrote the emission";
    EXPECT_EQ(AtlasTexels(0), std::vector<Texel>(kSystemSide * kSystemSide, lit))
        << "not before the next frames";

    // As at the start, the first frame solves with the new input and the next uploads the result.
    RunFrames(2);
    // Half of (1, 0.5, 0), made linear because the solver adds light in linear space.
    const float emission[3] = {GammaToLinearSpace(0.5f), GammaToLinearSpace(0.25f), 0.0f};
    const float surface[3] = {albedo.r / 255.0f, albedo.g / 255.0f, albedo.b / 255.0f};
    Texel glowing = lit;
    // Emission adds to the reflected sunlight: for red about 0.214 + 0.251 = 0.465, or near 119 of
    // 255, against 64 before.
    for (int c = 0; c < 3; ++c)
        glowing[std::size_t(c)] =
            Enlighten::ToUnorm8(emission[c] + surface[c] * GammaToLinearSpace(1.0f));
    EXPECT_EQ(AtlasTexels(0), std::vector<Texel>(kSystemSide * kSystemSide, glowing));
    // Asserted first because the next line takes element 0, which a missing atlas would not have.
    ASSERT_EQ(AtlasTexels(1).size(), std::size_t(kSystemSide * kSystemSide));
    EXPECT_NE(AtlasTexels(1)[0], glowing) << "the other system has no emission";
}
