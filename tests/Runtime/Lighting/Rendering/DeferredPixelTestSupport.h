// The deferred paths' pixel tests' world on headless Mesa: a cube mesh,
// the graphics settings and shader services, a camera-event hook, and one
// frame's centre pixel.
#pragma once

#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"

#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/GraphicsSettings/GraphicsSettings.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/Light/LightManager.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ForwardDiffuseShader.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

#include <string>
#include <vector>

// A cube of side 2 centred at centre, one normal per face, wound clockwise
// seen from outside.
inline Mesh& MakeCube(const Vector3f& centre)
{
    Mesh& mesh = *static_cast<Mesh*>(Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone,
                                                             kMemBaseObject, kCreateObjectDefault));
    mesh.Reset();
    const Vector3f normals[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                 {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    std::vector<Vector3f> positions, vertexNormals;
    std::vector<std::int32_t> triangles;
    for (const Vector3f& n : normals)
    {
        // Any axis perpendicular to n will do. The two x faces take y, and the other four can
        // share x because their normals have no x part.
        const Vector3f u = n.x != 0.0f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
        // Cross(n, u) keeps u, v and n in a fixed handedness, so one index pattern winds all six
        // faces the same way. For n = (1,0,0), u is (0,1,0) and v is (0,0,1).
        const Vector3f v = Cross(n, u);
        // Each face has its own four vertices, because corners shared between faces could not
        // carry a flat normal per face. The faces therefore start at 0, 4, 8 and so on, up to 20,
        // giving 24 vertices and 36 indices.
        const std::int32_t first = static_cast<std::int32_t>(positions.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners)
        {
            // n moves the corner one unit out from the centre and u and v spread it by one unit
            // each, which gives side 2. Around (0,0,8) the face towards the origin lies at z 7.
            positions.push_back(centre + n + u * corner[0] + v * corner[1]);
            vertexNormals.push_back(n);
        }
        for (std::int32_t index : {0, 1, 2, 0, 2, 3})
            triangles.push_back(first + index);
    }
    mesh.SetVertices(positions.data(), static_cast<std::uint32_t>(positions.size()));
    mesh.SetNormals(vertexNormals.data(), static_cast<std::uint32_t>(vertexNormals.size()));
    mesh.SetTriangles(triangles.data(), static_cast<std::uint32_t>(triangles.size()), 0,
                      kPrimitiveTriangles);
    // The bounds come from the vertices, so this has to follow SetVertices.
    mesh.RecalculateBounds();
    mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    return mesh;
}

// Fixture for tests that render with a real device and compare pixels. A derived class chooses the
// square target's size and the function called at camera events. Everything set up here depends on
// m_Mesa being non-null, and ReleaseWorld tests the same condition before undoing it.
class DeferredPixelTest : public CameraRenderMesaTest
{
protected:
    DeferredPixelTest(int pixelSize, void (*onEvent)(Camera&, CameraEvent))
        : CameraRenderMesaTest(pixelSize), m_PixelSize(pixelSize), m_OnEvent(onEvent)
    {
    }
    void SetUp() override
    {
        CameraRenderMesaTest::SetUp();
        if (m_Mesa == nullptr)
            return;
        // The current hooks are saved and then copied, so only the command buffer callback changes
        // and ReleaseWorld can put back the whole set.
        m_SavedHooks = GetCameraRenderHooks();
        CameraRenderHooks hooks = m_SavedHooks;
        hooks.executeCommandBuffers = m_OnEvent;
        SetCameraRenderHooks(hooks);
        m_Mapper = CreateShaderServicesForTest();
        if (GetLightManagerPtr() == nullptr)
            CreateLightManager();
        // Settings that are already registered are used as they are. m_Settings becomes non-null
        // only when this fixture made the object, and ReleaseWorld relies on that to unregister
        // nothing but its own.
        if (GetGraphicsSettings() == nullptr)
        {
            m_Settings = static_cast<GraphicsSettings*>(Object::CreateByClassID(
                GraphicsSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
            SetGlobalManager(kManagerGraphicsSettings, m_Settings);
        }
    }
    // Undoes SetUp before the base class releases its part. The hooks and m_Mapper were only
    // filled in when m_Mesa existed, so without it there is nothing to restore.
    void ReleaseWorld() override
    {
        if (m_Mesa != nullptr)
        {
            if (m_Settings != nullptr)
                SetGlobalManager(kManagerGraphicsSettings, nullptr);
            SetCameraRenderHooks(m_SavedHooks);
            DestroyShaderServicesForTest(m_Mapper);
        }
        CameraRenderMesaTest::ReleaseWorld();
    }

    // The centre pixel of one frame of the camera into the target.
    std::vector<std::uint8_t> RenderCentre(Camera& camera, RenderTexture& target)
    {
        CullingOutput output;
        output.Init();
        // The cull results have to be ready before Render, which draws from them.
        camera.CullForFrame(output);
        EXPECT_TRUE(output.isCulled);
        m_Mesa->BeginFrame();
        camera.Render(output, GetGlobalShaderState(), nullptr, kRenderFlagSetupTarget);
        // The read-back takes the active render target, so the target is bound again here whatever
        // the camera's render left bound.
        EXPECT_TRUE(SetRenderTextureActive(&target, 0, -1, 0));
        Image image(m_PixelSize, m_PixelSize, kTexFormatRGBA32);
        EXPECT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, m_PixelSize, m_PixelSize, 0, 0));
        m_Mesa->EndFrame();
        // Jobs may still be using the cull results, so they are waited for before the output is
        // released.
        output.WaitForJobs();
        output.Release();
        camera.CleanupAfterRender(nullptr);
        // Four bytes per pixel in RGBA32. With 16 pixels this is row 8, byte offset 32, the pixel
        // just past the exact middle.
        const std::uint8_t* pixel = image.GetRowPtr(m_PixelSize / 2) + 4 * (m_PixelSize / 2);
        // Copies red, green and blue out before the local image goes away; alpha is left out.
        return std::vector<std::uint8_t>(pixel, pixel + 3);
    }

    // The forward-lit diffuse shader (loaded with the device's capabilities
    // as they are now) on a white cube at z 8; a point light far behind the
    // camera with a long range, so its volume holds the camera and the face
    // is lit almost evenly; a camera from the origin into a target of the
    // test's size. False when the diffuse shader cannot be used.
    bool MakeLitCubeScene()
    {
        InitializeAllClassesGraphics();
        Shader* diffuse = static_cast<Shader*>(Object::CreateByClassID(
            Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        diffuse->SetScriptText(GetForwardDiffuseShaderText(), 0);
        // Returns before any scene object exists, so m_Light, m_Target and m_SceneCamera are still
        // null. A caller has to check the result before using them.
        if (!diffuse->IsSupported())
            return false;
        Orvix::Material& material = *Orvix::Material::CreateMaterial(diffuse, 0);
        material.SetColor(GetPropertyNameID("_Color"), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        Mesh& mesh = MakeCube(Vector3f(0, 0, 8));
        Orvix::GameObject& box =
            *CreateGameObjectWithComponents("Box", {"Transform", "MeshFilter", "MeshRenderer"});
        static_cast<MeshFilter*>(box.QueryComponentExactClassID(MeshFilter::kClassID))
            ->SetSharedMesh(mesh.GetInstanceID());
        auto& renderer =
            *static_cast<MeshRenderer*>(box.QueryComponentExactClassID(MeshRenderer::kClassID));
        // The material slot has to exist before index 0 can be set.
        renderer.SetMaterialCount(1);
        renderer.SetMaterialAt(material.GetInstanceID(), 0);

        Orvix::GameObject& lamp = *CreateGameObjectWithComponents("Lamp", {"Transform", "Light"});
        // The lit face at z 7 is 22 units away, and its corners about 22.05, so distance and angle
        // hardly vary across it. With range 100 the light's sphere runs from z -115 to 85, which
        // takes in the camera at the origin and ends before the far plane at 100.
        lamp.GetTransform()->SetPosition(Vector3f(0, 0, -15));
        m_Light = static_cast<Light*>(lamp.QueryComponentExactClassID(Light::kClassID));
        m_Light->SetType(kLightPoint);
        m_Light->SetRange(100.0f);
        m_Light->SetColor(ColorRGBAf(0.6f, 0.5f, 0.4f, 1.0f));
        m_Light->SetIntensity(1.0f);
        m_Light->SetRenderMode(kLightRenderModeImportant);

        m_Target = NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
        m_Target->SetWidth(m_PixelSize);
        m_Target->SetHeight(m_PixelSize);
        m_SceneCamera = &MakeCamera("Main");
        m_SceneCamera->SetTargetTexture(m_Target);
        m_SceneCamera->SetClearFlags(kClearSolidColor);
        m_SceneCamera->SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
        m_SceneCamera->SetNear(1.0f);
        m_SceneCamera->SetFar(100.0f);
        return true;
    }
    // The lit cube's centre with the forward pass: the light's colour times
    // its falloff at the face.
    static std::vector<std::uint8_t> LitCubeForwardColour()
    {
        // Integer arithmetic that truncates: 153, 128 and 102 are the light's 0.6, 0.5 and 0.4 in
        // 8 bits, and 96/100 is the falloff, giving 146, 122 and 97. A change to the light's
        // colour, range or position in MakeLitCubeScene needs a matching change here.
        return {153 * 96 / 100, 128 * 96 / 100, 102 * 96 / 100};
    }

    // Width and height of both the target and the read-back image, so the two have to stay in
    // step.
    const int m_PixelSize;
    // This and the next two are null until MakeLitCubeScene has returned true.
    Light* m_Light = nullptr;
    RenderTexture* m_Target = nullptr;
    Camera* m_SceneCamera = nullptr;
    void (*m_OnEvent)(Camera&, CameraEvent);
    CameraRenderHooks m_SavedHooks;
    ScriptMapper* m_Mapper = nullptr;
    GraphicsSettings* m_Settings = nullptr;
};

// Compares channel by channel; a difference equal to the tolerance still passes. The size check
// guards the indexing, and as an ASSERT it leaves only this helper, so the calling test carries
// on.
inline void ExpectNearPixel(const std::vector<std::uint8_t>& expected,
                            const std::vector<std::uint8_t>& actual, int tolerance)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t c = 0; c < expected.size(); ++c)
        EXPECT_NEAR(expected[c], actual[c], tolerance) << "channel " << c;
}
