// The drop-down list: the clamped value and its event, the caption, the
// template checks, the list built over a blocker with its items placed from
// the top, the flip above, the choices, the blocker and the delayed close.
#include "Runtime/Base/Log/LogAssert.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Controls/Dropdown.h"
#include "Scripts/OrvixEngine.UI/Controls/Toggle.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Scripts/OrvixEngine.UI/InputFieldTestSupport.h"

#include <gtest/gtest.h>

#include <cstdarg>

namespace UIDropdownTests
{
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using OrvixEngine::UI::Dropdown;
using OrvixEngine::UI::DropdownListItem;
using OrvixEngine::UI::DropdownOption;
using OrvixEngine::UI::Text;
using OrvixEngine::UI::Toggle;

// CollectErrors fills this and SetUp empties it, so a count in a test covers that test alone.
// Within one test the count keeps growing across several drop-downs.
std::vector<std::string> s_Errors;

void CollectErrors(const char* message, const char*, LogType type)
{
    // Messages of other log types are dropped, so the error counts in the tests are not upset by
    // warnings.
    if (type == kLogTypeError)
        s_Errors.push_back(message);
}

bool Quiet(int, const char*, va_list)
{
    return false;
}

class DropdownTest : public UIInputFieldTests::InputFieldTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and the error list is emptied after it, so an error
        // logged while the world is built does not count against the test.
        InputFieldTest::SetUp();
        s_Errors.clear();
        SetLogTypeCallback(&CollectErrors, true);
        SetConsolePrintHook(&Quiet);
    }
    void TearDown() override
    {
        // Both hooks come off before the base fixture tears the world down, so errors logged
        // during that teardown do not reach s_Errors.
        SetLogTypeCallback(nullptr, false);
        SetConsolePrintHook(nullptr);
        InputFieldTest::TearDown();
    }

    // The size is relative to the anchors: where they lie apart on an axis it is added to the
    // parent's extent, where they coincide it is the extent itself. Anchors {0, 0} and {1, 0} with
    // size {0, 150} give the parent's width and a height of 150.
    RectTransform* Stretch(const char* name, RectTransform* parent, Vector2 anchorMin,
                           Vector2 anchorMax, Vector2 pivot, Vector2 position, Vector2 size)
    {
        RectTransform* rect = MakeRect(name, parent);
        rect->set_anchorMin(anchorMin);
        rect->set_anchorMax(anchorMax);
        rect->set_pivot(pivot);
        rect->set_anchoredPosition(position);
        rect->set_sizeDelta(size);
        return rect;
    }
    Text* Label(RectTransform* parent, const char* name)
    {
        // Anchors at opposite corners and a size of zero make the label fill its parent.
        RectTransform* rect = Stretch(name, parent, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        Add<OrvixEngine::CanvasRenderer>(rect);
        auto* text = Add<Text>(rect);
        text->set_font(m_Font);
        return text;
    }
    // A drop-down at a height of the canvas (0 bottom, 1 top) with a template
    // below it: a list 150 high, its content at the top, one item 20 high.
    Dropdown* MakeDropdown(float height = 0.5f, bool labelInItem = true,
                           RectTransform* parent = nullptr)
    {
        // The panel is made on the first call and shared by the later drop-downs of the same test.
        // It is made even when a parent is passed in, although that drop-down then hangs
        // elsewhere.
        if (m_Panel == nullptr)
        {
            // The overlay canvas takes the screen's size, none here: a nested
            // canvas of its own size holds the drop-downs.
            m_Panel = MakeRect("panel", m_Root);
            m_Panel->set_sizeDelta(Vector2{400.0f, 400.0f});
            Add<OrvixEngine::Canvas>(m_Panel);
        }
        RectTransform* rect =
            MakeImageRect("dropdown", parent != nullptr ? parent : m_Panel, 160.0f, 30.0f);
        // Both anchors sit at the same point, so the rectangle keeps its own 160 by 30 size. On
        // the panel, 400 high, a height of 0.5 is 200 units above the bottom and 0.05 is 20 units.
        rect->set_anchorMin(Vector2{0.5f, height});
        rect->set_anchorMax(Vector2{0.5f, height});
        rect->set_anchoredPosition(Vector2{0.0f, 0.0f});
        // The object stays inactive while it is put together, so the drop-down does not wake
        // before its template and labels are assigned. Waking is when it hides the template.
        rect->get_gameObject()->SetActive(false);
        Text* caption = Label(rect, "caption");
        // Anchored to the drop-down's bottom edge with its pivot at the top, the list hangs
        // downwards and overlaps the drop-down by 2 units.
        RectTransform* list =
            Stretch("template", rect, {0, 0}, {1, 0}, {0.5f, 1}, {0, 2}, {0, 150});
        // The content is 28 high around an item of 20, which leaves a margin of 8 that the opened
        // list keeps.
        RectTransform* content =
            Stretch("content", list, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 28});
        RectTransform* item =
            Stretch("item", content, {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 20});
        auto* toggle = Add<Toggle>(item);
        // With labelInItem false the label becomes a sibling of the item instead of its child,
        // which is what makes the template malformed.
        Text* itemLabel = Label(labelInItem ? item : content, "item label");
        auto* dropdown = Add<Dropdown>(rect);
        dropdown->m_Template = list;
        dropdown->m_CaptionLabel = caption;
        dropdown->m_ItemLabel = itemLabel;
        for (const char* text : {"one", "two", "three"})
            dropdown->get_options()->Add(ScriptNew<DropdownOption>(ScriptStringNew(text)));
        (void)toggle;
        // Activation comes last because it wakes the drop-down, which by now has its template,
        // labels and options.
        rect->get_gameObject()->SetActive(true);
        // The values live in a static that outlasts a test, so they are emptied here, before the
        // listener is added. A second drop-down made in the same test empties them as well.
        m_Values.clear();
        dropdown->get_onValueChanged()->AddListener(
            ScriptLambda<OrvixEngine::Events::ScriptCallback<std::int32_t>>(
                [](std::int32_t v) { s_Values.push_back(v); }));
        return dropdown;
    }
    // Ten frames of 0.02 s add up to 0.2 s, which is longer than the 0.15 s that a closed list
    // waits for its destruction.
    static void WaitPastTheFade()
    {
        for (int frame = 0; frame < 10; ++frame)
            RunTestFrame(0.02);
    }

    // Another name for the static vector, so that tests read the same values the listener writes.
    std::vector<std::int32_t>& m_Values = s_Values;
    RectTransform* m_Panel = nullptr;
    static inline std::vector<std::int32_t> s_Values;
};

TEST_F(DropdownTest, TheValueIsClampedStoredAndRaisedOnlyWhenItChanges)
{
    ASSERT_TRUE(OrvixEngine::Application::get_isPlaying());
    Dropdown* dropdown = MakeDropdown();
    dropdown->RefreshCaption();
    EXPECT_EQ("one", ScriptStringToUTF8(dropdown->m_CaptionLabel->get_text()));
    // With three options the last index is 2, so 7 is stored as 2, and the event carries the
    // clamped 2 rather than the 7 asked for.
    dropdown->set_value(7);
    EXPECT_EQ(2, dropdown->get_value());
    EXPECT_EQ(std::vector<std::int32_t>{2}, m_Values);
    EXPECT_EQ("three", ScriptStringToUTF8(dropdown->m_CaptionLabel->get_text()));
    dropdown->set_value(2);
    EXPECT_EQ(std::vector<std::int32_t>{2}, m_Values) << "the current value";
    // Without options there is no index to clamp to, so set_value leaves the value and the caption
    // as they were, although option 2 is gone.
    dropdown->get_options()->Clear();
    dropdown->set_value(0);
    EXPECT_EQ(2, dropdown->get_value()) << "no options";
    EXPECT_EQ("three", ScriptStringToUTF8(dropdown->m_CaptionLabel->get_text()));
}

TEST_F(DropdownTest, AMalformedTemplateLogsOnceAndTheListStaysClosed)
{
    Dropdown* dropdown = MakeDropdown(0.5f, false);
    EXPECT_FALSE(dropdown->m_Template->get_gameObject()->get_activeSelf()) << "woken inactive";
    dropdown->ShowList();
    EXPECT_EQ(1u, s_Errors.size());
    EXPECT_EQ(nullptr, dropdown->openList);
    EXPECT_FALSE(dropdown->m_Template->get_gameObject()->get_activeSelf());
    // The failed check is not remembered: a second attempt checks the template again and logs
    // again.
    dropdown->ShowList();
    EXPECT_EQ(2u, s_Errors.size()) << "once per attempt";

    // Making another drop-down does not empty s_Errors, so the counts below go on from 2.
    Dropdown* bare = MakeDropdown();
    bare->m_Template = nullptr;
    bare->ShowList();
    EXPECT_EQ(3u, s_Errors.size());
    EXPECT_EQ(nullptr, bare->openList);

    // This template is well formed, but its parent is a root rectangle without a canvas. ShowList
    // gives up without an error, so the count stays at 3.
    Dropdown* loose = MakeDropdown(0.5f, true, MakeRect("no canvas", nullptr, 400.0f, 400.0f));
    loose->ShowList();
    EXPECT_EQ(nullptr, loose->openList) << "no canvas above it";
    EXPECT_EQ(3u, s_Errors.size()) << "and nothing to report";
}

TEST_F(DropdownTest, TheListOpensOverABlockerWithTheFirstOptionAtTheTop)
{
    Dropdown* dropdown = MakeDropdown();
    // Setting the value first makes item 1 the one that must come up switched on. It also raises
    // the single event that the last check of this test expects.
    dropdown->set_value(1);
    dropdown->OnPointerClicked(Pointer());
    ASSERT_NE(nullptr, dropdown->openList);
    EXPECT_TRUE(s_Errors.empty());
    ASSERT_EQ(3, dropdown->items->get_Count());
    auto* listCanvas = dropdown->openList->GetComponent<OrvixEngine::Canvas>();
    ASSERT_NE(nullptr, listCanvas);
    EXPECT_EQ(30000, listCanvas->get_sortingOrder());
    ASSERT_NE(nullptr, dropdown->blocker);
    auto* blockerCanvas = dropdown->blocker->GetComponent<OrvixEngine::Canvas>();
    // One below the list's order: the blocker lies under the list but above what is drawn at lower
    // orders.
    EXPECT_EQ(29999, blockerCanvas->get_sortingOrder());
    EXPECT_EQ(0.0f, dropdown->blocker->GetComponent<OrvixEngine::UI::Image>()->get_color().a);
    // The blocker hangs under the panel, which carries the canvas, and not under the drop-down.
    EXPECT_EQ(m_Panel, dropdown->blocker->get_transform()->get_parent());

    float previousY = 0.0f;
    for (std::int32_t k = 0; k < 3; ++k)
    {
        DropdownListItem* item = dropdown->items->get_Item(k);
        EXPECT_EQ(k == 1, item->m_Toggle->get_isOn()) << k;
        const float y = item->m_RectTransform->get_anchoredPosition().y;
        // The first item has nothing before it to compare with. Positions fall towards the bottom,
        // so previousY - y is positive when the items run downwards.
        if (k > 0)
        {
            EXPECT_FLOAT_EQ(20.0f, previousY - y) << "each next one item lower";
        }
        previousY = y;
    }
    EXPECT_EQ("Item 0: one",
              ScriptStringToUTF8(dropdown->items->get_Item(0)->get_gameObject()->get_name()));
    EXPECT_EQ("two", ScriptStringToUTF8(dropdown->items->get_Item(1)->m_Text->get_text()));
    RectTransform* content =
        ScriptCast<RectTransform>(dropdown->items->get_Item(0)->get_transform()->get_parent());
    // The template's margin is 28 - 20 = 8 and three items of 20 take 60, which gives 68. As that
    // is less than the template's 150, the list itself is cut to 68 too.
    EXPECT_FLOAT_EQ(8.0f + 60.0f, content->get_sizeDelta().y);
    EXPECT_FLOAT_EQ(
        68.0f,
        ScriptCast<RectTransform>(dropdown->openList->get_transform())->get_rect().get_height())
        << "the list shrinks to its content";
    // The middle item is checked because it has a neighbour on both sides: down leads to item 2
    // and up to item 0.
    EXPECT_EQ(OrvixEngine::UI::NavigationMode::Explicit,
              dropdown->items->get_Item(1)->m_Toggle->get_navigation().m_Mode);
    EXPECT_EQ(dropdown->items->get_Item(2)->m_Toggle,
              dropdown->items->get_Item(1)->m_Toggle->get_navigation().m_SelectOnDown);
    EXPECT_EQ(dropdown->items->get_Item(0)->m_Toggle,
              dropdown->items->get_Item(1)->m_Toggle->get_navigation().m_SelectOnUp);

    auto* group = dropdown->openList->GetComponent<OrvixEngine::CanvasGroup>();
    // No frame has run since the click, so the fade has barely begun.
    EXPECT_LT(group->get_alpha(), 0.5f) << "fading in";
    WaitPastTheFade();
    EXPECT_FLOAT_EQ(1.0f, group->get_alpha());
    // Entering an item with the pointer also selects it, so the later check can show the selection
    // going back to the drop-down.
    dropdown->items->get_Item(2)->OnPointerEntered(Pointer());
    EXPECT_EQ(dropdown->items->get_Item(2)->get_gameObject(), m_Events->get_selectedObject());
    dropdown->items->get_Item(2)->OnCancelled(Pointer());
    // The blocker goes at once, while the list object remains until the delayed destruction, hence
    // the wait before openList is checked.
    EXPECT_EQ(nullptr, dropdown->blocker) << "a cancel on an item closes the list";
    EXPECT_EQ(dropdown->get_gameObject(), m_Events->get_selectedObject());
    WaitPastTheFade();
    EXPECT_EQ(nullptr, dropdown->openList);
    EXPECT_EQ(std::vector<std::int32_t>{1}, m_Values) << "only the value set before opening";
}

TEST_F(DropdownTest, TheBlockerClosesWithoutAChangeAndReopeningWaitsForTheDestruction)
{
    Dropdown* dropdown = MakeDropdown();
    dropdown->ShowList();
    ASSERT_NE(nullptr, dropdown->blocker);
    // Kept to tell the old list from a new one by identity after the re-opening.
    OrvixEngine::GameObject* list = dropdown->openList;
    dropdown->blocker->GetComponent<OrvixEngine::UI::Button>()->FireClick();
    EXPECT_EQ(nullptr, dropdown->blocker);
    EXPECT_TRUE(m_Values.empty());
    EXPECT_EQ(list, dropdown->openList) << "open until destroyed";
    // A frame of 0.05 s leaves the closed list still waiting for its destruction, so the next
    // ShowList finds openList set and returns before it builds a blocker.
    RunTestFrame(0.05);
    dropdown->ShowList();
    EXPECT_EQ(list, dropdown->openList) << "re-opening within 0.15 s does nothing";
    EXPECT_EQ(nullptr, dropdown->blocker);
    WaitPastTheFade();
    EXPECT_EQ(nullptr, dropdown->openList);
    dropdown->ShowList();
    EXPECT_NE(nullptr, dropdown->openList);
    EXPECT_NE(list, dropdown->openList);
}

TEST_F(DropdownTest, TheCurrentItemClosesSilentlyAndAnotherRaisesItsIndexOnce)
{
    Dropdown* dropdown = MakeDropdown();
    dropdown->ShowList();
    // The value is still 0, so clicking item 0 picks what is already chosen: the list closes and
    // no event is raised.
    dropdown->items->get_Item(0)->m_Toggle->OnPointerClicked(Pointer());
    EXPECT_TRUE(m_Values.empty());
    EXPECT_EQ(nullptr, dropdown->blocker) << "closed";
    // ShowList does nothing while the old list exists, so its destruction must be waited out
    // before opening again.
    WaitPastTheFade();
    dropdown->ShowList();
    dropdown->items->get_Item(2)->m_Toggle->OnPointerClicked(Pointer());
    EXPECT_EQ(std::vector<std::int32_t>{2}, m_Values);
    EXPECT_EQ(2, dropdown->get_value());
    EXPECT_EQ("three", ScriptStringToUTF8(dropdown->m_CaptionLabel->get_text()));
    WaitPastTheFade();
    EXPECT_EQ(nullptr, dropdown->openList);
}

TEST_F(DropdownTest, AListThatWouldPassTheCanvasBottomOpensAbove)
{
    auto lowestCorner = [](RectTransform* rect)
    {
        auto* corners = ScriptArrayNew<OrvixEngine::Vector3>(4);
        rect->GetWorldCorners(corners);
        // Corners 0 and 3 are the two bottom ones in the order GetWorldCorners fills them, so the
        // smaller of the two is the rectangle's lowest point.
        return std::min(corners->At(0).y, corners->At(3).y);
    };
    // Halfway up the panel there are about 200 units of room below, enough for a list 68 high.
    Dropdown* middle = MakeDropdown(0.5f);
    middle->ShowList();
    auto* middleList = ScriptCast<RectTransform>(middle->openList->get_transform());
    const float dropdownBottom = lowestCorner(ScriptCast<RectTransform>(middle->get_transform()));
    EXPECT_LT(lowestCorner(middleList), dropdownBottom) << "below the drop-down";

    // Here the drop-down is centred 20 units above the panel's bottom, so a list 68 high hanging
    // below it would not fit.
    Dropdown* low = MakeDropdown(0.05f);
    low->ShowList();
    auto* lowList = ScriptCast<RectTransform>(low->openList->get_transform());
    EXPECT_GE(lowestCorner(lowList), lowestCorner(ScriptCast<RectTransform>(low->get_transform())))
        << "above the drop-down";
    // The template's pivot is at its top, y = 1. The flip moves it to the bottom, so that the list
    // grows upwards.
    EXPECT_FLOAT_EQ(0.0f, lowList->get_pivot().y);
}
} // namespace UIDropdownTests
