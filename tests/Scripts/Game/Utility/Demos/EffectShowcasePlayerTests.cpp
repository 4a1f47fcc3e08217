// The effect showcase demo in the whole player on the headless screen: the
// sorted effects and their counter, stepping by key, picture and message,
// spawning on the ground, clearing, the purge, the camera's wheel and home,
// the ground toggle's pixels, the screen-texture controls, and the player
// program's headless run of the demo.
#include "Classes/Input/SensorInput.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Camera/GUI/GUITexture.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/KeyNames.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Text/GUIText.h"
#include "Scripts/Game/Utility/Demos/EffectLifetime.h"
#include "Scripts/Game/Utility/Demos/EffectMotion.h"
#include "Scripts/Game/Utility/Demos/EffectShowcase.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace
{
using namespace Kelvandor;
using OrvixEngine::Vector3;
using namespace UIPlayerSupport;

constexpr int kRightArrow = 275;
constexpr int kDelete = 127;
constexpr int kMiddleButton = kKeyCodeMouse0 + 2;

// Frames of 1/60 s whatever the machine's speed.
void Start()
{
    InProcessPlayer::Start(ORVIX_EFFECT_SHOWCASE_BUNDLE, kScreenWidth, kScreenHeight);
    GetTimeManager()->SetCaptureFramerate(60);
}

void Steps(int frames)
{
    for (int i = 0; i < frames; ++i)
        StepFrame();
}

// Down for one frame, up for the next.
void Press(int keyCode)
{
    SetKeyState(keyCode, true);
    StepFrame();
    SetKeyState(keyCode, false);
    StepFrame();
}

// Any active object of the running scene by name (scripts or not).
Orvix::GameObject* ObjectNamed(const char* name)
{
    OrvixEngine::GameObject* found = OrvixEngine::GameObject::Find(ScriptStringNew(name));
    return found != nullptr ? static_cast<Orvix::GameObject*>(found->GetCachedPtr()) : nullptr;
}

void PointerAt(float x, float y)
{
    GetInputManager()->SetMousePosition(Vector2f(x, y));
}

std::string Text(const char* objectName)
{
    Orvix::GameObject* object = ObjectNamed(objectName);
    if (object == nullptr)
        return "<no " + std::string(objectName) + ">";
    auto* text = dynamic_cast<TextRenderingPrivate::GUIText*>(
        object->QueryComponentExactClassID(TextRenderingPrivate::GUIText::kClassID));
    return text != nullptr ? text->m_Text : "<no text>";
}

ColorRGBAf PictureColour(const char* objectName)
{
    Orvix::GameObject* object = ObjectNamed(objectName);
    auto* picture =
        object != nullptr
            ? dynamic_cast<GUITexture*>(object->QueryComponentExactClassID(GUITexture::kClassID))
            : nullptr;
    return picture != nullptr ? picture->GetColor() : ColorRGBAf(-1.0f, -1.0f, -1.0f, -1.0f);
}

TEST(EffectShowcasePlayer, TheEffectsStepByKeyPictureAndMessageAndSpawnOnTheGround)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Steps(2);
    EffectShowcaseDemo* demo = ScriptOfClass<EffectShowcaseDemo>("Showcase");
    ASSERT_NE(nullptr, demo);
    EXPECT_EQ("Blaze", Text("Name Text")) << "the smallest name first";
    EXPECT_EQ("1 / 4", Text("Counter Text"));

    Press(kRightArrow);
    EXPECT_EQ("Embers", Text("Name Text"));
    EXPECT_EQ("2 / 4", Text("Counter Text"));
    // The "NextEffect" picture, clicked.
    TouchDown(40.0f, 14.0f);
    StepFrame();
    TouchUp(40.0f, 14.0f);
    StepFrame();
    EXPECT_EQ("Flash", Text("Name Text"));
    demo->get_gameObject()->SendMessage(ORVIX_STR("NextEffect"));
    EXPECT_EQ("Sparks", Text("Name Text"));
    EXPECT_EQ("4 / 4", Text("Counter Text"));
    demo->get_gameObject()->SendMessage(ORVIX_STR("PreviousEffect"));
    demo->get_gameObject()->SendMessage(ORVIX_STR("NextEffect"));

    // The picture's click reached the ground behind it too (the controller
    // does not look at the pictures); start the count afresh.
    demo->ClearSpawned();
    StepFrame();

    // A click on the ground: the looping effect there, raised by its height,
    // with a timed stop and an auto-destruct added.
    OrvixEngine::Camera* camera = OrvixEngine::Camera::get_main();
    ASSERT_NE(nullptr, camera);
    const Vector3 target{1.0f, 0.0f, 2.0f};
    const Vector3 screen = camera->WorldToScreenPoint(target);
    TouchDown(screen.x, screen.y);
    StepFrame();
    TouchUp(screen.x, screen.y);
    StepFrame();
    ASSERT_EQ(1, demo->spawned->get_Count());
    OrvixEngine::GameObject* copy = demo->spawned->get_Item(0);
    const Vector3 at = copy->get_transform()->get_position();
    EXPECT_NEAR(target.x, at.x, 0.05f);
    EXPECT_NEAR(0.5f, at.y, 0.01f) << "the hit point plus the effect's own height";
    EXPECT_NEAR(target.z, at.z, 0.05f);
    EXPECT_NE(nullptr, copy->GetComponent<TimedEmissionStop>());
    EXPECT_NE(nullptr, copy->GetComponent<ParticleAutoDestruct>());

    // Delete takes every spawned effect at once.
    demo->SpawnCurrent();
    ASSERT_EQ(2, demo->spawned->get_Count());
    OrvixEngine::GameObject* second = demo->spawned->get_Item(1);
    Press(kDelete);
    EXPECT_EQ(0, demo->spawned->get_Count());
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(copy));
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(second));

    // An effect gone by itself is dropped by the next purge, every 5 s.
    OrvixEngine::GameObject* gone = demo->SpawnCurrent();
    OrvixEngine::Object::Destroy(gone);
    StepFrame();
    EXPECT_EQ(1, demo->spawned->get_Count());
    Steps(5 * 60 + 2);
    EXPECT_EQ(0, demo->spawned->get_Count());
}

TEST(EffectShowcasePlayer,
     TheWheelMovesTheCameraOneUnitAFrameTheMiddleButtonBringsItHomeAndTheGroundHides)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Steps(2);
    OrvixEngine::Transform* camera = OrvixEngine::Camera::get_main()->get_transform();
    const Vector3 home = camera->get_position();
    const Vector3 forward = camera->get_forward();
    for (float scroll : {0.5f, 40.0f})
    {
        const Vector3 before = camera->get_position();
        GetInputManager()->SetMouseScrollDelta(Vector2f(0.0f, scroll * 10.0f));
        StepFrame();
        const Vector3 moved = camera->get_position() - before;
        EXPECT_NEAR(forward.x, moved.x, 1e-4f) << scroll;
        EXPECT_NEAR(forward.y, moved.y, 1e-4f) << scroll;
        EXPECT_NEAR(forward.z, moved.z, 1e-4f) << scroll;
    }
    Press(kMiddleButton);
    EXPECT_NEAR(home.z, camera->get_position().z, 1e-4f);
    EXPECT_NEAR(home.y, camera->get_position().y, 1e-4f);

    // The ground's colour goes from where it was.
    StepFrame();
    const ScreenPixels before;
    ASSERT_TRUE(before.IsValid());
    const int x = kScreenWidth / 2;
    const int y = kScreenHeight / 4;
    const Rgba ground = before.At(x, y);
    EffectShowcaseDemo* demo = ScriptOfClass<EffectShowcaseDemo>("Showcase");
    ASSERT_NE(nullptr, demo);
    demo->get_gameObject()->SendMessage(ORVIX_STR("ToggleGround"));
    EXPECT_FALSE(demo->groundRenderer->get_enabled());
    StepFrame();
    const ScreenPixels after;
    ASSERT_TRUE(after.IsValid());
    EXPECT_FALSE(Near(ground, after.At(x, y), 10)) << Describe(ground) << " stays";
}

TEST(EffectShowcasePlayer, TheScreenPicturesHoverToggleCycleAndOnlyAPressOverThemCounts)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Steps(2);
    EffectShowcaseDemo* demo = ScriptOfClass<EffectShowcaseDemo>("Showcase");
    ASSERT_NE(nullptr, demo);

    // The previous button keeps the default colours: no hover change; the
    // next button's brighter hover colour shows.
    PointerAt(150.0f, 150.0f);
    StepFrame();
    const ColorRGBAf idle = PictureColour("Previous Button");
    PointerAt(14.0f, 14.0f);
    StepFrame();
    EXPECT_EQ(idle, PictureColour("Previous Button"));
    PointerAt(42.0f, 14.0f);
    StepFrame();
    EXPECT_FLOAT_EQ(0.8f, PictureColour("Next Button").r);

    // The ground toggle: a press over it switches its look and sends its
    // message; the caption is tinted 1.75 times the picture, alpha too.
    ScreenTextureToggle* toggle = ScriptOfClass<ScreenTextureToggle>("Ground Toggle");
    ASSERT_NE(nullptr, toggle);
    TouchDown(70.0f, 14.0f);
    StepFrame();
    TouchUp(70.0f, 14.0f);
    StepFrame();
    EXPECT_FALSE(toggle->isOn);
    EXPECT_FALSE(demo->groundRenderer->get_enabled());
    Orvix::GameObject* caption = ObjectNamed("Ground Toggle Caption");
    ASSERT_NE(nullptr, caption);
    const ColorRGBA32 tint =
        dynamic_cast<TextRenderingPrivate::GUIText*>(
            caption->QueryComponentExactClassID(TextRenderingPrivate::GUIText::kClassID))
            ->m_Color;
    const ColorRGBAf off = PictureColour("Ground Toggle");
    EXPECT_EQ(ConvertColorToRGBA32(
                  ColorRGBAf(off.r * 1.75f, off.g * 1.75f, off.b * 1.75f, off.a * 1.75f)),
              tint);
    EXPECT_NEAR(48.0f / 255.0f, off.a, 1e-6f) << "the off colour";

    // A press that starts elsewhere and ends over a picture does nothing.
    TouchDown(70.0f, 120.0f);
    StepFrame();
    TouchMove(70.0f, 14.0f);
    StepFrame();
    TouchUp(70.0f, 14.0f);
    StepFrame();
    EXPECT_FALSE(toggle->isOn);

    // The cycler's middle press on the first texture takes the last.
    ScreenTextureCycler* cycler = ScriptOfClass<ScreenTextureCycler>("Ground Cycler");
    ASSERT_NE(nullptr, cycler);
    PointerAt(146.0f, 14.0f);
    Press(kMiddleButton);
    EXPECT_EQ(1, cycler->currentIndex);
    Orvix::GameObject* cyclerObject = ObjectNamed("Ground Cycler");
    ASSERT_NE(nullptr, cyclerObject);
    EXPECT_EQ(
        cycler->cycleTextures->At(1)->GetCachedPtr(),
        dynamic_cast<GUITexture*>(cyclerObject->QueryComponentExactClassID(GUITexture::kClassID))
            ->GetTexture());
    EXPECT_NEAR(0.65f, PictureColour("Ground Cycler").r, 1e-6f) << "hovered";

    // Without a receiver a click raises after the toggle has turned.
    toggle->messageTarget = nullptr;
    const bool wasOn = toggle->isOn;
    {
        ReportCapture raised;
        TouchDown(70.0f, 14.0f);
        StepFrame();
        TouchUp(70.0f, 14.0f);
        StepFrame();
        EXPECT_EQ(1, raised.CountContaining("NullReferenceException"));
    }
    EXPECT_NE(wasOn, toggle->isOn);

    // A message no script answers reaches nobody; the engine reports no
    // missing receiver, so nothing is logged and nothing is raised.
    ScreenTextureButton* button = ScriptOfClass<ScreenTextureButton>("Previous Button");
    ASSERT_NE(nullptr, button);
    button->messageName = ORVIX_STR("NoSuchHandler");
    const std::int32_t index = demo->currentIndex;
    ReportCapture reports;
    button->SendClick();
    EXPECT_TRUE(reports.Messages().empty());
    EXPECT_EQ(index, demo->currentIndex);
}

TEST(EffectShowcasePlayer, ThePlayerProgramRunsTheDemoHeadless)
{
    const std::string command = std::string(ORVIX_PLAYER_PATH) + " --headless --frames 240 " +
                                ORVIX_EFFECT_SHOWCASE_BUNDLE + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}
} // namespace
