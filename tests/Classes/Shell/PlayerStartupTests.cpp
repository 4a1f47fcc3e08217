// The whole player in this process, through the shell's entry points: the
// stages on the sample data, frames, and a script's quit request. CTest runs
// each test in a process of its own; this one ends the engine for good. A
// linear project's bundle is shown linear.
#include "Classes/HardwareReport/HardwareStatsReport.h"
#include "Classes/Input/TouchInput.h"
#include "Classes/Player/PlayerStages.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/UI/Keyboard.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/Trees/BillboardBatchManager.h"
#include "Runtime/Camera/Trees/TreeWind.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/Meshes/Skinning/SkinningHooks.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/PlatformInput.h"
#include "Runtime/Services/SceneManager/LoadSceneOperation.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Scripts/OrvixEngine/QualitySettings.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
using InProcessPlayer::s_Context;
using InProcessPlayer::s_ExitStatus;

std::vector<std::string> ActiveGameObjectNames()
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    ListObjectsOfClass(Orvix::GameObject::kClassID, gameObjects, false);
    std::vector<std::string> names;
    for (Object* object : gameObjects)
    {
        if (static_cast<Orvix::GameObject*>(object)->IsActive())
            names.push_back(object->GetName());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlayerStartup, StagesLoadTheFirstSceneRunFramesAndAQuitRequestShutsDown)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(IsGraphicsInitialised());
    EXPECT_EQ((std::vector<std::string>{"Beacon", "Canvas", "Crate", "Crate2D", "Cube",
                                        "Directional Light", "GUIPanel", "Gate", "Glow", "Ground",
                                        "Ground2D", "Lift", "Main Camera", "Music", "Player",
                                        "Sparks", "Title", "Track", "World"}),
              ActiveGameObjectNames());
    // The bundle played is the application: its data and streaming assets.
    EXPECT_EQ(std::string(ORVIX_SAMPLE_BUNDLE) + "/Data", GetDataPath());
    EXPECT_EQ(std::string(ORVIX_SAMPLE_BUNDLE) + "/Data/Raw", GetStreamingAssetsPath());
    // The scene loader's reset steps that the shell's layers own are in place.
    const SceneManagerHooks& sceneHooks = GetSceneManagerHooks();
    EXPECT_NE(nullptr, sceneHooks.releaseTemporaryRenderTextures);
    EXPECT_NE(nullptr, sceneHooks.forgetDeviceRenderState);
    EXPECT_NE(nullptr, sceneHooks.collectScriptGarbage);
    // A scene load integrated while a keyboard is up hides it.
    ASSERT_EQ(&HideKeyboardOnSceneLoad, sceneHooks.hideKeyboard);
    OpenKeyboard(0, 1, false, false, false, "text", "");
    ShowKeyboard();
    sceneHooks.hideKeyboard();
    EXPECT_TRUE(IsKeyboardDone());
    EXPECT_FALSE(IsKeyboardActive());
    // Without an endpoint the graphics stage's hardware report sent nothing.
    EXPECT_EQ(nullptr, GetHardwareStatsRequest());
    // The tree services run with nothing to serve: the billboard manager with
    // its camera hook, the wind module in the player loop.
    EXPECT_NE(nullptr, GetBillboardBatchManager());
    EXPECT_NE(nullptr, GetTreeWindManager());
    EXPECT_NE(nullptr, GetPlayerLoopHooks().slots[kWindUpdateHook]);
    // The cloth library's hand-over from skinning is in place.
    EXPECT_NE(nullptr, GetSkinningClothInterface());
    // The player settings ask the device for the colour-space capability:
    // the context's OpenGL ES 3 has sRGB, so a linear setting holds.
    PlayerSettings* settings = GetPlayerSettings();
    ASSERT_NE(nullptr, settings);
    const int storedColorSpace = settings->m_ActiveColorSpace;
    settings->m_ActiveColorSpace = 1;
    EXPECT_EQ(1, settings->GetColorSpaceForDevice());
    settings->m_ActiveColorSpace = storedColorSpace;
    // The sample's camera is listed on screen.
    ASSERT_NE(nullptr, GetCameraRegistryPtr());
    EXPECT_EQ(1u, GetCameraRegistry().GetOnscreenCameras().size());

    // The immediate-mode GUI runs its input and repaint passes every frame;
    // the sample has no OnGUI, and a queued event is gone after the frame.
    EXPECT_NE(nullptr, GetIIMGUI());
    EXPECT_NE(nullptr, GetPlayerLoopHooks().slots[kAfterFixedStepsGuiHook]);
    EXPECT_NE(nullptr, GetPlayerLoopHooks().slots[kRenderOverlayHook]);
    InputEventRecord key;
    key.type = 4;
    GetInputEventQueue().QueueEvent(key);

    const int framesBefore = GetTimeManager()->GetFrameCount();
    PlayerRunFrame();
    EXPECT_EQ(0u, GetInputEventQueue().GetEventCount());
    PlayerRunFrame();
    EXPECT_EQ(framesBefore + 2, GetTimeManager()->GetFrameCount());
    // What the frame rendered: the camera cleared the back buffer's corner to
    // its background (0.1, 0.2, 0.4).
    std::uint8_t rgba[4] = {};
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, 1, 1, rgba));
    EXPECT_NEAR(26, rgba[0], 1);
    EXPECT_NEAR(51, rgba[1], 1);
    EXPECT_NEAR(102, rgba[2], 1);
    EXPECT_EQ(-1, s_ExitStatus);

    ASSERT_NE(nullptr, ScriptFindClass("System", "Object"));

    // A script asks to quit: the frame that saw it shuts the player down.
    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    EXPECT_EQ(0, s_ExitStatus);
    EXPECT_FALSE(IsEngineInitialised());
    EXPECT_FALSE(IsGraphicsInitialised());
    EXPECT_EQ(0, access((InProcessPlayer::s_Folder + "/PlayerPreferences").c_str(), F_OK))
        << "preferences written at shut-down";
    EXPECT_EQ(0u, s_Context) << "the shell released its context";
    EXPECT_EQ(nullptr, sceneHooks.releaseTemporaryRenderTextures);
    EXPECT_EQ(nullptr, sceneHooks.collectScriptGarbage);
    EXPECT_EQ(nullptr, GetIIMGUI());
    EXPECT_EQ(nullptr, ScriptFindClass("System", "Object"))
        << "the script runtime's tables are freed while the engine's allocators exist";

    InProcessPlayer::Forget();
}

// A project saved in linear colour space, on the context's OpenGL ES 3 with
// its sRGB support: the script layer sees linear, and a render texture made
// by script code with the default read-write mode stores sRGB, an explicit
// linear one not.
TEST(PlayerStartup, ALinearProjectIsShownLinearAndScriptTargetsStoreSRGB)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_LINEAR_SAMPLE_BUNDLE);
    ASSERT_FALSE(HasFatalFailure());
    const PlayerSettings* settings = GetPlayerSettings();
    ASSERT_NE(nullptr, settings);
    ASSERT_EQ(1, settings->m_ActiveColorSpace) << "the bundle's project is linear";

    EXPECT_EQ(1, OrvixEngine::QualitySettings::get_activeColorSpace());
    using ReadWrite = OrvixEngine::RenderTextureReadWrite;
    const std::pair<ReadWrite, bool> cases[] = {{ReadWrite::Default, true},
                                                {ReadWrite::Linear, false}};
    for (const auto& [readWrite, sRGB] : cases)
    {
        auto* target = ScriptNew<OrvixEngine::RenderTexture>(
            8, 8, 0, OrvixEngine::RenderTextureFormat::ARGB32, readWrite);
        auto* native = static_cast<RenderTexture*>(target->m_CachedPtr);
        ASSERT_NE(nullptr, native);
        EXPECT_EQ(sRGB, native->GetSRGB()) << "read-write " << static_cast<int>(readWrite);
        DestroyObjectNow(native);
    }
    PlayerRunFrame();

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    EXPECT_EQ(0, s_ExitStatus);
    InProcessPlayer::Forget();
}

// A 480 x 320 player: a finger near the top left, through the shell's touch
// path and frame step, queues a GUI mouse-down near the top of the GUI (y
// down), not near its bottom.
TEST(PlayerStartup, ATouchNearTheTopLeftQueuesAGUIMouseDownNearTheTop)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_SAMPLE_BUNDLE, 480, 320);
    ASSERT_FALSE(HasFatalFailure());
    PlayerRunFrame();
    ASSERT_EQ(0u, GetInputEventQueue().GetEventCount());

    int view = 0;
    auto finger = std::make_shared<ShellTouch>();
    finger->view = &view;
    finger->viewWidth = finger->mainWidth = 480.0f;
    finger->viewHeight = finger->mainHeight = 320.0f;
    finger->location = finger->previousLocation = Vector2f(10.0f, 12.0f);
    finger->mainLocation = finger->previousMainLocation = finger->location;
    finger->tapCount = 1;
    finger->phase = kTouchBegan;
    ProcessTouchEvent(&finger, 1, &finger, 1);
    PlayerFrameStep();

    ASSERT_EQ(1u, GetInputEventQueue().GetEventCount());
    const InputEventRecord& down = GetInputEventQueue().GetEventAt(0);
    EXPECT_EQ(kGUIEventMouseDown, down.type);
    EXPECT_NEAR(10.0f, down.mousePosition.x, 1.0f);
    EXPECT_NEAR(12.0f, down.mousePosition.y, 1.0f);
    PlayerRunFrame();
    EXPECT_EQ(0u, GetInputEventQueue().GetEventCount());
    InProcessPlayer::Forget();
}
} // namespace
