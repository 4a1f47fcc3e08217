// The sample scene drawn by the player in this process on headless Mesa
// with its camera on the light pre-pass: the built-in lighting shader named
// in the graphics settings, the cube's lit centre comes out as the forward
// frame drew it, through the light buffer.
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings/GraphicsSettings.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/DeferredLightingShaders.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Scripts/Sample/Spinner.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
CameraRenderHooks s_PlayerHooks;
int s_LightingEvents = 0;

// Counts the light buffer's closing event, then runs the player's own hook.
void CountLightingEvents(Camera& camera, CameraEvent event)
{
    if (event == kCameraEventAfterLighting)
        ++s_LightingEvents;
    if (s_PlayerHooks.executeCommandBuffers != nullptr)
        s_PlayerHooks.executeCommandBuffers(camera, event);
}

std::vector<int> CentreOfFrame()
{
    std::uint8_t rgba[4] = {};
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(16, 16, 1, 1, rgba));
    return std::vector<int>(rgba, rgba + 3);
}

// The sample's "Cube", its spinner held still so frames compare.
const MeshRenderer* HeldSampleCube()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(MeshRenderer::kClassID, objects, false);
    for (Object* object : objects)
    {
        const auto* renderer = static_cast<const MeshRenderer*>(object);
        const Orvix::GameObject* gameObject = renderer->GetGameObjectPtr();
        if (gameObject == nullptr || std::strcmp(renderer->GetName(), "Cube") != 0)
            continue;
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            if (auto* script = dynamic_cast<MonoBehaviour*>(gameObject->GetComponentPtrAtIndex(i)))
                if (auto* spinner = reinterpret_cast<Sample::Spinner*>(script->GetInstance()))
                    spinner->speed = 0.0f;
        return renderer;
    }
    return nullptr;
}
} // namespace

TEST(DeferredScene, APath2FrameDrawsTheLitCubeAsTheForwardFrameDoes)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(nullptr, HeldSampleCube());
    dynamic_array<Object*> cameras(kMemTempAlloc);
    ListObjectsOfClass(Camera::kClassID, cameras, false);
    ASSERT_EQ(1u, cameras.size());
    Camera& camera = *static_cast<Camera*>(cameras[0]);

    PlayerRunFrame();
    const std::vector<int> forward = CentreOfFrame();
    const ColorRGBAf& background = camera.GetBackgroundColor();
    ASSERT_NE(static_cast<int>(background.r * 255.0f + 0.5f), forward[0]) << "the cube covers the centre";

    // The sample names no lighting shader: this test names ours.
    GraphicsSettings* settings = GetGraphicsSettings();
    GraphicsSettings* made = nullptr;
    if (settings == nullptr)
    {
        made = static_cast<GraphicsSettings*>(Object::CreateByClassID(GraphicsSettings::kClassID, kInstanceIDNone,
                                                                      kMemManager, kCreateObjectDefault));
        SetGlobalManager(kManagerGraphicsSettings, made);
        settings = made;
    }
    Object* lighting = GetBuiltinResources().GetResource(Shader::kClassID, kPrePassLightingShaderResource);
    ASSERT_NE(nullptr, lighting);
    settings->m_LegacyDeferred.m_Shader.instanceID = lighting->GetInstanceID();
    GetDeviceCaps().supportsRenderingPath2 = true;
    camera.SetRenderingPath(2);
    ASSERT_EQ(2, camera.GetRenderingPath());
    s_PlayerHooks = GetCameraRenderHooks();
    CameraRenderHooks counting = s_PlayerHooks;
    counting.executeCommandBuffers = &CountLightingEvents;
    SetCameraRenderHooks(counting);

    PlayerRunFrame();
    const std::vector<int> deferred = CentreOfFrame();
    SetCameraRenderHooks(s_PlayerHooks);
    EXPECT_EQ(1, s_LightingEvents) << "one camera drew its lights into the light buffer";
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(forward[c], deferred[c], 4) << "channel " << c;

    if (made != nullptr)
    {
        SetGlobalManager(kManagerGraphicsSettings, nullptr);
        DestroyObjectNow(made);
    }
    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}
