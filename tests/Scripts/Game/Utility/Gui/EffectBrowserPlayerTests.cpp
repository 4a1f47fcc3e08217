// The effect browsers in the whole player on their demo bundles: stepping by
// key and toolbar with the ground materials, the press on the ground through
// the engine's pointer message, the line and random placement, the
// auto-spawn loop started and stopped from the toolbar (and ended by an
// interval that is no number), the filtered interval field, the switches,
// the toolbar's sizes and pixels, and the height table with its lower
// toolbar's sizes and pixels.
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/KeyNames.h"
#include "Scripts/Game/Utility/Demos/EffectBrowser.h"
#include "Scripts/Game/Utility/Demos/EffectMotion.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Utility/Gui/GuiPlayerSupport.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace Kelvandor;
using namespace GuiPlayerSupport;
using OrvixEngine::GameObject;
using OrvixEngine::Vector3;

constexpr int kLeftArrow = 276;
constexpr int kRightArrow = 275;

// The toolbar's controls, in their row.
enum Control
{
    kCaption,
    kPrevious,
    kName,
    kNext,
    kControlsCaption,
    kOrbit,
    kAutoSpawn,
    kInterval,
    kGround,
    kSlowMotion,
};

OrvixEngine::Rect Control(EffectBrowserDemo* demo, int control)
{
    return LayoutRect(demo, 0, {0, control});
}

void PressKey(int keyCode)
{
    GetInputManager()->SetKeyState(keyCode, true);
    UIPlayerSupport::StepFrame();
    GetInputManager()->SetKeyState(keyCode, false);
    UIPlayerSupport::StepFrame();
}

// The live copies of an effect.
std::vector<GameObject*> Copies(const char* effect)
{
    const std::string name = std::string(effect) + "(Clone)";
    std::vector<GameObject*> found;
    ScriptArray<OrvixEngine::Object*>* systems =
        OrvixEngine::Object::FindObjectsOfType(ScriptTypeObjectOf<OrvixEngine::ParticleSystem>());
    for (std::int32_t i = 0; i < systems->Length(); ++i)
    {
        GameObject* owner = ScriptCast<OrvixEngine::Component>(systems->At(i))->get_gameObject();
        if (Text(owner->get_name()) == name)
            found.push_back(owner);
    }
    return found;
}

void DestroyCopies(const char* effect)
{
    for (GameObject* copy : Copies(effect))
        OrvixEngine::Object::DestroyImmediate(copy);
}

std::string GroundMaterial(EffectBrowserDemo* demo)
{
    return Text(demo->GetComponent<OrvixEngine::Renderer>()->get_sharedMaterial()->get_name());
}

std::string CurrentName(EffectBrowserDemo* demo)
{
    return Text(demo->effectPrefabs->At(demo->currentIndex)->get_name());
}

// A press of the primary button at a screen pixel (origin at the bottom left).
void PressAt(float x, float y)
{
    // Off the toolbar, whose hover would take the press for the GUI.
    MoveTo(x, kHeight - y);
    GetInputManager()->SetMousePosition(Vector2f(x, y));
    GetInputManager()->SetKeyState(kKeyCodeMouse0, true);
    UIPlayerSupport::StepFrame();
    GetInputManager()->SetKeyState(kKeyCodeMouse0, false);
    UIPlayerSupport::StepFrame();
}

// The toolbar row holds its drawing: the frame read with the toolbar and
// again without it (the browser switched off) differs along each control.
void ExpectTheToolbarDrawn(EffectBrowserDemo* demo)
{
    UIPlayerSupport::StepFrame();
    const FramePixels drawn;
    ASSERT_TRUE(drawn.IsValid());
    std::vector<OrvixEngine::Rect> controls;
    for (int control = kCaption; control <= kSlowMotion; ++control)
        controls.push_back(Control(demo, control));
    demo->set_enabled(false);
    UIPlayerSupport::StepFrame();
    const FramePixels bare;
    ASSERT_TRUE(bare.IsValid());
    for (int control = kCaption; control <= kSlowMotion; ++control)
        EXPECT_LT(3, drawn.DifferingInRow(bare, controls[control], 10)) << control;
}

TEST(EffectBrowserPlayer, StepsSpawnsLoopsAndSwitchesFromTheToolbar)
{
    ASSERT_NO_FATAL_FAILURE(Start(ORVIX_EFFECT_BROWSER_BUNDLE));
    Steps(3);
    auto* demo = UIPlayerSupport::ScriptOfClass<EffectBrowserDemo>("Ground");
    ASSERT_NE(nullptr, demo);
    ASSERT_EQ(4, demo->effectPrefabs->Length());
    EXPECT_EQ("1.0", Text(demo->intervalText));

    // The toolbar: one row in (5, 20, width - 10, 60) with the fixed widths.
    const OrvixEngine::Rect area = AreaRect(demo, 0);
    EXPECT_EQ(5.0f, area.x);
    EXPECT_EQ(20.0f, area.y);
    EXPECT_EQ(kWidth - 10.0f, area.width);
    EXPECT_EQ(60.0f, area.height);
    const std::pair<int, float> widths[] = {{kName, 210.0f},      {kControlsCaption, 150.0f},
                                            {kAutoSpawn, 140.0f}, {kInterval, 42.0f},
                                            {kGround, 90.0f},     {kSlowMotion, 100.0f}};
    for (const auto& [control, width] : widths)
        EXPECT_EQ(width, Control(demo, control).width) << control;
    float right = 0.0f;
    for (int control = kCaption; control <= kSlowMotion; ++control)
    {
        const OrvixEngine::Rect rect = Control(demo, control);
        EXPECT_GT(rect.x, right - 0.5f) << "left to right in one row: " << control;
        EXPECT_EQ(Control(demo, kCaption).y, rect.y) << control;
        right = rect.x + rect.width;
    }

    // Wrapping both ways, by key and by button, with the ground's material
    // chosen from the markers in the new effect's name.
    EXPECT_EQ("Sparks", CurrentName(demo));
    EXPECT_EQ("Grass Ground", GroundMaterial(demo)) << "not set before the first step";
    PressKey(kLeftArrow);
    EXPECT_EQ(3, demo->currentIndex);
    EXPECT_EQ("Water Ground", GroundMaterial(demo)) << "Splash Ring";
    PressKey(kRightArrow);
    EXPECT_EQ(0, demo->currentIndex);
    EXPECT_EQ("Grass Ground", GroundMaterial(demo));
    Click(Control(demo, kNext));
    EXPECT_EQ("Water Spray", CurrentName(demo));
    EXPECT_EQ("Water Ground", GroundMaterial(demo));
    Click(Control(demo, kNext));
    EXPECT_EQ("Grass Ground", GroundMaterial(demo)) << "Smoke Column";
    Click(Control(demo, kPrevious));
    Click(Control(demo, kPrevious));
    EXPECT_EQ(0, demo->currentIndex);

    // A press off the ground spawns nothing; one on it spawns there, raised
    // by the effect's own height (Sparks stands at 0.5; the ground's top at 0.1).
    OrvixEngine::Camera* camera = OrvixEngine::Camera::get_main();
    ASSERT_NE(nullptr, camera);
    PressAt(kWidth / 2.0f, kHeight * 0.75f);
    EXPECT_TRUE(Copies("Sparks").empty());
    const Vector3 target{1.0f, 0.1f, 2.0f};
    const Vector3 screen = camera->WorldToScreenPoint(target);
    PressAt(screen.x, screen.y);
    std::vector<GameObject*> pressed = Copies("Sparks");
    ASSERT_EQ(1u, pressed.size());
    const Vector3 at = pressed[0]->get_transform()->get_position();
    EXPECT_NEAR(1.0f, at.x, 0.05f);
    EXPECT_NEAR(0.6f, at.y, 0.01f);
    EXPECT_NEAR(2.0f, at.z, 0.05f);
    EXPECT_TRUE(pressed[0]->get_transform()->GetChild(0)->get_gameObject()->get_activeSelf())
        << "the inactive child was switched on";
    DestroyCopies("Sparks");

    // The line march and the random square around the ground.
    std::vector<float> line;
    for (int i = 0; i < 12; ++i)
        line.push_back(demo->SpawnAutomatically()->get_transform()->get_position().x);
    EXPECT_EQ((std::vector<float>{-5, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5}), line);
    demo->lineMode = false;
    for (int i = 0; i < 40; ++i)
    {
        const Vector3 p = demo->SpawnAutomatically()->get_transform()->get_position();
        EXPECT_LE(std::abs(p.x), 5.0f);
        EXPECT_LE(std::abs(p.z), 5.0f);
        EXPECT_NEAR(0.5f, p.y, 1e-4f);
    }
    demo->lineMode = true;
    DestroyCopies("Sparks");
    UIPlayerSupport::StepFrame();

    // Letters typed into the interval never reach it; digits and points do,
    // up to the field's 10 characters.
    Click(Control(demo, kInterval));
    ASSERT_TRUE(TypeOnScreenKeyboard("a5x.B"));
    EXPECT_EQ("1.05.", Text(demo->intervalText));
    ASSERT_TRUE(TypeOnScreenKeyboard("9seconds"));
    EXPECT_EQ("1.05.9", Text(demo->intervalText)) << "cut to 10, then filtered";
    CloseOnScreenKeyboard();

    // The loop from the toolbar: a spawn at once, the next after the interval.
    demo->intervalText = ORVIX_STR("0.5");
    Click(Control(demo, kAutoSpawn));
    EXPECT_TRUE(demo->autoSpawnRunning);
    EXPECT_EQ(1u, Copies("Sparks").size());
    Steps(36);
    EXPECT_EQ(2u, Copies("Sparks").size());
    Click(Control(demo, kAutoSpawn));
    EXPECT_FALSE(demo->autoSpawnRunning);
    Steps(70);
    EXPECT_EQ(2u, Copies("Sparks").size()) << "stopped";
    DestroyCopies("Sparks");

    // An empty interval: the spawn, then the format error ends the loop with
    // the flag still set; two presses start it again.
    demo->intervalText = System::String::get_Empty();
    {
        ReportCapture reports;
        Click(Control(demo, kAutoSpawn));
        EXPECT_EQ(1, reports.CountContaining("FormatException"));
    }
    EXPECT_TRUE(demo->autoSpawnRunning);
    Steps(70);
    EXPECT_EQ(1u, Copies("Sparks").size());
    demo->intervalText = ORVIX_STR("0.5");
    Click(Control(demo, kAutoSpawn));
    Click(Control(demo, kAutoSpawn));
    EXPECT_TRUE(demo->autoSpawnRunning);
    EXPECT_EQ(2u, Copies("Sparks").size());
    Steps(36);
    EXPECT_EQ(3u, Copies("Sparks").size());
    Click(Control(demo, kAutoSpawn));
    DestroyCopies("Sparks");

    // The orbit, ground and slow-motion switches.
    const bool orbiting = TargetOrbiter::orbitEnabled;
    Click(Control(demo, kOrbit));
    EXPECT_EQ(!orbiting, TargetOrbiter::orbitEnabled);
    Click(Control(demo, kOrbit));
    EXPECT_EQ(orbiting, TargetOrbiter::orbitEnabled);
    Click(Control(demo, kGround));
    EXPECT_FALSE(demo->GetComponent<OrvixEngine::Renderer>()->get_enabled());
    Click(Control(demo, kGround));
    EXPECT_TRUE(demo->GetComponent<OrvixEngine::Renderer>()->get_enabled());
    Click(Control(demo, kSlowMotion));
    EXPECT_FLOAT_EQ(0.33f, OrvixEngine::Time::get_timeScale());
    EXPECT_TRUE(demo->slowMotion);
    Click(Control(demo, kSlowMotion));
    EXPECT_FLOAT_EQ(1.0f, OrvixEngine::Time::get_timeScale());

    ASSERT_NO_FATAL_FAILURE(ExpectTheToolbarDrawn(demo));
    InProcessPlayer::Forget();
}

TEST(EffectBrowserPlayer, TheHeightVariantTakesTheFirstMatchingKeysHeight)
{
    ASSERT_NO_FATAL_FAILURE(Start(ORVIX_EFFECT_BROWSER_HEIGHTS_BUNDLE));
    Steps(3);
    auto* demo = UIPlayerSupport::ScriptOfClass<EffectBrowserHeightDemo>("Ground");
    ASSERT_NE(nullptr, demo);

    // The table's heights in order.
    std::vector<float> heights;
    for (auto entry : *demo->spawnHeights)
        heights.push_back(entry.Value);
    EXPECT_EQ((std::vector<float>{0.15f, 1.0f,  1.0f,  2.0f, 1.5f, 2.5f, 1.0f, 1.0f,
                                  1.0f,  0.05f, 0.05f, 2.0f, 1.5f, 1.0f, 2.0f, 1.0f,
                                  0.05f, 0.05f, 0.05f, 2.0f, 1.0f, 1.0f, 2.4f, 0.05f}),
              heights);

    // Every prefab stands at 0.7; the table decides. "Fireworks Burst"
    // starts with two keys and takes the earlier one's height.
    struct Case
    {
        const char* effect;
        float height;
        const char* ground;
    };
    const Case cases[] = {
        {"Fire Small", 0.15f, "Grass Ground"}, {"Fireworks Burst", 0.15f, "Grass Ground"},
        {"Geyser Tall", 2.0f, "Grass Ground"}, {"Shallows", 0.05f, "Water Ground"},
        {"Tide Pool", 0.05f, "Water Ground"},  {"Mist", 0.0f, "Grass Ground"},
    };
    for (int index = 0; index < 6; ++index)
    {
        const Case& c = cases[index];
        demo->currentIndex = (index + 5) % 6;
        demo->ShowNext();
        ASSERT_EQ(c.effect, CurrentName(demo));
        EXPECT_EQ(c.ground, GroundMaterial(demo)) << c.effect;
        GameObject* copy = demo->SpawnCurrent();
        EXPECT_NEAR(c.height, copy->get_transform()->get_position().y, 1e-5f) << c.effect;
        EXPECT_TRUE(copy->get_transform()->GetChild(0)->get_gameObject()->get_activeSelf())
            << c.effect;
        OrvixEngine::Object::DestroyImmediate(copy);
    }

    // The press adds the table's height to the hit point.
    demo->currentIndex = 2;
    const Vector3 screen =
        OrvixEngine::Camera::get_main()->WorldToScreenPoint(Vector3{-1.0f, 0.1f, 1.0f});
    PressAt(screen.x, screen.y);
    std::vector<GameObject*> pressed = Copies("Geyser Tall");
    ASSERT_EQ(1u, pressed.size());
    EXPECT_NEAR(2.1f, pressed[0]->get_transform()->get_position().y, 0.01f);

    // The lower toolbar with its own widths, each control drawn.
    EXPECT_EQ(30.0f, AreaRect(demo, 0).height);
    const std::pair<int, float> widths[] = {{kCaption, 50.0f}, {kPrevious, 20.0f},
                                            {kName, 190.0f},   {kNext, 20.0f},
                                            {kOrbit, 140.0f},  {kAutoSpawn, 140.0f}};
    for (const auto& [control, width] : widths)
        EXPECT_EQ(width, Control(demo, control).width) << control;
    ASSERT_NO_FATAL_FAILURE(ExpectTheToolbarDrawn(demo));
    InProcessPlayer::Forget();
}

// The player program on each demo bundle, as ./run starts it.
TEST(GuiDemoBundles, ThePlayerProgramRunsEachDemoHeadless)
{
    for (const char* bundle : {ORVIX_EFFECT_BROWSER_BUNDLE, ORVIX_EFFECT_BROWSER_HEIGHTS_BUNDLE,
                               ORVIX_MODEL_MENU_BUNDLE})
    {
        SCOPED_TRACE(bundle);
        KelvandorTests::ExpectCleanHeadlessRun(
            KelvandorTests::RunPlayerHeadless(ORVIX_PLAYER_PATH, bundle, 120), 120);
    }
}
} // namespace
