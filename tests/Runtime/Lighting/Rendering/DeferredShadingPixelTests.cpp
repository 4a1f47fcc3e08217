// Deferred shading drawn for real on headless Mesa, the device's deferred
// shading forced on: a cube with the built-in diffuse shader lit by one
// point light comes out as the forward pass draws it, and the light is
// really in it; without the capability the same camera draws forward.
#include "tests/Runtime/Lighting/Rendering/DeferredPixelTestSupport.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Shaders/Shader/DeferredReflectionsShader.h"
#include "Runtime/Shaders/Shader/DeferredShadingShaders.h"

namespace
{
constexpr int kShadingPixelSize = 32;

// The lighting target and the reflection buffer as the final pass finds
// them (slots 13 and 14 when event 8 runs).
std::string s_LightingTargetName;
std::string s_ReflectionsName;
void RecordLightingTarget(Camera& camera, CameraEvent event)
{
    if (event != kCameraEventBeforeFinalPass)
        return;
    RenderTexture* target = RenderLoop::GetTemporaryTexture(*camera.GetRenderLoop(), 13);
    s_LightingTargetName = target != nullptr ? target->GetName() : "";
    RenderTexture* reflections = RenderLoop::GetTemporaryTexture(*camera.GetRenderLoop(), 14);
    s_ReflectionsName = reflections != nullptr ? reflections->GetName() : "";
}
// What the per-vertex forward lighting and the per-pixel deferred shading
// may differ by at the face's centre (the encoded lighting target included).
constexpr int kShadingPathTolerance = 4;

class DeferredShadingPixelTest : public DeferredPixelTest
{
protected:
    DeferredShadingPixelTest() : DeferredPixelTest(kShadingPixelSize, &RecordLightingTarget) {}
};
} // namespace

TEST_F(DeferredShadingPixelTest,
       APointLitCubeMatchesTheForwardRenderAndWithoutTheCapabilityIsForward)
{
    ASSERT_NE(m_Mesa, nullptr);
    // Loaded with the capability on, so the diffuse shader keeps its
    // deferred pass.
    GetDeviceCaps().supportsRenderingPath3 = true;
    ASSERT_TRUE(MakeLitCubeScene());
    Shader* shading = dynamic_cast<Shader*>(
        GetBuiltinResources().GetResource(Shader::kClassID, kDeferredShadingShaderResource));
    ASSERT_NE(shading, nullptr);
    ASSERT_TRUE(shading->IsSupported());
    GetGraphicsSettings()->m_Deferred.m_Shader.instanceID = shading->GetInstanceID();
    Camera& camera = *m_SceneCamera;
    // The reflections run too; the diffuse surface has no specular colour,
    // so they leave the frame as it is.
    Shader* reflections = dynamic_cast<Shader*>(
        GetBuiltinResources().GetResource(Shader::kClassID, kDeferredReflectionsShaderResource));
    ASSERT_NE(reflections, nullptr);
    ASSERT_TRUE(reflections->IsSupported());
    GetGraphicsSettings()->m_DeferredReflections.m_Shader.instanceID = reflections->GetInstanceID();

    camera.SetRenderingPath(1);
    const std::vector<std::uint8_t> forward = RenderCentre(camera, *m_Target);
    camera.SetRenderingPath(3);
    ASSERT_EQ(camera.GetRenderingPath(), 3);
    s_LightingTargetName.clear();
    const std::vector<std::uint8_t> deferred = RenderCentre(camera, *m_Target);
    EXPECT_EQ(s_LightingTargetName, "Deferred GBuffer") << "the cube went through the G-buffer";
    EXPECT_EQ(s_ReflectionsName, "Deferred Reflections");
    m_Light->SetEnabled(false);
    const std::vector<std::uint8_t> unlit = RenderCentre(camera, *m_Target);
    m_Light->SetEnabled(true);

    ExpectNearPixel(LitCubeForwardColour(), forward, kShadingPathTolerance);
    ExpectNearPixel(forward, deferred, kShadingPathTolerance);
    EXPECT_LT(unlit[0] + 40, deferred[0]) << "the light is in the deferred frame";

    // Without the capability the camera asks for path 3 and draws forward.
    GetDeviceCaps().supportsRenderingPath3 = false;
    ASSERT_EQ(camera.GetRenderingPath(), 1);
    s_LightingTargetName.clear();
    ExpectNearPixel(forward, RenderCentre(camera, *m_Target), 0);
    EXPECT_EQ(s_LightingTargetName, "");
}
