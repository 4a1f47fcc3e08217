// The touch module over touches fed the way the shell reports them (phases
// began, moved, ended, folded and published once per frame): a tap, a
// finger's hover and its exit walk when it lifts, the record forgotten, a
// drag taken over by a scrolling parent, and what makes the module want
// activation.
#include "tests/Scripts/OrvixEngine.UI/InputModuleTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using OrvixEngine::GameObject;
using UIInputTests::EventNames;
using UIInputTests::Probe;
using UIInputTests::ReceivedEvents;
using Names = std::vector<std::string>;

// Drives the touch module frame by frame and compares the exact, ordered list of events the probes
// log. Each test installs the module, builds objects with probes, maps screen regions to them,
// then queues finger changes with Touch and delivers them with Frame. The event log keeps growing
// across frames, so a test clears it whenever the next expectation is about later frames only. The
// module's records are looked up by finger id.
class TouchModuleTest : public UIInputTests::InputModuleWorld
{
};

TEST_F(TouchModuleTest, ATapEntersPressesReleasesClicksAndExitsUpTheHierarchy)
{
    auto* module = UseTouchModule();
    GameObject* panel = Object("panel", {Probe::Hover});
    GameObject* button = Object("button", {Probe::Button}, panel);
    // Only the button has a region. The panel's PointerEntered therefore comes from the walk up
    // from the button, not from a raycast hit of its own.
    UIInputTests::AddRegion(0, 0, 50, 50, button);
    Touch(0, kTouchBegan, 10, 10);
    Frame();
    EXPECT_EQ((Names{"button PointerEntered", "panel PointerEntered", "button PointerPressed"}),
              EventNames());
    ASSERT_NE(nullptr, module->LastPointerRecord(0));
    EXPECT_EQ(0, ReceivedEvents().back().pointerNumber) << "the finger id";

    ReceivedEvents().clear();
    Touch(0, kTouchEnded, 10, 10);
    Frame();
    // The lifted finger's exit goes up the hierarchy to the nearest receiver
    // only; the record is forgotten.
    EXPECT_EQ((Names{"button PointerReleased", "button PointerClicked", "button PointerExited"}),
              EventNames());
    EXPECT_EQ(nullptr, module->LastPointerRecord(0));
    EXPECT_FALSE(System()->IsPointerOverEventTarget(0));
}

TEST_F(TouchModuleTest, EndingTouchesAloneDoNotActivateTheModule)
{
    auto* module = UseTouchModule();
    EXPECT_FALSE(module->WantsActivation()) << "no touches";
    Touch(0, kTouchBegan, 10, 10);
    Touch(1, kTouchBegan, 60, 10);
    Frame();
    EXPECT_TRUE(module->WantsActivation());
    // No Touch call before this frame: the fingers stay down and are published again as
    // stationary, which still counts as wanting activation.
    Frame();
    EXPECT_TRUE(module->WantsActivation()) << "stationary";
    Touch(0, kTouchEnded, 10, 10);
    Touch(1, kTouchCanceled, 60, 10);
    Frame();
    // Lifted fingers are still published in the frame that ends them. The count of 2 shows that
    // the refusal below comes from their phases, not from an empty touch list.
    ASSERT_EQ(2, OrvixEngine::Input::get_touchCount());
    EXPECT_FALSE(module->WantsActivation()) << "one ended, one cancelled";
}

TEST_F(TouchModuleTest, AScrollingParentTakesTheDragAtTheThresholdAndTheControlLosesItsClick)
{
    UseTouchModule();
    GameObject* list = Object("list", {Probe::Drag});
    GameObject* item = Object("item", {Probe::Button}, list);
    UIInputTests::AddRegion(0, 0, 100, 100, item);
    Touch(0, kTouchBegan, 10, 10);
    Frame();
    EXPECT_EQ((Names{"item PointerEntered", "item PointerPressed", "list DragCandidate"}),
              EventNames());

    ReceivedEvents().clear();
    Touch(0, kTouchMoved, 13, 10);
    Frame();
    EXPECT_EQ(Names{}, EventNames()) << "3 of 5 pixels";
    Frame();
    EXPECT_EQ(Names{}, EventNames()) << "stationary";
    // The distance is measured from the press at x 10, not from the last position: this step is
    // only 2 pixels, but 15 - 10 = 5 reaches the threshold, and being equal is enough.
    Touch(0, kTouchMoved, 15, 10);
    Frame();
    // The item is released before the list's first Dragged, so it no longer holds the press when
    // the finger lifts and gets no click.
    EXPECT_EQ((Names{"list DragStarted", "item PointerReleased", "list Dragged"}), EventNames());

    ReceivedEvents().clear();
    Touch(0, kTouchEnded, 15, 10);
    Frame();
    EXPECT_EQ((Names{"list DragEnded", "item PointerExited"}), EventNames()) << "no click";
}

TEST_F(TouchModuleTest, FingersKeepTheirOwnRecords)
{
    auto* module = UseTouchModule();
    GameObject* left = Object("left", {Probe::Button});
    GameObject* right = Object("right", {Probe::Button});
    UIInputTests::AddRegion(0, 0, 50, 50, left);
    UIInputTests::AddRegion(100, 0, 150, 50, right);
    Touch(0, kTouchBegan, 10, 10);
    Frame();
    Touch(1, kTouchBegan, 110, 10);
    Frame();
    Touch(0, kTouchEnded, 10, 10);
    Frame();
    // The log is not cleared in this test, so the list spans all three frames. The held finger 0
    // adds nothing while finger 1 arrives.
    EXPECT_EQ((Names{"left PointerEntered", "left PointerPressed", "right PointerEntered",
                     "right PointerPressed", "left PointerReleased", "left PointerClicked",
                     "left PointerExited"}),
              EventNames());
    EXPECT_EQ(nullptr, module->LastPointerRecord(0));
    ASSERT_NE(nullptr, module->LastPointerRecord(1));
    EXPECT_EQ(right, module->LastPointerRecord(1)->get_pressTarget());
}

TEST_F(TouchModuleTest, DeactivationExitsEveryPointerForgetsTheRecordsAndClearsTheSelection)
{
    auto* module = UseTouchModule();
    // Pressing the selected control keeps it selected.
    GameObject* button = Object("button", {Probe::Button, Probe::Select});
    UIInputTests::AddRegion(0, 0, 50, 50, button);
    OrvixEngine::UI::EventSystem* system = System();
    system->SetSelectedObject(button);
    Touch(0, kTouchBegan, 10, 10);
    Frame();
    EXPECT_EQ(button, system->get_selectedObject());
    // Drops the selection and press events, leaving only what the deactivation sends.
    ReceivedEvents().clear();
    // The finger is still down here, so the button gets an exit but neither a release nor a click.
    system->set_enabled(false);
    EXPECT_EQ((Names{"button PointerExited", "button Deselected"}), EventNames());
    EXPECT_EQ(0, module->pointerRecords->get_Count());
    EXPECT_EQ(nullptr, system->get_selectedObject());
}
} // namespace
