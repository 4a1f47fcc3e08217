// The standalone module over the engine's keys, joystick axes and mouse:
// navigation and its repeat rule on unscaled time, submit and cancel, what
// makes it want activation, and the mouse's press, release, click, drag,
// drop, press streak and scroll.
#include "Runtime/Services/Input/InputManager.h"
#include "tests/Scripts/OrvixEngine.UI/InputModuleTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using OrvixEngine::GameObject;
using OrvixEngine::UI::NavigationDirection;
using UIInputTests::EventNames;
using UIInputTests::Probe;
using UIInputTests::Received;
using UIInputTests::ReceivedEvents;
using Names = std::vector<std::string>;

constexpr int kRight = static_cast<int>(NavigationDirection::Right);
constexpr int kLeft = static_cast<int>(NavigationDirection::Left);

class StandaloneModuleTest : public UIInputTests::InputModuleWorld
{
protected:
    // UseStandaloneModule has to run first, since it creates the event system used here. The
    // Select probe may log the selection itself, so the log is emptied and a test sees only what
    // later frames send.
    void SelectProbeObject()
    {
        System()->SetSelectedObject(Object("selected", {Probe::Select}));
        ReceivedEvents().clear();
    }
    // Runs `count` frames of 0.06 s, calling `input` with the frame's number
    // (from 0) before each; gives "frame:direction" of every Moved event.
    Names MovesOver(int count, const std::function<void(int)>& input)
    {
        Names moves;
        for (int i = 0; i < count; ++i)
        {
            input(i);
            // Emptied before each frame so that an event is counted under the frame that sent it.
            ReceivedEvents().clear();
            Frame(0.06);
            for (const Received& event : ReceivedEvents())
            {
                if (event.kind == "Moved")
                    moves.push_back(std::to_string(i) + ":" + std::to_string(event.direction));
            }
        }
        return moves;
    }
};

TEST_F(StandaloneModuleTest, AHeldKeyMovesAtOnceThenAfterTheRepeatDelayThenAtTheActionRate)
{
    UseStandaloneModule();
    SelectProbeObject();
    // 0.06 s frames: the first repeat needs more than 0.5 s (frame 9, at
    // 0.54 s), later ones more than 0.1 s (every second frame).
    const Names moves = MovesOver(14,
                                  [&](int i)
                                  {
                                      if (i == 0)
                                          Key("right", true);
                                  });
    const std::string r = ":" + std::to_string(kRight);
    EXPECT_EQ((Names{"0" + r, "9" + r, "11" + r, "13" + r}), moves);
}

TEST_F(StandaloneModuleTest, AStickTurnedBackMovesAfterTheActionIntervalAndThenWaitsTheDelayAgain)
{
    UseStandaloneModule();
    SelectProbeObject();
    const Names moves = MovesOver(13,
                                  [&](int i)
                                  {
                                      if (i == 0)
                                          Key("right", true);
                                      if (i == 1)
                                      {
                                          // Key up and stick left fall in the same frame, so no
                                          // frame at rest lies between them and the direction
                                          // turns straight from right to left.
                                          Key("right", false);
                                          Stick(-1.0f, 0.0f);
                                      }
                                  });
    // Frame 1 is only 0.06 s after the move; frame 2 is past 0.1 s; the next
    // repeat of the new direction waits more than 0.5 s (frame 11).
    const std::string r = ":" + std::to_string(kRight);
    const std::string l = ":" + std::to_string(kLeft);
    // Counted from the move in frame 2, frame 10 is at 0.48 s and frame 11 at 0.54 s. Frame 12
    // also runs, and shows no repeat 0.06 s later.
    EXPECT_EQ((Names{"0" + r, "2" + l, "11" + l}), moves);
    // The input manager is shared between tests, so the stick is put back to rest.
    Stick(0.0f, 0.0f);
}

TEST_F(StandaloneModuleTest, ARestingAxisResetsTheRepeatCountSoTheNextPressStartsOver)
{
    UseStandaloneModule();
    SelectProbeObject();
    const Names moves = MovesOver(22,
                                  [&](int i)
                                  {
                                      if (i == 0 || i == 11)
                                          Key("right", true);
                                      // Frame 10 is the one frame at rest. The press in frame 11
                                      // comes 0.12 s after the move in frame 9, and nine more
                                      // frames (0.54 s) bring the repeat in frame 20.
                                      if (i == 10)
                                          Key("right", false);
                                  });
    // Without the reset the press at 11 would be the third move in a row and
    // repeat at 13; reset, it is a first move and repeats after the delay.
    const std::string r = ":" + std::to_string(kRight);
    EXPECT_EQ((Names{"0" + r, "9" + r, "11" + r, "20" + r}), moves);
}

TEST_F(StandaloneModuleTest, SubmitAloneOrCancelAloneMakesTheModuleWantActivation)
{
    auto* module = UseStandaloneModule();
    // UseStandaloneModule forces the module on; with that off, the answer depends on input alone.
    module->set_forceModuleActive(false);
    Frame();
    EXPECT_FALSE(module->WantsActivation()) << "nothing pressed, mouse still";
    for (const char* key : {"return", "escape"})
    {
        Key(key, true);
        // The press can be seen as soon as Key sets it. Frame ends by clearing the per-frame
        // state, so afterwards the key is held but no longer newly pressed.
        EXPECT_TRUE(module->WantsActivation()) << key;
        Frame();
        EXPECT_FALSE(module->WantsActivation()) << key << " held, not pressed";
        Key(key, false);
        Frame();
    }
}

TEST_F(StandaloneModuleTest, SubmitAndCancelInOneFrameBothGoToTheSelection)
{
    UseStandaloneModule();
    SelectProbeObject();
    Key("return", true);
    Key("escape", true);
    Frame();
    EXPECT_EQ((Names{"selected SelectionUpdate", "selected Submitted", "selected Cancelled"}),
              EventNames());
}

TEST_F(StandaloneModuleTest, AConsumedStepStopsTheKeyboardStepsAfterItAndNavigationCanBeTurnedOff)
{
    UseStandaloneModule();
    SelectProbeObject();
    struct Case
    {
        const char* consumed;
        bool navigation;
        Names expected;
    };
    const Case cases[] = {
        {"", true, {"selected SelectionUpdate", "selected Moved", "selected Submitted"}},
        {"SelectionUpdate", true, {"selected SelectionUpdate"}},
        {"Moved", true, {"selected SelectionUpdate", "selected Moved"}},
        {"", false, {"selected SelectionUpdate"}},
    };
    for (const Case& c : cases)
    {
        // A probe logs an event before it consumes it, so the consumed step is still in the
        // expected list and only the steps after it are missing.
        UIInputTests::SetConsumedKind(c.consumed);
        System()->set_navigationEnabled(c.navigation);
        Key("right", true);
        Key("return", true);
        ReceivedEvents().clear();
        // One second is longer than both the 0.5 s delay and the 0.1 s interval, so the repeat
        // rule can't hold back the move. The closing frame with both keys up gives the next case
        // fresh presses.
        Frame(1.0);
        EXPECT_EQ(c.expected, EventNames()) << "consumed: " << c.consumed;
        Key("right", false);
        Key("return", false);
        Frame(1.0);
    }
}

TEST_F(StandaloneModuleTest, ActivationSelectsTheFirstSelectedObject)
{
    GameObject* first = Object("first", {Probe::Select});
    // Activation happens in the frame run inside this call, which then empties the log, so the
    // next frame shows just the selection update.
    UseStandaloneModule(first);
    EXPECT_EQ(first, System()->get_selectedObject());
    Frame();
    EXPECT_EQ((Names{"first SelectionUpdate"}), EventNames());
}

TEST_F(StandaloneModuleTest, APressAndReleaseInOneFrameIsAFullPressAndAClick)
{
    UseStandaloneModule();
    GameObject* button = Object("button", {Probe::Button});
    UIInputTests::AddRegion(0, 0, 50, 50, button);
    MouseAt(10, 10);
    MouseButton(0, true);
    MouseButton(0, false);
    Frame();
    EXPECT_EQ((Names{"button PointerPressed", "button PointerReleased", "button PointerClicked",
                     "button PointerEntered"}),
              EventNames());
    for (const Received& event : ReceivedEvents())
        EXPECT_EQ(-1, event.pointerNumber) << "the left button's record";
}

TEST_F(StandaloneModuleTest, AReleaseOutsideIsNoClickAndADraggedReleaseDropsUpFromTheReleasePoint)
{
    UseStandaloneModule();
    GameObject* button = Object("button", {Probe::Button});
    UIInputTests::AddRegion(0, 0, 50, 50, button);
    MouseAt(10, 10);
    MouseButton(0, true);
    Frame();
    // (200, 200) is in no region, so the release hits nothing; the button still gets
    // PointerReleased because it took the press.
    MouseAt(200, 200);
    MouseButton(0, false);
    Frame();
    EXPECT_EQ((Names{"button PointerPressed", "button PointerEntered", "button PointerReleased",
                     "button PointerExited"}),
              EventNames());

    ReceivedEvents().clear();
    GameObject* panel = Object("panel", {Probe::Drag});
    GameObject* handle = Object("handle", {Probe::Button}, panel);
    GameObject* zone = Object("zone", {Probe::Drop});
    GameObject* slot = Object("slot", {}, zone);
    // The raycaster stops at the first region that holds the point, so the old button region would
    // otherwise hide the handle at (10, 10).
    UIInputTests::ClearRegions();
    UIInputTests::AddRegion(0, 0, 50, 50, handle);
    UIInputTests::AddRegion(100, 0, 150, 50, slot);
    MouseAt(10, 10);
    MouseButton(0, true);
    Frame();
    // This move of 20 pixels starts the drag. The handle has no drag probe, so its parent panel is
    // dragged; as the pressed object is not the dragged one, the handle is released when the drag
    // begins and gets no click.
    MouseAt(30, 10);
    Frame();
    // The point hits the slot, which has no drop probe, so the drop goes to its parent zone. The
    // release is handled before any further drag step, so there is no second Dragged.
    MouseAt(120, 10);
    MouseButton(0, false);
    Frame();
    EXPECT_EQ((Names{"handle PointerPressed", "panel DragCandidate", "handle PointerEntered",
                     "panel DragStarted", "handle PointerReleased", "panel Dragged", "zone Dropped",
                     "panel DragEnded", "handle PointerExited"}),
              EventNames());
}

TEST_F(StandaloneModuleTest, PressesOnOneTargetLessThanThreeTenthsApartMakeAStreak)
{
    auto* module = UseStandaloneModule();
    GameObject* button = Object("button", {Probe::Button});
    UIInputTests::AddRegion(0, 0, 50, 50, button);
    MouseAt(10, 10);
    struct Case
    {
        double gap;
        int streak;
    };
    for (const Case c : {Case{0.25, 2}, Case{0.4, 1}, Case{0.1, 2}})
    {
        // A second of rest puts this case's first press well over 0.3 s after the previous press,
        // so each case starts a new streak.
        Frame(1.0);
        MouseButton(0, true);
        Frame(0.05);
        MouseButton(0, false);
        Frame(0.05);
        MouseButton(0, true);
        // A frame's length passes before its input is handled, so the two presses are 0.05 + (gap
        // - 0.05) apart: 0.05 + 0.20 = 0.25 s in the first case, which gives a streak of 2.
        Frame(c.gap - 0.05);
        EXPECT_EQ(c.streak, module->LastPointerRecord(-1)->get_pressStreak())
            << c.gap << " s apart";
        MouseButton(0, false);
        Frame(0.05);
    }
}

TEST_F(StandaloneModuleTest, TheWheelScrollsTheNearestScrollReceiverAboveTheHit)
{
    UseStandaloneModule();
    GameObject* list = Object("list", {Probe::Scroll});
    GameObject* row = Object("row", {}, list);
    UIInputTests::AddRegion(0, 0, 50, 50, row);
    MouseAt(10, 10);
    // Neither the row nor the list has a hover probe, so the pointer's arrival logs nothing.
    Frame();
    EXPECT_EQ(Names{}, EventNames()) << "no wheel movement";
    m_Input->SetMouseScrollDelta(Vector2f(0.0f, -1.0f));
    Frame();
    EXPECT_EQ((Names{"list Scrolled"}), EventNames());
}
} // namespace
