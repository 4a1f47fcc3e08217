// The lane input: swipes through the engine's mouse emulation of the first
// touch and keys through the input manager, one 50 ms frame at a time, with
// the lane callbacks recorded; the lane moves and the direction handlers.
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/LaneButton.h"

#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/KeyNames.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Runtime/Services/Input/SharedInputManager.h"
#include "tests/Scripts/Game/Support/AnalyticsCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/MemoryPreferences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::InputController;
using Kelvandor::InputEvents;
using Kelvandor::RaceContext;
using Strings = std::vector<std::string>;

// Feeds mouse and key state to an InputController frame by frame and compares the callbacks it
// makes with expected strings. Touch and PressKey set raw state and go through Frame, which passes
// it to the input manager and then runs the scripts; other tests call the moves directly.
// Callbacks from the static InputEvents lists end in one log, which Calls reads and empties. The
// lane is held twice, in the controller and in RaceContext, and many tests check both. Since the
// lists, the listeners and the input manager are shared, they are reset around each test.
constexpr double kInputFrame = 0.05;

// These lists are static, so a recorder left in one would go on being called in later tests and
// write to a log that is not theirs.
void ClearInputEvents()
{
    InputEvents::instance = nullptr;
    InputEvents::onLaneLeft = nullptr;
    InputEvents::onLaneRight = nullptr;
    InputEvents::onSwipeUp = nullptr;
    InputEvents::onSwipeDown = nullptr;
    InputEvents::onBeforeLaneLeft = nullptr;
    InputEvents::onBeforeLaneRight = nullptr;
    InputEvents::onEdge = nullptr;
}

class InputControllerTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        m_Input = SharedInputManager();
        m_Input->ResetInputState();
        m_Input->SetMousePosition(Vector2f(0.0f, 0.0f));
        // Listeners and lists are cleared before the controller is added, so that whatever it
        // registers for itself survives. Clearing afterwards would also wipe
        // InputEvents::instance, which one test expects to be this controller.
        Kelvandor::EventMessengerTable::listeners->Clear();
        ClearInputEvents();
        RaceContext::StaticCtor();
        m_Log = Root(ScriptNew<CallLog>());
        m_Controller = Keep(Make("Input"))->AddComponent<InputController>();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the
        // controller without checking it again.
        ASSERT_NE(nullptr, m_Controller);
    }

    void TearDown() override
    {
        m_Input->ResetInputState();
        Kelvandor::EventMessengerTable::listeners->Clear();
        ClearInputEvents();
        // Puts the shared race state back, since some tests leave it changed; the button scheme
        // test, for one, ends with inMenu still true.
        RaceContext::StaticCtor();
        GameScriptTest::TearDown();
    }

    // Every list recorded under its own label; all four directions on and
    // the polling running.
    void ListenToAll()
    {
        InputEvents::Add(InputEvents::onLaneLeft, Recorder("left"));
        InputEvents::Add(InputEvents::onLaneRight, Recorder("right"));
        InputEvents::Add(InputEvents::onSwipeUp, Recorder("up"));
        InputEvents::Add(InputEvents::onSwipeDown, Recorder("down"));
        InputEvents::Add(InputEvents::onEdge, Recorder("edge"));
        InputEvents::Add(InputEvents::onBeforeLaneLeft, Notice("beforeLeft"));
        InputEvents::Add(InputEvents::onBeforeLaneRight, Notice("beforeRight"));
        m_Controller->EnableAllDirections();
        m_Controller->EnableInput();
    }

    // Lane callbacks carry a number and show up as "left(0)", while notices carry nothing and show
    // up as "beforeLeft()".
    InputEvents::LaneCallback* Recorder(const char* label)
    {
        return NewRecorder(label, m_Log)->Callback<std::int32_t>();
    }
    InputEvents::NoticeCallback* Notice(const char* label)
    {
        return NewRecorder(label, m_Log)->Callback<>();
    }

    void Frame()
    {
        // The order matters: the manager takes in the new state, the scripts then read it, and
        // only after that is the per-frame state dropped. Clearing earlier would hide a press from
        // the scripts, and not clearing would let it seem new again in the next frame.
        m_Input->ProcessInput(static_cast<float>(kInputFrame));
        RunTestFrame(kInputFrame);
        m_Input->ClearPerFrameState();
    }

    // A touch from (100, 100) through each offset in turn (pixels, y up),
    // one frame each, then released.
    void Touch(std::initializer_list<std::pair<float, float>> offsets)
    {
        m_Input->SetMousePosition(Vector2f(100.0f, 100.0f));
        m_Input->SetKeyState(kKeyCodeMouse0, true);
        Frame();
        // Each offset counts from the starting point and not from the previous offset. With one
        // offset a touch takes three frames: press, move and release.
        for (const auto& [dx, dy] : offsets)
        {
            m_Input->SetMousePosition(Vector2f(100.0f + dx, 100.0f + dy));
            Frame();
        }
        m_Input->SetKeyState(kKeyCodeMouse0, false);
        Frame();
    }

    // Down for `frames` frames, then up for one.
    void PressKey(const char* name, int frames = 1)
    {
        m_Input->SetKeyState(KeyNameToKeyCode(name), true);
        for (int i = 0; i < frames; ++i)
            Frame();
        // The frame after the release lets the controller see the key up, so a later press of the
        // same key counts as a new one.
        m_Input->SetKeyState(KeyNameToKeyCode(name), false);
        Frame();
    }

    Strings Calls()
    {
        Strings calls = Texts(m_Log);
        m_Log->Clear();
        return calls;
    }

    InputManager* m_Input = nullptr;
    InputController* m_Controller = nullptr;
    CallLog* m_Log = nullptr;
};

// Past 20 pixels sideways the angle picks the direction; otherwise the vertical threshold decides.
// For (-25, 10) the slope is -0.4, about -22 degrees, so it is a left move. For (-25, 40) it is
// -1.6, about -58 degrees, so it is up. For (21, 1300) the angle is just over 89 degrees and
// nothing fires.
TEST_F(InputControllerTest, SwipesGiveTheDirectionOfTheirTravelAndAngle)
{
    struct Case
    {
        float dx, dy;
        bool swipeScheme;
        Strings expected;
    };
    // Lane 1 at each start; the up and down lists get the lane.
    const Case cases[] = {
        {-25, 10, true, {"beforeLeft()", "left(0)"}},
        {-25, 40, true, {"up(1)"}},    // angle below -45
        {-25, -30, true, {"down(1)"}}, // left, angle above 45
        {25, 10, true, {"beforeRight()", "right(2)"}},
        {25, 30, true, {"up(1)"}},    // right, 45 <= angle < 89
        {21, 1300, true, {}},         // right, angle 89 or more
        {25, -30, true, {"down(1)"}}, // right, angle -45 or less
        {15, 70, true, {"up(1)"}},    // beyond 60
        {15, 31, true, {}},
        {15, 31, false, {"up(1)"}}, // beyond 30
        {15, -31, false, {"down(1)"}},
        {15, 60, true, {}}, // exactly the thresholds fire nothing
        {-20, 0, true, {}},
        {20, 5, true, {}},
    };
    ListenToAll();
    for (const Case& c : cases)
    {
        // Only the controller's own lane is put back, so the expected left(0) and right(2) are
        // counted from it and not from the shared lane, which earlier cases have moved.
        m_Controller->lane = 1;
        // The threshold is set directly to the value each scheme uses, so the table needs neither
        // a player store nor a call to SetControlScheme.
        m_Controller->verticalThreshold = c.swipeScheme ? 60.0f : 30.0f;
        Touch({{c.dx, c.dy}});
        EXPECT_EQ(c.expected, Calls()) << c.dx << ", " << c.dy << (c.swipeScheme ? " swipes" : "");
    }
}

TEST_F(InputControllerTest, OneTouchGivesAtMostOneDirection)
{
    ListenToAll();
    // The first offset already gives the left move. The later ones would qualify as another left,
    // an up and a down if the touch were not used up.
    Touch({{-25, 0}, {-80, 0}, {-80, 200}, {150, -300}});
    EXPECT_EQ((Strings{"beforeLeft()", "left(0)"}), Calls());
    EXPECT_EQ(0, m_Controller->lane);
    // A touch that starts over nothing and leaves the screen far away.
    m_Input->SetMousePosition(Vector2f(-5000.0f, -5000.0f));
    // The touch still starts at (100, 100), as Touch moves the mouse there before pressing. The
    // first offset has an angle of about -87.5 degrees and gives the one call; the huge reversal
    // after it adds none.
    Touch({{-400, 9000}, {9000, -9000}});
    EXPECT_EQ(1u, Calls().size());
}

TEST_F(InputControllerTest, TheButtonSchemeKeepsSidewaysSwipesToMenusButNotKeysOrButtons)
{
    ListenToAll();
    // With this set and no menu open, a sideways swipe leaves the lane at 1. Key and button moves
    // still work, taking it to 0 and back to 1, and once inMenu is true the same swipe gives
    // left(0).
    m_Controller->laneSwipesInMenuOnly = true;
    Touch({{-25, 0}});
    EXPECT_EQ(1, m_Controller->lane);
    EXPECT_EQ(0, m_Controller->lastValue);
    EXPECT_EQ(Strings{}, Calls());
    PressKey("a");
    EXPECT_EQ(0, RaceContext::lane.Get());
    m_Controller->MoveRight(); // what a lane button calls
    EXPECT_EQ(1, RaceContext::lane.Get());
    Calls();
    RaceContext::inMenu = true;
    Touch({{-25, 0}});
    EXPECT_EQ((Strings{"beforeLeft()", "left(0)"}), Calls());
}

TEST_F(InputControllerTest, PausedOrOverTheRaceIgnoresSwipesAndKeys)
{
    ListenToAll();
    // Each flag is tried alone, with the other one off. The upward touch of 80 pixels exceeds both
    // vertical thresholds in use, so only the flag can be what stops it.
    for (bool paused : {true, false})
    {
        RaceContext::paused = paused;
        RaceContext::raceOver = !paused;
        Touch({{-25, 0}});
        Touch({{0, 80}});
        PressKey("d");
        PressKey("s");
        EXPECT_EQ(Strings{}, Calls()) << (paused ? "paused" : "race over");
        EXPECT_EQ(1, RaceContext::lane.Get());
    }
    RaceContext::paused = false;
    RaceContext::raceOver = false;
    // One step from 1 to 2 shows that the ignored presses were neither applied nor stored up for
    // later.
    PressKey("d");
    EXPECT_EQ(2, RaceContext::lane.Get());
}

TEST_F(InputControllerTest, EachKeyActsOnItsDirectionOncePerPress)
{
    ListenToAll();
    // Twelve frames hold the key for 0.6 s and still give a single move, so there is no repeat
    // while it is down.
    PressKey("a", 12);
    EXPECT_EQ((Strings{"beforeLeft()", "left(0)"}), Calls());
    PressKey("d");
    EXPECT_EQ((Strings{"beforeRight()", "right(1)"}), Calls());
    PressKey("w", 5);
    EXPECT_EQ((Strings{"up(1)"}), Calls());
    EXPECT_EQ(1, m_Controller->lastValue);
    PressKey("s");
    EXPECT_EQ((Strings{"down(1)"}), Calls());
    PressKey("x");
    EXPECT_EQ(Strings{}, Calls());
}

TEST_F(InputControllerTest, DisabledInputReadsNothingUntilEnabledOrAVideoEnds)
{
    ListenToAll();
    m_Controller->DisableInput();
    PressKey("a");
    Touch({{-25, 0}});
    EXPECT_EQ(Strings{}, Calls());
    m_Controller->EnableInput();
    // Starting a rewarded video stops the reading of keys even though input was just enabled, and
    // closing it starts it again. The last press gives left(0) from lane 1, so none of the ignored
    // input moved the lane.
    Kelvandor::EventMessenger<>::Broadcast(Kelvandor::EventNames::RewardedVideoStarting(),
                                           Kelvandor::BroadcastMode::ListenerOptional);
    PressKey("a");
    EXPECT_EQ(Strings{}, Calls());
    Kelvandor::EventMessenger<std::int32_t>::Broadcast(Kelvandor::EventNames::RewardedVideoClosed(),
                                                       2,
                                                       Kelvandor::BroadcastMode::ListenerOptional);
    PressKey("a");
    EXPECT_EQ((Strings{"beforeLeft()", "left(0)"}), Calls());
    EXPECT_EQ(m_Controller, InputEvents::instance);
}

TEST_F(InputControllerTest, MovesStopAtTheEdgesWithTheEdgeCodes)
{
    ListenToAll();
    m_Controller->MoveRight();
    m_Controller->MoveRight();
    // At the edge the notice still goes out, but an edge call takes the place of the lane call: 5
    // on the right and 0 on the left. Neither lane value goes past the edge.
    EXPECT_EQ((Strings{"beforeRight()", "right(2)", "beforeRight()", "edge(5)"}), Calls());
    EXPECT_EQ(2, RaceContext::lane.Get());
    m_Controller->lane = 0;
    m_Controller->lastValue = 0;
    // The lane is held in two places and setting one does not set the other, so a test that starts
    // from another lane has to write both.
    RaceContext::lane = 0;
    m_Controller->MoveLeft();
    EXPECT_EQ((Strings{"beforeLeft()", "edge(0)"}), Calls());
    EXPECT_EQ(0, RaceContext::lane.Get());
    EXPECT_EQ(0, m_Controller->lane);
}

TEST_F(InputControllerTest, ADisabledDirectionOrAnUnsetLaneListDoesNothingAtAll)
{
    ListenToAll();
    m_Controller->DisableDirection(InputController::kLeft);
    m_Controller->MoveLeft();
    // Without a lane list the move stops before its notice, and even at lane 2 it gives no edge
    // call. The shared lane stays at 1 because the 2 was written to the controller only.
    InputEvents::onLaneRight = nullptr;
    m_Controller->MoveRight();
    m_Controller->lane = 2;
    m_Controller->MoveRight();
    EXPECT_EQ(Strings{}, Calls());
    EXPECT_EQ(2, m_Controller->lane);
    EXPECT_EQ(1, RaceContext::lane.Get());
    // Without notice and edge lists the lane still changes.
    InputEvents::onBeforeLaneLeft = nullptr;
    InputEvents::onEdge = nullptr;
    // A null handler turns the direction back on without adding a callback. The recorder from
    // ListenToAll is still in the list, so the move from 2 gives a single left(1).
    m_Controller->SetDirectionHandler(InputController::kLeft, nullptr);
    m_Controller->MoveLeft();
    EXPECT_EQ((Strings{"left(1)"}), Calls());
    EXPECT_EQ(1, RaceContext::lane.Get());
    m_Controller->lane = 0;
    m_Controller->MoveLeft();
    EXPECT_EQ(Strings{}, Calls());
}

TEST_F(InputControllerTest, DirectionHandlersAreAddedAndOnlyTheControllersAreRemoved)
{
    InputEvents::Add(InputEvents::onSwipeUp, Recorder("other"));
    m_Controller->SetDirectionHandler(InputController::kUp, Recorder("mine"));
    // A direction outside the four is ignored: its handler is never called, and the count of
    // enabled directions checked below is 1.
    m_Controller->SetDirectionHandler(7, Recorder("seven"));
    m_Controller->SwipeUp();
    EXPECT_EQ((Strings{"other(1)", "mine(1)"}), Calls());
    m_Controller->DisableDirection(InputController::kUp);
    EXPECT_FALSE(m_Controller->IsEnabled(InputController::kUp));
    // Turns up back on without a handler. The controller's earlier one no longer runs, while the
    // callback that was added directly to the list does.
    m_Controller->SetDirectionHandler(InputController::kUp, nullptr);
    m_Controller->SwipeUp();
    EXPECT_EQ((Strings{"other(1)"}), Calls());
    EXPECT_EQ(1, m_Controller->enabledDirections->get_Count());
    m_Controller->DisableDirection(9);
    m_Controller->EnableAllDirections();
    // Up was already enabled, so a total of 4 shows that enabling it again adds no second entry.
    EXPECT_EQ(4, m_Controller->enabledDirections->get_Count());
    m_Controller->DisableAllDirections();
    EXPECT_EQ(0, m_Controller->enabledDirections->get_Count());
    // Disabling every direction leaves the list itself in place, because it still holds a callback
    // the controller did not add.
    EXPECT_NE(nullptr, InputEvents::onSwipeUp);
}

TEST_F(InputControllerTest, ResetPutsTheSharedLaneBackWithTheController)
{
    ListenToAll();
    PressKey("d");
    ASSERT_EQ(2, RaceContext::lane.Get());
    m_Controller->touchStart = OrvixEngine::Vector3{4.0f, 5.0f, 0.0f};
    // As the game states reset their scene components.
    ScriptNullCheck(ScriptAs<Kelvandor::ISceneComponent>(m_Controller))->ResetComponent();
    EXPECT_EQ(1, m_Controller->lane);
    EXPECT_EQ(1, RaceContext::lane.Get());
    EXPECT_EQ(0.0f, m_Controller->touchStart.x);
    EXPECT_EQ(0.0f, m_Controller->touchStart.y);
}

TEST_F(InputControllerTest, EnablingInputReportsTheStoredControlScheme)
{
    AnalyticsCapture analytics;
    auto* store = Keep(Make("Store"))->AddComponent<Kelvandor::PlayerStore>();
    Kelvandor::PlayerStore::Instance = store;
    // A stored true means buttons and false means swipes. That is the opposite of
    // SetControlScheme's argument, where true selects swipes.
    store->data->controlSetting = true;
    m_Controller->EnableInput();
    store->data->controlSetting = false;
    m_Controller->EnableInput();
    // Without a store the swipes are the scheme.
    Kelvandor::PlayerStore::Instance = nullptr;
    m_Controller->EnableInput();
    // Disabling reports nothing, so three enables give exactly three events.
    m_Controller->DisableInput();
    EXPECT_EQ((std::vector<std::string>{
                  R"({"kind":"design","eventId":"Input:ControlSchemeButtons","value":1.0})",
                  R"({"kind":"design","eventId":"Input:ControlSchemeSwipe","value":1.0})",
                  R"({"kind":"design","eventId":"Input:ControlSchemeSwipe","value":1.0})"}),
              analytics.Events());
}

TEST_F(InputControllerTest, EnablingAndDisablingInputClearsTheLaneButtonHolds)
{
    auto* a = Keep(Make("A"))->AddComponent<Kelvandor::LaneButton>();
    auto* b = Keep(Make("B"))->AddComponent<Kelvandor::LaneButton>();
    m_Controller->laneButtonA = a;
    m_Controller->laneButtonB = b;
    a->Block();
    b->Block();
    m_Controller->EnableInput();
    EXPECT_FALSE(a->blocked);
    EXPECT_FALSE(b->blocked);
    a->Block();
    // Only the first button was held again after the enable, so it is the only one worth checking
    // here. Other tests enable input without assigning either button.
    m_Controller->DisableInput();
    EXPECT_FALSE(a->blocked);
}

TEST_F(InputControllerTest, TheControlSchemeSetsTheThresholdsAndIsSaved)
{
    MemoryPreferences prefs;
    SetPreferenceStore(&prefs);
    auto* store = Keep(Make("Store"))->AddComponent<Kelvandor::PlayerStore>();
    store->data = ScriptNew<Kelvandor::PlayerRecord>();
    Kelvandor::PlayerStore::Instance = store;
    m_Controller->SetControlScheme(false);
    EXPECT_TRUE(m_Controller->laneSwipesInMenuOnly);
    EXPECT_EQ(30.0f, m_Controller->verticalThreshold);
    EXPECT_TRUE(store->data->controlSetting);
    // Taken as a copy, since the second change overwrites the stored value under the same key and
    // the two texts are then compared.
    const std::string saved = prefs.values[ScriptStringToUTF8(store->PlayerStoreKey())];
    m_Controller->SetControlScheme(true);
    EXPECT_FALSE(m_Controller->laneSwipesInMenuOnly);
    EXPECT_EQ(60.0f, m_Controller->verticalThreshold);
    EXPECT_FALSE(store->data->controlSetting);
    EXPECT_NE(saved, prefs.values[ScriptStringToUTF8(store->PlayerStoreKey())]);
    Kelvandor::PlayerStore::Instance = nullptr;
    // The preferences live on this test's stack, so the global pointer to them is cleared before
    // they go out of scope.
    SetPreferenceStore(nullptr);
}

// The result is the angle of the line and not of the travel: moving by (-10, 10) gives -45 and not
// 135, and a level move to the left gives 0. Left and right therefore have to be told apart by the
// sign of the sideways distance.
TEST(InputControllerAngle, IsTheSlopeInDegrees)
{
    using OrvixEngine::Vector3;
    EXPECT_NEAR(45.0f, InputController::SwipeAngle(Vector3{0, 0, 0}, Vector3{10, 10, 0}), 1e-4f);
    EXPECT_NEAR(-45.0f, InputController::SwipeAngle(Vector3{0, 0, 0}, Vector3{-10, 10, 0}), 1e-4f);
    EXPECT_NEAR(0.0f, InputController::SwipeAngle(Vector3{5, 5, 0}, Vector3{-10, 5, 0}), 1e-4f);
}
} // namespace
