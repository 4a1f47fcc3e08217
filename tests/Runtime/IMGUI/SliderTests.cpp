// The slider handler: its geometry for both orientations and directions, the
// 12-pixel grab, dragging, and trough paging on a manual clock, run from real
// OnGUI passes; and the dispatch record's routing by event type.
#include "GUIControlTestSupport.h"
#include "IMGUITestSupport.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUISliderControl.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace
{
using OrvixEngine::FocusType;
using OrvixEngine::GUI;
using OrvixEngine::GUISliderControl;
using OrvixEngine::GUIStyle;
using OrvixEngine::GUIUtility;
using OrvixEngine::Rect;

// Track padding 2 + 3 across, 1 + 4 down; thumb padding 8 across, 6 down.
// With a track 63 wide (or 61 high) a range of 100 maps to 0.5 px per unit.
GUIStyle* Track()
{
    return MakeStyle({.paddingLeft = 2, .paddingRight = 3, .paddingTop = 1, .paddingBottom = 4});
}
GUIStyle* Thumb()
{
    return MakeStyle({.paddingLeft = 4, .paddingRight = 4, .paddingTop = 3, .paddingBottom = 3});
}

GUISliderControl Record(Rect rect, float value, float size, float start, float end, bool horizontal,
                        GUIStyle* track, GUIStyle* thumb, std::int32_t id = 1)
{
    GUISliderControl control{};
    control.Ctor(rect, value, size, start, end, track, thumb, horizontal, id);
    return control;
}

class Slider : public IMGUITest
{
protected:
    // A behaviour running GUI.Slider over `rect` with the test's value.
    void AddSlider(Rect rect, float size, float start, float end, bool horizontal = true)
    {
        m_Track = Track();
        m_Thumb = Thumb();
        m_TrackKeep = ScriptStrongHandle(m_Track);
        m_ThumbKeep = ScriptStrongHandle(m_Thumb);
        AddGUIBehaviour(
            "Slider",
            [this, rect, size, start, end, horizontal]
            {
                m_ID = GUIUtility::GetControlID(GUI::sliderHint, FocusType::Passive, rect);
                m_Value = GUI::Slider(rect, m_Value, size, start, end, m_Track, m_Thumb, horizontal,
                                      m_ID);
                m_Changed = GUI::get_changed();
            },
            false);
    }
    static std::int32_t Hot() { return GUIUtility::Internal_GetHotControl(); }

    GUIStyle* m_Track = nullptr;
    GUIStyle* m_Thumb = nullptr;
    ScriptStrongHandle m_TrackKeep;
    ScriptStrongHandle m_ThumbKeep;
    float m_Value = 0.0f;
    bool m_Changed = false;
    std::int32_t m_ID = 0;
};

TEST_F(Slider, GeometryIsExactForBothOrientationsAndDirections)
{
    GUIStyle* track = Track();
    GUIStyle* thumb = Thumb();
    struct Case
    {
        const char* name;
        Rect rect;
        float value, start, end;
        bool horizontal;
        float pixelsPerValue, minValue, maxValue;
        Rect thumbRect;
    };
    const Case cases[] = {
        {"horizontal", {10, 20, 63, 30}, 50, 0, 100, true, 0.5f, 0, 90, {37, 21, 13, 25}},
        {"horizontal clamped", {10, 20, 63, 30}, 95, 0, 100, true, 0.5f, 0, 90, {57, 21, 13, 25}},
        // Reversed and horizontal: the full height, no padding across it.
        {"horizontal reversed", {10, 20, 63, 30}, 50, 100, 0, true, -0.5f, 0, 90, {32, 20, 13, 30}},
        {"vertical", {10, 20, 30, 61}, 50, 0, 100, false, 0.5f, 0, 90, {12, 46, 25, 11}},
        {"vertical reversed", {10, 20, 30, 61}, 50, 100, 0, false, -0.5f, 0, 90, {12, 41, 25, 11}},
        {"reversed clamped", {10, 20, 63, 30}, -7, 100, 0, true, -0.5f, 0, 90, {57, 20, 13, 30}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GUISliderControl control =
            Record(c.rect, c.value, 10, c.start, c.end, c.horizontal, track, thumb);
        EXPECT_EQ(c.pixelsPerValue, control.PixelsPerValue());
        EXPECT_EQ(c.minValue, control.MinValue());
        EXPECT_EQ(c.maxValue, control.MaxValue());
        EXPECT_EQ(c.horizontal ? 8.0f : 6.0f, control.ThumbSize());
        ExpectRect(c.thumbRect, control.ThumbRect());
        EXPECT_FALSE(control.IsEmpty());
    }

    // A fixed thumb size wins over its padding; small thumbs grab 12 x 12.
    GUIStyle* fixed = MakeStyle({.paddingLeft = 9, .fixedWidth = 4, .fixedHeight = 5});
    GUISliderControl small = Record({0, 0, 100, 8}, 0, 0, 0, 10, true, track, fixed);
    EXPECT_EQ(4.0f, small.ThumbSize());
    ExpectRect({2, 1, 4, 3}, small.ThumbRect());
    ExpectRect({-2, -3.5f, 12, 12}, small.ThumbSelectionRect());
    EXPECT_EQ(0.0f, small.Clamp(-3.0f));
    EXPECT_EQ(10.0f, small.Clamp(12.0f));
    EXPECT_TRUE(std::isnan(small.Clamp(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(Record({0, 0, 100, 8}, 3, 0, 5, 5, true, track, fixed).IsEmpty());
    // A thumb wider than the range ends at the maximum.
    EXPECT_EQ(-5.0f, Record({}, 0, 15, 0, 10, true, track, fixed).Clamp(2.0f));
}

TEST_F(Slider, AnEightPixelThumbIsGrabbedWithinTwelvePixelsAboutItsCentre)
{
    // Plain slider 0..100, thumb fixed at 8: thumb at value 50 spans 27..35,
    // centre 31, grab area 25..37 (right edge outside).
    GUIStyle* thumb = MakeStyle({.fixedWidth = 8});
    ScriptStrongHandle keep(thumb);
    GUIStyle* track = Track();
    ScriptStrongHandle keepTrack(track);
    AddGUIBehaviour(
        "Plain",
        [&] {
            m_Value = GUI::Slider(Rect{0, 0, 63, 20}, m_Value, 0, 0, 100, track, thumb, true, 77);
        },
        false);
    const std::pair<float, bool> cases[] = {
        {25.0f, true}, {36.9f, true}, {31.0f, true}, {24.9f, false}, {37.0f, false}};
    for (const auto& [x, grabbed] : cases)
    {
        SCOPED_TRACE(x);
        m_Value = 50.0f;
        Dispatch(MakeEvent(kEventMouseDown, x, 10));
        EXPECT_EQ(77, Hot());
        if (grabbed)
            EXPECT_EQ(50.0f, m_Value);
        else
            EXPECT_NE(50.0f, m_Value) << "a track click jumps";
        Dispatch(MakeEvent(kEventMouseUp, x, 10));
        EXPECT_EQ(0, Hot());
    }
}

TEST_F(Slider, WithoutPagingAClickCentresTheThumbOnTheMouseThenDrags)
{
    // Size 0: no paging. The thumb is 8 wide, so a click at 40 puts its
    // centre at 40: value (40 - 4) / 0.5 = 72.
    AddSlider({0, 0, 63, 20}, 0, 0, 100);
    Dispatch(MakeEvent(kEventMouseDown, 40, 10));
    EXPECT_EQ(72.0f, m_Value);
    EXPECT_TRUE(m_Changed);
    EXPECT_EQ(m_ID, Hot());
    Dispatch(MakeEvent(kEventMouseDrag, 45, 10));
    EXPECT_EQ(82.0f, m_Value) << "5 px over 0.5 px per unit";
    Dispatch(MakeEvent(kEventMouseDrag, 200, 10));
    EXPECT_EQ(100.0f, m_Value) << "clamped";
    Dispatch(MakeEvent(kEventMouseUp, 200, 10));
    EXPECT_EQ(0, Hot());
    Dispatch(MakeEvent(kEventMouseDrag, 10, 10));
    EXPECT_EQ(100.0f, m_Value) << "no drag once released";

    // Grabbing the thumb keeps the value and drags from there.
    m_Value = 20.0f;
    Dispatch(MakeEvent(kEventMouseDown, 16, 10));
    EXPECT_EQ(20.0f, m_Value);
    Dispatch(MakeEvent(kEventMouseDrag, 11, 10));
    EXPECT_EQ(10.0f, m_Value);
    Dispatch(MakeEvent(kEventMouseUp, 11, 10));
}

TEST_F(Slider, TroughPagingStepsAtOnceAfter250MsThenEvery30MsUntilTheThumbReachesTheMouse)
{
    ManualWallClock clock;
    // Size 10 over 0..100; thumb 13 px wide starting at 2 + value / 2.
    AddSlider({0, 0, 63, 20}, 10, 0, 100);
    m_Value = 0.0f;
    Dispatch(MakeEvent(kEventMouseDown, 50, 10));
    EXPECT_EQ(9.0f, m_Value) << "0.9 of the size at once";
    EXPECT_TRUE(m_Changed);
    EXPECT_EQ(m_ID, Hot());

    Dispatch(MakeEvent(kEventRepaint, 50, 10));
    clock.AdvanceMs(249);
    Dispatch(MakeEvent(kEventRepaint, 50, 10));
    EXPECT_EQ(9.0f, m_Value) << "not before 250 ms";
    clock.AdvanceMs(1);
    Dispatch(MakeEvent(kEventRepaint, 50, 10));
    EXPECT_EQ(18.0f, m_Value);
    clock.AdvanceMs(29);
    Dispatch(MakeEvent(kEventRepaint, 50, 10));
    EXPECT_EQ(18.0f, m_Value) << "not before 30 ms";
    clock.AdvanceMs(1);
    Dispatch(MakeEvent(kEventRepaint, 50, 10));
    EXPECT_EQ(27.0f, m_Value);

    // The mouse on the other side of the thumb: no step, whatever the time.
    clock.AdvanceMs(100);
    Dispatch(MakeEvent(kEventRepaint, 1, 10));
    EXPECT_EQ(27.0f, m_Value);

    const float expected[] = {36, 45, 54, 63, 72};
    for (float value : expected)
    {
        clock.AdvanceMs(30);
        Dispatch(MakeEvent(kEventRepaint, 50, 10));
        EXPECT_EQ(value, m_Value);
    }
    EXPECT_EQ(m_ID, Hot());
    // At 72 the thumb spans 38..51 and holds the mouse: paging ends.
    clock.AdvanceMs(30);
    Dispatch(MakeEvent(kEventRepaint, 50, 10));
    EXPECT_EQ(72.0f, m_Value);
    EXPECT_EQ(0, Hot());
}

TEST_F(Slider, AReversedRangePagesTheOtherWayAndClampsToEndToStartLessSize)
{
    ManualWallClock clock;
    // 100..0: value 90 puts the thumb at the left (2..15).
    AddSlider({0, 0, 63, 20}, 10, 100, 0);
    m_Value = 90.0f;
    Dispatch(MakeEvent(kEventMouseDown, 61, 10));
    EXPECT_EQ(81.0f, m_Value) << "towards the mouse is downwards";
    for (int step = 0; step < 12; ++step)
    {
        clock.AdvanceMs(250);
        Dispatch(MakeEvent(kEventRepaint, 61, 10));
    }
    EXPECT_EQ(0.0f, m_Value) << "clamped at the end";
    Dispatch(MakeEvent(kEventMouseUp, 61, 10));
    EXPECT_EQ(0, Hot());

    // Dragging past either end clamps to 0 .. 100 - 10.
    m_Value = 50.0f;
    Dispatch(MakeEvent(kEventMouseDown, 30, 10));
    Dispatch(MakeEvent(kEventMouseDrag, -100, 10));
    EXPECT_EQ(90.0f, m_Value);
    Dispatch(MakeEvent(kEventMouseUp, -100, 10));
}

TEST_F(Slider, AnEmptyRangeDrawsButIgnoresTheMouse)
{
    AddSlider({0, 0, 63, 20}, 0, 5, 5);
    m_Value = 5.0f;
    EXPECT_EQ(kEventMouseDown, Dispatch(MakeEvent(kEventMouseDown, 30, 10)));
    EXPECT_EQ(0, Hot());
    Dispatch(MakeEvent(kEventRepaint, 30, 10));
    EXPECT_EQ(5.0f, m_Value);
}

TEST_F(Slider, HandleRoutesByEventTypeAndReadsNoEventWithANullStyle)
{
    GUIStyle* track = Track();
    GUIStyle* thumb = Thumb();
    OrvixEngine::Event* saved = OrvixEngine::Event::s_Current;
    OrvixEngine::Event::s_Current = nullptr;
    for (int nulls = 0; nulls < 3; ++nulls)
    {
        GUISliderControl inert = Record({0, 0, 63, 20}, 42, 0, 0, 100, true,
                                        nulls == 1 ? nullptr : track, nulls == 0 ? nullptr : thumb);
        if (nulls < 2)
            EXPECT_EQ(42.0f, inert.Handle()) << "no current event needed";
        else
            EXPECT_EQ("System.NullReferenceException", RaisedClass([&] { inert.Handle(); }));
    }
    OrvixEngine::Event::s_Current = saved;

    // Both styles: every type but 0, 1, 3 and 7 gives the value and leaves
    // the hot control alone, here held by the slider mid-page.
    auto* event = ScriptNew<OrvixEngine::Event>();
    ScriptStrongHandle keep(event);
    OrvixEngine::Event::s_Current = event;
    event->set_mousePosition(OrvixEngine::Vector2{50, 10});
    GetGUIState().controls->hotControl = 5;
    GUISliderControl control = Record({0, 0, 63, 20}, 0, 10, 0, 100, true, track, thumb, 5);
    GUI::scrollTroughSide = 1;
    GUI::nextScrollStepTime = System::DateTime::MinValue;
    for (int type : {2, 4, 5, 6, 8, 20})
    {
        SCOPED_TRACE(type);
        event->set_type(static_cast<OrvixEngine::EventType>(type));
        EXPECT_EQ(0.0f, control.Handle());
        EXPECT_EQ(5, GUIUtility::Internal_GetHotControl());
    }
    event->set_type(OrvixEngine::EventType::Repaint);
    EXPECT_EQ(9.0f, control.Handle()) << "the repaint handler's page step";
    GetGUIState().controls->hotControl = 0;
    OrvixEngine::Event::s_Current = saved;
}
} // namespace
