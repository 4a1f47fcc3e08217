// The scene actions demo in the whole player on the headless screen, on the
// capture clock of 60 frames a second: the gate's sign after the crate's
// fall, the scheduled show, hide and destroy, the handheld content, the
// menu caption, the frame-rate and heap texts, the crate picture sized to a
// 1920-pixel-wide window and read back at its corner on Mesa; and the player
// program's headless run of the demo.
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Services/SceneManager/LoadedLevelState.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Text/GUIText.h"
#include "Scripts/Game/Utility/Display/FrameReadouts.h"
#include "Scripts/Game/Utility/Display/RenderTuning.h"
#include "Scripts/Game/Utility/Display/TexturePlacement.h"
#include "Scripts/Game/Utility/Input/VirtualInputRegistry.h"
#include "Scripts/Game/Utility/Scene/ActivationSwitches.h"
#include "Scripts/Game/Utility/Scene/EditingLock.h"
#include "Scripts/Game/Utility/Scene/TimedActions.h"
#include "Scripts/Game/Utility/Scene/TriggerActionRelay.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GUIElement.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::GameObject;
using OrvixEngine::Object;
using namespace UIPlayerSupport;

// The window's width sets the picture's scale: at 1920 the 512-pixel picture comes out at 256. The
// height of 240 is less than that, so the picture is cut off at the window's edge and the pixel
// loop has to stop there.
constexpr int kWideWidth = 1920;
constexpr int kWideHeight = 240;

// With the capture rate at 60 a frame is worth 1/60 s of game time, so 30 steps are half a second
// however long they really take.
void Steps(int frames)
{
    for (int i = 0; i < frames; ++i)
        StepFrame();
}

// A missing text gives a readable placeholder instead of a crash. It does not begin with a digit,
// so HoldsARate rejects it.
std::string Shown(OrvixEngine::GUIText* text)
{
    return text != nullptr
               ? static_cast<TextRenderingPrivate::GUIText*>(text->GetCachedPtr())->m_Text
               : "<no text>";
}

// Starts with a digit and ends in " FPS".
bool HoldsARate(const std::string& text)
{
    // The length is tested before the comparison because size() - 4 would wrap around for a
    // shorter string and compare would throw.
    return !text.empty() && text[0] >= '0' && text[0] <= '9' && text.size() > 4 &&
           text.compare(text.size() - 4, 4, " FPS") == 0;
}

// Sums the red, green and blue differences, so a pixel counts as changed whichever channel moved;
// alpha is not compared.
int Difference(Rgba a, Rgba b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST(SceneActionsPlayer, TheDemosActionsAndReadOutsFollowTheClock)
{
    InProcessPlayer::Start(ORVIX_SCENE_ACTIONS_BUNDLE, kWideWidth, kWideHeight);
    // A fatal check inside Start returns from Start only, so the test has to look for it here and
    // stop by itself.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // Fixes the game time of a frame at 1/60 s, which is what lets the step counts below be read
    // as seconds.
    GetTimeManager()->SetCaptureFramerate(60);
    auto* relay = ScriptOfClass<Kelvandor::TriggerActionRelay>("Gate");
    auto* schedule = ScriptOfClass<Kelvandor::ScheduledActionList>("Schedule");
    auto* handheld = ScriptOfClass<Kelvandor::DeviceClassContentSwitch>("Handheld Switch");
    auto* desktop = ScriptOfClass<Kelvandor::DeviceClassContentSwitch>("Desktop Switch");
    auto* menu = ScriptOfClass<Kelvandor::CycleActivationMenu>("Menu");
    auto* readout = ScriptOfClass<Kelvandor::FrameRateReadout>("Frame Rate Text");
    auto* readoutUI = ScriptOfClass<Kelvandor::FrameRateReadoutUI>("Rate Label");
    auto* heap = ScriptOfClass<Kelvandor::FrameStatsText>("Heap Text");
    auto* scaler = ScriptOfClass<Kelvandor::GuiTextureScaler>("Crate Picture");
    // The pointers are used without further checks from here on, so one missing object has to end
    // the test.
    ASSERT_TRUE(relay && schedule && handheld && desktop && menu && readout && readoutUI && heap &&
                scaler);
    auto* sign = ScriptCast<GameObject>(relay->subject);
    // Entry 0's object is the one shown and later hidden; entry 2's is the one destroyed.
    GameObject* scheduled = schedule->schedule->items->At(0)->subject;
    GameObject* doomed = schedule->schedule->items->At(2)->subject;
    EXPECT_FALSE(sign->get_activeSelf());
    EXPECT_FALSE(scheduled->get_activeSelf());

    Steps(2);
    // The two switches must come out opposite: the handheld content on and the desktop content
    // off.
    EXPECT_TRUE(handheld->content->At(0)->get_activeSelf());
    EXPECT_FALSE(desktop->content->At(0)->get_activeSelf());
    EXPECT_EQ("Rig A", Shown(menu->caption));
    OrvixEngine::Rect inset = scaler->GetComponent<OrvixEngine::GUITexture>()->get_pixelInset();
    EXPECT_FLOAT_EQ(256.0f, inset.width) << "half the picture's 512 pixels";
    EXPECT_FLOAT_EQ(256.0f, inset.height);
    // Saved by the data builder, loaded by the player.
    EXPECT_TRUE(ScriptOfClass<Kelvandor::EditingLock>("Locked Prop")->editLocked);

    // Together with the two frames above this makes 42, or 42 / 60 = 0.7 s. The later step counts
    // add up in the same way to 90, 150 and 190 frames.
    Steps(40); // 0.7 s
    EXPECT_NE(std::string::npos,
              Shown(heap->GetComponent<OrvixEngine::GUIText>()).find("Heap in use: "));

    Steps(48); // 1.5 s
    EXPECT_TRUE(sign->get_activeSelf()) << "the crate has fallen through the gate";
    EXPECT_TRUE(scheduled->get_activeSelf());
    // op_Implicit asks whether the engine object is still alive. The script pointer stays non-null
    // after a destroy, so a plain null test would miss it.
    EXPECT_TRUE(Object::op_Implicit(doomed));
    Steps(60); // 2.5 s
    EXPECT_FALSE(scheduled->get_activeSelf());
    EXPECT_TRUE(Object::op_Implicit(doomed));
    Steps(40); // 3.2 s
    EXPECT_FALSE(Object::op_Implicit(doomed));

    // The picture's pixels fill its corner square and nothing beyond it.
    const ScreenPixels shown;
    ASSERT_TRUE(shown.IsValid());
    // Only the picture is switched off between the two captures, so the pixels that differ in its
    // corner are the ones it had drawn. The step is needed for the change to reach the screen.
    scaler->GetComponent<OrvixEngine::GUITexture>()->set_enabled(false);
    StepFrame();
    const ScreenPixels hidden;
    ASSERT_TRUE(hidden.IsValid());
    int changedInside = 0;
    int total = 0;
    // Samples every 8 pixels and keeps 8 away from the edges of the 256-pixel square. The window's
    // height ends y at 232, which leaves 29 rows of 30 samples, 870 in total.
    for (int y = 8; y < 248 && y < kWideHeight; y += 8)
        for (int x = 8; x < 248; x += 8)
        {
            // Differences of up to 24 over the three channels are not counted as a change.
            changedInside += Difference(shown.At(x, y), hidden.At(x, y)) > 24 ? 1 : 0;
            ++total;
        }
    // More than half of the samples have to change, not all of them, so picture pixels that
    // resemble the background do no harm.
    EXPECT_GT(changedInside * 2, total) << changedInside << " of " << total;
    // Below the texts, which change from frame to frame.
    int changedOutside = 0;
    // x = 300 is 44 pixels past the picture's right edge at 256, so hiding it must leave this
    // column alone.
    for (int y = 8; y < 96; y += 8)
        changedOutside += Difference(shown.At(300, y), hidden.At(300, y)) > 24 ? 1 : 0;
    EXPECT_EQ(0, changedOutside);

    // The read-outs follow real time: frames until half a second of it has
    // passed since their start (bounded by a frame count, not a clock).
    for (int frame = 0; frame < 100000 && !HoldsARate(Shown(readout->label)); ++frame)
        StepFrame();
    EXPECT_TRUE(HoldsARate(Shown(readout->label))) << Shown(readout->label);
    // The second read-out gets a frame limit of its own. If no rate turns up, the loop ends and
    // the check below fails instead of the test hanging.
    for (int frame = 0;
         frame < 100000 && !HoldsARate(ScriptStringToUTF8(readoutUI->label->get_text())); ++frame)
        StepFrame();
    EXPECT_TRUE(HoldsARate(ScriptStringToUTF8(readoutUI->label->get_text())));
}

// The log callback is a plain function with no argument for the caller's data, so the lines are
// gathered in shared storage.
std::vector<std::string>& LoggedLines()
{
    static std::vector<std::string> lines;
    return lines;
}
void CollectLine(const char* message, const char*, LogType)
{
    LoggedLines().emplace_back(message != nullptr ? message : "");
}

// The lines logged while the swap runs.
const std::vector<std::string>& SwapLogging(Kelvandor::MaterialShaderSwap* swap)
{
    // The list is cleared first and the callback taken away afterwards, so it holds the lines of
    // this swap alone. The result refers to that same list, and the next swap overwrites it.
    LoggedLines().clear();
    SetLogTypeCallback(&CollectLine, false);
    swap->SwapAll();
    SetLogTypeCallback(nullptr, false);
    return LoggedLines();
}

OrvixEngine::Renderer* RendererOf(GameObject* owner)
{
    return ScriptNullCheck(owner)->GetComponent<OrvixEngine::Renderer>();
}

TEST(SceneActionsPlayer, TheShaderSwapCopiesEachMatchingMaterialOnceAndLaterRulesSeeTheCopies)
{
    InProcessPlayer::Start(ORVIX_SCENE_ACTIONS_BUNDLE, kScreenWidth, kScreenHeight);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(60);
    Steps(2);
    auto* schedule = ScriptOfClass<Kelvandor::ScheduledActionList>("Schedule");
    auto* handheld = ScriptOfClass<Kelvandor::DeviceClassContentSwitch>("Handheld Switch");
    ASSERT_TRUE(schedule && handheld);
    // The two renderers belong to the box that the schedule would destroy later and to the
    // handheld content. After two frames both still exist, and their names are in the expected log
    // lines.
    OrvixEngine::Renderer* first = RendererOf(schedule->schedule->items->At(2)->subject);
    OrvixEngine::Renderer* second = RendererOf(handheld->content->At(0));
    OrvixEngine::Shader* diffuse = first->get_sharedMaterial()->get_shader();
    OrvixEngine::Shader* panel = OrvixEngine::Shader::Find(ORVIX_STR("UI/Default"));
    OrvixEngine::Shader* lettering = OrvixEngine::Shader::Find(ORVIX_STR("Hidden/Internal-Halo"));
    // A shader that was not found would make a rule match something else, so both lookups must
    // succeed first.
    ASSERT_TRUE(Object::op_Implicit(panel));
    ASSERT_TRUE(Object::op_Implicit(lettering));
    // Shaders no other renderer of the demo draws with.
    auto* shared = ScriptNew<OrvixEngine::Material>(panel);
    shared->set_name(ORVIX_STR("Panel"));
    first->set_sharedMaterial(shared);
    second->set_sharedMaterial(shared);

    auto* swap =
        ScriptNew<GameObject>(ORVIX_STR("Swapper"))->AddComponent<Kelvandor::MaterialShaderSwap>();
    auto rule = [](OrvixEngine::Shader* from, OrvixEngine::Shader* to)
    {
        auto* made = ScriptNew<Kelvandor::ShaderSwapRule>();
        made->fromShader = from;
        made->toShader = to;
        return made;
    };
    // A single rule, from the panel shader to the one the box had at first. Two slots are replaced
    // but only one material is created.
    swap->rules->items = ScriptArrayNew<Kelvandor::ShaderSwapRule*>(1);
    swap->rules->items->At(0) = rule(panel, diffuse);
    SwapLogging(swap);
    EXPECT_EQ(first->get_sharedMaterial(), second->get_sharedMaterial()) << "one copy for both";
    EXPECT_NE(shared, first->get_sharedMaterial());
    EXPECT_EQ(diffuse, first->get_sharedMaterial()->get_shader());
    EXPECT_EQ(panel, shared->get_shader()) << "the source is left as it was";
    // In the order in which they are logged. Each entry is just a part of its line, because the
    // renderer count before and the shader text after it are not fixed here.
    std::vector<std::string> expected = {"renderers found for the shader swap",
                                         "Shader swap: Doomed Box slot 0 gets Panel(Clone)",
                                         "Shader swap: Handheld Content slot 0 gets Panel(Clone)",
                                         "2 material slots replaced",
                                         "1 materials created",
                                         "Panel (UI/Default) copied as Panel(Clone) ("};
    std::vector<std::string> lines;
    // Other parts of the engine may log during the swap, so only lines with the swap's own wording
    // are kept. The search is case-sensitive, hence the two spellings.
    for (const std::string& line : LoggedLines())
        if (line.find("shader swap") != std::string::npos ||
            line.find("Shader swap") != std::string::npos ||
            line.find("replaced") != std::string::npos ||
            line.find("created") != std::string::npos ||
            line.find("copied as") != std::string::npos)
            lines.push_back(line);
    // The counts must agree before the loop below, which uses one index for both lists.
    ASSERT_EQ(expected.size(), lines.size()) << ::testing::PrintToString(LoggedLines());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(std::string::npos, lines[i].find(expected[i])) << lines[i];

    // A later rule whose source is an earlier rule's target swaps the copy again.
    auto* again = ScriptNew<OrvixEngine::Material>(panel);
    first->set_sharedMaterial(again);
    second->set_sharedMaterial(again);
    swap->rules->items = ScriptArrayNew<Kelvandor::ShaderSwapRule*>(2);
    // The first rule turns the material into a copy with the second shader, and the next rule
    // matches that copy and turns it back. That is 2 slots twice, so 4 replaced and 2 materials
    // created, and the renderers end on the shader they began with.
    swap->rules->items->At(0) = rule(panel, lettering);
    swap->rules->items->At(1) = rule(lettering, panel);
    SwapLogging(swap);
    EXPECT_EQ(panel, first->get_sharedMaterial()->get_shader());
    EXPECT_EQ(first->get_sharedMaterial(), second->get_sharedMaterial());
    // Counts the two summary lines, the first compared whole and the second by its beginning. The
    // sum is 2 when both are logged once.
    int created = 0;
    for (const std::string& line : LoggedLines())
        created +=
            line == "2 materials created" || line.find("4 material slots replaced") == 0 ? 1 : 0;
    EXPECT_EQ(2, created) << ::testing::PrintToString(LoggedLines());
}

// The window's main texture scale and offset as last set.
std::vector<OrvixEngine::Vector2>& ScalesSet()
{
    static std::vector<OrvixEngine::Vector2> scales;
    return scales;
}
using SetTextureScaleBody = void (*)(OrvixEngine::Material*, System::String*,
                                     OrvixEngine::Vector2*);
// Must be set before the recorder is registered, because the recorder calls it without a check.
SetTextureScaleBody g_RealSetTextureScale;
constexpr const char* kSetTextureScale = "OrvixEngine.Material::INTERNAL_CALL_SetTextureScale("
                                         "OrvixEngine.Material,System.String,OrvixEngine."
                                         "Vector2&)";
void RecordTextureScale(OrvixEngine::Material* material, System::String* name,
                        OrvixEngine::Vector2* scale)
{
    // The scale is noted and then passed on, so the material really changes and the scene behaves
    // as it would without the recorder.
    ScalesSet().push_back(*scale);
    g_RealSetTextureScale(material, name, scale);
}

TEST(SceneActionsPlayer, AScreenWindowShowsThePartOfTheReferenceBehindIt)
{
    InProcessPlayer::Start(ORVIX_SCENE_ACTIONS_BUNDLE, kScreenWidth, kScreenHeight);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The real body, resolved by its short name, behind a recorder.
    g_RealSetTextureScale = reinterpret_cast<SetTextureScaleBody>(const_cast<void*>(
        ResolveInternalCall("OrvixEngine.Material::INTERNAL_CALL_SetTextureScale")));
    // Resolving comes before registering: afterwards the name could lead to the recorder, which
    // would then call itself without end.
    ASSERT_NE(nullptr, g_RealSetTextureScale);
    RegisterInternalCall(kSetTextureScale, reinterpret_cast<const void*>(&RecordTextureScale));
    GetTimeManager()->SetCaptureFramerate(60);
    Steps(2);
    auto* handheld = ScriptOfClass<Kelvandor::DeviceClassContentSwitch>("Handheld Switch");
    auto* desktop = ScriptOfClass<Kelvandor::DeviceClassContentSwitch>("Desktop Switch");
    ASSERT_TRUE(handheld && desktop);
    // Two flat panels facing the camera: the reference and the window.
    GameObject* reference = handheld->content->At(0);
    GameObject* window = desktop->content->At(0);
    // The desktop content is switched off in this demo, and its behaviours would not run while the
    // object is inactive.
    window->SetActive(true);
    reference->get_transform()->set_position(OrvixEngine::Vector3{0, 2, 0});
    // Almost no thickness, so the front and back corners of a panel project to nearly the same
    // place on screen.
    reference->get_transform()->set_localScale(OrvixEngine::Vector3{2, 2, 0.0001f});
    window->get_transform()->set_localScale(OrvixEngine::Vector3{2, 2, 0.0001f});
    // The window sits 0.001 nearer to the camera than the reference, so the two do not share one
    // plane.
    window->get_transform()->set_position(OrvixEngine::Vector3{0, 2, -0.001f});
    auto* fit = window->AddComponent<Kelvandor::ScreenTextureWindow>();
    fit->viewCamera = OrvixEngine::Camera::get_main();
    // Looking straight along z, every corner at z 0 has one depth.
    fit->viewCamera->get_transform()->set_rotation(OrvixEngine::Quaternion::get_identity());
    fit->referenceObject = reference;
    struct Case
    {
        float scaleX, positionX, expectedScaleX, expectedOffsetX;
    };
    // The reference is 2 wide around x = 0 and so runs from -1 to 1. A window of the same size
    // shows the whole of it: scale 1, offset 0. A window 1 wide around -0.5 runs from -1 to 0,
    // which is the left half: scale 0.5 and still offset 0.
    const Case cases[] = {{2.0f, 0.0f, 1.0f, 0.0f}, {1.0f, -0.5f, 0.5f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expectedScaleX);
        window->get_transform()->set_localScale(OrvixEngine::Vector3{c.scaleX, 2, 0.0001f});
        window->get_transform()->set_position(OrvixEngine::Vector3{c.positionX, 2, -0.001f});
        // Cleared before the step, so the last recorded scale comes from this frame and this case.
        ScalesSet().clear();
        Steps(1);
        ASSERT_FALSE(ScalesSet().empty());
        // The tolerance leaves room for the small difference in depth between the two panels.
        EXPECT_NEAR(c.expectedScaleX, ScalesSet().back().x, 2e-3f);
        EXPECT_NEAR(1.0f, ScalesSet().back().y, 2e-3f);
        const OrvixEngine::Vector2 offset =
            RendererOf(window)->get_material()->GetTextureOffset(ORVIX_STR("_MainTex"));
        EXPECT_NEAR(c.expectedOffsetX, offset.x, 2e-3f);
        EXPECT_NEAR(0.0f, offset.y, 2e-3f);
    }
}

TEST(SceneActionsPlayer, AReloadEntryLoadsAFreshSceneWhoseListRunsAgain)
{
    InProcessPlayer::Start(ORVIX_SCENE_ACTIONS_BUNDLE, kScreenWidth, kScreenHeight);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(60);
    Steps(2);
    auto* before = ScriptOfClass<Kelvandor::ScheduledActionList>("Schedule");
    ASSERT_NE(nullptr, before);
    // A second list made while the scene runs. Its single entry is filled in before the next step,
    // so it is there when the list starts.
    auto* reloader = ScriptNew<GameObject>(ORVIX_STR("Reloader"))
                         ->AddComponent<Kelvandor::ScheduledActionList>();
    reloader->schedule->items = ScriptArrayNew<Kelvandor::ScheduledAction*>(1);
    auto* entry = ScriptNew<Kelvandor::ScheduledAction>();
    entry->kind = Kelvandor::ScheduledActionKind::ReloadScene;
    entry->delaySeconds = 0.5f;
    reloader->schedule->items->At(0) = entry;
    Steps(30); // 0.5 s after its start
    // The delay is counted from the list's start inside the first of these steps, so after 30
    // frames the old scene must still be there. The next three frames cover the end of the delay
    // and the load itself.
    EXPECT_TRUE(Object::op_Implicit(before));
    Steps(3);
    EXPECT_FALSE(Object::op_Implicit(before)) << "the old scene is gone";
    // The reloader belongs to the scene being replaced and goes with it, so it cannot ask for
    // another load.
    EXPECT_FALSE(Object::op_Implicit(reloader));
    auto* after = ScriptOfClass<Kelvandor::ScheduledActionList>("Schedule");
    ASSERT_NE(nullptr, after);
    EXPECT_NE(before, after);
    // Taken from the new list. The object is hidden again, as it was when the demo first started,
    // which shows that the state was loaded afresh and not carried over.
    GameObject* scheduled = after->schedule->items->At(0)->subject;
    EXPECT_FALSE(scheduled->get_activeSelf());
    Steps(66); // 1.1 s into the fresh scene
    EXPECT_TRUE(scheduled->get_activeSelf()) << "the fresh list runs again";
}

// A virtual "Reload" press asks the scene loader for one load of the current
// scene in the next frame, a held button for no more, and the next press for
// one more; each load brings a fresh copy of the scene while the reloader,
// kept across loads, stays.
TEST(SceneActionsPlayer, EachReloadPressLoadsTheCurrentSceneOnceThroughTheSceneLoader)
{
    using Registry = Kelvandor::VirtualInputRegistry;
    InProcessPlayer::Start(ORVIX_SCENE_ACTIONS_BUNDLE, kScreenWidth, kScreenHeight);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(60);
    Steps(2);
    GameObject* reloader = ScriptNew<GameObject>(ORVIX_STR("Reloader"));
    reloader->AddComponent<Kelvandor::ButtonSceneReload>();
    // Without this the first load would destroy the reloader, and the second press would find
    // nobody listening.
    Object::DontDestroyOnLoad(reloader);
    // Lets the reloader start before the first press, so that it does not miss the down edge.
    Steps(1);
    const LoadedLevelState& levels = GetLoadedLevelState();
    const int level = levels.loadedLevel;
    // A load takes the next scene handle, so the distance from this first value counts the loads
    // that were asked for.
    const int firstHandle = levels.GetNextSceneHandle();
    // Steps until the scene's list is a fresh one (bounded).
    const auto freshScene = [](Kelvandor::ScheduledActionList* before)
    {
        for (int i = 0; i < 600; ++i)
        {
            auto* now = ScriptOfClass<Kelvandor::ScheduledActionList>("Schedule");
            // Both conditions are needed: the old list has to be gone, and a new one has to be
            // found. Up to then a search could still return the old one.
            if (!Object::op_Implicit(before) && now != nullptr)
                return now;
            StepFrame();
        }
        // The cast gives both returns the same pointer type, which the lambda needs for its return
        // type to be deduced.
        return static_cast<Kelvandor::ScheduledActionList*>(nullptr);
    };
    System::String* reload = Kelvandor::UtilityNames::ReloadButton();
    for (int press = 1; press <= 2; ++press)
    {
        SCOPED_TRACE(press);
        auto* before = ScriptOfClass<Kelvandor::ScheduledActionList>("Schedule");
        ASSERT_NE(nullptr, before);
        Registry::PressButton(reload);
        // The registry shows a press as down in the following frame, so the press by itself must
        // not have used up a handle yet.
        EXPECT_EQ(firstHandle + press - 1, levels.GetNextSceneHandle()) << "not before the frame";
        Steps(1);
        ASSERT_EQ(firstHandle + press, levels.GetNextSceneHandle()) << "one load the next frame";
        // The counter has already moved on, so the load just asked for holds the handle before it:
        // firstHandle for the first press, firstHandle + 1 for the second.
        const SceneRecord* asked = levels.FindSceneByHandle(firstHandle + press - 1);
        ASSERT_NE(nullptr, asked);
        EXPECT_EQ(level, asked->buildIndex) << "the current scene";
        // The button stays down through these frames. Asking for a load while it is held, instead
        // of on its down edge, would take more handles here.
        Steps(2);
        EXPECT_EQ(firstHandle + press, levels.GetNextSceneHandle()) << "a held button asks no more";
        ASSERT_NE(nullptr, freshScene(before)) << "the load brings a fresh scene";
        EXPECT_TRUE(Object::op_Implicit(reloader));
        // The release and a frame after it end the hold. Otherwise the next press would count as
        // the same hold and give no new down edge.
        Registry::ReleaseButton(reload);
        Steps(1);
    }
    EXPECT_EQ(firstHandle + 2, levels.GetNextSceneHandle()) << "two presses, two loads";
}

// Runs the player program itself instead of the in-process player. The frame count goes to both
// the run and the check, so the two numbers must be changed together.
TEST(SceneActionsDemo, AHeadlessRunOfTheDemoExitsCleanly)
{
    KelvandorTests::ExpectCleanHeadlessRun(
        KelvandorTests::RunPlayerHeadless(ORVIX_PLAYER_PATH, ORVIX_SCENE_ACTIONS_BUNDLE, 240), 240);
}
} // namespace
