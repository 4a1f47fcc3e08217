// Camera.WorldToScreenPoint from script code against the pixels the player
// draws on headless Mesa: the sample camera converts the centre of the cube,
// made small and moved off the screen's centre, to the pixel that holds the
// cube's lit colour.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/Sample/Spinner.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
int ByteOfChannel(float value)
{
    return static_cast<int>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void HoldCubeStill(const Orvix::GameObject& cube)
{
    for (int i = 0; i < cube.GetComponentCount(); ++i)
    {
        if (auto* script = dynamic_cast<MonoBehaviour*>(cube.GetComponentPtrAtIndex(i)))
        {
            if (auto* spinner = reinterpret_cast<Sample::Spinner*>(script->GetInstance()))
                spinner->speed = 0.0f;
        }
    }
}
} // namespace

TEST(ScriptCameraSample, WorldToScreenPointOfTheCubeNamesALitCubePixel)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    InProcessPlayer::HideGUIPanel();
    auto* renderer = InProcessPlayer::FindComponentOn<MeshRenderer>("Cube");
    auto* light = InProcessPlayer::FindComponentOn<Light>("Directional Light");
    auto* nativeCamera = InProcessPlayer::FindComponentOn<Camera>("Main Camera");
    ASSERT_NE(nullptr, renderer);
    ASSERT_NE(nullptr, light);
    ASSERT_NE(nullptr, nativeCamera);
    HoldCubeStill(*renderer->GetGameObjectPtr());
    // A unit cube up and to the right: about 4 pixels wide on the 32 x 32
    // screen, so a conversion a few pixels off misses it.
    Transform* transform = renderer->GetTransformPtr();
    transform->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    transform->SetPosition(Vector3f(1.6f, 1.8f, 0.0f));
    PlayerRunFrame();

    // The camera as script code sees it: the registry's only camera.
    ASSERT_EQ(1, OrvixEngine::Camera::get_allCamerasCount());
    auto* cameras = ScriptArrayNew<OrvixEngine::Camera*>(1);
    ASSERT_EQ(1, OrvixEngine::Camera::GetAllCameras(cameras));
    OrvixEngine::Camera* camera = cameras->At(0);
    ASSERT_EQ(nativeCamera, camera->m_CachedPtr);
    const OrvixEngine::Vector3 screen =
        camera->WorldToScreenPoint(OrvixEngine::Vector3{1.6f, 1.8f, 0.0f});
    const int x = static_cast<int>(std::floor(screen.x));
    const int y = static_cast<int>(std::floor(screen.y));
    ASSERT_TRUE(x >= 0 && x < 32 && y >= 0 && y < 32) << screen.x << ", " << screen.y;
    EXPECT_GT(std::abs(x - 16) + std::abs(y - 16), 4) << "the cube is away from the centre";

    // The lit colour of the face toward the camera: colour x (ambient + N.L
    // x light), the sample's ambient probe holding only its constant term.
    auto* material =
        dynamic_cast<Orvix::Material*>(FindObjectInInstanceIDMap(renderer->GetMaterialID(0)));
    ASSERT_NE(nullptr, material);
    const SphericalHarmonicsL2& probe = GetRenderSettings()->GetAmbientProbe();
    const float diffuse = std::max(0.0f, light->GetWorldDirection().z);
    const ColorRGBAf color = material->GetColor(GetPropertyNameID("_Color"));
    const ColorRGBAf& lightColor = light->GetFinalColor();
    const int expected[3] = {ByteOfChannel(color.r * (probe.Get(0, 0) + diffuse * lightColor.r)),
                             ByteOfChannel(color.g * (probe.Get(1, 0) + diffuse * lightColor.g)),
                             ByteOfChannel(color.b * (probe.Get(2, 0) + diffuse * lightColor.b))};
    std::uint8_t rgba[4] = {};
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(x, y, 1, 1, rgba));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(expected[c], rgba[c], 3) << "channel " << c << " at " << x << ", " << y;

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}
