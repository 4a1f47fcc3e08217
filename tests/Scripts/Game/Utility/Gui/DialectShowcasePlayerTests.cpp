// The dialect showcase bundle in the whole player at 60 frames a second of
// game time: the viewer's name comparisons in their four call forms, its
// paged buttons clicked through the GUI event queue, its keys and timer, the
// click spawner's rays and 12 s lifetimes, the camera facer, the frame read
// back, and the player program's headless run.
#include "Platform/ScriptRuntime/BaseLibrary/AsyncResult.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/KeyNames.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Game/Utility/Demos/AnimatorDemoControls.h"
#include "Scripts/Game/Utility/Dialect/SceneScripts.h"
#include "Scripts/Game/Utility/Dialect/ShowcaseViewer.h"
#include "Scripts/Game/Utility/MaterialPropertyAnimator.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GUIElement.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Resources.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Utility/Gui/GuiPlayerSupport.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace DialectShowcaseTests
{
using namespace GuiPlayerSupport;
using Kelvandor::Dialect::CameraFacer;
using Kelvandor::Dialect::ClickSpawner;
using Kelvandor::Dialect::MaterialNameComparison;
using Kelvandor::Dialect::NameComparison;
using Kelvandor::Dialect::ShowcaseViewer;
using OrvixEngine::GameObject;
using OrvixEngine::Vector3;
using UIPlayerSupport::AttachScript;
using UIPlayerSupport::ScriptOfClass;
using UIPlayerSupport::StepFrame;

constexpr int kLeft = 276;
constexpr int kRight = 275;
constexpr int kUp = 273;
constexpr int kDown = 274;
constexpr int kBackdrop = 98;
constexpr int kSpace = 32;
constexpr double kFrame = 1.0 / 60.0;

ShowcaseViewer* StartShowcase()
{
    GuiPlayerSupport::Start(ORVIX_DIALECT_SHOWCASE_BUNDLE);
    Steps(2);
    return ScriptOfClass<ShowcaseViewer>("Viewer");
}

// Down for one frame, up for the next.
void Press(int keyCode)
{
    GetInputManager()->SetKeyState(keyCode, true);
    StepFrame();
    GetInputManager()->SetKeyState(keyCode, false);
    StepFrame();
}

// A primary click at a GUI point (y down), fed to the GUI event queue.
void ClickGUI(float x, float y)
{
    Click(OrvixEngine::Rect{x, y, 0.0f, 0.0f});
}

// The centre of prefab button `row`.
void ClickPrefabRow(int row)
{
    ClickGUI(95.0f, static_cast<float>(row) * 18.0f + 27.0f);
}

std::string Name(OrvixEngine::Object* object)
{
    return object != nullptr ? ScriptStringToUTF8(object->get_name()) : "<none>";
}

GameObject* NewObject(const char* name)
{
    return ScriptNew<GameObject>(ScriptStringNew(name));
}

int CountNamed(const char* name)
{
    int count = 0;
    ScriptArray<GameObject*>* all = OrvixEngine::Object::FindObjectsOfType<GameObject>();
    for (std::int32_t i = 0; i < all->Length(); ++i)
        count += Name(all->At(i)) == name ? 1 : 0;
    return count;
}

template <class F> std::string Raised(F&& call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        return wrapper.what();
    }
    return "";
}

ScriptArray<System::Object*>* Arguments(std::vector<System::Object*> values)
{
    auto* array = ScriptArrayNew<System::Object*>(static_cast<std::int32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        array->At(static_cast<std::int32_t>(i)) = values[i];
    return array;
}

// The sorted lists; the invariant order (case after letters, unlike the
// ordinal one); the argument-array form's index and cast errors and its
// boxed result; the asynchronous pair; and the refused native pointers.
TEST(DialectShowcasePlayer, TheComparisonsSortByTheInvariantOrderInEveryCallForm)
{
    ShowcaseViewer* viewer = StartShowcase();
    ASSERT_NE(nullptr, viewer);
    std::vector<std::string> prefabs;
    for (std::int32_t i = 0; i < viewer->showcasePrefabs->Length(); ++i)
        prefabs.push_back(Name(viewer->showcasePrefabs->At(i)));
    EXPECT_EQ((std::vector<std::string>{"Block_Small", "Crate_Red", "Pillar_Tall", "Slab_Wide",
                                        "Sparks"}),
              prefabs);
    EXPECT_EQ("Show_Chalk", Name(viewer->showcaseMaterials->At(0)));
    EXPECT_EQ("Show_Jade", Name(viewer->showcaseMaterials->At(1)));

    GameObject* apple = NewObject("apple");
    GameObject* banana = NewObject("Banana");
    auto* byName =
        ScriptDelegateNew<NameComparison, &ShowcaseViewer::CompareGameObjectNames>(nullptr);
    EXPECT_LT(byName->Invoke(apple, banana), 0) << "invariant, not ordinal";
    EXPECT_GT(byName->Invoke(banana, apple), 0);
    EXPECT_EQ(0, byName->Invoke(apple, apple));

    System::Object* boxed = byName->DynamicInvoke(Arguments({apple, banana}));
    EXPECT_EQ(byName->Invoke(apple, banana), ScriptUnbox<std::int32_t>(boxed));
    EXPECT_EQ("System.IndexOutOfRangeException: Index was outside the bounds of the array.",
              Raised([&] { byName->DynamicInvoke(Arguments({apple})); }));
    OrvixEngine::Material* chalk = viewer->showcaseMaterials->At(0);
    EXPECT_EQ(0u, Raised(
                      [&] {
                          byName->DynamicInvoke(Arguments({apple, chalk}));
                      })
                      .find("System.InvalidCastException"));

    System::IAsyncResult* pending = byName->BeginInvoke(banana, apple, nullptr, nullptr);
    EXPECT_EQ(byName->Invoke(banana, apple), byName->EndInvoke(pending));

    auto* byMaterial =
        ScriptDelegateNew<MaterialNameComparison, &ShowcaseViewer::CompareMaterialNames>(nullptr);
    EXPECT_LT(byMaterial->Invoke(chalk, viewer->showcaseMaterials->At(1)), 0);
    using System::Runtime::InteropServices::Marshal;
    EXPECT_EQ("System.NotSupportedException: Cannot marshal type 'OrvixEngine.GameObject'.",
              Raised([&] { Marshal::GetFunctionPointerForDelegate(byName); }));
    EXPECT_EQ("System.NotSupportedException: Cannot marshal type 'OrvixEngine.Material'.",
              Raised([&] { Marshal::GetFunctionPointerForDelegate(byMaterial); }));
    OrvixEngine::Object::DestroyImmediate(apple);
    OrvixEngine::Object::DestroyImmediate(banana);
    InProcessPlayer::Forget();
}

// 25 prefabs in pages of 10: last page 2, the page buttons step 0, 1, 2 and
// wrap both ways with the label drawn "Page 1 of 3" to "Page 3 of 3", the
// last page has five buttons; 10 prefabs have no page buttons.
TEST(DialectShowcasePlayer, TwentyFivePrefabsMakeThreePagesAndTheLastHasFiveButtons)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    ShowcaseViewer* viewer = StartShowcase();
    ASSERT_NE(nullptr, viewer);
    ReportCapture reports;
    GameObject* original = viewer->showcasePrefabs->At(0);
    auto* many = ScriptArrayNew<GameObject*>(25);
    for (std::int32_t i = 0; i < 25; ++i)
    {
        GameObject* copy = OrvixEngine::Object::Instantiate<GameObject>(original);
        copy->set_name(
            ScriptStringNew((std::string(i < 10 ? "P0" : "P") + std::to_string(i)).c_str()));
        copy->SetActive(false);
        many->At(24 - i) = copy; // sorted back into order by the start-up
    }
    viewer->showcasePrefabs = many;
    viewer->pageSize = 10;
    viewer->spawnOnStart = false;
    viewer->Start();
    EXPECT_EQ(2, viewer->lastPage);
    EXPECT_EQ("P00", Name(many->At(0)));
    EXPECT_EQ(0, viewer->pageIndex);

    // The label under the page buttons, as the frame after each step lays
    // it out for drawing (without the "Page >" button's caption).
    const auto drawnPageLabel = []
    {
        DrawnTexts drawn;
        StepFrame();
        std::vector<std::string> texts = drawn.StartingWith("Page ");
        std::erase(texts, "Page >");
        return texts;
    };
    const float pageRow = 10 * 18.0f + 27.0f;
    std::vector<int> pages;
    std::vector<std::vector<std::string>> labels{drawnPageLabel()};
    for (int i = 0; i < 3; ++i)
    {
        ClickGUI(132.0f, pageRow); // next page
        pages.push_back(viewer->pageIndex);
        labels.push_back(drawnPageLabel());
    }
    EXPECT_EQ((std::vector<int>{1, 2, 0}), pages) << "pages 1 to 3 of 3, then back to the first";
    using Texts = std::vector<std::string>;
    EXPECT_EQ(
        (std::vector<Texts>{{"Page 1 of 3"}, {"Page 2 of 3"}, {"Page 3 of 3"}, {"Page 1 of 3"}}),
        labels);
    ClickGUI(57.0f, pageRow); // previous page from the first
    EXPECT_EQ(2, viewer->pageIndex);

    ClickPrefabRow(4);
    EXPECT_EQ(24, viewer->prefabIndex);
    EXPECT_EQ("P24(Clone)", Name(viewer->shownInstance));
    GameObject* shown = viewer->shownInstance;
    ClickPrefabRow(5);
    EXPECT_EQ(24, viewer->prefabIndex) << "no sixth button on the last page";
    EXPECT_EQ(shown, viewer->shownInstance);

    auto* ten = ScriptArrayNew<GameObject*>(10);
    for (std::int32_t i = 0; i < 10; ++i)
        ten->At(i) = many->At(i);
    viewer->showcasePrefabs = ten;
    viewer->pageIndex = 0;
    viewer->Start();
    EXPECT_EQ(0, viewer->lastPage);
    ClickGUI(132.0f, pageRow);
    EXPECT_EQ(0, viewer->pageIndex) << "no page buttons";
    ClickPrefabRow(9);
    EXPECT_EQ(9, viewer->prefabIndex);
    EXPECT_TRUE(reports.Messages().empty()) << reports.Messages().front();

    viewer->pageSize = 0;
    EXPECT_EQ("System.DivideByZeroException: Attempted to divide by zero.",
              Raised([&] { viewer->Start(); }));
    InProcessPlayer::Forget();
}

// The first prefab is described with number 1 at start-up; "left" from no
// prefab shows the last, "right" the first; "up" from no material chooses
// the first, "down" the last; "b" steps the backdrop the camera blends to.
TEST(DialectShowcasePlayer, TheKeysStepPrefabsMaterialsAndBackdropsFromTheirStartIndices)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    ShowcaseViewer* viewer = StartShowcase();
    ASSERT_NE(nullptr, viewer);
    ReportCapture reports;
    EXPECT_EQ(0, viewer->prefabIndex);
    EXPECT_EQ("1 of 5\nBlock Small\n12 triangles", ScriptStringToUTF8(viewer->infoText));
    EXPECT_EQ("Block_Small(Clone)", Name(viewer->shownInstance));

    viewer->prefabIndex = -1;
    Press(kLeft);
    EXPECT_EQ(4, viewer->prefabIndex);
    EXPECT_EQ("Particle effect\nPrefab 5 of 5\nSparks\nPlayed with its children",
              ScriptStringToUTF8(viewer->infoText));
    EXPECT_EQ(1, CountNamed("Sparks(Clone)")) << "the earlier instance went";
    EXPECT_EQ(0, CountNamed("Block_Small(Clone)"));
    viewer->prefabIndex = -1;
    Press(kRight);
    EXPECT_EQ(0, viewer->prefabIndex);
    EXPECT_EQ("1 of 5\nBlock Small\n12 triangles", ScriptStringToUTF8(viewer->infoText));

    Press(kUp);
    EXPECT_EQ(0, viewer->materialIndex);
    EXPECT_EQ("Show_Chalk", Name(viewer->overrideMaterial));
    EXPECT_EQ(viewer->overrideMaterial,
              viewer->shownInstance->GetComponent<OrvixEngine::Renderer>()->get_sharedMaterial());
    viewer->materialIndex = -1;
    Press(kDown);
    EXPECT_EQ(1, viewer->materialIndex);
    EXPECT_EQ("Show_Jade", Name(viewer->overrideMaterial));

    // A material button (pages of three: below row 3 + 4) chooses without
    // moving the keys' index.
    ClickGUI(95.0f, (0 + 3) * 18.0f + 72.0f + 9.0f);
    EXPECT_EQ("Show_Chalk", Name(viewer->overrideMaterial));
    EXPECT_EQ(1, viewer->materialIndex);
    EXPECT_EQ(viewer->overrideMaterial,
              viewer->shownInstance->GetComponent<OrvixEngine::Renderer>()->get_sharedMaterial());

    Press(kBackdrop);
    EXPECT_EQ(1, viewer->backdropIndex);
    Steps(180);
    const OrvixEngine::Color wanted = viewer->backdropColors->At(1);
    const OrvixEngine::Color now = OrvixEngine::Camera::get_main()->get_backgroundColor();
    EXPECT_NEAR(wanted.r, now.r, 1e-3f);
    EXPECT_NEAR(wanted.b, now.b, 1e-3f);
    Press(kBackdrop);
    Press(kBackdrop);
    EXPECT_EQ(0, viewer->backdropIndex) << "wrapped after the third colour";

    // Space hides the buttons and the badge; the badge keeps the right edge.
    ASSERT_NE(nullptr, viewer->cornerBadge);
    const float badgeWidth = static_cast<float>(viewer->cornerBadge->get_texture()->get_width());
    EXPECT_EQ(kWidth - badgeWidth, viewer->cornerBadge->get_pixelInset().x);
    EXPECT_EQ(32.0f, viewer->cornerBadge->get_pixelInset().width) << "the rest kept";
    Press(kSpace);
    EXPECT_FALSE(viewer->guiVisible);
    EXPECT_FALSE(viewer->cornerBadge->get_enabled());
    Press(kSpace);
    EXPECT_TRUE(viewer->guiVisible);
    EXPECT_TRUE(viewer->cornerBadge->get_enabled());

    // The info toggle (at 185, 20) turns the info label on, drawn in the
    // scene's style.
    EXPECT_NE(nullptr, viewer->infoStyle);
    ClickGUI(190.0f, 32.0f);
    EXPECT_TRUE(viewer->showInfo);
    Steps(2);

    viewer->AppendExtraLines();
    EXPECT_NE(std::string::npos,
              ScriptStringToUTF8(viewer->infoText).find("\nB: next backdrop colour"));
    EXPECT_EQ("ab", ScriptStringToUTF8(ShowcaseViewer::TrimmedCaption(ScriptStringNew("a--b--"),
                                                                      ScriptStringNew("--"))))
        << "both occurrences go";
    EXPECT_TRUE(reports.Messages().empty()) << reports.Messages().front();
    InProcessPlayer::Forget();
}

// An interval of 2.5 s shows the next prefab every 2.5 s, first 2.5 s after
// start-up; an interval of 0 never does.
TEST(DialectShowcasePlayer, TheTimerShowsTheNextPrefabEveryIntervalAndZeroNever)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    ShowcaseViewer* viewer = StartShowcase();
    ASSERT_NE(nullptr, viewer);
    auto make = [viewer](const char* name, float seconds)
    {
        GameObject* owner = NewObject(name);
        auto* timed =
            AttachScript<ShowcaseViewer>(*static_cast<Orvix::GameObject*>(owner->GetCachedPtr()));
        timed->showcasePrefabs = viewer->showcasePrefabs;
        timed->backdropColors = viewer->backdropColors;
        timed->spawnOnStart = false;
        timed->autoAdvanceSeconds = seconds;
        return timed;
    };
    ShowcaseViewer* timed = make("Timed", 2.5f);
    ShowcaseViewer* still = make("Still", 0.0f);
    ASSERT_TRUE(timed != nullptr && still != nullptr);
    StepFrame(); // their Start
    const float start = OrvixEngine::Time::get_time();
    std::vector<float> shownAt;
    std::int32_t index = timed->prefabIndex;
    while (OrvixEngine::Time::get_time() - start < 8.0f)
    {
        StepFrame();
        if (timed->prefabIndex != index)
            shownAt.push_back(OrvixEngine::Time::get_time() - start);
        index = timed->prefabIndex;
    }
    ASSERT_EQ(3u, shownAt.size());
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(2.5 * static_cast<double>(i + 1), shownAt[i], 1.5 * kFrame) << i;
    EXPECT_EQ(2, timed->prefabIndex);
    EXPECT_EQ(-1, still->prefabIndex);
    InProcessPlayer::Forget();
}

// A click on the sky spawns nothing; two clicks on the ground half a second
// apart spawn a pebble at each hit, each gone 12 s after its own click.
TEST(DialectShowcasePlayer, ClicksSpawnWhereTheRayHitsAndEachSpawnGoesTwelveSecondsLater)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    ASSERT_NE(nullptr, StartShowcase());
    ReportCapture reports;
    GetInputManager()->SetMousePosition(Vector2f(512.0f, 752.0f));
    Press(kKeyCodeMouse0);
    EXPECT_EQ(0, CountNamed("Pebble(Clone)")) << "the ray hits nothing within 200";

    GetInputManager()->SetMousePosition(Vector2f(512.0f, 128.0f));
    Press(kKeyCodeMouse0);
    const float first = OrvixEngine::Time::get_time();
    ASSERT_EQ(1, CountNamed("Pebble(Clone)"));
    OrvixEngine::GameObject* pebble =
        OrvixEngine::GameObject::Find(ScriptStringNew("Pebble(Clone)"));
    const Vector3 at = pebble->get_transform()->get_position();
    EXPECT_NEAR(0.0f, at.y, 1e-3f) << "on the ground's top face";
    EXPECT_EQ(0.0f, pebble->get_transform()->get_rotation().x);
    Steps(28);
    Press(kKeyCodeMouse0);
    const float second = OrvixEngine::Time::get_time();
    EXPECT_EQ(2, CountNamed("Pebble(Clone)"));

    auto until = [](float time)
    {
        while (OrvixEngine::Time::get_time() < time)
            StepFrame();
    };
    until(first + 12.0f - 0.1f);
    EXPECT_EQ(2, CountNamed("Pebble(Clone)"));
    until(first + 12.0f + 0.1f);
    EXPECT_EQ(1, CountNamed("Pebble(Clone)"));
    until(second + 12.0f - 0.1f);
    EXPECT_EQ(1, CountNamed("Pebble(Clone)"));
    until(second + 12.0f + 0.1f);
    EXPECT_EQ(0, CountNamed("Pebble(Clone)"));
    EXPECT_TRUE(reports.Messages().empty()) << reports.Messages().front();

    // A prefab's transform spawns a copy that is not exactly a game object:
    // the cast fails and the copy is never scheduled for destruction.
    auto* spawner = ScriptOfClass<ClickSpawner>("Spawner");
    ASSERT_NE(nullptr, spawner);
    spawner->spawnPrefab = ScriptCast<GameObject>(spawner->spawnPrefab)->get_transform();
    Press(kKeyCodeMouse0);
    EXPECT_EQ(1, reports.CountContaining("InvalidCastException"));
    EXPECT_EQ(1, CountNamed("Pebble(Clone)"));
    until(OrvixEngine::Time::get_time() + 13.0f);
    EXPECT_EQ(1, CountNamed("Pebble(Clone)"));
    InProcessPlayer::Forget();
}

// The sign follows the moving camera; a facer that aimed once at start-up
// keeps that orientation.
TEST(DialectShowcasePlayer, TheFacerFollowsTheCameraUnlessItAimedOnceAtStart)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    ASSERT_NE(nullptr, StartShowcase());
    GameObject* sign = OrvixEngine::GameObject::Find(ScriptStringNew("Sign"));
    ASSERT_NE(nullptr, sign);
    GameObject* fixed = NewObject("Fixed");
    fixed->get_transform()->set_position(Vector3{-2.0f, 1.0f, 0.0f});
    auto* once = AttachScript<CameraFacer>(*static_cast<Orvix::GameObject*>(fixed->GetCachedPtr()));
    ASSERT_NE(nullptr, once);
    once->aimOnceAtStart = true;
    StepFrame();
    OrvixEngine::Transform* camera = OrvixEngine::Camera::get_main()->get_transform();
    auto facing = [camera](GameObject* object)
    {
        Vector3 to = camera->get_position() - object->get_transform()->get_position();
        const Vector3 forward = object->get_transform()->get_forward();
        return Vector3::Dot(forward, to) / to.get_magnitude();
    };
    EXPECT_NEAR(1.0f, facing(sign), 1e-4f);
    EXPECT_NEAR(1.0f, facing(fixed), 1e-4f);
    const OrvixEngine::Quaternion kept = fixed->get_transform()->get_rotation();

    camera->set_position(Vector3{4.0f, 3.0f, -2.0f});
    StepFrame();
    EXPECT_NEAR(1.0f, facing(sign), 1e-4f) << "followed";
    EXPECT_LT(facing(fixed), 0.99f);
    const OrvixEngine::Quaternion now = fixed->get_transform()->get_rotation();
    EXPECT_EQ(kept.x, now.x);
    EXPECT_EQ(kept.y, now.y);
    EXPECT_EQ(kept.w, now.w);
    InProcessPlayer::Forget();
}

// The picture button at the bottom left sends "PlayBoth" to the canvas's
// sequencer: both raw images' animators run their described curves together.
TEST(DialectShowcasePlayer, ThePlayButtonPlaysBothAnimatorsOfTheSequencer)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    ASSERT_NE(nullptr, StartShowcase());
    ReportCapture reports;
    auto* sequencer = ScriptOfClass<Kelvandor::AnimatorSequencer>("Canvas");
    ASSERT_NE(nullptr, sequencer);
    ASSERT_NE(nullptr, ScriptOfClass<Kelvandor::AnimatorDebugPanel>("Animated Image"));
    Kelvandor::MaterialPropertyAnimator* animators[] = {sequencer->firstAnimator,
                                                        sequencer->secondAnimator};
    for (Kelvandor::MaterialPropertyAnimator* animator : animators)
    {
        ASSERT_NE(nullptr, animator);
        // The described rising line, read from the bundle.
        ASSERT_NE(nullptr, animator->curve);
        EXPECT_EQ(2, animator->curve->get_length());
        EXPECT_FLOAT_EQ(0.25f, animator->curve->Evaluate(0.25f));
        EXPECT_EQ(0.0f, animator->value);
    }
    EXPECT_NE(animators[0], animators[1]);
    GetInputManager()->SetMousePosition(Vector2f(16.0f, 16.0f));
    Press(kKeyCodeMouse0);
    Steps(43); // 0.75 s of the 1.5 s runs
    for (Kelvandor::MaterialPropertyAnimator* animator : animators)
        EXPECT_NEAR(0.5f, animator->value, 0.05f);
    EXPECT_TRUE(reports.Messages().empty()) << reports.Messages().front();
    InProcessPlayer::Forget();
}

// A frame read back shows the GUI's buttons over the backdrop in the prefab
// list (on the Mesa surface), and the player program runs the demo headless.
TEST(DialectShowcasePlayer, TheListIsDrawnAndThePlayerProgramRunsTheDemoHeadless)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    ASSERT_NE(nullptr, StartShowcase());
    Steps(60);
    const FramePixels frame;
    ASSERT_TRUE(frame.IsValid());
    const OrvixEngine::Color clear = OrvixEngine::Camera::get_main()->get_backgroundColor();
    auto differs = [&](int x, int y)
    {
        const UIPlayerSupport::Rgba p = frame.At(x, kHeight - 1 - y);
        return std::abs(p.r - clear.r * 255.0f) > 24.0f || std::abs(p.b - clear.b * 255.0f) > 24.0f;
    };
    int inList = 0;
    for (int y = 18; y < 18 + 3 * 18; ++y)
        for (int x = 20; x < 170; ++x)
            inList += differs(x, y) ? 1 : 0;
    EXPECT_GT(inList, 150 * 54 / 2) << "the three buttons of the first page";
    InProcessPlayer::Forget();

    const KelvandorTests::HeadlessPlayerRun run =
        KelvandorTests::RunPlayerHeadless(ORVIX_PLAYER_PATH, ORVIX_DIALECT_SHOWCASE_BUNDLE, 120);
    KelvandorTests::ExpectCleanHeadlessRun(run, 120);
}
} // namespace DialectShowcaseTests
