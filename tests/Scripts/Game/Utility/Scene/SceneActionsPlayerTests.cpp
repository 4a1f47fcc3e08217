// The scene actions demo in the whole player on the headless screen, on the
// capture clock of 60 frames a second: the gate's sign after the crate's
// fall, the scheduled show, hide and destroy, the handheld content, the
// menu caption, the frame-rate and heap texts, the crate picture sized to a
// 1920-pixel-wide window and read back at its corner on Mesa; and the player
// program's headless run of the demo.
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Text/GUIText.h"
#include "Scripts/Game/Utility/Display/FrameReadouts.h"
#include "Scripts/Game/Utility/Display/TexturePlacement.h"
#include "Scripts/Game/Utility/Scene/ActivationSwitches.h"
#include "Scripts/Game/Utility/Scene/TimedActions.h"
#include "Scripts/Game/Utility/Scene/TriggerActionRelay.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/GUIElement.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
using OrvixEngine::GameObject;
using OrvixEngine::Object;
using namespace UIPlayerSupport;

constexpr int kWideWidth = 1920;
constexpr int kWideHeight = 240;

void Steps(int frames)
{
    for (int i = 0; i < frames; ++i)
        StepFrame();
}

std::string Shown(OrvixEngine::GUIText* text)
{
    return text != nullptr
               ? static_cast<TextRenderingPrivate::GUIText*>(text->GetCachedPtr())->m_Text
               : "<no text>";
}

// Starts with a digit and ends in " FPS".
bool HoldsARate(const std::string& text)
{
    return !text.empty() && text[0] >= '0' && text[0] <= '9' && text.size() > 4 &&
           text.compare(text.size() - 4, 4, " FPS") == 0;
}

int Difference(Rgba a, Rgba b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST(SceneActionsPlayer, TheDemosActionsAndReadOutsFollowTheClock)
{
    InProcessPlayer::Start(ORVIX_SCENE_ACTIONS_BUNDLE, kWideWidth, kWideHeight);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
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
    ASSERT_TRUE(relay && schedule && handheld && desktop && menu && readout && readoutUI && heap &&
                scaler);
    auto* sign = ScriptCast<GameObject>(relay->subject);
    GameObject* scheduled = schedule->schedule->items->At(0)->subject;
    GameObject* doomed = schedule->schedule->items->At(2)->subject;
    EXPECT_FALSE(sign->get_activeSelf());
    EXPECT_FALSE(scheduled->get_activeSelf());

    Steps(2);
    EXPECT_TRUE(handheld->content->At(0)->get_activeSelf());
    EXPECT_FALSE(desktop->content->At(0)->get_activeSelf());
    EXPECT_EQ("Rig A", Shown(menu->caption));
    OrvixEngine::Rect inset = scaler->GetComponent<OrvixEngine::GUITexture>()->get_pixelInset();
    EXPECT_FLOAT_EQ(256.0f, inset.width) << "half the picture's 512 pixels";
    EXPECT_FLOAT_EQ(256.0f, inset.height);

    Steps(40); // 0.7 s
    EXPECT_NE(std::string::npos,
              Shown(heap->GetComponent<OrvixEngine::GUIText>()).find("Heap in use: "));

    Steps(48); // 1.5 s
    EXPECT_TRUE(sign->get_activeSelf()) << "the crate has fallen through the gate";
    EXPECT_TRUE(scheduled->get_activeSelf());
    EXPECT_TRUE(Object::op_Implicit(doomed));
    Steps(60); // 2.5 s
    EXPECT_FALSE(scheduled->get_activeSelf());
    EXPECT_TRUE(Object::op_Implicit(doomed));
    Steps(40); // 3.2 s
    EXPECT_FALSE(Object::op_Implicit(doomed));

    // The picture's pixels fill its corner square and nothing beyond it.
    const ScreenPixels shown;
    ASSERT_TRUE(shown.IsValid());
    scaler->GetComponent<OrvixEngine::GUITexture>()->set_enabled(false);
    StepFrame();
    const ScreenPixels hidden;
    ASSERT_TRUE(hidden.IsValid());
    int changedInside = 0;
    int total = 0;
    for (int y = 8; y < 248 && y < kWideHeight; y += 8)
        for (int x = 8; x < 248; x += 8)
        {
            changedInside += Difference(shown.At(x, y), hidden.At(x, y)) > 24 ? 1 : 0;
            ++total;
        }
    EXPECT_GT(changedInside * 2, total) << changedInside << " of " << total;
    int changedOutside = 0;
    for (int y = 8; y < kWideHeight; y += 8)
        changedOutside += Difference(shown.At(300, y), hidden.At(300, y)) > 24 ? 1 : 0;
    EXPECT_EQ(0, changedOutside);

    // The read-outs follow real time: frames until half a second of it has
    // passed since their start (bounded by a frame count, not a clock).
    for (int frame = 0; frame < 100000 && !HoldsARate(Shown(readout->label)); ++frame)
        StepFrame();
    EXPECT_TRUE(HoldsARate(Shown(readout->label))) << Shown(readout->label);
    for (int frame = 0;
         frame < 100000 && !HoldsARate(ScriptStringToUTF8(readoutUI->label->get_text())); ++frame)
        StepFrame();
    EXPECT_TRUE(HoldsARate(ScriptStringToUTF8(readoutUI->label->get_text())));
}

TEST(SceneActionsDemo, AHeadlessRunOfTheDemoExitsCleanly)
{
    KelvandorTests::ExpectCleanHeadlessRun(
        KelvandorTests::RunPlayerHeadless(ORVIX_PLAYER_PATH, ORVIX_SCENE_ACTIONS_BUNDLE, 240), 240);
}
} // namespace
