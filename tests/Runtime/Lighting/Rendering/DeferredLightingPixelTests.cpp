// The light pre-pass drawn for real on headless Mesa: a cube with the
// built-in diffuse shader lit by one point light comes out as the forward
// pass draws it, and the light is really in it.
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
#include "Runtime/Shaders/Shader/DeferredLightingShaders.h"
#include "Runtime/Shaders/Shader/ForwardDiffuseShader.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

#include <string>
#include <vector>

namespace
{
constexpr int kPixelSize = 32;

// The light buffer as the final pass finds it (slot 8 when event 8 runs).
std::string s_LightBufferName;
void RecordLightBuffer(Camera& camera, CameraEvent event)
{
    if (event != kCameraEventBeforeFinalPass)
        return;
    RenderTexture* buffer = RenderLoop::GetTemporaryTexture(*camera.GetRenderLoop(), 8);
    s_LightBufferName = buffer != nullptr ? buffer->GetName() : "";
}
// What the per-vertex forward lighting and the per-pixel light pre-pass may
// differ by at the face's centre (8-bit light buffer included).
constexpr int kPathTolerance = 4;

// A cube of side 2 centred at centre, one normal per face, wound clockwise
// seen from outside.
Mesh& MakeCube(const Vector3f& centre)
{
    Mesh& mesh = *static_cast<Mesh*>(
        Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    mesh.Reset();
    const Vector3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<Vector3f> positions, vertexNormals;
    std::vector<std::int32_t> triangles;
    for (const Vector3f& n : normals)
    {
        const Vector3f u = n.x != 0.0f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
        const Vector3f v = Cross(n, u);
        const std::int32_t first = static_cast<std::int32_t>(positions.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners)
        {
            positions.push_back(centre + n + u * corner[0] + v * corner[1]);
            vertexNormals.push_back(n);
        }
        for (std::int32_t index : {0, 1, 2, 0, 2, 3})
            triangles.push_back(first + index);
    }
    mesh.SetVertices(positions.data(), static_cast<std::uint32_t>(positions.size()));
    mesh.SetNormals(vertexNormals.data(), static_cast<std::uint32_t>(vertexNormals.size()));
    mesh.SetTriangles(triangles.data(), static_cast<std::uint32_t>(triangles.size()), 0, kPrimitiveTriangles);
    mesh.RecalculateBounds();
    mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    return mesh;
}

class DeferredLightingPixelTest : public CameraRenderMesaTest
{
protected:
    DeferredLightingPixelTest() : CameraRenderMesaTest(kPixelSize) {}
    void SetUp() override
    {
        CameraRenderMesaTest::SetUp();
        if (m_Mesa == nullptr)
            return;
        m_SavedHooks = GetCameraRenderHooks();
        CameraRenderHooks hooks = m_SavedHooks;
        hooks.executeCommandBuffers = &RecordLightBuffer;
        SetCameraRenderHooks(hooks);
        m_Mapper = CreateShaderServicesForTest();
        if (GetLightManagerPtr() == nullptr)
            CreateLightManager();
        if (GetGraphicsSettings() == nullptr)
        {
            m_Settings = static_cast<GraphicsSettings*>(Object::CreateByClassID(
                GraphicsSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
            SetGlobalManager(kManagerGraphicsSettings, m_Settings);
        }
    }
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
        camera.CullForFrame(output);
        EXPECT_TRUE(output.isCulled);
        m_Mesa->BeginFrame();
        camera.Render(output, GetGlobalShaderState(), nullptr, kRenderFlagSetupTarget);
        EXPECT_TRUE(SetRenderTextureActive(&target, 0, -1, 0));
        Image image(kPixelSize, kPixelSize, kTexFormatRGBA32);
        EXPECT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, kPixelSize, kPixelSize, 0, 0));
        m_Mesa->EndFrame();
        output.WaitForJobs();
        output.Release();
        camera.CleanupAfterRender(nullptr);
        const std::uint8_t* pixel = image.GetRowPtr(kPixelSize / 2) + 4 * (kPixelSize / 2);
        return std::vector<std::uint8_t>(pixel, pixel + 3);
    }

    CameraRenderHooks m_SavedHooks;
    ScriptMapper* m_Mapper = nullptr;
    GraphicsSettings* m_Settings = nullptr;
};

void ExpectNearPixel(const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual,
                     int tolerance)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t c = 0; c < expected.size(); ++c)
        EXPECT_NEAR(expected[c], actual[c], tolerance) << "channel " << c;
}
} // namespace

TEST_F(DeferredLightingPixelTest, APointLitCubeMatchesTheForwardRender)
{
    ASSERT_NE(m_Mesa, nullptr);
    InitializeAllClassesGraphics();
    Shader* diffuse = static_cast<Shader*>(
        Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    diffuse->SetScriptText(GetForwardDiffuseShaderText(), 0);
    Shader* lighting =
        dynamic_cast<Shader*>(GetBuiltinResources().GetResource(Shader::kClassID, kPrePassLightingShaderResource));
    ASSERT_NE(diffuse, nullptr);
    ASSERT_NE(lighting, nullptr);
    ASSERT_TRUE(diffuse->IsSupported());
    ASSERT_TRUE(lighting->IsSupported());
    GetGraphicsSettings()->m_LegacyDeferred.m_Shader.instanceID = lighting->GetInstanceID();

    Orvix::Material& material = *Orvix::Material::CreateMaterial(diffuse, 0);
    material.SetColor(GetPropertyNameID("_Color"), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    Mesh& mesh = MakeCube(Vector3f(0, 0, 8));
    Orvix::GameObject& box = *CreateGameObjectWithComponents("Box", {"Transform", "MeshFilter", "MeshRenderer"});
    static_cast<MeshFilter*>(box.QueryComponentExactClassID(MeshFilter::kClassID))->SetSharedMesh(mesh.GetInstanceID());
    auto& renderer = *static_cast<MeshRenderer*>(box.QueryComponentExactClassID(MeshRenderer::kClassID));
    renderer.SetMaterialCount(1);
    renderer.SetMaterialAt(material.GetInstanceID(), 0);

    // Far behind the camera with a long range: the light's volume holds the
    // camera, and the face is lit almost evenly.
    Orvix::GameObject& lamp = *CreateGameObjectWithComponents("Lamp", {"Transform", "Light"});
    lamp.GetTransform()->SetPosition(Vector3f(0, 0, -15));
    Light& light = *static_cast<Light*>(lamp.QueryComponentExactClassID(Light::kClassID));
    light.SetType(kLightPoint);
    light.SetRange(100.0f);
    light.SetColor(ColorRGBAf(0.6f, 0.5f, 0.4f, 1.0f));
    light.SetIntensity(1.0f);
    light.SetRenderMode(kLightRenderModeImportant);

    RenderTexture& target = *NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
    target.SetWidth(kPixelSize);
    target.SetHeight(kPixelSize);
    Camera& camera = MakeCamera("Main");
    camera.SetTargetTexture(&target);
    camera.SetClearFlags(kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    camera.SetNear(1.0f);
    camera.SetFar(100.0f);

    GetDeviceCaps().supportsRenderingPath2 = true;
    camera.SetRenderingPath(1);
    ASSERT_EQ(camera.GetRenderingPath(), 1);
    const std::vector<std::uint8_t> forward = RenderCentre(camera, target);
    camera.SetRenderingPath(2);
    ASSERT_EQ(camera.GetRenderingPath(), 2);
    const std::vector<std::uint8_t> deferred = RenderCentre(camera, target);
    EXPECT_EQ(s_LightBufferName, "Light Buffer") << "the cube went through the light pre-pass";
    light.SetEnabled(false);
    const std::vector<std::uint8_t> unlit = RenderCentre(camera, target);

    const std::vector<std::uint8_t> expected = {153 * 96 / 100, 128 * 96 / 100, 102 * 96 / 100};
    ExpectNearPixel(expected, forward, kPathTolerance);
    ExpectNearPixel(forward, deferred, kPathTolerance);
    EXPECT_LT(unlit[0] + 40, deferred[0]) << "the light is in the deferred frame";
    EXPECT_EQ(s_LightBufferName, "Fake Light Buffer");
}
