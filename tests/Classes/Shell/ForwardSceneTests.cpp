// The sample scene drawn by the player in this process on headless Mesa: one
// frame lights the cube with the directional light and the ambient probe
// through the forward pass, and leaves the background around it; a cube moved
// between frames is drawn where it is now; a recreated GL context leaves no
// render texture holding dead surfaces, every shader parsed again and the
// cube drawn as before. On the
// shadow sample's bundle, the cube's shadow darkens the ground beside it.
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Scripts/Sample/Spinner.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <vector>

namespace
{
template <class T> T* FindOnly()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(T::kClassID, objects, false);
    return objects.size() == 1 ? static_cast<T*>(objects[0]) : nullptr;
}

// The sample's "Cube" renderer (the crate has one too).
const MeshRenderer* FindCubeRenderer()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(MeshRenderer::kClassID, objects, false);
    for (Object* object : objects)
    {
        const auto* renderer = static_cast<const MeshRenderer*>(object);
        if (renderer->GetGameObjectPtr() != nullptr && std::strcmp(renderer->GetName(), "Cube") == 0)
            return renderer;
    }
    return nullptr;
}

int ToByte(float value)
{
    return static_cast<int>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

std::vector<int> CentrePixel()
{
    std::uint8_t rgba[4] = {};
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(16, 16, 1, 1, rgba));
    return std::vector<int>(rgba, rgba + 3);
}

std::vector<int> BackgroundPixel()
{
    const Camera* camera = FindOnly<Camera>();
    EXPECT_NE(nullptr, camera);
    if (camera == nullptr)
        return {};
    const ColorRGBAf& background = camera->GetBackgroundColor();
    return {ToByte(background.r), ToByte(background.g), ToByte(background.b)};
}

void ExpectNear(const std::vector<int>& expected, const std::vector<int>& actual, int tolerance)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t c = 0; c < expected.size(); ++c)
        EXPECT_NEAR(expected[c], actual[c], tolerance) << "channel " << c;
}

// The cube's spinner turns it every frame; these tests want its face to the
// camera, so the spinner is held still.
void HoldTheSpinnerStill(const MeshRenderer& cube)
{
    const Orvix::GameObject* gameObject = cube.GetGameObjectPtr();
    for (int i = 0; gameObject != nullptr && i < gameObject->GetComponentCount(); ++i)
    {
        if (auto* script = dynamic_cast<MonoBehaviour*>(gameObject->GetComponentPtrAtIndex(i)))
        {
            if (auto* spinner = reinterpret_cast<Sample::Spinner*>(script->GetInstance()))
                spinner->speed = 0.0f;
        }
    }
}

// The player started on the sample scene with the spinner held still; its
// cube's renderer, or null after a failure.
const MeshRenderer* StartWithTheCube()
{
    InProcessPlayer::Start();
    if (::testing::Test::HasFatalFailure())
        return nullptr;
    const MeshRenderer* cube = FindCubeRenderer();
    if (cube != nullptr)
        HoldTheSpinnerStill(*cube);
    return cube;
}

// The shell's answer at the device's next context check: usable, recreated.
bool ReportRecreatedContext(bool& recreated)
{
    recreated = true;
    return true;
}
} // namespace

TEST(ForwardScene, OneFrameDrawsTheLitCubeOverTheBackground)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    const Light* light = FindOnly<Light>();
    const MeshRenderer* cube = FindCubeRenderer();
    ASSERT_NE(nullptr, light);
    ASSERT_NE(nullptr, cube);
    HoldTheSpinnerStill(*cube);
    auto* material = dynamic_cast<Orvix::Material*>(FindObjectInInstanceIDMap(cube->GetMaterialID(0)));
    ASSERT_NE(nullptr, material);
    ASSERT_NE(nullptr, material->GetShader());
    EXPECT_STREQ("Orvix/Forward Diffuse", material->GetShader()->GetName());

    // The sample's first scene carries lightmap settings, with no lightmaps.
    const LightmapSettings* lightmaps = GetLightmapSettings();
    ASSERT_NE(nullptr, lightmaps);
    EXPECT_TRUE(lightmaps->GetLightmaps().empty());

    PlayerRunFrame();

    // What the base pass computes for the face the centre sees (its normal
    // faces the camera, -z): colour x (ambient + N.L x light). The sample's
    // ambient probe holds only the constant term.
    const RenderSettings* settings = GetRenderSettings();
    ASSERT_NE(nullptr, settings);
    const SphericalHarmonicsL2& probe = settings->GetAmbientProbe();
    for (int channel = 0; channel < 3; ++channel)
        for (int k = 1; k < 9; ++k)
            ASSERT_EQ(0.0f, probe.Get(channel, k));
    const Vector3f toLight = -light->GetWorldDirection();
    const float diffuse = std::max(0.0f, -toLight.z);
    ASSERT_GT(diffuse, 0.1f);
    const ColorRGBAf color = material->GetColor(GetPropertyNameID("_Color"));
    const ColorRGBAf& lightColor = light->GetFinalColor();
    const int expected[3] = {ToByte(color.r * (probe.Get(0, 0) + diffuse * lightColor.r)),
                             ToByte(color.g * (probe.Get(1, 0) + diffuse * lightColor.g)),
                             ToByte(color.b * (probe.Get(2, 0) + diffuse * lightColor.b))};

    std::uint8_t centre[4] = {};
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(16, 16, 1, 1, centre));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(expected[c], centre[c], 3) << "channel " << c;

    // The camera clears to its solid background colour.
    const Camera* camera = FindOnly<Camera>();
    ASSERT_NE(nullptr, camera);
    const ColorRGBAf& background = camera->GetBackgroundColor();
    const int corners[4][2] = {{0, 0}, {31, 0}, {0, 31}, {31, 31}};
    for (const auto& corner : corners)
    {
        std::uint8_t rgba[4] = {};
        ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(corner[0], corner[1], 1, 1, rgba));
        EXPECT_NEAR(ToByte(background.r), rgba[0], 1) << corner[0] << "," << corner[1];
        EXPECT_NEAR(ToByte(background.g), rgba[1], 1);
        EXPECT_NEAR(ToByte(background.b), rgba[2], 1);
    }

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}

TEST(ForwardScene, ACubeMovedBetweenFramesIsDrawnWhereItIsNow)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    const MeshRenderer* cube = StartWithTheCube();
    ASSERT_NE(nullptr, cube);
    Transform* transform = cube->GetTransformPtr();
    ASSERT_NE(nullptr, transform);
    const Vector3f home = transform->GetPosition();

    PlayerRunFrame();
    const std::vector<int> lit = CentrePixel();
    ASSERT_NE(BackgroundPixel(), lit) << "the cube covers the centre";

    transform->SetPosition(home + Vector3f(50.0f, 0.0f, 0.0f));
    PlayerRunFrame();
    ExpectNear(BackgroundPixel(), CentrePixel(), 1);

    transform->SetPosition(home);
    PlayerRunFrame();
    ExpectNear(lit, CentrePixel(), 1);

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}

TEST(ForwardScene, ARecreatedContextReleasesRenderTexturesAndParsesShadersAgain)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    const MeshRenderer* cube = StartWithTheCube();
    ASSERT_NE(nullptr, cube);
    auto* material =
        dynamic_cast<Orvix::Material*>(FindObjectInInstanceIDMap(cube->GetMaterialID(0)));
    ASSERT_NE(nullptr, material);
    Shader* shader = material->GetShader();
    ASSERT_NE(nullptr, shader);

    PlayerRunFrame();
    const std::vector<int> lit = CentrePixel();
    ASSERT_NE(BackgroundPixel(), lit) << "the cube covers the centre";

    RenderTexture* texture = NewRenderTextureObject(kMemBaseObject, 0);
    ASSERT_NE(nullptr, texture);
    texture->SetWidth(16);
    texture->SetHeight(16);
    ASSERT_TRUE(texture->Create());
    // A shader that fell back to the error shader comes back only by being
    // parsed again.
    Shader::QueueFallbackToDefault(shader);
    Shader::ProcessQueuedFallbacks();
    ASSERT_FALSE(shader->IsSupported());

    GLESPlatformHooks hooks;
    hooks.checkState = &ReportRecreatedContext;
    SetGLESPlatformHooks(hooks);
    const bool recovered = GetGfxDevice().HandleInvalidState();
    SetGLESPlatformHooks(GLESPlatformHooks());
    ASSERT_TRUE(recovered);

    EXPECT_FALSE(texture->IsCreated());
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_TRUE(texture->Create()) << "made again on next use";
    DestroyObjectNow(texture);

    // The meshes' buffers lost their storage with the old context; the cube
    // uploads its mesh again and is drawn as before.
    PlayerRunFrame();
    ExpectNear(lit, CentrePixel(), 1);

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}

TEST(ForwardScene, TheCubesHardShadowDarkensTheGroundBesideIt)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_SHADOW_SAMPLE_BUNDLE);
    ASSERT_FALSE(HasFatalFailure());
    const Light* light = FindOnly<Light>();
    const Camera* camera = FindOnly<Camera>();
    ASSERT_NE(nullptr, light);
    ASSERT_NE(nullptr, camera);
    ASSERT_EQ(1, light->GetShadows()) << "the description's hard shadows";

    PlayerRunFrame();

    // Ground points a little inside the shadow the cube's upper half throws
    // along the light and their mirror images across the cube, in the open
    // (the light comes from +x). Both are in view beside the cube.
    const Vector3f forward = light->GetWorldDirection();
    const float groundTop = -0.2f;
    const Vector3f caster(-0.8f, 1.5f, -0.5f);
    const Vector3f shaded = caster + forward * ((caster.y - groundTop) / -forward.y);
    const Vector3f open(-shaded.x, shaded.y, shaded.z);
    ASSERT_LT(shaded.x, -1.5f) << "the light throws the shadow to -x";
    const auto pixelAt = [&](const Vector3f& world) {
        const Vector3f screen = camera->WorldToScreenPoint(world);
        std::uint8_t rgba[4] = {};
        EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(static_cast<int>(screen.x), static_cast<int>(screen.y), 1, 1,
                                                     rgba));
        return std::vector<int>(rgba, rgba + 3);
    };
    const std::vector<int> inShadow = pixelAt(shaded);
    const std::vector<int> inTheOpen = pixelAt(open);
    ASSERT_NE(BackgroundPixel(), inTheOpen) << "the ground covers the point";
    for (int c = 0; c < 3; ++c)
        EXPECT_LT(inShadow[c] + 20, inTheOpen[c]) << "channel " << c;

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}
