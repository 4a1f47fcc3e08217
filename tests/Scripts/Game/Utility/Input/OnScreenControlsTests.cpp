// The on-screen controls fed by the UI event system's touch module over
// synthetic touches (a region raycaster answers with the control under the
// finger), the tilt control fed by the engine's acceleration, and the rig.
#include "Classes/Input/SensorInput.h"
#include "Classes/Input/TouchInput.h"
#include "Scripts/Game/Utility/Input/OnScreenControls.h"
#include "Scripts/Game/Utility/Input/VirtualInputRegistry.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Utility/Input/InputTestSupport.h"

#include <gtest/gtest.h>

namespace KelvandorTests
{
namespace
{
using Kelvandor::AxisPressButton;
using Kelvandor::DragStick;
using Kelvandor::PadMode;
using Kelvandor::TiltOutputKind;
using Kelvandor::TiltSteer;
using Kelvandor::TouchPadArea;
using OrvixEngine::GameObject;
using Registry = Kelvandor::VirtualInputRegistry;

float Axis(const char* name)
{
    return Registry::GetAxis(Str(name));
}

class OnScreenControlsTest : public VirtualInputTest
{
protected:
    void SetUp() override
    {
        VirtualInputTest::SetUp();
        UseTouchModule();
    }
    void TearDown() override
    {
        // The queued acceleration samples do not belong to the fixture, so the tilt test's last
        // reading would otherwise reach later tests.
        ClearAccelerationQueue();
        VirtualInputTest::TearDown();
    }

    // An inactive element at (x, y), answering touches within 50 pixels.
    GameObject* Element(const char* name, float x, float y)
    {
        // The element starts inactive so that a test can add components and set their fields
        // first: the controls register their axes when enabled, under the names they hold at that
        // moment.
        GameObject* element = Make(name, nullptr, false);
        element->get_transform()->set_position(OrvixEngine::Vector3{x, y, 0.0f});
        UIInputTests::AddRegion(x - 50, y - 50, x + 50, y + 50, element);
        return element;
    }
    TouchPadArea* Pad(PadMode mode, float scaleX = 1.0f, float scaleY = 1.0f)
    {
        GameObject* element = Element("pad", 100, 100);
        // The image has to be there before the pad is enabled; without it, enabling raises a null
        // reference.
        Add<OrvixEngine::UI::Image>(element);
        auto* pad = Add<TouchPadArea>(element);
        pad->padMode = mode;
        pad->horizontalScale = scaleX;
        pad->verticalScale = scaleY;
        pad->horizontalAxisName = Str("PadX");
        pad->verticalAxisName = Str("PadY");
        element->SetActive(true);
        return pad;
    }
};

// The press at the element's rest position (100, 100) starts the drag, and each axis is the offset
// from there over the range of 100. The moves leave the 50 pixel region, yet the stick goes on
// following, since the drag stays with the control that was pressed.
TEST_F(OnScreenControlsTest, AStickFollowsTheDragWithinItsSquareAndRestsOnRelease)
{
    GameObject* element = Element("stick", 100, 100);
    Add<DragStick>(element);
    element->SetActive(true);
    Touch(0, kTouchBegan, 100, 100);
    Frame();
    struct Case
    {
        float x, y, horizontal, vertical;
    };
    // Truncation toward zero, then the clamp to the range of 100.
    const Case cases[] = {{250, 130, 1.0f, 0.3f}, {140.7f, 100, 0.4f, 0.0f}, {20, 0, -0.8f, -1.0f}};
    for (const Case& c : cases)
    {
        Touch(0, kTouchMoved, c.x, c.y);
        Frame();
        EXPECT_FLOAT_EQ(c.horizontal, Axis("Horizontal")) << c.x;
        EXPECT_FLOAT_EQ(c.vertical, Axis("Vertical")) << c.y;
    }
    // The element itself moves with the finger: 100 - 80 = 20. Release puts it back at 100 and
    // clears both axes.
    EXPECT_FLOAT_EQ(20.0f, element->get_transform()->get_position().x);
    Touch(0, kTouchEnded, 20, 0);
    Frame();
    EXPECT_EQ(0.0f, Axis("Horizontal"));
    EXPECT_EQ(0.0f, Axis("Vertical"));
    EXPECT_FLOAT_EQ(100.0f, element->get_transform()->get_position().x);
}

// The finger lands 20 left of and 10 below the pad's centre, but a still finger reads zero because
// the press point is the origin. Moving 3 pixels right gives (3, 0), normalised to (1, 0), so even
// a short move is full deflection.
TEST_F(OnScreenControlsTest, APressCentrePadPointsFromThePressToTheFinger)
{
    Pad(PadMode::PressCentre);
    Touch(0, kTouchBegan, 80, 90);
    Frame();
    Frame();
    EXPECT_EQ(0.0f, Axis("PadX")) << "still";
    EXPECT_EQ(0.0f, Axis("PadY"));
    Touch(0, kTouchMoved, 83, 90);
    Frame();
    EXPECT_FLOAT_EQ(1.0f, Axis("PadX"));
    EXPECT_FLOAT_EQ(0.0f, Axis("PadY"));
    Touch(0, kTouchEnded, 83, 90);
    Frame();
    EXPECT_EQ(0.0f, Axis("PadX"));
}

// The origin moves along with the finger: the first move is (0, 4), giving (0, 1), and the second
// is (-3, 0), giving (-1, 0). Measured from the press, the second would be (-3, 4) and give (-0.6,
// 0.8).
TEST_F(OnScreenControlsTest, ATrailingCentrePadFollowsTheFingersMovement)
{
    Pad(PadMode::TrailingCentre);
    Touch(0, kTouchBegan, 100, 100);
    Frame();
    Frame();
    Touch(0, kTouchMoved, 100, 104);
    Frame();
    EXPECT_FLOAT_EQ(0.0f, Axis("PadX"));
    EXPECT_FLOAT_EQ(1.0f, Axis("PadY"));
    Touch(0, kTouchMoved, 97, 104);
    Frame();
    EXPECT_FLOAT_EQ(-1.0f, Axis("PadX"));
    EXPECT_FLOAT_EQ(0.0f, Axis("PadY"));
}

// The finger is (10, 10) from the centre, scaled to (20, 10) and then normalised by 22.36 to
// (0.894, 0.447). The scales therefore bend the direction but cannot lengthen the result beyond 1.
TEST_F(OnScreenControlsTest, PadScalesChangeOnlyTheRatioOfTheAxes)
{
    Pad(PadMode::FixedCentre, 2.0f, 1.0f);
    Touch(0, kTouchBegan, 110, 110);
    Frame();
    Frame();
    EXPECT_NEAR(0.894f, Axis("PadX"), 1e-3f);
    EXPECT_NEAR(0.447f, Axis("PadY"), 1e-3f);
}

// Finger 0 presses outside the pad's region and lifts first, so finger 1 moves to the front of the
// touch list. The pad must find its finger again there; a position remembered from the press would
// now be wrong. The last move is (0, -3), giving (0, -1).
TEST_F(OnScreenControlsTest, APadKeepsFollowingItsFingerWhenAnEarlierFingerLifts)
{
    Pad(PadMode::PressCentre);
    Touch(0, kTouchBegan, 300, 250);
    Frame();
    Touch(1, kTouchBegan, 100, 100);
    Frame();
    Touch(0, kTouchEnded, 300, 250);
    Frame();
    Frame();
    // Confirms that the lifted touch has left the list, without which the case would not be
    // tested.
    ASSERT_EQ(1, OrvixEngine::Input::get_touchCount());
    Touch(1, kTouchMoved, 100, 97);
    Frame();
    EXPECT_FLOAT_EQ(0.0f, Axis("PadX"));
    EXPECT_FLOAT_EQ(-1.0f, Axis("PadY"));
}

TEST_F(OnScreenControlsTest, APadWithoutAnImageRaisesAtEnableAfterRegisteringItsAxes)
{
    GameObject* element = Element("bare pad", 100, 100);
    auto* pad = Add<TouchPadArea>(element);
    pad->horizontalAxisName = Str("BareX");
    pad->verticalAxisName = Str("BareY");
    // The capture must exist before the element is enabled, since the exception surfaces as a
    // report during SetActive and is not thrown into the test.
    ReportCapture capture;
    element->SetActive(true);
    EXPECT_EQ(1, capture.CountContaining("NullReferenceException"));
    EXPECT_TRUE(Registry::HasAxis(Str("BareX")));
    // The failed enable has left the axis registered, so disabling still has to remove it.
    element->SetActive(false);
    EXPECT_FALSE(Registry::HasAxis(Str("BareX")));
}

TEST_F(OnScreenControlsTest, PressButtonsStepTheirSharedAxisOncePerEvent)
{
    GameObject* rightElement = Element("right", 300, 100);
    auto* right = Add<AxisPressButton>(rightElement);
    GameObject* leftElement = Element("left", 100, 100);
    auto* left = Add<AxisPressButton>(leftElement);
    left->pressValue = -1.0f;
    rightElement->SetActive(true);
    leftElement->SetActive(true);
    // Neither button is given an axis name, so both use the same default, and the second must join
    // the first one's channel instead of making its own.
    EXPECT_EQ(right->axisChannel, left->axisChannel);

    // The time manager's first frames of a process move no measured time:
    // frames of 1/60 s before the first press.
    const double frame = 1.0 / 60.0;
    Frame(frame);
    Frame(frame);
    Touch(0, kTouchBegan, 300, 100);
    Frame(frame);
    // One press moves the axis by 0.05 in a frame of 1/60 s, a rate of 3 per second applied for a
    // single frame. Release steps back by the same amount to 0, and the left button's press value
    // of -1 leads to -0.05.
    EXPECT_NEAR(0.05f, Axis("Horizontal"), 1e-5f);
    Frame(frame);
    EXPECT_NEAR(0.05f, Axis("Horizontal"), 1e-5f) << "held: no further step";
    Touch(0, kTouchEnded, 300, 100);
    Frame(frame);
    EXPECT_NEAR(0.0f, Axis("Horizontal"), 1e-5f);
    Touch(0, kTouchBegan, 100, 100);
    Frame(frame);
    EXPECT_NEAR(-0.05f, Axis("Horizontal"), 1e-5f);
}

TEST_F(OnScreenControlsTest, TiltGivesAnAxisOrAPointerCoordinate)
{
    GameObject* owner = Make("tilt", nullptr, false);
    auto* steer = Add<TiltSteer>(owner);
    steer->tiltOutput->axisName = Str("Tilt");
    owner->SetActive(true);
    struct Case
    {
        float x, y, z, value;
    };
    // The angle between x and -y is divided by a full tilt of 25 degrees and clamped. (0.5,
    // -0.866) is 30 degrees, so 1; (-0.2, -0.98) is -11.53 degrees, so -0.461; lying flat, x and y
    // are both 0 and so is the axis.
    const Case cases[] = {
        {0.5f, -0.866f, 0.0f, 1.0f}, {-0.2f, -0.98f, 0.0f, -0.461f}, {0.0f, 0.0f, -1.0f, 0.0f}};
    double stamp = 1.0;
    for (const Case& c : cases)
    {
        PlayerSetAcceleration(c.x, c.y, c.z, stamp += 1.0);
        Frame();
        EXPECT_NEAR(c.value, Axis("Tilt"), 2e-3f) << c.x << " " << c.y;
    }
    owner->SetActive(false);
    EXPECT_FALSE(Registry::HasAxis(Str("Tilt")));

    const float width = static_cast<float>(OrvixEngine::Screen::get_width());
    const TiltOutputKind kinds[] = {TiltOutputKind::PointerX, TiltOutputKind::PointerY,
                                    TiltOutputKind::PointerZ};
    PlayerSetAcceleration(-0.2f, -0.98f, 0.0f, stamp += 1.0);
    // Each kind writes one coordinate, which keeps its value after the tilt control is disabled,
    // so a single read after the loop checks all three.
    for (TiltOutputKind kind : kinds)
    {
        steer->tiltOutput->outputKind = kind;
        owner->SetActive(true);
        Frame();
        owner->SetActive(false);
    }
    const OrvixEngine::Vector3 pointer = Registry::GetPointerPosition();
    // The axis value is multiplied by the screen width, and so is its tolerance of 2e-3.
    EXPECT_NEAR(-0.461f * width, pointer.x, 2e-3f * width + 1e-3f);
    EXPECT_FLOAT_EQ(pointer.x, pointer.y);
    EXPECT_FLOAT_EQ(pointer.x, pointer.z);
    // The pointer position is held by the registry, not the tilt object, so it is put back to zero
    // by hand.
    Registry::SetPointerX(0.0f);
    Registry::SetPointerY(0.0f);
    Registry::SetPointerZ(0.0f);
}

TEST_F(OnScreenControlsTest, AScrollbarAndARelayWriteThroughTheRegistry)
{
    GameObject* owner = Make("relay");
    auto* scrollbar = Add<Kelvandor::ScrollbarAxis>(owner);
    scrollbar->axisName = Str("Zoom");
    // A scrollbar's 0 to 1 is stretched to -1 to 1: 0.75 * 2 - 1 = 0.5.
    scrollbar->OnScrollValue(0.75f);
    EXPECT_FLOAT_EQ(0.5f, Axis("Zoom"));

    auto* relay = Add<Kelvandor::ButtonEventRelay>(owner);
    relay->buttonName = Str("Zoom");
    relay->SendAxisNegative();
    EXPECT_EQ(-1.0f, Axis("Zoom"));
    relay->SendAxisPositive();
    EXPECT_EQ(1.0f, Axis("Zoom"));
    relay->SendAxisZero();
    EXPECT_EQ(0.0f, Axis("Zoom"));
    relay->SendPress();
    // The button shares the name Zoom with the axis; the two are looked up and removed separately.
    EXPECT_TRUE(Registry::GetButton(Str("Zoom")));
    relay->SendRelease();
    EXPECT_FALSE(Registry::GetButton(Str("Zoom")));
    Registry::RemoveAxis(Str("Zoom"));
    Registry::RemoveButton(Str("Zoom"));
}

TEST_F(OnScreenControlsTest, TheRigShowsItsDirectChildrenOnly)
{
    GameObject* rig = Make("rig", nullptr, false);
    GameObject* child = Make("child", rig->get_transform(), false);
    GameObject* grandchild = Make("grandchild", child->get_transform(), false);
    auto* controls = Add<Kelvandor::TouchControlRig>(rig);
    rig->SetActive(true);
    EXPECT_TRUE(child->get_activeSelf());
    // The grandchild's own flag is read, so it stays false although its parent is now active.
    EXPECT_FALSE(grandchild->get_activeSelf());
    controls->ShowControls(false);
    EXPECT_FALSE(child->get_activeSelf());
    controls->RefreshControls();
    EXPECT_TRUE(child->get_activeSelf());
}
} // namespace
} // namespace KelvandorTests
