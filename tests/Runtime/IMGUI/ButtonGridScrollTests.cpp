// Button grids, scroll bars and scroll views of the managed GUI, from real
// OnGUI passes: grid layout, rounding, hit test, events and drawing order,
// arrow-button repeat on a manual clock and the final clamp, the scroll
// view's bars, IDs and wheel.
#include "GUIControlTestSupport.h"
#include "IMGUITestSupport.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/ScriptableObject.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::FocusType;
using OrvixEngine::GUI;
using OrvixEngine::GUIContent;
using OrvixEngine::GUISkin;
using OrvixEngine::GUIStyle;
using OrvixEngine::GUIUtility;
using OrvixEngine::Rect;
using OrvixEngine::Vector2;

// The style draw the grids and the view's background use, as the engine
// reads its arguments.
struct DrawArguments
{
    // The recorder is registered through a reinterpret_cast, so the compiler checks neither the
    // order nor the widths of these fields. They have to match what the caller passes: the native
    // style pointer first, then the rectangle, then the flags as 32-bit integers rather than
    // bools.
    void* target;
    Rect position;
    std::int32_t isHover;
    std::int32_t isActive;
    std::int32_t on;
    std::int32_t hasKeyboardFocus;
};
struct Drawn
{
    // Holds the native pointer, so tests compare it with a style's m_Ptr and not with the managed
    // GUIStyle.
    void* style;
    float x, y;
    bool on;
    bool hover;
};
// Global because the recorders are plain function pointers and have no fixture to write to. Draws
// pile up over all dispatched events until a test or SetUp clears the list.
std::vector<Drawn> s_Drawn;
std::string s_Tooltip;

void RecordDraw(ScriptingObjectPtr, const DrawArguments* arguments)
{
    s_Drawn.push_back({arguments->target, arguments->position.x, arguments->position.y,
                       arguments->on != 0, arguments->isHover != 0});
}

void RecordTooltip(System::String* text)
{
    // A null tooltip is stored as "<null>", which keeps it apart from the empty string that SetUp
    // leaves when the binding was not called at all.
    s_Tooltip = text != nullptr ? Text(text) : "<null>";
}

// Builds one content per text, each with the tooltip "tip " plus its text, so a tooltip check also
// shows which button set it. The array belongs to the script heap and is not rooted here; a caller
// that uses it over several dispatches keeps it with a ScriptStrongHandle.
ScriptArray<GUIContent*>* Contents(std::initializer_list<const char*> texts)
{
    auto* contents = ScriptArrayNew<GUIContent*>(static_cast<std::int64_t>(texts.size()));
    int i = 0;
    for (const char* text : texts)
    {
        auto* content = ScriptNew<GUIContent>(ScriptStringNew(text));
        content->m_Tooltip = ScriptStringNew((std::string("tip ") + text).c_str());
        contents->At(i++) = content;
    }
    return contents;
}

// Base of the scroll bar and scroll view fixtures too. It supplies the skin whose custom styles
// are found by name, and the recorders for draws and tooltips.
class ButtonGrid : public IMGUITest
{
protected:
    void SetUp() override
    {
        IMGUITest::SetUp();
        // Nothing else in this program draws through these two bindings, so
        // their slots resolve to the recorders.
        AddInternalCall("OrvixEngine.GUIStyle::Internal_Draw(OrvixEngine.GUIContent,"
                        "OrvixEngine.Internal_DrawArguments&)",
                        reinterpret_cast<const void*>(&RecordDraw));
        AddInternalCall("OrvixEngine.GUI::Internal_SetTooltip(System.String)",
                        reinterpret_cast<const void*>(&RecordTooltip));
        // The recordings are globals and outlive a test, so each test has to start by emptying
        // them.
        s_Drawn.clear();
        s_Tooltip.clear();
        m_Skin = OrvixEngine::ScriptableObject::CreateInstance<GUISkin>();
        // The raw m_Skin pointer roots nothing by itself. This handle keeps the skin alive for the
        // whole test, and with it the custom styles stored in the skin.
        m_SkinKeep = ScriptStrongHandle(m_Skin);
    }
    // Sets the whole custom style array, so a test passes all its styles in one call; a second
    // call would replace the first set. Styles given here stay reachable through the skin and need
    // no handle of their own.
    void AddCustomStyles(std::initializer_list<GUIStyle*> styles)
    {
        auto* customs = ScriptArrayNew<GUIStyle*>(static_cast<std::int64_t>(styles.size()));
        int i = 0;
        for (GUIStyle* style : styles)
            customs->At(i++) = style;
        m_Skin->set_customStyles(customs);
    }
    // Zero means that no control holds the mouse.
    static std::int32_t Hot() { return GUIUtility::Internal_GetHotControl(); }

    GUISkin* m_Skin = nullptr;
    ScriptStrongHandle m_SkinKeep;
};

// Margins 2 left, 4 right, 4 top, 6 bottom: gaps of 4 across, 6 down.
GUIStyle* GridStyle(const char* name = "cell")
{
    // The gap between neighbours is the larger of the two facing margins, not their sum: max(4
    // right, 2 left) = 4 across and max(6 bottom, 4 top) = 6 down.
    return MakeStyle({.marginLeft = 2, .marginRight = 4, .marginTop = 4, .marginBottom = 6}, name);
}

TEST_F(ButtonGrid, FiveButtonsInTwoColumnsMakeThreeRowsWithTheLastOnTheLeft)
{
    GUIStyle* style = GridStyle();
    // Two columns have one gap, from the first style to the last; a single column has none.
    EXPECT_EQ(4.0f, GUI::CalcTotalHorizSpacing(2, style, style, style));
    EXPECT_EQ(0.0f, GUI::CalcTotalHorizSpacing(1, style, style, style));
    // Three columns and more: first-mid, the middles, mid-last.
    GUIStyle* wide = MakeStyle({.marginLeft = 7, .marginRight = 1});
    // First to mid is max(4, 7) = 7. Five columns have three middles with two gaps between them,
    // each max(1, 7) = 7, and mid to last is 7 again, 28 in all.
    EXPECT_EQ(7.0f + 7.0f * 2.0f + 7.0f, GUI::CalcTotalHorizSpacing(5, style, wide, wide));

    // The area fits the grid exactly: 50 + 4 + 50 = 104 wide and 3 * 30 + 2 * 6 = 102 high. The
    // fifth button starts the third row, so x goes back to 0 and y is 2 * 36 = 72.
    ScriptArray<Rect>* rects =
        GUI::CalcMouseRects(Rect{0, 0, 104, 102}, 5, 2, 50, 30, style, style, style, style);
    ASSERT_EQ(5, rects->Length());
    const Rect expected[] = {
        {0, 0, 50, 30}, {54, 0, 50, 30}, {0, 36, 50, 30}, {54, 36, 50, 30}, {0, 72, 50, 30}};
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        ExpectRect(expected[i], rects->At(i));
    }
    // Each edge rounds on its own, halves to even: 2.5 .. 5.5 is 2 .. 6.
    ExpectRect(
        {2, 0, 4, 10},
        GUI::CalcMouseRects(Rect{2.5f, 0, 3, 10}, 1, 1, 3, 10, style, style, style, style)->At(0));
}

TEST_F(ButtonGrid, TheHitTestTakesTheFirstContainingElseTheFirstNearest)
{
    auto* rects = ScriptArrayNew<Rect>(3);
    rects->At(0) = Rect{0, 0, 10, 10};
    rects->At(1) = Rect{20, 0, 10, 10};
    // Overlaps the first rectangle from x = 5 to 10 and ends 5 px before the second, which gives
    // both a point inside two rectangles and a point halfway between two.
    rects->At(2) = Rect{5, 0, 10, 10};
    struct Case
    {
        Vector2 point;
        bool nearest;
        int expected;
    };
    // (7, 5) lies in rectangles 0 and 2 and the lower index wins. (17, 5) lies in none: it is 2 px
    // from rectangle 2 and 3 px from rectangle 1, so nearest gives 2. At x = 17.5 both are 2.5 px
    // away and the tie goes to the lower index, 1. Without nearest, a miss is -1.
    const Case cases[] = {{{7, 5}, false, 0},    {{12, 5}, false, 2}, {{17, 5}, false, -1},
                          {{17, 5}, true, 2},    {{100, 5}, true, 1}, {{-3, 50}, true, 0},
                          {{17.5f, 5}, true, 1}, {{40, -40}, true, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
        EXPECT_EQ(c.expected, GUI::GetButtonGridMouseSelection(rects, c.point, c.nearest));
    }
    // With no rectangles there is no nearest one either, so the result is -1 even when nearest is
    // asked for.
    EXPECT_EQ(-1, GUI::GetButtonGridMouseSelection(ScriptArrayNew<Rect>(0), {1, 1}, true));
}

TEST_F(ButtonGrid, SegmentStylesAreFoundBySuffixWithTheirFallbacks)
{
    GUIStyle* seg = MakeStyle({}, "seg");
    GUIStyle* segLeft = MakeStyle({}, "segleft");
    GUIStyle* segRight = MakeStyle({}, "segright");
    GUIStyle* solo = MakeStyle({}, "solo");
    GUIStyle* soloMid = MakeStyle({}, "solomid");
    AddCustomStyles({seg, segLeft, segRight, solo, soloMid});
    // The suffix lookup searches the current skin. No OnGUI pass runs here to call set_skin, so
    // the static is set directly.
    GUI::s_Skin = m_Skin;
    struct Case
    {
        GUIStyle* style;
        GUIStyle* base;
        GUIStyle* first;
        GUIStyle* mid;
        GUIStyle* last;
    };
    // The left and right styles fall back to the mid style, and the mid style to the base. "seg"
    // has no "segmid", so its mid is "seg" itself; "solo" has only "solomid", which serves all
    // three places. A null style becomes the skin's button, which has no suffixed styles here.
    const Case cases[] = {{seg, seg, segLeft, seg, segRight},
                          {solo, solo, soloMid, soloMid, soloMid},
                          {nullptr, m_Skin->get_button(), m_Skin->get_button(),
                           m_Skin->get_button(), m_Skin->get_button()}};
    for (const Case& c : cases)
    {
        // FindStyles takes the style by reference and replaces a null one, so it gets a local copy
        // and the table stays as written.
        GUIStyle* style = c.style;
        GUIStyle* first = nullptr;
        GUIStyle* mid = nullptr;
        GUIStyle* last = nullptr;
        GUI::FindStyles(style, first, mid, last, ScriptStringNew("left"), ScriptStringNew("mid"),
                        ScriptStringNew("right"));
        EXPECT_EQ(c.base, style);
        EXPECT_EQ(c.first, first);
        EXPECT_EQ(c.mid, mid);
        EXPECT_EQ(c.last, last);
    }
    // The static would otherwise still point at this test's skin when the next test runs.
    GUI::s_Skin = nullptr;
}

TEST_F(ButtonGrid, APressAnywhereInTheGridMakesItHotAndTheReleaseSelectsTheNearest)
{
    GUIStyle* style = GridStyle();
    ScriptStrongHandle keepStyle(style);
    auto* contents = Contents({"a", "b", "c", "d", "e"});
    ScriptStrongHandle keepContents(contents);
    std::int32_t selected = 0;
    bool changed = false;
    std::int32_t id = 0;
    // The behaviour runs once per dispatched event, and what it captures by reference carries the
    // selection from one event to the next, as a script's field would.
    AddGUIBehaviour(
        "Grid",
        [&]
        {
            GUI::set_skin(m_Skin);
            // IDs are handed out in the order of the requests. This request comes just before the
            // grid's own, so the grid's ID is one higher.
            id = GUIUtility::GetControlID(GUI::buttonGridHint, FocusType::None) + 1;
            selected = GUI::SelectionGrid(Rect{0, 0, 104, 102}, selected, contents, 2, style);
            changed = GUI::get_changed();
        },
        false);
    // The gap between the first two buttons.
    EXPECT_EQ(kEventUsed, Dispatch(MakeEvent(kEventMouseDown, 52, 10)));
    EXPECT_EQ(id, Hot());
    EXPECT_EQ(0, selected);
    EXPECT_FALSE(changed);
    // The point is outside the grid, but the event is still used because the grid became hot on
    // the press.
    EXPECT_EQ(kEventUsed, Dispatch(MakeEvent(kEventMouseDrag, 150, 80)));
    EXPECT_EQ(0, selected) << "only the release selects";
    // Released outside every button: (54, 36, 50, 30) is the nearest.
    EXPECT_EQ(kEventUsed, Dispatch(MakeEvent(kEventMouseUp, 200, 80)));
    // From (200, 80), button 3 is 96 px away across and 14 down. Button 1 above it is equally far
    // across but 50 down, and button 4 is 150 across.
    EXPECT_EQ(3, selected);
    EXPECT_TRUE(changed);
    EXPECT_EQ(0, Hot());

    // Outside the grid a press does nothing; a release of another control
    // changes nothing either.
    EXPECT_EQ(kEventMouseDown, Dispatch(MakeEvent(kEventMouseDown, 200, 80)));
    EXPECT_EQ(0, Hot());
    // (10, 10) is on button 0, so a grid that did not check the hot control first would change the
    // selection to 0 here.
    EXPECT_EQ(kEventMouseUp, Dispatch(MakeEvent(kEventMouseUp, 10, 10)));
    EXPECT_EQ(3, selected);
}

TEST_F(ButtonGrid, TheRepaintDrawsTheSelectedButtonLastAndTheHoveredTooltip)
{
    // These styles have no margins, so the toolbar's 200 px divide into four buttons of exactly
    // 50.
    GUIStyle* tab = MakeStyle({}, "tab");
    GUIStyle* tabLeft = MakeStyle({}, "tableft");
    GUIStyle* tabMid = MakeStyle({}, "tabmid");
    GUIStyle* tabRight = MakeStyle({}, "tabright");
    AddCustomStyles({tab, tabLeft, tabMid, tabRight});
    auto* contents = Contents({"A", "B", "C", "D"});
    ScriptStrongHandle keepContents(contents);
    std::int32_t selected = 1;
    AddGUIBehaviour(
        "Toolbar",
        [&]
        {
            GUI::set_skin(m_Skin);
            selected = GUI::Toolbar(Rect{10, 10, 200, 20}, selected, contents, tab);
        },
        false);
    // The toolbar starts at (10, 10), so the mouse is at (160, 5) inside its clip, which is on D
    // at 150 to 200.
    Dispatch(MakeEvent(kEventRepaint, 170, 15));
    ASSERT_EQ(4u, s_Drawn.size());
    // Inside the grid's clip: x from 0; 50 wide each.
    const std::pair<GUIStyle*, float> order[] = {
        {tabLeft, 0}, {tabMid, 100}, {tabRight, 150}, {tabMid, 50}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(order[i].first->m_Ptr, s_Drawn[i].style);
        EXPECT_EQ(order[i].second, s_Drawn[i].x);
        EXPECT_EQ(i == 3, s_Drawn[i].on);
        EXPECT_EQ(i == 2, s_Drawn[i].hover) << "the mouse is over D";
    }
    EXPECT_EQ("tip D", s_Tooltip);

    // One button takes the base style.
    s_Drawn.clear();
    auto* one = Contents({"only"});
    ScriptStrongHandle keepOne(one);
    // The behaviour captured the variable by reference, so the next pass sees the new array.
    contents = one;
    // No index matches -1, so no button counts as selected, and the mouse at (500, 500) hovers
    // over none.
    selected = -1;
    Dispatch(MakeEvent(kEventRepaint, 500, 500));
    ASSERT_EQ(1u, s_Drawn.size());
    EXPECT_EQ(tab->m_Ptr, s_Drawn[0].style);
}

TEST_F(ButtonGrid, AnEmptyGridOrNoColumnsKeepsTheSelection)
{
    GUIStyle* style = GridStyle();
    ScriptStrongHandle keepStyle(style);
    auto* contents = Contents({"a", "b"});
    ScriptStrongHandle keepContents(contents);
    std::vector<std::int32_t> results;
    AddGUIBehaviour(
        "Grid",
        [&]
        {
            GUI::set_skin(m_Skin);
            // All three calls run in the same pass, so one dispatch yields three results and each
            // must return the 1 it was given.
            results.push_back(GUI::SelectionGrid(Rect{0, 0, 100, 20}, 1,
                                                 ScriptArrayNew<GUIContent*>(0), 2, style));
            results.push_back(GUI::SelectionGrid(Rect{0, 0, 100, 20}, 1, contents, 0, style));
            results.push_back(GUI::SelectionGrid(Rect{0, 0, 100, 20}, 1, contents, -3, style));
        },
        false);
    ReportCapture log;
    EXPECT_EQ(kEventMouseDown, Dispatch(MakeEvent(kEventMouseDown, 10, 10)));
    EXPECT_EQ((std::vector<std::int32_t>{1, 1, 1}), results);
    // Zero and negative column counts each report once; the empty grid returns without a report.
    EXPECT_EQ(2, log.CountContaining("A button grid needs at least one column"));
    EXPECT_EQ(0, Hot());
}

// Scroll bars ----------------------------------------------------------------

class Scrollbar : public ButtonGrid
{
protected:
    // A horizontal bar "bar" 93 wide: arrows of 15 at both ends, a trough
    // of 63 (0.5 px per unit over 100) between them.
    void AddBar(float left, float right, float size)
    {
        // The padding sets the scale: the trough's 63 px less 5 for the bar and 8 for the thumb
        // leave 50 px for 100 units.
        GUIStyle* bar = MakeStyle(
            {.paddingLeft = 2, .paddingRight = 3, .paddingTop = 1, .paddingBottom = 4}, "bar");
        // The parts are looked up by the bar's name plus a suffix, so these names must follow
        // "bar" exactly. A part that is not found is reported as a missing style.
        GUIStyle* thumb = MakeStyle({.paddingLeft = 4, .paddingRight = 4}, "barThumb");
        GUIStyle* leftButton = MakeStyle({.fixedWidth = 15}, "barLeftButton");
        GUIStyle* rightButton = MakeStyle({.fixedWidth = 15}, "barRightButton");
        AddCustomStyles({bar, thumb, leftButton, rightButton});
        AddGUIBehaviour(
            "Bar",
            [this, bar, left, right, size]
            {
                GUI::set_skin(m_Skin);
                m_Value =
                    GUI::HorizontalScrollbar(Rect{0, 0, 93, 20}, m_Value, size, left, right, bar);
            },
            false);
    }
    // Passed into the bar and overwritten with its result on every event. Tests set it between
    // events to choose a start value.
    float m_Value = 0.0f;
};

TEST_F(Scrollbar, AnInvertedBarsMinButtonIncreasesTheValueWithinRightToLeftLessSize)
{
    // With left 100 and right 0 the range is still ordered: the lowest value is 0 and the highest
    // is 100 less the size 10, so 90.
    AddBar(100, 0, 10);
    ReportCapture log;
    struct Case
    {
        float start;
        float x;
        float expected;
    };
    // Left arrow at 0..15, right arrow at 78..93.
    const Case cases[] = {{50, 5, 60}, {85, 5, 90},   {50, 85, 40},
                          {5, 85, 0},  {-20, 500, 0}, {130, 500, 90}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.start) + " at " + std::to_string(c.x));
        m_Value = c.start;
        Dispatch(MakeEvent(kEventMouseDown, c.x, 10));
        // The press only takes the arrow; the step comes with this repaint.
        Dispatch(MakeEvent(kEventRepaint, c.x, 10));
        EXPECT_EQ(c.expected, m_Value);
        Dispatch(MakeEvent(kEventMouseUp, c.x, 10));
        EXPECT_EQ(0, static_cast<std::int32_t>(GUI::scrollControlID))
            << "the used release clears it";
    }
    EXPECT_EQ(0, log.CountContaining("No GUI style named")) << "every part found";
}

TEST_F(Scrollbar, AHeldArrowStepsAtOnceAfter250MsThenEvery30MsAndKeepsTheRateOnTheOtherArrow)
{
    // Replaces real time, so the repeat depends only on the advances made below and can be tested
    // to the millisecond.
    ManualWallClock clock;
    AddBar(0, 100, 10);
    m_Value = 50.0f;
    Dispatch(MakeEvent(kEventMouseDown, 85, 10));
    EXPECT_EQ(50.0f, m_Value) << "the press itself steps nothing";
    struct Step
    {
        int advanceMs;
        float x;
        float expected;
    };
    // The first repaint steps at once, and the second at the same time does not. 249 ms is one
    // short of the first delay; 1 ms more steps to 70. After that 29 ms is too early and 30 ms is
    // enough. The last step would reach 100 but is clamped to 100 - 10 = 90.
    const Step steps[] = {{0, 85, 60},  {0, 85, 60}, {249, 85, 60}, {1, 85, 70},
                          {29, 85, 70}, {1, 85, 80}, {30, 85, 90},  {30, 85, 90}};
    for (const Step& s : steps)
    {
        clock.AdvanceMs(s.advanceMs);
        Dispatch(MakeEvent(kEventRepaint, s.x, 10));
        EXPECT_EQ(s.expected, m_Value) << "after " << s.advanceMs;
    }
    // While this is set, the scroll counts as already under way, which is why the next press gets
    // neither an immediate step nor the 250 ms delay.
    EXPECT_NE(0, static_cast<std::int32_t>(GUI::scrollControlID));

    // A press on the other arrow without a release goes on at 30 ms.
    Dispatch(MakeEvent(kEventMouseDown, 5, 10));
    clock.AdvanceMs(10);
    Dispatch(MakeEvent(kEventRepaint, 5, 10));
    EXPECT_EQ(90.0f, m_Value) << "no fresh first step";
    // Together with the 10 ms before, this makes 30 ms since the last step, so the value goes from
    // 90 to 80.
    clock.AdvanceMs(20);
    Dispatch(MakeEvent(kEventRepaint, 5, 10));
    EXPECT_EQ(80.0f, m_Value);
    Dispatch(MakeEvent(kEventMouseUp, 5, 10));
    EXPECT_EQ(0, static_cast<std::int32_t>(GUI::scrollControlID));
}

// Scroll views ---------------------------------------------------------------

class ScrollView : public ButtonGrid
{
protected:
    // Bars "hbar" and "vbar", 10 thick, with their parts in the skin.
    void AddBarStyles()
    {
        // Fixed size and margin together are what a bar takes from the view: 12 px of height for
        // this one and 13 px of width for the vertical one.
        m_HBar = MakeStyle({.marginTop = 2, .fixedHeight = 10}, "hbar");
        m_VBar = MakeStyle({.marginLeft = 3, .fixedWidth = 10}, "vbar");
        // The part suffixes differ by axis: Left and Right for the horizontal bar, Up and Down for
        // the vertical one.
        AddCustomStyles({m_HBar, m_VBar, MakeStyle({}, "hbarThumb"),
                         MakeStyle({}, "hbarLeftButton"), MakeStyle({}, "hbarRightButton"),
                         MakeStyle({}, "vbarThumb"), MakeStyle({}, "vbarUpButton"),
                         MakeStyle({}, "vbarDownButton")});
    }
    GUIStyle* m_HBar = nullptr;
    GUIStyle* m_VBar = nullptr;
};

TEST_F(ScrollView, ContentThatFitsResetsEachAxisToZeroWithoutBars)
{
    // Bar styles whose parts are missing: a bar would warn for them.
    GUIStyle* hbar = MakeStyle({.fixedHeight = 10}, "lonely");
    GUIStyle* vbar = MakeStyle({.fixedWidth = 10}, "lonely");
    // These two styles are not stored in the skin, so only the handles keep them alive until the
    // dispatch.
    ScriptStrongHandle keepH(hbar);
    ScriptStrongHandle keepV(vbar);
    // Starts at -1, so the zeros checked below can only come from the view and not from a pass
    // that never ran.
    Vector2 result{-1, -1};
    AddGUIBehaviour(
        "View",
        [&]
        {
            GUI::set_skin(m_Skin);
            result = GUI::BeginScrollView(Rect{0, 0, 100, 100}, Vector2{30, 40}, Rect{0, 0, 80, 80},
                                          false, false, hbar, vbar, GUIStyle::get_none());
            // Takes off the stack what Begin pushed; each Begin in a pass needs its own End.
            GUI::EndScrollView(true);
        },
        false);
    ReportCapture log;
    Dispatch(MakeEvent(kEventRepaint, 50, 50));
    EXPECT_EQ(0.0f, result.x);
    EXPECT_EQ(0.0f, result.y);
    EXPECT_EQ(0, log.CountContaining("No GUI style named"));
    EXPECT_TRUE(s_Drawn.empty()) << "no background for the empty style";
}

TEST_F(ScrollView, ALayoutEventRequestsExactlySixIDsWhateverTheSizes)
{
    AddBarStyles();
    // In turn the content fits, is too wide, and is too large both ways, while the vertical bar is
    // forced on each time. The behaviour copies its view because it runs after the loop variable
    // is gone.
    const Rect views[] = {{0, 0, 80, 80}, {0, 0, 500, 80}, {0, 0, 500, 500}};
    std::vector<std::size_t> taken;
    for (const Rect& view : views)
        AddGUIBehaviour(
            "View",
            [&, view]
            {
                GUI::set_skin(m_Skin);
                ControlIDList* list = GetGUIState().currentIDList;
                // The list may already hold the IDs of behaviours that ran earlier in the event,
                // so only the growth is counted.
                const std::size_t before = list->entries.size();
                GUI::BeginScrollView(Rect{0, 0, 100, 100}, Vector2{}, view, false, true, m_HBar,
                                     m_VBar, GUIStyle::get_none());
                if (CurrentType() == kEventLayout)
                    taken.push_back(list->entries.size() - before);
                GUI::EndScrollView(true);
            },
            false);
    Dispatch(MakeEvent(kEventLayout, 50, 50));
    // The view's own ID and six for the bars.
    EXPECT_EQ((std::vector<std::size_t>{7, 7, 7}), taken);
}

TEST_F(ScrollView, AWheelOverTheViewScrollsTwentyPerNotchAndTheNextBeginTakesIt)
{
    AddBarStyles();
    // One result per event: index 0 is the wheel pass, whose Begin ran before the wheel was
    // handled, and index 1 is the repaint after it.
    std::vector<Vector2> results;
    AddGUIBehaviour(
        "View",
        [&]
        {
            GUI::set_skin(m_Skin);
            // The script passes a zero position every time, so any other result comes from the
            // position the view kept from the wheel event.
            results.push_back(GUI::BeginScrollView(Rect{0, 0, 100, 100}, Vector2{},
                                                   Rect{0, 0, 80, 200}, false, false, m_HBar,
                                                   m_VBar, GUIStyle::get_none()));
            GUI::EndScrollView(true);
        },
        false);
    InputEventRecord wheel = MakeEvent(kEventScrollWheel, 50, 50);
    wheel.delta = Vector2f(0, 3);
    EXPECT_EQ(kEventUsed, Dispatch(wheel));
    Dispatch(MakeEvent(kEventRepaint, 50, 50));
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ(0.0f, results[1].x);
    // 3 notches * 20 = 60.
    EXPECT_EQ(60.0f, results[1].y);

    // Clamped to the content below the visible part: 200 - 100.
    wheel.delta = Vector2f(0, 30);
    Dispatch(wheel);
    Dispatch(MakeEvent(kEventRepaint, 50, 50));
    // 30 notches ask for 600. The vertical bar takes 13 px of width and leaves 87, enough for
    // content 80 wide, so no horizontal bar shortens the visible 100 px and the limit stays 100.
    EXPECT_EQ(100.0f, results.back().y);
    // Outside the view the wheel is left alone.
    EXPECT_EQ(kEventScrollWheel, Dispatch(MakeEvent(kEventScrollWheel, 300, 300)));
}

TEST_F(ScrollView, EndWithoutBeginRaisesTheStacksError)
{
    // Stays empty if nothing is raised, so the comparison fails in that case too.
    std::string raised;
    AddGUIBehaviour(
        "View", [&] { raised = RaisedClass([] { GUI::EndScrollView(true); }); }, false);
    Dispatch(MakeEvent(kEventRepaint, 1, 1));
    EXPECT_EQ("System.InvalidOperationException", raised);
}
} // namespace
