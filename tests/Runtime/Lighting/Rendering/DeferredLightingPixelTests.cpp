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
    ASSERT_TRUE(MakeLitCubeScene());
    Shader* lighting =
        dynamic_cast<Shader*>(GetBuiltinResources().GetResource(Shader::kClassID, kPrePassLightingShaderResource));
    ASSERT_NE(lighting, nullptr);
    ASSERT_TRUE(lighting->IsSupported());
    GetGraphicsSettings()->m_LegacyDeferred.m_Shader.instanceID = lighting->GetInstanceID();
    Camera& camera = *m_SceneCamera;

    GetDeviceCaps().supportsRenderingPath2 = true;
    camera.SetRenderingPath(1);
    ASSERT_EQ(camera.GetRenderingPath(), 1);
    const std::vector<std::uint8_t> forward = RenderCentre(camera, *m_Target);
    camera.SetRenderingPath(2);
    ASSERT_EQ(camera.GetRenderingPath(), 2);
    const std::vector<std::uint8_t> deferred = RenderCentre(camera, *m_Target);
    EXPECT_EQ(s_LightBufferName, "Light Buffer") << "the cube went through the light pre-pass";
    m_Light->SetEnabled(false);
    const std::vector<std::uint8_t> unlit = RenderCentre(camera, *m_Target);

    ExpectNearPixel(LitCubeForwardColour(), forward, kPathTolerance);
    ExpectNearPixel(forward, deferred, kPathTolerance);
    EXPECT_LT(unlit[0] + 40, deferred[0]) << "the light is in the deferred frame";
    EXPECT_EQ(s_LightBufferName, "Fake Light Buffer");
}
