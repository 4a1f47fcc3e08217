// The scrollbar and the slider: stepped and constrained values with their
// events, handle and fill placement by anchors, the page repeat, presses
// and drags through screen points, and moves along and across the axis.
#include "Scripts/OrvixEngine.UI/Controls/Scrollbar.h"
#include "Scripts/OrvixEngine.UI/Controls/Slider.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Scripts/OrvixEngine.UI/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace BarControlTests
{
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using OrvixEngine::UI::BarDirection;
using OrvixEngine::UI::NavigationDirection;
using OrvixEngine::UI::PointerButton;
using OrvixEngine::UI::PointerEventInfo;
using OrvixEngine::UI::Scrollbar;
using OrvixEngine::UI::Slider;

// One list for every listener, built on first use. Two bars in the same test write to it together,
// so a test clears it just before the change it wants to observe.
std::vector<float>& Values()
{
    static std::vector<float> values;
    return values;
}

struct ValueListener : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
    void OnValue(float value) { Values().push_back(value); }
};

class BarControlTest : public UIControlTests::ControlWorldTest
{
protected:
    void SetUp() override
    {
        ControlWorldTest::SetUp();
        // The list is static and would otherwise still hold the values of the test before.
        Values().clear();
    }
    // A template so that the scrollbar's and the slider's events can both be passed; either must
    // accept a callback taking one float. The listener sits on the bar's own object.
    template <class Event> void Listen(RectTransform* rect, Event* event)
    {
        auto* listener = Add<ValueListener>(rect);
        event->AddListener(
            ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<float>, &ValueListener::OnValue>(
                listener));
    }
    // A bar of 200 x 20 whose handle fills its track's other axis.
    Scrollbar* MakeScrollbar(BarDirection direction = BarDirection::LeftToRight)
    {
        // The long side follows the axis: 200 wide for a horizontal bar, 200 high for a vertical
        // one.
        const bool vertical =
            direction == BarDirection::BottomToTop || direction == BarDirection::TopToBottom;
        RectTransform* rect =
            MakeImageRect("bar", nullptr, vertical ? 20.0f : 200.0f, vertical ? 200.0f : 20.0f);
        RectTransform* track = MakeRect("track", rect);
        // The track covers the whole bar, so a fraction of the track is the same fraction of the
        // bar.
        Stretch(track);
        m_Handle = MakeImageRect("handle", track);
        Stretch(m_Handle);
        auto* bar = Add<Scrollbar>(rect);
        bar->set_direction(direction);
        bar->set_handle(m_Handle);
        // Attached last, so nothing raised while the bar is being set up reaches the list.
        Listen(rect, bar->get_valueChanged());
        return bar;
    }
    // With the anchors at the parent's corners and no size or offset added, the rect equals its
    // parent's and follows it.
    static void Stretch(RectTransform* rect)
    {
        rect->set_anchorMin(Vector2{0, 0});
        rect->set_anchorMax(Vector2{1, 1});
        rect->set_sizeDelta(Vector2{0, 0});
        rect->set_anchoredPosition(Vector2{0, 0});
    }

    // Belongs to the bar made last; a second Make call points it at the new handle.
    RectTransform* m_Handle = nullptr;
};

// Five steps lie 1/4 apart. 0.3 x 4 = 1.2 rounds to 1 and gives 0.25; 0.375 x 4 = 1.5 is a half
// and goes to the even 2, giving 0.5; 0.125 x 4 = 0.5 goes to 0.
TEST_F(BarControlTest, AScrollbarStepsItsValueWithHalvesToEven)
{
    Scrollbar* bar = MakeScrollbar();
    bar->set_stepCount(5);
    struct Case
    {
        float raw;
        float stepped;
    };
    for (const Case c : {Case{0.3f, 0.25f}, Case{0.375f, 0.5f}, Case{0.125f, 0.0f}})
    {
        bar->set_value(c.raw);
        EXPECT_EQ(c.stepped, bar->get_value()) << c.raw;
    }
    // A key press moves by one step, 1/4 here; without steps it falls back to 0.1.
    EXPECT_EQ(0.25f, bar->get_keyStep());

    bar->set_stepCount(1);
    bar->set_value(0.33f);
    EXPECT_EQ(0.33f, bar->get_value()) << "one step is continuous";
    EXPECT_EQ(0.1f, bar->get_keyStep());

    Values().clear();
    bar->set_value(1.5f);
    // The stored field is already limited to 1, so the limit applies on the way in and not just
    // when the value is read.
    EXPECT_EQ(1.0f, bar->m_Value);
    EXPECT_EQ(std::vector<float>{1.0f}, Values());
}

// The change check compares the raw value held before with the stepped value after. From 0.25 to
// 0.26 both sides are 0.25, so nothing is raised. From 0.26 to 0.3 it compares 0.26 with 0.25 and
// raises, although get_value gave 0.25 both times.
TEST_F(BarControlTest, ARawValueWhoseStepEqualsThePreviousRawValueRaisesNothing)
{
    Scrollbar* bar = MakeScrollbar();
    bar->set_stepCount(5);
    bar->set_value(0.25f);
    Values().clear();
    bar->set_value(0.26f);
    EXPECT_EQ(0.26f, bar->m_Value) << "stored all the same";
    EXPECT_TRUE(Values().empty());
    bar->set_value(0.3f);
    EXPECT_EQ(std::vector<float>{0.25f}, Values()) << "0.26 before differs from 0.25 after";
}

TEST_F(BarControlTest, TheHandleSitsByAnchorsAndRightToLeftRunsFromTheRight)
{
    Scrollbar* bar = MakeScrollbar(BarDirection::RightToLeft);
    // The handle covers 0.2 of the track. At value 0 it lies at the right end, from 0.8 to 1, and
    // moves left as the value grows.
    EXPECT_EQ((Vector2{0.8f, 0.0f}), m_Handle->get_anchorMin());
    EXPECT_EQ((Vector2{1.0f, 1.0f}), m_Handle->get_anchorMax());
    bar->OnMoved(Move(NavigationDirection::Left));
    EXPECT_FLOAT_EQ(0.1f, bar->get_value()) << "the left key increases";
    bar->OnMoved(Move(NavigationDirection::Right));
    EXPECT_FLOAT_EQ(0.0f, bar->get_value());
}

// A page adds the handle's size, 0.2, to the value. The handle's near edge lies at value x (1 -
// 0.2), so 0.6 puts it at 0.48 and 0.8 at 0.64, where it reaches past the pointer at 0.7 and the
// paging ends.
TEST_F(BarControlTest, PressingTheTrackPagesOncePerFrameUntilTheHandleCoversThePointer)
{
    Scrollbar* bar = MakeScrollbar();
    RectTransform* track = ScriptCast<RectTransform>(m_Handle->get_parent());
    PointerEventInfo* pointer = PointerAt(PointIn(track, 0.7f, 0.5f));
    bar->OnPointerPressed(pointer);
    // Read before any frame has run, so the first entry is the work of the press alone.
    std::vector<float> seen{bar->get_value()};
    // More frames than the paging needs, so that the last entry shows the value has settled.
    for (int frame = 0; frame < 6; ++frame)
    {
        RunTestFrame(0.02);
        seen.push_back(bar->get_value());
    }
    ASSERT_GE(seen.size(), 4u);
    EXPECT_FLOAT_EQ(0.2f, seen[0]) << "the first pass runs at the press";
    EXPECT_FLOAT_EQ(0.4f, seen[1]);
    EXPECT_FLOAT_EQ(0.6f, seen[2]) << "the handle (0.48 to 0.68) is still left of 0.7";
    EXPECT_FLOAT_EQ(0.8f, seen[3]);
    EXPECT_FLOAT_EQ(0.8f, seen.back()) << "the handle (0.64 to 0.84) covers the pointer";

    // Back at 0 the handle spans 0 to 0.2, well short of the pointer, so a repeat still running
    // would page in the next frame.
    bar->set_value(0.0f);
    bar->OnPointerReleased(pointer);
    RunTestFrame(0.02);
    EXPECT_EQ(0.0f, bar->get_value()) << "released: no more pages";

    bar->OnPointerPressed(pointer);
    bar->OnDragStarted(pointer);
    // The press has paged once from 0, to 0.2. Two more pages would have made 0.6, so an unchanged
    // value means the repeat has ended.
    const float afterPress = bar->get_value();
    RunTestFrame(0.02);
    RunTestFrame(0.02);
    EXPECT_EQ(afterPress, bar->get_value()) << "a drag ends the repeat";

    // Put back to 0, so any page or drag made by the right button would show as a change.
    bar->set_value(0.0f);
    bar->OnPointerReleased(pointer);
    PointerEventInfo* right = PointerAt(PointIn(track, 0.7f, 0.5f), PointerButton::Right);
    bar->OnPointerPressed(right);
    bar->OnDragStarted(right);
    bar->OnDragged(right);
    RunTestFrame(0.02);
    EXPECT_EQ(0.0f, bar->get_value()) << "secondary presses and drags do nothing";
}

// The grab point is the handle's centre, 0.1. Dragged to 0.5, the handle spans 0.4 to 0.6, and its
// near edge of 0.4 over the free 0.8 gives a value of 0.5.
TEST_F(BarControlTest, DraggingKeepsTheGrabOffsetAlongTheTrack)
{
    Scrollbar* bar = MakeScrollbar();
    RectTransform* track = ScriptCast<RectTransform>(m_Handle->get_parent());
    // Grab the handle (0 to 0.2 of the track) at its centre, drag to the middle.
    PointerEventInfo* pointer = PointerAt(PointIn(track, 0.1f, 0.5f));
    // The offset between pointer and handle is taken here, so the pointer must still be at the
    // grab point and is moved afterwards.
    bar->OnDragStarted(pointer);
    pointer->set_position(PointIn(track, 0.5f, 0.5f));
    bar->OnDragged(pointer);
    EXPECT_NEAR(0.5f, bar->get_value(), 1e-5f) << "the handle's centre under the pointer";
}

TEST_F(BarControlTest, AVerticalBarWithAutomaticNavigationStepsUpAndDownAndNavigatesAcross)
{
    Scrollbar* bar = MakeScrollbar(BarDirection::BottomToTop);
    RectTransform* neighbourRect = MakeImageRect("neighbour");
    // Placed to the right of the bar, so that a move across the axis has a target to select.
    neighbourRect->set_anchoredPosition(Vector2{100, 0});
    auto* neighbour = Add<OrvixEngine::UI::Selectable>(neighbourRect);
    bar->OnMoved(Move(NavigationDirection::Up));
    EXPECT_FLOAT_EQ(0.1f, bar->get_value());
    bar->OnMoved(Move(NavigationDirection::Down));
    EXPECT_FLOAT_EQ(0.0f, bar->get_value());
    // Right lies across a vertical bar's axis, so it moves the selection and leaves the value
    // alone.
    bar->OnMoved(Move(NavigationDirection::Right));
    EXPECT_EQ(neighbour->get_gameObject(), m_Events->get_selectedObject());
    EXPECT_EQ(nullptr, bar->FindUpTarget());
}

// The handle is 20 wide in an area of 200, so it covers a tenth of the area around its pivot.
class SliderTest : public BarControlTest
{
protected:
    // A slider of 200 x 20: a fill area with the fill and a handle area with
    // a 20-wide handle.
    Slider* MakeSlider(float minimum, float maximum, bool integersOnly,
                       BarDirection direction = BarDirection::LeftToRight)
    {
        RectTransform* rect = MakeImageRect("slider", nullptr, 200.0f, 20.0f);
        // These members are overwritten by each call, so with two sliders in a test they belong to
        // the newer one.
        m_FillArea = MakeRect("fill area", rect);
        Stretch(m_FillArea);
        m_Fill = MakeImageRect("fill", m_FillArea);
        Stretch(m_Fill);
        m_HandleArea = MakeRect("handle area", rect);
        Stretch(m_HandleArea);
        m_Handle = MakeImageRect("handle", m_HandleArea, 20.0f, 0.0f);
        auto* slider = Add<Slider>(rect);
        // The direction, range and rounding are set before the fill and the handle are attached,
        // and the listener comes last, so this setup adds nothing to the recorded values.
        slider->set_direction(direction);
        slider->set_minimum(minimum);
        slider->set_maximum(maximum);
        slider->set_integersOnly(integersOnly);
        slider->set_fill(m_Fill);
        slider->set_handle(m_Handle);
        Listen(rect, slider->get_valueChanged());
        return slider;
    }

    RectTransform* m_FillArea = nullptr;
    RectTransform* m_Fill = nullptr;
    RectTransform* m_HandleArea = nullptr;
};

// Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
TEST_F(SliderTest, ValuesAreConstrainedToTheRangeAndWholeNumbersRoundHalvesToEven)
{
    Slider* whole = MakeSlider(0.0f, 10.0f, true);
    whole->set_value(2.5f);
    EXPECT_EQ(2.0f, whole->get_value());
    whole->set_value(3.5f);
    EXPECT_EQ(4.0f, whole->get_value());
    EXPECT_EQ(1.0f, whole->get_keyStep());

    Slider* plain = MakeSlider(0.0f, 10.0f, false);
    EXPECT_EQ(1.0f, plain->get_keyStep());
    plain->set_value(9.5f);
    // Cleared after 9.5 is set, so the list starts with the key move: 9.5 + 1 = 10.5, held at the
    // maximum of 10.
    Values().clear();
    plain->OnMoved(Move(NavigationDirection::Right));
    EXPECT_EQ(10.0f, plain->get_value());
    plain->set_value(10.0f);
    EXPECT_EQ(std::vector<float>{10.0f}, Values()) << "an equal value raises nothing";

    // The held value of 10 no longer fits and is pulled down to 6, which counts as a change like
    // any other.
    plain->set_maximum(6.0f);
    EXPECT_EQ(6.0f, plain->get_value());
    EXPECT_EQ((std::vector<float>{10.0f, 6.0f}), Values()) << "lowering the maximum raises";
    // Minimum and maximum are both 0 now, where working out the fraction would divide 0 by 0.
    plain->set_maximum(plain->get_minimum());
    EXPECT_EQ(0.0f, plain->get_fraction()) << "an empty range reads 0";
}

TEST_F(SliderTest, FillAndHandleFollowTheFractionAndAFilledImageKeepsFullSize)
{
    Slider* slider = MakeSlider(0.0f, 1.0f, false);
    slider->set_value(0.25f);
    // The fill stretches from 0 to the fraction, while the handle's two anchors share x = 0.25, so
    // it moves with the value and keeps its own width.
    EXPECT_EQ((Vector2{0.25f, 1.0f}), m_Fill->get_anchorMax());
    EXPECT_EQ((Vector2{0.25f, 0.0f}), m_Handle->get_anchorMin());
    EXPECT_EQ((Vector2{0.25f, 1.0f}), m_Handle->get_anchorMax());

    auto* image = m_Fill->GetComponent<OrvixEngine::UI::Image>();
    // A filled image shows the value through its fill fraction. Its anchors go back to the full 0
    // to 1, otherwise the fill would be shortened twice.
    image->set_imageType(OrvixEngine::UI::ImageType::Filled);
    slider->set_value(0.75f);
    EXPECT_EQ(0.75f, image->get_fillFraction());
    EXPECT_EQ((Vector2{0.0f, 0.0f}), m_Fill->get_anchorMin());
    EXPECT_EQ((Vector2{1.0f, 1.0f}), m_Fill->get_anchorMax());

    // Made for its effect on m_Fill and m_Handle, which now belong to this slider. At value 0 its
    // fill has no width and sits at x = 1.
    Slider* reversed = MakeSlider(0.0f, 1.0f, false, BarDirection::RightToLeft);
    EXPECT_EQ((Vector2{1.0f, 0.0f}), m_Fill->get_anchorMin()) << "anchored from the right";
    EXPECT_EQ((Vector2{1.0f, 0.0f}), m_Handle->get_anchorMin()) << "the handle at the right end";
    (void)reversed;
}

TEST_F(SliderTest, APressOffTheHandleJumpsAndOneOnItKeepsTheGrab)
{
    Slider* slider = MakeSlider(0.0f, 1.0f, false);
    slider->set_value(0.25f);
    // At 0.25 the handle spans 40 to 60 of 200 and this point is at 150, so the press lands off
    // it.
    PointerEventInfo* pointer = PointerAt(PointIn(m_HandleArea, 0.75f, 0.5f));
    slider->OnPointerPressed(pointer);
    EXPECT_NEAR(0.75f, slider->get_value(), 1e-5f) << "jumped to the pointer";

    // The handle is 20 wide around 0.75 (150 of 200): grab it 5 right of its pivot.
    pointer->set_position(PointIn(m_HandleArea, 0.775f, 0.5f));
    slider->OnPointerPressed(pointer);
    EXPECT_NEAR(0.75f, slider->get_value(), 1e-5f) << "a press on the handle keeps the value";
    // 0.525 x 200 = 105; less the grab offset of 5 this is 100 of 200, a value of 0.5. Without the
    // offset it would read 0.525.
    pointer->set_position(PointIn(m_HandleArea, 0.525f, 0.5f));
    slider->OnDragged(pointer);
    EXPECT_NEAR(0.5f, slider->get_value(), 1e-4f) << "the grab offset is kept";

    // A drag to 0.1 would pull the value far below 0.5 if the right button counted.
    slider->OnDragged(PointerAt(PointIn(m_HandleArea, 0.1f, 0.5f), PointerButton::Right));
    EXPECT_NEAR(0.5f, slider->get_value(), 1e-4f) << "a secondary drag does nothing";
}
} // namespace BarControlTests

namespace
{
// Registered from outside BarControlTests, hence the qualified type. The script side knows it as
// BarControlTestListener, not by its C++ name.
ORVIX_SCRIPT_CLASS_NAMED(BarControlTests::ValueListener, "BehaviourTests.dll", "BehaviourTests",
                         "BarControlTestListener")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_METHODS(OnValue);
}
} // namespace
