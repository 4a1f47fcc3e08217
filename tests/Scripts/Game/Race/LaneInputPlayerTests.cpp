// The lane input on the race test scene inside the whole player: keys fed
// through the shell's key state, the two lane buttons under their canvas and
// the lane buttons panel sliding them in, at 50 frames a second of game time.
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/LaneButton.h"
#include "Scripts/Game/Screens/LaneButtonsPanel.h"

#include "Classes/Input/SensorInput.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Kelvandor::InputController;
using Kelvandor::InputEvents;
using Kelvandor::LaneButton;
using Kelvandor::LaneButtonsPanel;
using Kelvandor::RaceContext;
using KelvandorTests::StepFrames;
using Strings = std::vector<std::string>;

// What reached the direction handlers, "<direction>(<lane>)".
struct LaneProbe : System::Object
{
    // The list is static, so it is shared by every probe and outlives a single test. SetUp empties
    // it before any handler is attached.
    static inline Strings s_Calls;
    void Left(std::int32_t lane) { s_Calls.push_back("left(" + std::to_string(lane) + ")"); }
    void Right(std::int32_t lane) { s_Calls.push_back("right(" + std::to_string(lane) + ")"); }
    void Up(std::int32_t lane) { s_Calls.push_back("up(" + std::to_string(lane) + ")"); }
    void Down(std::int32_t lane) { s_Calls.push_back("down(" + std::to_string(lane) + ")"); }
    void Edge(std::int32_t code) { s_Calls.push_back("edge(" + std::to_string(code) + ")"); }
};

// Binds one probe method, chosen at compile time, to a lane callback. Methods passed here are
// among those registered for LaneProbe at the end of the file.
template <void (LaneProbe::*Method)(std::int32_t)> InputEvents::LaneCallback* Call(LaneProbe* probe)
{
    return ScriptDelegateNew<InputEvents::LaneCallback, Method>(probe);
}

// Copies the record and empties it, so each expectation covers just the calls since the previous
// take and an empty result means nothing arrived in between.
Strings TakeCalls()
{
    Strings calls = LaneProbe::s_Calls;
    LaneProbe::s_Calls.clear();
    return calls;
}

class LaneInputPlayer : public testing::Test
{
protected:
    void SetUp() override
    {
        // The player can start once per process, so a later test in the same process is skipped
        // here. GoogleTest still runs TearDown after a skip, which is why that method checks for
        // it.
        if (InProcessPlayer::StartedBefore())
            GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
        KelvandorTests::StartOnRaceScene();
        // A fatal assertion inside the helper returns from the helper alone, so its failure has to
        // be checked here to stop the set-up.
        ASSERT_FALSE(HasFatalFailure());
        // Fixes a frame at 0.02 s of game time, so the frame counts in the tests are durations: 5
        // frames are 0.1 s.
        GetTimeManager()->SetCaptureFramerate(50);
        StepFrames(2);
        m_Input = KelvandorTests::FindBehaviour<InputController>("Input");
        ASSERT_NE(nullptr, m_Input);
        m_Left = KelvandorTests::FindBehaviour<LaneButton>("Left");
        m_Right = KelvandorTests::FindBehaviour<LaneButton>("Right");
        ASSERT_NE(nullptr, m_Left);
        ASSERT_NE(nullptr, m_Right);
        LaneProbe::s_Calls.clear();
        auto* probe = ScriptNew<LaneProbe>();
        m_Input->EnableAllDirections();
        m_Input->SetDirectionHandler(InputController::kLeft, Call<&LaneProbe::Left>(probe));
        m_Input->SetDirectionHandler(InputController::kRight, Call<&LaneProbe::Right>(probe));
        m_Input->SetDirectionHandler(InputController::kUp, Call<&LaneProbe::Up>(probe));
        m_Input->SetDirectionHandler(InputController::kDown, Call<&LaneProbe::Down>(probe));
        // Edge hits come through a shared event rather than a direction handler of the controller,
        // so the probe is added to that event separately.
        InputEvents::Add(InputEvents::onEdge, Call<&LaneProbe::Edge>(probe));
        m_Input->EnableInput();
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;
        // The quit request needs one more frame to be acted on, so the frame runs before the
        // player is forgotten.
        GetInputManager()->SetShouldQuit(true);
        PlayerRunFrame();
        InProcessPlayer::Forget();
    }

    // Down for one frame, up for the next.
    static void Press(const char* key)
    {
        // The key is held over exactly one frame and released over the next, so two presses of the
        // same key in a row count as two presses. Each call takes 0.04 s of game time.
        SetKeyState(KeyCodeFromName(key), true);
        StepFrames(1);
        SetKeyState(KeyCodeFromName(key), false);
        StepFrames(1);
    }

    InputController* m_Input = nullptr;
    LaneButton* m_Left = nullptr;
    LaneButton* m_Right = nullptr;
};

TEST_F(LaneInputPlayer, KeysThroughTheShellMoveOneLanePerPressAndReachUpAndDown)
{
    // The run starts on lane 1. The first a moves to lane 0, the second finds no lane further left
    // and reports edge(0) instead of a move, and the two d presses go to 1 and then 2.
    const std::vector<std::pair<const char*, int>> presses = {
        {"a", 0}, {"a", 0}, {"d", 1}, {"d", 2}};
    for (const auto& [key, lane] : presses)
    {
        Press(key);
        EXPECT_EQ(lane, RaceContext::lane.Get()) << key;
    }
    EXPECT_EQ((Strings{"left(0)", "edge(0)", "right(1)", "right(2)"}), TakeCalls());
    // Up and down pass the current lane, 2 here, and leave it unchanged.
    Press("w");
    Press("s");
    EXPECT_EQ((Strings{"up(2)", "down(2)"}), TakeCalls());
    // With input enabled, a would move from lane 2 to lane 1. Both the empty record and the
    // unchanged lane are checked, so neither a handler nor the lane itself may react.
    m_Input->DisableInput();
    Press("a");
    Press("w");
    EXPECT_EQ(Strings{}, TakeCalls());
    EXPECT_EQ(2, RaceContext::lane.Get());
}

TEST_F(LaneInputPlayer, ALaneButtonMovesOnceAfterItsDelayAndOnlyWhileUsable)
{
    // A burst of clicks within 0.06 s: one move.
    for (int click = 0; click < 3; ++click)
    {
        // The clicks come one frame apart, 0.02 s. Starting from lane 1, a single right(2) with no
        // edge call after it shows that the later clicks were absorbed rather than queued.
        m_Right->button->get_onClick()->Invoke();
        StepFrames(1);
    }
    StepFrames(5);
    EXPECT_EQ((Strings{"right(2)"}), TakeCalls());
    // Made non-interactable before the delay ends: nothing.
    m_Left->OnPress();
    // The press was accepted while the button was usable, so this shows that usability counts when
    // the delay ends. The button becomes interactable again only after 6 frames, 0.12 s, when the
    // delay is over.
    m_Left->button->set_interactable(false);
    StepFrames(6);
    m_Left->button->set_interactable(true);
    // Blocked, then another direction: nothing either.
    m_Left->Block();
    m_Left->OnPress();
    StepFrames(6);
    m_Left->Unblock();
    // The left button acts for direction 0, so a press with direction 1 has to be dropped even
    // though the button is no longer blocked.
    m_Left->direction = 1;
    m_Left->OnPress();
    StepFrames(6);
    EXPECT_EQ(Strings{}, TakeCalls());
    // With its own direction back the same button works again. The result left(1) also shows that
    // the lane was still 2 after the ignored presses.
    m_Left->direction = 0;
    m_Left->OnPress();
    StepFrames(6);
    EXPECT_EQ((Strings{"left(1)"}), TakeCalls());
}

TEST_F(LaneInputPlayer, ThePanelSlidesTheButtonsInAndOutOnlyWhenButtonsAreChosen)
{
    LaneButtonsPanel* panel = LaneButtonsPanel::instance;
    ASSERT_NE(nullptr, panel);
    OrvixEngine::RectTransform* left = panel->leftElement;
    OrvixEngine::RectTransform* right = panel->rightElement;
    // The panel reads the control choice from the player's record, so the test supplies a store
    // with a fresh record, whose setting starts as swipes.
    OrvixEngine::GameObject* store = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Store"));
    auto* players = store->AddComponent<Kelvandor::PlayerStore>();
    players->data = ScriptNew<Kelvandor::PlayerRecord>();
    // Swipes chosen: only the open flag changes.
    left->set_anchoredPosition(OrvixEngine::Vector2{-5.0f, 5.0f});
    // The odd start position of -5 is a marker: if it is still there after 30 frames, 0.6 s, no
    // slide has touched the element.
    panel->Open();
    StepFrames(30);
    EXPECT_TRUE(panel->isOpen);
    EXPECT_EQ(-5.0f, left->get_anchoredPosition().x);
    panel->Close();
    EXPECT_FALSE(panel->isOpen);

    players->data->controlSetting = true;
    panel->Open();
    // Opening puts both buttons at their outer positions at once, before a frame has run, and the
    // slide then brings them to 0 within 26 frames, 0.52 s.
    EXPECT_EQ(-220.0f, left->get_anchoredPosition().x);
    EXPECT_EQ(220.0f, right->get_anchoredPosition().x);
    StepFrames(26);
    for (OrvixEngine::RectTransform* element : {left, right})
    {
        EXPECT_NEAR(0.0f, element->get_anchoredPosition().x, 1e-3f);
        EXPECT_EQ(-150.0f, element->get_anchoredPosition().y);
    }
    EXPECT_TRUE(panel->buttonsRoot->get_activeSelf());

    // Closed right after opening: the slide-out ends the slide-in.
    panel->Close();
    // No frame runs between this opening and the close before it, so the slide-in has to take over
    // from a slide-out that has barely begun.
    panel->Open();
    StepFrames(2);
    panel->Close();
    // The root has to stay active while the buttons slide out: it is still on after 18 frames,
    // 0.36 s, and off after 21, 0.42 s. A slide-in left running would pull the buttons back
    // towards 0 and miss the final positions.
    StepFrames(18);
    EXPECT_TRUE(panel->buttonsRoot->get_activeSelf());
    StepFrames(3);
    EXPECT_FALSE(panel->buttonsRoot->get_activeSelf());
    EXPECT_NEAR(-220.0f, left->get_anchoredPosition().x, 1e-3f);
    EXPECT_NEAR(220.0f, right->get_anchoredPosition().x, 1e-3f);
}

ORVIX_SCRIPT_CLASS(LaneProbe, "KelvandorLaneTests.dll", "KelvandorLaneTests")
{
    ORVIX_METHODS(Left, Right, Up, Down, Edge);
}
} // namespace
