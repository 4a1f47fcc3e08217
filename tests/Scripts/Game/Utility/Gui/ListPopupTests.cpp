// The popup list from a host behaviour's OnGUI, mouse events fed through
// the GUI dispatcher: a press outside, the opening press and the confirming
// release with the callback ahead of the grid, the list's 20-pixel rows
// whatever the rectangle's height, an empty list and the skin styles.
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/Game/Utility/Demos/ListPopup.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Utility/Gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace KelvandorTests
{
using Kelvandor::ListPopup;
using Kelvandor::ListPopupCallback;
using OrvixEngine::Rect;
using IntLog = System::Collections::Generic::List<std::int32_t>;

// Calls the popup in every GUI event and logs each event's result; the
// callback logs the index as it stands when called.
struct ListPopupHost : OrvixEngine::MonoBehaviour
{
    Rect area;
    // The popup changes open and selected itself, so the tests read its state from these two
    // fields.
    bool open;
    std::int32_t selected;
    ScriptArray<System::Object*>* choices;
    bool useSkinStyles;
    // Gets one entry per OnGUI call, so a single dispatched event adds one for its layout pass and
    // one for its real pass.
    IntLog* results;
    IntLog* calledAt;

    void Ctor()
    {
        // Both logs must exist before the first event, as OnGUI and the callback add to them
        // without a check.
        results = ScriptNew<IntLog>();
        calledAt = ScriptNew<IntLog>();
    }
    void Confirmed() { calledAt->Add(selected); }
    void OnGUI()
    {
        auto* callback = ScriptDelegateNew<ListPopupCallback, &ListPopupHost::Confirmed>(this);
        OrvixEngine::GUIStyle* list = OrvixEngine::GUI::get_skin()->get_button();
        auto* caption = OrvixEngine::GUIContent::Temp(ORVIX_STR("Pick"));
        // The long form is handed the empty style for the two styles ahead of the list's; the skin
        // form finds those two itself and takes only the list's.
        const bool confirmed =
            useSkinStyles ? ListPopup::ShowWithSkinStyles(area, open, selected, caption, choices,
                                                          list, callback)
                          : ListPopup::Show(area, open, selected, caption, choices,
                                            OrvixEngine::GUIStyle::get_none(),
                                            OrvixEngine::GUIStyle::get_none(), list, callback);
        // False results are logged as well, so the list's count marks a point in time that Since
        // can start from.
        results->Add(confirmed ? 1 : 0);
    }
};

namespace
{
ORVIX_SCRIPT_CLASS(ListPopupHost, "KelvandorTests.dll", "KelvandorTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(area, open, selected, choices, useSkinStyles, results, calledAt);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Confirmed, OnGUI);
}

std::vector<std::int32_t> Values(IntLog* log)
{
    // A copy, so later events do not change it and the test framework can compare and print it.
    std::vector<std::int32_t> values;
    for (std::int32_t value : *log)
        values.push_back(value);
    return values;
}

class ListPopupTest : public GuiScriptTest
{
protected:
    ListPopupHost* Host(Rect area, std::initializer_list<const char*> names)
    {
        auto* host = Add<ListPopupHost>(Object("host"));
        host->area = area;
        // With no names this is an array of length zero, not null, which is what the empty list
        // test needs.
        auto* choices = ScriptArrayNew<System::Object*>(static_cast<std::int32_t>(names.size()));
        std::int32_t i = 0;
        for (const char* name : names)
            choices->At(i++) = ScriptStringNew(name);
        // Only the area and the choices are set here. The tests never set open and rely on a new
        // host starting closed.
        host->choices = choices;
        return host;
    }
    // The results of the events after this point.
    static std::vector<std::int32_t> Since(ListPopupHost* host, std::size_t from)
    {
        // The start is a count taken earlier from the same log; one larger than the log would put
        // the range's beginning past its end.
        std::vector<std::int32_t> all = Values(host->results);
        return std::vector<std::int32_t>(all.begin() + static_cast<std::ptrdiff_t>(from),
                                         all.end());
    }
};

TEST_F(ListPopupTest, AllListsShareTheHintOfTheFixedText)
{
    // The hint has to equal the hash of the text, so a change to the text or to string hashing
    // shows up here.
    const std::int32_t hint = ListPopup::controlHint;
    EXPECT_EQ(Kelvandor::UtilityNames::ListPopupHintText()->GetHashCode(), hint);
}

TEST_F(ListPopupTest, APressOutsideLeavesItClosedAndOnlyTheLabelIsDrawn)
{
    ListPopupHost* host = Host(Rect{50, 50, 120, 20}, {"a", "b"});
    // Not zero, so that a popup resetting the index would be noticed.
    host->selected = 1;
    // While closed the choices are never read: without any the label draws.
    host->choices = nullptr;
    ReportCapture log;
    // Left of and above the rectangle, which covers 50 to 170 across and 50 to 70 down.
    Click(10, 10);
    Repaint();
    EXPECT_FALSE(host->open);
    EXPECT_EQ(1, host->selected);
    // The front message is only read when the check fails, and then the list has at least one.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    EXPECT_TRUE(host->calledAt->get_Count() == 0);
    // Without this the loop below would pass on an empty record, having checked nothing.
    ASSERT_FALSE(Drawn().empty()) << "the repaints drew nothing";
    for (const DrawnControl& drawn : Drawn())
    {
        // The box of an open list would appear here as an entry that is not a label, recorded by
        // RecordStyleDraw.
        EXPECT_TRUE(drawn.isLabel) << "no box or grid of a closed list: " << drawn.text;
        EXPECT_EQ("Pick", drawn.text);
        EXPECT_EQ(
            (std::vector<float>{50, 50, 120, 20}),
            (std::vector<float>{drawn.rect.x, drawn.rect.y, drawn.rect.width, drawn.rect.height}));
    }
}

TEST_F(ListPopupTest, TheFirstReleaseAfterOpeningConfirmsCallsBackFirstAndClosesOnce)
{
    ListPopupHost* host = Host(Rect{50, 50, 120, 20}, {"a", "b", "c", "d", "e"});
    host->selected = 0;
    Dispatch(kEventMouseDown, 60, 60);
    EXPECT_TRUE(host->open) << "opened by the press";
    // Counted after the press, so that Since returns the results of the release alone.
    const std::size_t before = host->results->get_Count();
    // The list starts at the rectangle's top, 50. The release is at y 120, and (120 - 50) / 20 =
    // 3.5 falls in the row with index 3.
    Dispatch(kEventMouseUp, 60, 50 + 20 * 3 + 10); // over the fourth row
    EXPECT_FALSE(host->open);
    EXPECT_EQ(3, host->selected);
    EXPECT_EQ(std::vector<std::int32_t>{0}, Values(host->calledAt))
        << "the callback saw the index before the grid changed it";
    // The layout pass and the real pass of the release: true in the one
    // that confirmed.
    std::vector<std::int32_t> results = Since(host, before);
    EXPECT_EQ(1, std::count(results.begin(), results.end(), 1));
    // The real pass runs after the layout pass, so the last result is the one that confirmed.
    EXPECT_EQ(1, results.back());

    const std::size_t after = host->results->get_Count();
    // Inside the rectangle, so only the list being closed keeps this release from confirming
    // again.
    Dispatch(kEventMouseUp, 60, 60);
    Repaint();
    std::vector<std::int32_t> later = Since(host, after);
    EXPECT_EQ(0, std::count(later.begin(), later.end(), 1)) << "closed: no further confirmation";
    EXPECT_EQ(1, host->calledAt->get_Count());
}

TEST_F(ListPopupTest, FiveChoicesMakeAListOfOneHundredPixelsWhateverTheRectangle)
{
    struct Case
    {
        float height;
        float releaseAt; // below the rectangle's top
        std::int32_t selected;
    };
    // A release 95 pixels down gives 95 / 20 = 4.75, index 4, and 35 gives 1.75, index 1. Were the
    // 300 pixels shared among five rows, each would be 60 high and the same releases would give 1
    // and 0.
    const Case cases[] = {
        {20.0f, 95.0f, 4},  // the list reaches past a short rectangle
        {300.0f, 95.0f, 4}, // and stops short of a tall one
        {300.0f, 35.0f, 1}, // rows of 20 pixels, not a fifth of 300
    };
    for (const Case& c : cases)
    {
        ListPopupHost* host = Host(Rect{50, 50, 120, c.height}, {"a", "b", "c", "d", "e"});
        // Five pixels below the top, so the press lands inside even the rectangle that is only 20
        // high.
        Dispatch(kEventMouseDown, 60, 55);
        Dispatch(kEventMouseUp, 60, 50 + c.releaseAt);
        EXPECT_EQ(c.selected, host->selected) << "height " << c.height << " at " << c.releaseAt;
        EXPECT_FALSE(host->open);
        // Every dispatched event reaches every OnGUI, and the next host takes the same place, so
        // this one must be gone before the next case's press.
        OrvixEngine::Object::DestroyImmediate(host->get_gameObject());
    }
}

TEST_F(ListPopupTest, AnEmptyListOpensWithNoRowsAndStillConfirms)
{
    ListPopupHost* host = Host(Rect{50, 50, 120, 20}, {});
    // The list has no such index; the value is there to show that confirming leaves it untouched.
    host->selected = 2;
    Dispatch(kEventMouseDown, 60, 60);
    EXPECT_TRUE(host->open);
    // Only the next repaint may count, since a label recorded while the list was closed would fail
    // the check for none below.
    ClearDrawn();
    Repaint();
    // The list's box is drawn where the label was, 0 pixels high.
    const auto box = std::find_if(Drawn().begin(), Drawn().end(),
                                  [](const DrawnControl& drawn) { return !drawn.isLabel; });
    // Has to stop the test on failure, because the iterator is dereferenced next.
    ASSERT_NE(Drawn().end(), box) << "no box drawn for the open list";
    EXPECT_EQ((std::vector<float>{50, 50, 120, 0}),
              (std::vector<float>{box->rect.x, box->rect.y, box->rect.width, box->rect.height}));
    EXPECT_TRUE(std::none_of(Drawn().begin(), Drawn().end(),
                             [](const DrawnControl& drawn) { return drawn.isLabel; }))
        << "no label while open";
    // A repaint alone neither confirms nor closes the list; that takes the release below.
    EXPECT_TRUE(host->open);
    // Ten pixels below the top of a list 0 pixels high, so the release confirms without being over
    // any row.
    Dispatch(kEventMouseUp, 60, 60);
    EXPECT_FALSE(host->open);
    EXPECT_EQ(2, host->selected) << "no grid to choose from";
    EXPECT_EQ(1, host->calledAt->get_Count());
}

TEST_F(ListPopupTest, TheSkinStylesFormFindsItsStylesAndBehavesTheSame)
{
    ListPopupHost* host = Host(Rect{50, 50, 120, 20}, {"a", "b"});
    host->useSkinStyles = true;
    // Capturing starts before the first event, so reports from the style lookups of every pass are
    // seen.
    ReportCapture log;
    Dispatch(kEventMouseDown, 60, 55);
    // 25 pixels below the top: 25 / 20 = 1.25, index 1. The point is already past the rectangle's
    // bottom edge at 70.
    Dispatch(kEventMouseUp, 60, 75);
    // Draws the closed popup as well, so the check of the log covers drawing and not just the
    // mouse events.
    Repaint();
    EXPECT_EQ(1, host->selected);
    EXPECT_FALSE(host->open);
    EXPECT_TRUE(log.Messages().empty()) << "both styles are the skin's";
}
} // namespace
} // namespace KelvandorTests
