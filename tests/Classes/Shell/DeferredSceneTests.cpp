// The sample scene drawn by the player in this process on headless Mesa
// with its camera on the light pre-pass: the built-in lighting shader named
// in the graphics settings, the cube's lit centre comes out as the forward
// frame drew it, through the light buffer, also with an HDR camera.
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings/GraphicsSettings.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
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
// Names our lighting shader in the graphics settings (the sample names none)
// and puts the camera on path 2; answers the settings this made, or null.
GraphicsSettings* UseTheLightPrePass(Camera& camera)
{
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
    EXPECT_NE(nullptr, lighting);
    if (lighting != nullptr)
        settings->m_LegacyDeferred.m_Shader.instanceID = lighting->GetInstanceID();
    GetDeviceCaps().supportsRenderingPath2 = true;
    camera.SetRenderingPath(2);
    EXPECT_EQ(2, camera.GetRenderingPath());
    return made;
}

// The sample's one camera, its cube held still, after the sample's start.
Camera* StartWithTheHeldCube()
{
    InProcessPlayer::Start();
    if (::testing::Test::HasFatalFailure() || HeldSampleCube() == nullptr)
        return nullptr;
    dynamic_array<Object*> cameras(kMemTempAlloc);
    ListObjectsOfClass(Camera::kClassID, cameras, false);
    return cameras.size() == 1 ? static_cast<Camera*>(cameras[0]) : nullptr;
}

// A frame on the light pre-pass, counting the light buffers drawn.
std::vector<int> DeferredFrame()
{
    s_LightingEvents = 0;
    s_PlayerHooks = GetCameraRenderHooks();
    CameraRenderHooks counting = s_PlayerHooks;
    counting.executeCommandBuffers = &CountLightingEvents;
    SetCameraRenderHooks(counting);
    PlayerRunFrame();
    SetCameraRenderHooks(s_PlayerHooks);
    return CentreOfFrame();
}

// The sample's forward frame, then the same frame through the light pre-pass
// (with an HDR camera when asked): the cube's lit centre comes out the same.
void ExpectThePrePassToDrawTheCubeAsTheForwardFrame(bool hdr)
{
    Camera* camera = StartWithTheHeldCube();
    ASSERT_NE(nullptr, camera);
    PlayerRunFrame();
    const std::vector<int> forward = CentreOfFrame();
    const ColorRGBAf& background = camera->GetBackgroundColor();
    ASSERT_NE(static_cast<int>(background.r * 255.0f + 0.5f), forward[0])
        << "the cube covers the centre";

    camera->SetHDR(hdr);
    GraphicsSettings* made = UseTheLightPrePass(*camera);
    const std::vector<int> deferred = DeferredFrame();
    EXPECT_EQ(hdr, camera->IsRenderingHDR());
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
} // namespace

TEST(DeferredScene, APath2FrameDrawsTheLitCubeAsTheForwardFrameDoes)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    ExpectThePrePassToDrawTheCubeAsTheForwardFrame(false);
}

// An HDR camera's light buffer starts black and holds the light itself; the
// final pass reads it as such. (The sample's quality level antialiases, so
// its forward frames are not HDR; the light pre-pass renders HDR anyway.)
TEST(DeferredScene, AnHDRPath2FrameDrawsTheLitCubeAsTheForwardFrameDoes)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    ExpectThePrePassToDrawTheCubeAsTheForwardFrame(true);
}
