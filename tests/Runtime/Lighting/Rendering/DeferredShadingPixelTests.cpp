// Deferred shading drawn for real on headless Mesa, the device's deferred
// shading forced on: a cube with the built-in diffuse shader lit by one
// point light comes out as the forward pass draws it, and the light is
// really in it; without the capability the same camera draws forward. An
// HDR camera lights through a half-float target and matches its HDR forward
// render.
#include "tests/Runtime/Lighting/Rendering/DeferredPixelTestSupport.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Shaders/Shader/DeferredReflectionsShader.h"
#include "Runtime/Shaders/Shader/DeferredShadingShaders.h"

namespace
{
constexpr int kShadingPixelSize = 32;

// The lighting target and the reflection buffer as the final pass finds
// them (slots 13 and 14 when event 8 runs), and the target then active.
std::string s_LightingTargetName;
int s_ActiveTargetFormat = -1;
bool s_RenderingHDR = false;
std::string s_ReflectionsName;
void RecordLightingTarget(Camera& camera, CameraEvent event)
{
    if (event != kCameraEventBeforeFinalPass)
        return;
    RenderTexture* target = RenderLoop::GetTemporaryTexture(*camera.GetRenderLoop(), 13);
    s_LightingTargetName = target != nullptr ? target->GetName() : "";
    RenderTexture* active = GetActiveRenderTexture();
    s_ActiveTargetFormat = active != nullptr ? active->GetColorFormat() : -1;
    s_RenderingHDR = camera.IsRenderingHDR();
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

    // The lit cube scene with the built-in deferred shading and reflection
    // shaders installed; false when one cannot be used.
    bool MakeDeferredScene()
    {
        // Loaded with the capability on, so the diffuse shader keeps its
        // deferred pass.
        GetDeviceCaps().supportsRenderingPath3 = true;
        if (!MakeLitCubeScene())
            return false;
        Shader* shading = dynamic_cast<Shader*>(
            GetBuiltinResources().GetResource(Shader::kClassID, kDeferredShadingShaderResource));
        // The reflections run too; the diffuse surface has no specular
        // colour, so they leave the frame as it is.
        Shader* reflections = dynamic_cast<Shader*>(GetBuiltinResources().GetResource(
            Shader::kClassID, kDeferredReflectionsShaderResource));
        if (shading == nullptr || !shading->IsSupported() || reflections == nullptr ||
            !reflections->IsSupported())
            return false;
        GetGraphicsSettings()->m_Deferred.m_Shader.instanceID = shading->GetInstanceID();
        GetGraphicsSettings()->m_DeferredReflections.m_Shader.instanceID =
            reflections->GetInstanceID();
        return true;
    }
};
} // namespace

// One scene for both ways of lighting: LDR through the G-buffer's encoded
// lighting target, HDR straight into the camera's half-float target.
TEST_F(DeferredShadingPixelTest,
       APointLitCubeMatchesTheForwardRenderInLdrAndHdrAndWithoutTheCapabilityIsForward)
{
    ASSERT_NE(m_Mesa, nullptr);
    ASSERT_TRUE(MakeDeferredScene());
    DeviceCaps& caps = GetDeviceCaps();
    const int hdrFormat = m_Mesa->GetDefaultHDRRTFormat();
    ASSERT_TRUE(caps.renderTextureFormatSupported[hdrFormat]);
    // No device of this system offers HDR deferred shading: forced on like
    // the path itself.
    caps.hasDeferredShadingHDR = true;
    Camera& camera = *m_SceneCamera;
    std::vector<std::uint8_t> ldrForward;
    for (const bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        camera.SetHDR(hdr);
        camera.SetRenderingPath(1);
        const std::vector<std::uint8_t> forward = RenderCentre(camera, *m_Target);
        camera.SetRenderingPath(3);
        ASSERT_EQ(camera.GetRenderingPath(), 3);
        s_LightingTargetName.clear();
        s_ReflectionsName.clear();
        s_ActiveTargetFormat = -1;
        s_RenderingHDR = !hdr;
        const std::vector<std::uint8_t> deferred = RenderCentre(camera, *m_Target);
        EXPECT_EQ(s_RenderingHDR, hdr);
        if (hdr)
            EXPECT_EQ(s_ActiveTargetFormat, hdrFormat)
                << "lit straight into the camera's HDR target";
        else
            EXPECT_EQ(s_LightingTargetName, "Deferred GBuffer")
                << "the cube went through the G-buffer";
        EXPECT_EQ(s_ReflectionsName, "Deferred Reflections");
        m_Light->SetEnabled(false);
        const std::vector<std::uint8_t> unlit = RenderCentre(camera, *m_Target);
        m_Light->SetEnabled(true);

        ExpectNearPixel(LitCubeForwardColour(), forward, kShadingPathTolerance);
        ExpectNearPixel(forward, deferred, kShadingPathTolerance);
        EXPECT_LT(unlit[0] + 40, deferred[0]) << "the light is in the deferred frame";
        if (!hdr)
            ldrForward = forward;
    }

    // Without the capability the camera asks for path 3 and draws forward.
    camera.SetHDR(false);
    caps.supportsRenderingPath3 = false;
    ASSERT_EQ(camera.GetRenderingPath(), 1);
    s_LightingTargetName.clear();
    ExpectNearPixel(ldrForward, RenderCentre(camera, *m_Target), 0);
    EXPECT_EQ(s_LightingTargetName, "");
}
