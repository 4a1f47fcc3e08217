// The layout utility over real GUI passes: the caches of behaviours and
// windows, the passes at the end of the layout event, rectangles handed back
// in later events, areas, and the errors of a tree that does not match.
#include "LayoutTestSupport.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutUtility.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::GUI;
using OrvixEngine::GUILayoutUtility;
using OrvixEngine::LayoutGroup;
using OrvixEngine::Rect;
using Utility = OrvixEngine::GUILayoutUtility;
using LayoutStyle = OrvixEngine::GUIStyle;

class LayoutUtility : public LayoutPassTest
{
protected:
    static Rect Plain(float width, float height)
    {
        return Utility::GetRect(width, height, nullptr);
    }
    static System::Type* GroupType() { return ScriptTypeObjectOf<LayoutGroup>(); }
};

// Compares the four fields exactly, with no tolerance. The checks are non-fatal, so one failure
// still reports the other fields under the same label.
void ExpectRect(const Rect& expected, const Rect& actual, const std::string& label)
{
    EXPECT_EQ(expected.x, actual.x) << label;
    EXPECT_EQ(expected.y, actual.y) << label;
    EXPECT_EQ(expected.width, actual.width) << label;
    EXPECT_EQ(expected.height, actual.height) << label;
}

// One key event runs the body twice, first as the layout event and then as the key event. The
// results are stored by event type, so the placeholders of the first run can be compared with the
// placed rectangles of the second.
TEST_F(LayoutUtility, RectanglesComeBackInTheEventsAfterTheLayoutEvent)
{
    std::map<int, Rect> given;
    std::map<int, Rect> last;
    std::map<int, Rect> grid;
    std::map<int, Rect> after;
    Rect usedRect{};
    Rect usedGrid{};
    MonoBehaviour* panel = AddGUIBehaviour(
        "Panel",
        [&]
        {
            const int type = CurrentType();
            given[type] = Utility::GetRect(OrvixEngine::GUIContent::Temp(ScriptStringNew("Label")),
                                           LayoutStyle::get_none());
            last[type] = Utility::GetLastRect();
            // Even a grid without contents takes an entry: it is the second of the three counted
            // below.
            auto* contents = ScriptArrayNew<OrvixEngine::GUIContent*>(0);
            grid[type] = Utility::GetGridRect(contents, 1, LayoutStyle::get_none(), nullptr);
            if (type == kEventKeyDown)
            {
                // A used event neither takes nor makes an entry.
                UseEvent();
                // Both requests made while the event is used get the placeholder (0, 0, 1, 1) and
                // leave the read position alone. Had they consumed entries, the request after them
                // would not find the third one.
                usedRect = Plain(30, 30);
                usedGrid = Utility::GetGridRect(contents, 1, LayoutStyle::get_none(), nullptr);
                // The type must be put back before the next request, or that one would be answered
                // with the placeholder too.
                GetGUIState().currentEvent->type = kEventKeyDown;
            }
            after[type] = Plain(30, 40);
        });
    ASSERT_NE(nullptr, panel);
    ReportCapture capture;
    Dispatch(MakeEvent(kEventKeyDown));

    ExpectRect(Rect{0, 0, 1, 1}, given[kEventLayout], "a request in the layout event");
    ExpectRect(Rect{0, 0, 1, 1}, last[kEventLayout], "the last rect in the layout event");
    ExpectRect(Rect{0, 0, 0, 0}, grid[kEventLayout], "a grid in the layout event");
    ExpectRect(Rect{0, 0, 1, 1}, usedRect, "a request in a used event");
    ExpectRect(Rect{0, 0, 1, 1}, usedGrid, "a grid in a used event");

    LayoutGroup* top = TopGroup(panel);
    // Label, grid and the last plain request make three entries. The count is fatal on failure
    // because the lines below index up to 2.
    ASSERT_EQ(3, top->entries->get_Count());
    ExpectRect(top->entries->get_Item(0)->rect, given[kEventKeyDown], "the label's rect");
    ExpectRect(top->entries->get_Item(0)->rect, last[kEventKeyDown], "the last rect");
    ExpectRect(top->entries->get_Item(1)->rect, grid[kEventKeyDown], "the grid's rect");
    ExpectRect(top->entries->get_Item(2)->rect, after[kEventKeyDown], "after the used part");
    // The height of 40 tells this request apart from the 30 x 30 one made in the used part.
    EXPECT_EQ(40.0f, after[kEventKeyDown].height);
    EXPECT_EQ(0, capture.CountContaining("Exception"));
}

// The width of the top group is the smaller of the screen's 640 and the children's maximum:
// min(200, 640) = 200 and min(1000, 640) = 640. The height follows the same rule, min(360, 10) =
// 10.
TEST_F(LayoutUtility, TheTopGroupGetsTheScreenCappedByItsOwnMaximum)
{
    struct Case
    {
        float childMaxWidth;
        float placedWidth;
    };
    const Case cases[] = {{200.0f, 200.0f}, {1000.0f, 640.0f}};
    for (const Case& c : cases)
    {
        MonoBehaviour* panel = AddGUIBehaviour(
            "Top", [&]
            { Utility::GetRect(10, c.childMaxWidth, 10, 10, LayoutStyle::get_none(), nullptr); });
        ASSERT_NE(nullptr, panel);
        Dispatch(MakeEvent(kEventKeyDown));
        EXPECT_EQ(c.placedWidth, TopGroup(panel)->rect.width) << c.childMaxWidth;
        EXPECT_EQ(10.0f, TopGroup(panel)->rect.height) << "capped by the children's height";
        // The body refers to this round's case, so the behaviour and its body must go before the
        // next round dispatches again.
        ResetBehaviourTestWorld();
        ClearOnGUIBodies();
    }
}

// The second argument of SelectCache picks the window caches, so number 5 names two different
// caches. Selecting one again gives the same object back.
TEST_F(LayoutUtility, BehavioursAndWindowsOfOneNumberKeepSeparateCaches)
{
    OrvixEngine::LayoutCache* behaviour = Utility::SelectCache(5, false);
    OrvixEngine::LayoutCache* window = Utility::SelectCache(5, true);
    EXPECT_NE(behaviour, window);
    EXPECT_EQ(behaviour, Utility::SelectCache(5, false));
    // The latest selection was the behaviour's, so current has to show the behaviour's groups.
    // Reading it after the window is selected again would test the wrong cache.
    OrvixEngine::LayoutCache* current = Utility::current;
    EXPECT_EQ(behaviour->currentGroup, current->currentGroup) << "shared, not copied";
    EXPECT_EQ(behaviour->groupStack, current->groupStack);
    EXPECT_EQ(window, Utility::SelectCache(5, true));
    // The pointer taken before this selection now shows the window's groups, so selecting refills
    // the current cache in place instead of replacing the object.
    EXPECT_EQ(window->freeAreas, current->freeAreas);
}

// The window's content asks for a height of 500 while the window is given 100 x 50. The given size
// has to win in both directions: wider than the content's 30 and far lower than its 500.
TEST_F(LayoutUtility, AForcedWindowIsLaidOutAtExactlyItsSize)
{
    auto* function = ScriptLambda<GUI::WindowFunction>([](std::int32_t) { Plain(30, 500); });
    // The test's native closures reach the delegate through a plain pointer, so a strong handle
    // holds it for as long as the passes may call it.
    ScriptStrongHandle keep(function);
    AddGUIBehaviour("Modal",
                    [&]
                    {
                        GUI::ModalWindow(6, Rect{10, 10, 100, 50}, function,
                                         ScriptStringNew("Title"), LayoutStyle::get_none());
                    });
    Dispatch(MakeEvent(kEventKeyDown));
    Dispatch(MakeEvent(kEventKeyDown));
    LayoutGroup* window = Utility::SelectCache(6, true)->currentGroup;
    EXPECT_EQ(6, window->windowID);
    // The group carries the window's ID and yet is not marked as a window, which goes with a size
    // that was forced rather than worked out from the content.
    EXPECT_FALSE(window->isWindow);
    EXPECT_EQ(100.0f, window->rect.width);
    EXPECT_EQ(50.0f, window->rect.height);
}

TEST_F(LayoutUtility, AnAreaIsPlacedAtItsGivenRectWhateverItsChildrenNeed)
{
    // The two widths lie on either side of the area's 300, so neither a narrower nor a wider child
    // may change the result.
    for (const float childWidth : {50.0f, 500.0f})
    {
        auto* area = ScriptNew<LayoutGroup>();
        area->localCoordinates = true;
        area->rect = Rect{10, 20, 0, 0};
        // Equal minimum and maximum pin the size. The position comes from the rect set above,
        // whose zero size is replaced by 300 x 200 in the layout.
        area->minWidth = area->maxWidth = 300.0f;
        area->minHeight = area->maxHeight = 200.0f;
        area->Add(ScriptNew<OrvixEngine::LayoutEntry>(LayoutStyle::get_none(), childWidth,
                                                      childWidth, 10.0f, 10.0f));
        auto* areas = ScriptNew<LayoutGroup>();
        areas->Add(area);
        // A read position that has already moved on shows that the layout sets it back to 0; a
        // fresh group would pass the check without that.
        areas->readIndex = 1;
        Utility::LayoutFreeAreas(areas);
        ExpectRect(Rect{10, 20, 300, 200}, area->rect, std::to_string(childWidth));
        EXPECT_EQ(0, areas->readIndex) << "the area group is rewound";
    }
    // The children of the area group must themselves be groups. A plain entry among them raises
    // the cast exception instead of being skipped.
    auto* notAGroup = ScriptNew<LayoutGroup>();
    notAGroup->Add(
        ScriptNew<OrvixEngine::LayoutEntry>(LayoutStyle::get_none(), 1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ("System.InvalidCastException",
              RaisedClass([&] { Utility::LayoutFreeAreas(notAGroup); }));
}

// The body opens a group and does not end it, so at the end of the layout event the innermost
// group is the open one and the top group is not laid out.
TEST_F(LayoutUtility, AGroupLeftOpenIsReportedOnceAndOnlyItIsPlaced)
{
    std::vector<Rect> rects;
    MonoBehaviour* panel = AddGUIBehaviour("Open",
                                           [&]
                                           {
                                               // The body runs for the layout event and again for
                                               // the key event. Clearing here leaves the rectangles
                                               // of the later run, which are the ones checked.
                                               rects.clear();
                                               rects.push_back(Plain(10, 10));
                                               Utility::BeginLayoutGroup(LayoutStyle::get_none(),
                                                                         nullptr, GroupType());
                                               rects.push_back(Plain(20, 20));
                                           });
    ASSERT_NE(nullptr, panel);
    ReportCapture capture;
    Dispatch(MakeEvent(kEventKeyDown));
    // The group is left open in both runs of the body, but a single report is expected, and it
    // names the behaviour by its instance ID.
    EXPECT_EQ(1, capture.CountContaining("still open"));
    EXPECT_EQ(1, capture.CountContaining(std::to_string(panel->GetInstanceID())));
    ASSERT_EQ(2u, rects.size());
    ExpectRect(Rect{0, 0, 0, 0}, rects[0], "outside the open group: never placed");
    // The request inside the open group gets its own 20 x 20 back, because that group was the one
    // laid out.
    EXPECT_EQ(20.0f, rects[1].width);
    EXPECT_EQ(20.0f, rects[1].height);
}

// Each body builds one tree in the layout event and another in the key event. In the first case
// the layout event makes one entry and the key event asks for two; in the second the entry read is
// a plain control where a group is wanted.
TEST_F(LayoutUtility, ATreeThatDoesNotMatchTheLayoutEventEndsThePass)
{
    struct Case
    {
        const char* name;
        std::function<void(bool layout)> body;
        const char* report;
    };
    const Case cases[] = {
        {"MoreRects",
         [](bool layout)
         {
             Plain(10, 10);
             if (!layout)
                 Plain(10, 10);
         },
         "but it has only 1 controls"},
        {"GroupForEntry",
         [](bool layout)
         {
             if (layout)
                 Plain(10, 10);
             else
                 Utility::BeginLayoutGroup(LayoutStyle::get_none(), nullptr, GroupType());
         },
         "had a plain control"},
    };
    for (const Case& c : cases)
    {
        AddGUIBehaviour(c.name, [&c] { c.body(CurrentType() == kEventLayout); });
        // Added second, so its log line shows that the exception ended the pass of the failing
        // behaviour alone.
        AddGUIBehaviour("After");
        ReportCapture capture;
        m_Log.clear();
        Dispatch(MakeEvent(kEventKeyDown));
        EXPECT_EQ(1, capture.CountContaining(c.report)) << c.name;
        EXPECT_EQ(1, capture.CountContaining("ArgumentException")) << c.name;
        // The log line consists of name, event type and layout flag. The flag is 1 because this
        // behaviour was added with automatic layout on.
        const std::string after = std::string("After ") + std::to_string(kEventKeyDown) + " 1";
        EXPECT_NE(m_Log.end(), std::find(m_Log.begin(), m_Log.end(), after))
            << c.name << ": the next behaviour still runs";
        ResetBehaviourTestWorld();
        ClearOnGUIBodies();
    }
}

// CreateGroup takes the group class or one derived from it. A plain entry type is refused with an
// argument exception, while the scroll group is created as its own type.
TEST_F(LayoutUtility, GroupTypesAndTheStackRejectMisuse)
{
    EXPECT_EQ(
        "System.ArgumentException",
        RaisedClass([] { Utility::CreateGroup(ScriptTypeObjectOf<OrvixEngine::LayoutEntry>()); }));
    EXPECT_NE(nullptr, ScriptAs<OrvixEngine::LayoutScrollGroup>(Utility::CreateGroup(
                           ScriptTypeObjectOf<OrvixEngine::LayoutScrollGroup>())));
    // A cache of its own: one end too many empties its stack and fails.
    Utility::SelectCache(9001, false);
    EXPECT_EQ("System.InvalidOperationException", RaisedClass([] { Utility::EndLayoutGroup(); }));
}

TEST_F(LayoutUtility, TheSpaceStyleNeverStretchesItsWidth)
{
    LayoutStyle* space = Utility::get_spaceStyle();
    space->set_stretchWidth(true);
    // This call is also a step of the test: the getter hands out one shared style and turns
    // stretching off again each time, so the flag set above is gone when the next line reads it.
    EXPECT_EQ(space, Utility::get_spaceStyle());
    EXPECT_FALSE(space->get_stretchWidth());
}
} // namespace
