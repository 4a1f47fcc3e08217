// The scroll view: elastic, clamped and free edges under drags, momentum and
// its stop, the wheel, normalized positions and bars, auto-hiding bars, and
// the frames that must not move it (no time, disabled, secondary buttons).
#include "Scripts/OrvixEngine.UI/Controls/ScrollRect.h"
#include "Scripts/OrvixEngine.UI/Controls/Scrollbar.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Scripts/OrvixEngine.UI/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using OrvixEngine::UI::BarDirection;
using OrvixEngine::UI::BarVisibility;
using OrvixEngine::UI::PointerButton;
using OrvixEngine::UI::PointerEventInfo;
using OrvixEngine::UI::Scrollbar;
using OrvixEngine::UI::ScrollBoundsMode;
using OrvixEngine::UI::ScrollRect;

class ScrollRectTest : public UIControlTests::ControlWorldTest
{
protected:
    // A 100 x 100 view whose content hangs from its top-left corner.
    ScrollRect* MakeScrollView(float contentWidth, float contentHeight,
                               ScrollBoundsMode mode = ScrollBoundsMode::Elastic)
    {
        m_View = MakeImageRect("view", nullptr, 100.0f, 100.0f);
        m_Content = MakeRect("content", m_View);
        m_Content->set_anchorMin(Vector2{0, 1});
        m_Content->set_anchorMax(Vector2{0, 1});
        m_Content->set_pivot(Vector2{0, 1});
        m_Content->set_sizeDelta(Vector2{contentWidth, contentHeight});
        m_Content->set_anchoredPosition(Vector2{0, 0});
        auto* view = Add<ScrollRect>(m_View);
        view->set_content(m_Content);
        view->set_boundsMode(mode);
        RunRebuildPass();
        return view;
    }
    // Drags the content by (dx, dy) screen units and lets go.
    void Drag(ScrollRect* view, float dx, float dy, bool release = true)
    {
        const Vector2 start = PointIn(m_View, 0.5f, 0.5f);
        PointerEventInfo* pointer = PointerAt(start);
        view->OnDragStarted(pointer);
        pointer->set_position(Vector2{start.x + dx, start.y + dy});
        view->OnDragged(pointer);
        if (release)
            view->OnDragEnded(pointer);
    }
    Vector2 ContentAt() { return m_Content->get_anchoredPosition(); }

    RectTransform* m_View = nullptr;
    RectTransform* m_Content = nullptr;
};

TEST_F(ScrollRectTest, AnElasticContentSpringsBackToTheTopLeftWithItsPivot)
{
    ScrollRect* view = MakeScrollView(50.0f, 50.0f);
    Drag(view, 30.0f, -30.0f);
    const Vector2 dragged = ContentAt();
    EXPECT_GT(dragged.x, 0.0f);
    EXPECT_LT(dragged.x, 30.0f) << "rubber band past the edge";
    for (int frame = 0; frame < 60; ++frame)
        RunTestFrame(0.02);
    EXPECT_NEAR(0.0f, ContentAt().x, 0.01f);
    EXPECT_NEAR(0.0f, ContentAt().y, 0.01f);

    // Without momentum the spring still brings it back.
    view->set_momentum(false);
    Drag(view, -30.0f, 30.0f);
    ASSERT_LT(ContentAt().x, -1.0f);
    for (int frame = 0; frame < 60; ++frame)
        RunTestFrame(0.02);
    EXPECT_NEAR(0.0f, ContentAt().x, 0.01f);
    EXPECT_NEAR(0.0f, ContentAt().y, 0.01f);
}

TEST_F(ScrollRectTest, AClampedDragStopsAtTheEdgeAndCoastsClamped)
{
    ScrollRect* view = MakeScrollView(300.0f, 300.0f, ScrollBoundsMode::Clamped);
    Drag(view, 40.0f, 0.0f);
    EXPECT_EQ((Vector2{0.0f, 0.0f}), ContentAt()) << "already at the left edge";
    Drag(view, -500.0f, 0.0f);
    EXPECT_FLOAT_EQ(-200.0f, ContentAt().x) << "exactly at the right edge";

    m_Content->set_anchoredPosition(Vector2{-100.0f, 0.0f});
    view->set_velocity(Vector2{-400.0f, 0.0f});
    for (int frame = 0; frame < 30; ++frame)
        RunTestFrame(0.02);
    EXPECT_FLOAT_EQ(-200.0f, ContentAt().x) << "coasting stops at the edge";
}

TEST_F(ScrollRectTest, MomentumKeepsThirteenAndAHalfPercentAfterASecondAndStopsBelowOne)
{
    ScrollRect* view = MakeScrollView(300.0f, 300.0f, ScrollBoundsMode::Free);
    m_Content->set_anchoredPosition(Vector2{-100.0f, 0.0f});
    view->set_velocity(Vector2{-200.0f, 0.0f});
    for (int frame = 0; frame < 10; ++frame)
        RunTestFrame(0.1);
    EXPECT_NEAR(-27.0f, view->get_velocity().x, 0.05f);

    view->set_velocity(Vector2{1.5f, 0.0f});
    RunTestFrame(0.5);
    EXPECT_EQ(0.0f, view->get_velocity().x) << "below 1 unit a second on an axis";

    view->set_momentum(false);
    view->set_velocity(Vector2{-200.0f, 0.0f});
    const Vector2 before = ContentAt();
    RunTestFrame(0.1);
    EXPECT_EQ(0.0f, view->get_velocity().x) << "no momentum: stopped at once";
    EXPECT_EQ(before, ContentAt());

    view->set_momentum(true);
    view->set_velocity(Vector2{-200.0f, 0.0f});
    view->set_enabled(false);
    EXPECT_EQ((Vector2{0.0f, 0.0f}), view->get_velocity()) << "disabling stops it";
}

TEST_F(ScrollRectTest, FreeContentGoesAnywhereAndSecondaryDragsDoNothing)
{
    ScrollRect* view = MakeScrollView(50.0f, 50.0f, ScrollBoundsMode::Free);
    Drag(view, 200.0f, -150.0f);
    EXPECT_NEAR(200.0f, ContentAt().x, 1e-3f);
    EXPECT_NEAR(-150.0f, ContentAt().y, 1e-3f);

    m_Content->set_anchoredPosition(Vector2{0.0f, 0.0f});
    const Vector2 start = PointIn(m_View, 0.5f, 0.5f);
    PointerEventInfo* right = PointerAt(start, PointerButton::Right);
    view->OnDragStarted(right);
    right->set_position(Vector2{start.x + 50.0f, start.y});
    view->OnDragged(right);
    EXPECT_EQ((Vector2{0.0f, 0.0f}), ContentAt());
    EXPECT_FALSE(view->dragging);
}

TEST_F(ScrollRectTest, AFrameOfNoTimeLeavesTheDragVelocityAsItWas)
{
    ScrollRect* view = MakeScrollView(300.0f, 300.0f, ScrollBoundsMode::Free);
    RunTestFrame(0.02);
    Drag(view, -20.0f, 0.0f, false);
    RunTestFrame(0.02);
    const Vector2 measured = view->get_velocity();
    Drag(view, -40.0f, 0.0f, false);
    RunTestFrame(0.0);
    EXPECT_TRUE(std::isfinite(view->get_velocity().x));
    EXPECT_EQ(measured, view->get_velocity());
    EXPECT_TRUE(std::isfinite(ContentAt().x));
}

TEST_F(ScrollRectTest, AVerticalOnlyViewTurnsALargerHorizontalWheelIntoVerticalScrolling)
{
    ScrollRect* view = MakeScrollView(100.0f, 300.0f, ScrollBoundsMode::Free);
    view->set_scrollHorizontal(false);
    PointerEventInfo* wheel = PointerAt(PointIn(m_View, 0.5f, 0.5f));
    wheel->set_scrollAmount(Vector2{-30.0f, 5.0f});
    view->OnScrolled(wheel);
    EXPECT_EQ((Vector2{0.0f, -30.0f}), ContentAt());
}

TEST_F(ScrollRectTest, NormalizedPositionsAndBarsOfAContentThatFits)
{
    ScrollRect* view = MakeScrollView(50.0f, 50.0f);
    EXPECT_EQ(0.0f, view->get_horizontalNormalizedPosition()) << "view min not beyond content min";
    EXPECT_EQ(0.0f, view->get_verticalNormalizedPosition()) << "widened down to the view's edge";
    m_Content->set_anchoredPosition(Vector2{0.0f, -20.0f});
    EXPECT_EQ(1.0f, view->get_verticalNormalizedPosition()) << "the content's min is beyond";

    RectTransform* barRect = MakeImageRect("bar", m_View, 10.0f, 100.0f);
    RectTransform* handle = MakeImageRect("handle", MakeRect("track", barRect));
    auto* bar = Add<Scrollbar>(barRect);
    bar->set_direction(BarDirection::BottomToTop);
    bar->set_handle(handle);
    view->set_verticalBar(bar);
    RunRebuildPass();
    EXPECT_EQ(1.0f, bar->get_handleSize());
}

TEST_F(ScrollRectTest, ANormalizedPositionWithinAHundredthKeepsTheVelocity)
{
    ScrollRect* view = MakeScrollView(100.0f, 300.0f, ScrollBoundsMode::Free);
    view->set_verticalNormalizedPosition(0.5f);
    EXPECT_FLOAT_EQ(100.0f, ContentAt().y);
    view->set_velocity(Vector2{0.0f, 50.0f});
    view->set_verticalNormalizedPosition(0.50004f);
    EXPECT_EQ(50.0f, view->get_velocity().y);
    view->set_verticalNormalizedPosition(0.25f);
    EXPECT_EQ(0.0f, view->get_velocity().y);
}

TEST_F(ScrollRectTest, AutoHidingBarsHideWhenNotNeededAndExpandTheView)
{
    m_View = MakeImageRect("view", nullptr, 100.0f, 100.0f);
    RectTransform* viewport = MakeRect("viewport", m_View);
    viewport->set_anchorMin(Vector2{0, 0});
    viewport->set_anchorMax(Vector2{1, 1});
    viewport->set_sizeDelta(Vector2{0.0f, 0.0f});
    m_Content = MakeRect("content", viewport);
    m_Content->set_anchorMin(Vector2{0, 1});
    m_Content->set_anchorMax(Vector2{0, 1});
    m_Content->set_pivot(Vector2{0, 1});
    m_Content->set_sizeDelta(Vector2{90.0f, 300.0f});
    m_Content->set_anchoredPosition(Vector2{0, 0});
    RectTransform* barRect = MakeImageRect("bar", m_View, 10.0f, 100.0f);
    barRect->set_anchorMin(Vector2{1, 0});
    barRect->set_anchorMax(Vector2{1, 1});
    barRect->set_pivot(Vector2{1, 1});
    barRect->set_sizeDelta(Vector2{10.0f, 0.0f});
    RectTransform* handle = MakeImageRect("handle", MakeRect("track", barRect));
    auto* bar = Add<Scrollbar>(barRect);
    bar->set_direction(BarDirection::BottomToTop);
    bar->set_handle(handle);
    auto* view = Add<ScrollRect>(m_View);
    view->set_content(m_Content);
    view->set_viewport(viewport);
    view->set_verticalBar(bar);
    view->set_verticalBarVisibility(BarVisibility::AutoHideAndExpandView);
    view->set_verticalBarSpacing(2.0f);
    RunTestFrame(0.02);
    RunTestFrame(0.02);
    EXPECT_TRUE(bar->get_gameObject()->get_activeSelf()) << "the content is taller";
    EXPECT_FLOAT_EQ(-12.0f, viewport->get_sizeDelta().x) << "room left for the bar and its gap";

    m_Content->set_sizeDelta(Vector2{90.0f, 80.0f});
    RunTestFrame(0.02); // the boxes of the frame before decide
    RunTestFrame(0.02);
    EXPECT_FALSE(bar->get_gameObject()->get_activeSelf()) << "hidden";
    OrvixEngine::UI::LayoutRebuildRequest::MarkForRebuild(m_View);
    RunRebuildPass();
    EXPECT_FLOAT_EQ(0.0f, viewport->get_sizeDelta().x) << "the view grew into its room";
}
} // namespace
