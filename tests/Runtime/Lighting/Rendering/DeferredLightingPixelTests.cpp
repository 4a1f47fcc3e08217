// The light pre-pass drawn for real on headless Mesa: a cube with the
// built-in diffuse shader lit by one point light comes out as the forward
// pass draws it, and the light is really in it.
#include "tests/Runtime/Lighting/Rendering/DeferredPixelTestSupport.h"

#include "Runtime/Shaders/Shader/DeferredLightingShaders.h"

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

class DeferredLightingPixelTest : public DeferredPixelTest
{
protected:
    DeferredLightingPixelTest() : DeferredPixelTest(kPixelSize, &RecordLightBuffer) {}
};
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
