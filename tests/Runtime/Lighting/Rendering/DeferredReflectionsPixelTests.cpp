// The built-in reflections shader drawn for real on headless Mesa over a
// hand-filled G-buffer: the default reflection and a probe come out in the
// reflection buffer scaled by the surface's specular colour, the probe over
// the default, and the buffer goes into an 8-bit lighting target as the
// multiply encoding expects.
#include "tests/Runtime/Lighting/Rendering/DeferredPixelTestSupport.h"

#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"
#include "Runtime/Lighting/Rendering/DeferredReflections.h"
#include "Runtime/Lighting/Rendering/DeferredShared.h"
#include "Runtime/Shaders/Shader/DeferredReflectionsShader.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Used for the fixture's size, the camera target, the hand-filled textures and the read-backs, so
// that they all cover the same pixels.
constexpr int kReflectionPixels = 16;
// 8-bit colours through a 10-bit buffer and an exp2 round trip.
constexpr int kReflectionTolerance = 4;

// One colour on all six faces.
Cubemap& MakeSolidCube(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    Cubemap& cube = *NewCubemapObject(kAfterLoadCreatedAtRuntime, kMemTexture);
    // One texel per face is enough for a solid colour: whatever direction the shader samples, it
    // gets the same value.
    EXPECT_TRUE(cube.InitTexture(1, 1, kTexFormatRGBA32, 0, Cubemap::kFaceCount, -1, 0));
    const std::uint8_t texel[4] = {r, g, b, 255};
    // A 1x1 RGBA32 level is four bytes, so this copy fills the whole face. It has to come before
    // UploadOnly, which sends the data to the device.
    for (int face = 0; face < Cubemap::kFaceCount; ++face)
        std::memcpy(cube.GetSharedData()->GetLevelData(face, 0), texel, sizeof(texel));
    cube.UploadOnly();
    return cube;
}

// Adds a reflection probe manager and one probe to the pixel test world, with helpers to make a
// texture of one colour and to read a texture's centre. No camera event callback is needed, so the
// base gets null for it.
class DeferredReflectionsPixelTest : public DeferredPixelTest
{
protected:
    DeferredReflectionsPixelTest() : DeferredPixelTest(kReflectionPixels, nullptr) {}
    void SetUp() override
    {
        // The base class decides whether m_Mesa exists, so it has to run before the check below.
        DeferredPixelTest::SetUp();
        if (m_Mesa != nullptr && GetReflectionProbeManager() == nullptr)
        {
            CreateReflectionProbeManager();
            m_MadeManager = true;
        }
    }
    void ReleaseWorld() override
    {
        if (m_Mesa != nullptr)
        {
            // The probe is taken out while both it and the manager still exist, and before a
            // manager made here is destroyed.
            GetReflectionProbeManager()->RemoveProbe(m_Probe);
            if (m_MadeManager)
                DestroyReflectionProbeManager();
        }
        DeferredPixelTest::ReleaseWorld();
    }

    // Gives a pooled texture holding one colour at every pixel. It stays bound as the active
    // render target, so a caller that wants to draw or clear elsewhere has to bind its own target
    // again.
    RenderTexture* FilledTexture(const ColorRGBAf& color)
    {
        // Linear, so that the numbers are stored without a colour space conversion: 0.5 has to
        // come back as about 0.5 for the specular colour and the encoded normal.
        RenderTexture* texture = GetTempRenderTexturePool()->Acquire(
            kReflectionPixels, kReflectionPixels, kDepthFormatNone, kRTFormatARGB32, 0,
            kRTReadWriteLinear, 1);
        texture->Create();
        // Clear works on the active target, so the texture has to be bound first.
        SetRenderTextureActive(texture, 0, -1, 0);
        GetGfxDevice().Clear(kGfxClearColor, color, 1.0f, 0);
        return texture;
    }
    // Reads the centre pixel's red, green and blue as ints, and leaves the texture bound. The test
    // calls it between BeginFrame and EndFrame.
    std::vector<int> CentreOf(RenderTexture& texture)
    {
        EXPECT_TRUE(SetRenderTextureActive(&texture, 0, -1, 0));
        Image image(kReflectionPixels, kReflectionPixels, kTexFormatRGBA32);
        EXPECT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, kReflectionPixels, kReflectionPixels, 0, 0));
        const std::uint8_t* pixel =
            image.GetRowPtr(kReflectionPixels / 2) + 4 * (kReflectionPixels / 2);
        return {pixel[0], pixel[1], pixel[2]};
    }

    bool m_MadeManager = false;
    // A member and not a local of the test, so that it is still alive when ReleaseWorld removes
    // it, even if an assertion ends the test early.
    ReflectionProbe m_Probe;
};

// The text in what tells the stages of the test apart in a failure message, since the same
// comparison runs three times.
void ExpectNear(const std::vector<int>& expected, const std::vector<int>& actual, const char* what)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t c = 0; c < expected.size(); ++c)
        EXPECT_NEAR(expected[c], actual[c], kReflectionTolerance) << what << ", channel " << c;
}
} // namespace

TEST_F(DeferredReflectionsPixelTest, AProbeBlendsOverTheDefaultAndTheBufferReachesTheLightingTarget)
{
    ASSERT_NE(m_Mesa, nullptr);
    InitializeAllClassesGraphics();
    auto* shader = dynamic_cast<Shader*>(
        GetBuiltinResources().GetResource(Shader::kClassID, kDeferredReflectionsShaderResource));
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->IsSupported());
    // The reflections pass takes its shader from the graphics settings, so this has to be set
    // before the first RenderDeferredReflections.
    GetGraphicsSettings()->m_DeferredReflections.m_Shader.instanceID = shader->GetInstanceID();

    Camera& camera = MakeCamera("Main");
    RenderTexture& target = *NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
    target.SetWidth(kReflectionPixels);
    target.SetHeight(kReflectionPixels);
    // The target needs a depth and stencil surface, because the clear below writes depth 0.5 and
    // stencil 128 for the reflection draws to test against.
    target.SetDepthFormat(kDepthFormat24);
    ASSERT_TRUE(target.Create());
    camera.SetTargetTexture(&target);
    camera.SetNear(1.0f);
    camera.SetFar(100.0f);
    // The reflection buffer is a camera-sized pooled texture, and the pool gives none without a
    // current camera.
    GetCameraRegistry().SetCurrentCamera(&camera);
    m_Mesa->BeginFrame();
    camera.SetupRenderDefault(GetGlobalShaderState(), kRenderFlagSetupTarget);
    RenderLoop& loop = *camera.GetRenderLoop();
    RenderLoop::Prepare(loop, false, false);

    // Every pixel a deferred object's (stencil 128) whose surface lies just
    // past the near plane: depth 0.5 here, and the depth texture's red 0
    // reads as the near plane. Occlusion 1, specular 0.5, normal +z.
    SetRenderTextureActive(&target, 0, -1, 0);
    GetGfxDevice().Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 0.5f, 128);
    // One texture serves twice: its red 0 is read as depth, and its alpha 1 as occlusion.
    RenderTexture* surface = FilledTexture(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    RenderTexture* specular = FilledTexture(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    // Normals are stored as n * 0.5 + 0.5, so (0, 0, 1) becomes (0.5, 0.5, 1).
    RenderTexture* normals = FilledTexture(ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f));
    Glintform::PropertySheet& sheet = *GetGlobalShaderState().GetProperties();
    const auto name = [](const char* text)
    { return Glintform::FastPropertyName{GetPropertyNameID(text)}; };
    sheet.SetTexture(name("_CameraDepthTexture"), surface);
    sheet.SetTexture(name("_CameraGBufferTexture0"), surface);
    sheet.SetTexture(name("_CameraGBufferTexture1"), specular);
    sheet.SetTexture(name("_CameraGBufferTexture2"), normals);

    Cubemap& blue = MakeSolidCube(0, 0, 255);
    // Blue and orange share no channel, so the result shows which cube was used. Adding the probe
    // to the default instead of covering it would leave about 128 in blue.
    Cubemap& orange = MakeSolidCube(255, 128, 0);
    GetReflectionProbeManager()->SetDefaultReflection(blue.GetInstanceID(), 1.0f);
    DeferredPassContext context;
    context.loop = &loop;
    RenderTexture* buffer = nullptr;
    RenderDeferredReflections(context, &target, buffer);
    ASSERT_NE(buffer, nullptr);
    // Blue 255 times specular 0.5 is about 128.
    ExpectNear({0, 0, 128}, CentreOf(*buffer), "the default reflection");

    // A probe around the camera reaching the near plane only.
    m_Probe.position = Vector3f(0, 0, 3);
    // The box spans z 0 to 6, so the surface at the near plane, z 1, is inside the box itself and
    // gets the probe's full weight. Grown by the blend distance of 10 it spans z -10 to 16, which
    // crosses the near plane and stays well short of the far plane at 100.
    m_Probe.boxSize = Vector3f(6, 6, 6);
    m_Probe.blendDistance = 10.0f;
    m_Probe.mode = kReflectionProbeCustom;
    m_Probe.customTexture = orange.GetInstanceID();
    GetReflectionProbeManager()->AddProbe(m_Probe);
    // The next call overwrites the pointer, so the first buffer goes back to the pool now.
    GetTempRenderTexturePool()->Release(buffer);
    RenderDeferredReflections(context, &target, buffer);
    ASSERT_NE(buffer, nullptr);
    // The measured pixel is kept, so that the lighting check below starts from what the buffer
    // really holds and this step's rounding is not counted twice.
    const std::vector<int> reflected = CentreOf(*buffer);
    ExpectNear({128, 64, 0}, reflected, "the probe over the default");

    // The 8-bit lighting target starts white (no light) and is multiplied by
    // exp2(-reflection).
    RenderTexture* lighting = FilledTexture(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    ApplyDeferredReflections(context, buffer, lighting);
    std::vector<int> expected;
    // The target was white, so what remains is the factor itself, rounded to the nearest integer.
    // Channel values 128, 64 and 0 give 180, 214 and 255.
    for (int channel : reflected)
        expected.push_back(static_cast<int>(255.0f * std::exp2(-channel / 255.0f) + 0.5f));
    ExpectNear(expected, CentreOf(*lighting), "the lighting target");
    m_Mesa->EndFrame();
    camera.CleanupAfterRender(nullptr);
    // The registry should not go on pointing at this camera once the world is released.
    GetCameraRegistry().SetCurrentCamera(nullptr);
}
