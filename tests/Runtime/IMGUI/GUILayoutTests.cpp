// The automatic layout's entry points over real GUI passes: group boxes,
// spaces, flexible spaces, areas, scroll views and the option makers.
#include "LayoutTestSupport.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutUtility.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/RectOffset.h"
#include "Scripts/OrvixEngine/ScriptableObject.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <vector>

namespace
{
using OrvixEngine::FocusType;
using OrvixEngine::GUILayout;
using OrvixEngine::GUIUtility;
using OrvixEngine::LayoutCache;
using OrvixEngine::LayoutEntry;
using OrvixEngine::LayoutGroup;
using OrvixEngine::LayoutOption;
using OrvixEngine::Rect;
using OrvixEngine::Vector2;
using Utility = OrvixEngine::GUILayoutUtility;
using EntryStyle = OrvixEngine::GUIStyle;
using EntryContent = OrvixEngine::GUIContent;

// Each test registers a behaviour whose callback makes layout calls, dispatches a key-down, and
// then reads the entries the layout left behind. One dispatch runs the callback twice, first for
// the layout event and then for the key-down itself.
class GUILayoutEntryPoints : public LayoutPassTest
{
protected:
    // Wraps a single option in the array form that the layout calls and LayoutEntry take.
    static ScriptArray<LayoutOption*>* One(LayoutOption* option)
    {
        auto* options = ScriptArrayNew<LayoutOption*>(1);
        options->AtUnchecked(0) = option;
        return options;
    }
    // A style that stretches in neither direction, so an entry keeps the size it asks for and
    // leaves the spare room to others.
    static EntryStyle* Unstretched()
    {
        auto* style = ScriptNew<EntryStyle>();
        style->set_stretchWidth(false);
        style->set_stretchHeight(false);
        return style;
    }
};

// The box is detected through control IDs: one ID is drawn before the group opens and one after,
// and the difference shows whether something in between took an ID as well.
TEST_F(GUILayoutEntryPoints, AHorizontalGroupDrawsABoxForAContentAVerticalOneOnlyForAStyle)
{
    std::vector<int> horizontal;
    std::vector<int> vertical;
    EntryContent* content = ScriptNew<EntryContent>(ScriptStringNew("Group"));
    // The callback captures the raw pointer and allocates while it runs, so the handle keeps the
    // content alive across the dispatch.
    ScriptStrongHandle keep(content);
    AddGUIBehaviour("Groups",
                    [&]
                    {
                        std::int32_t before = GUIUtility::GetControlID(1, FocusType::Passive);
                        GUILayout::BeginHorizontal(content, EntryStyle::get_none(), nullptr);
                        std::int32_t after = GUIUtility::GetControlID(1, FocusType::Passive);
                        horizontal.push_back(after - before);
                        GUILayout::EndHorizontal();
                        before = GUIUtility::GetControlID(1, FocusType::Passive);
                        GUILayout::BeginVertical(content, EntryStyle::get_none(), nullptr);
                        after = GUIUtility::GetControlID(1, FocusType::Passive);
                        vertical.push_back(after - before);
                        GUILayout::EndVertical();
                    });
    Dispatch(MakeEvent(kEventKeyDown));
    // One entry for the layout pass and one for the key-down pass.
    ASSERT_EQ(2u, horizontal.size());
    // A difference of 2 is the box's ID plus the second probe's own; a difference of 1, as for the
    // vertical group below, means that no ID was taken in between.
    EXPECT_EQ((std::vector<int>{2, 2}), horizontal) << "the box took an ID between the two";
    EXPECT_EQ((std::vector<int>{1, 1}), vertical);
}

TEST_F(GUILayoutEntryPoints, ASpaceLiesAlongItsGroupAndAFlexibleSpaceSharesTheSpareRoom)
{
    // Overwritten in each pass, so the checks see the rect from the key-down pass, when the layout
    // has been worked out.
    Rect label{};
    MonoBehaviour* panel = AddGUIBehaviour("Spaces",
                                           [&]
                                           {
                                               // The root group runs vertically, so this space
                                               // becomes a height; the same call inside the
                                               // horizontal group below becomes a width.
                                               GUILayout::Space(10);
                                               GUILayout::BeginHorizontal(nullptr);
                                               GUILayout::Space(10);
                                               GUILayout::EndHorizontal();
                                               GUILayout::BeginArea(Rect{20, 30, 300, 100});
                                               GUILayout::BeginHorizontal(nullptr);
                                               GUILayout::FlexibleSpace();
                                               // The label must not stretch, or it would compete
                                               // with the two flexible spaces for the spare width.
                                               label =
                                                   Utility::GetRect(50, 20, Unstretched(), nullptr);
                                               GUILayout::FlexibleSpace();
                                               GUILayout::EndHorizontal();
                                               GUILayout::EndArea();
                                           });
    ASSERT_NE(nullptr, panel);
    Dispatch(MakeEvent(kEventKeyDown));
    LayoutGroup* top = TopGroup(panel);
    // The root holds the space and the first row only; the area is not among its entries.
    ASSERT_EQ(2, top->entries->get_Count());
    LayoutEntry* vertical = top->entries->get_Item(0);
    EXPECT_EQ(0.0f, vertical->rect.width);
    EXPECT_EQ(10.0f, vertical->rect.height);
    EXPECT_EQ(0, vertical->stretchHeight);
    // The row is stored as a plain entry and has to be cast back to a group before its own
    // children can be reached.
    auto* row = ScriptCast<LayoutGroup>(top->entries->get_Item(1));
    LayoutEntry* horizontal = row->entries->get_Item(0);
    EXPECT_EQ(10.0f, horizontal->rect.width);
    EXPECT_EQ(0.0f, horizontal->rect.height);
    EXPECT_EQ(0, horizontal->stretchWidth);

    // 250 spare points, split by two weights of 10000.
    EXPECT_EQ(125.0f, label.x);
    // The row fills the area's width: 125 + 50 + 125 = 300.
    EXPECT_EQ(50.0f, label.width);
}

// Three dispatches make six runs of the callback, layout and key-down in turn. The fourth run, the
// key-down of the second dispatch, uses its event between BeginArea and EndArea.
TEST_F(GUILayoutEntryPoints, AnAreaIsPlacedAtItsRectAndAUsedEventLeavesItOpen)
{
    std::vector<int> depthAfterEnd;
    std::vector<int> depthAtStart;
    Rect inside{};
    MonoBehaviour* panel =
        AddGUIBehaviour("Area",
                        [&]
                        {
                            // Recorded before anything else, so the vector's size is also the
                            // number of the current run.
                            depthAtStart.push_back(Utility::current->groupStack->get_Count());
                            GUILayout::BeginArea(Rect{10, 20, 300, 200});
                            // Asks for more than the area's 300 by 200, so the size checks below
                            // also show that content does not enlarge an area.
                            inside = Utility::GetRect(500, 500, nullptr);
                            if (CurrentType() == kEventKeyDown && depthAtStart.size() == 4)
                                UseEvent();
                            GUILayout::EndArea();
                            depthAfterEnd.push_back(Utility::current->groupStack->get_Count());
                        });
    ASSERT_NE(nullptr, panel);
    Dispatch(MakeEvent(kEventKeyDown));
    // Both passes of the first dispatch closed the area, which leaves just the root group on the
    // stack.
    EXPECT_EQ((std::vector<int>{1, 1}), depthAfterEnd);
    // Areas are kept in the cache's freeAreas, apart from the root group's entries.
    LayoutCache* cache = Utility::SelectCache(panel->GetInstanceID(), false);
    auto* area = ScriptCast<LayoutGroup>(cache->freeAreas->entries->get_Item(0));
    EXPECT_EQ(10.0f, area->rect.x);
    EXPECT_EQ(20.0f, area->rect.y);
    EXPECT_EQ(300.0f, area->rect.width);
    EXPECT_EQ(200.0f, area->rect.height);
    EXPECT_EQ(0.0f, inside.x) << "children start from the area's corner";

    Dispatch(MakeEvent(kEventKeyDown));
    EXPECT_EQ(2, depthAfterEnd.back()) << "the used event left the area open";
    Dispatch(MakeEvent(kEventKeyDown));
    // Must be fatal, because the next check indexes the fifth run, the layout pass of the third
    // dispatch.
    ASSERT_EQ(6u, depthAtStart.size());
    EXPECT_EQ(1, depthAtStart[4]) << "the next layout event starts from a cleared stack";
}

// The content is 20 rows of 10, so 200 high, in a view fixed at 80. The view's rect must follow
// the option while clientHeight keeps the full content height.
TEST_F(GUILayoutEntryPoints, AScrollViewWithAFixedHeightGetsItAndNoVerticalStretch)
{
    MonoBehaviour* panel =
        AddGUIBehaviour("Scroll",
                        [&]
                        {
                            EntryStyle* none = EntryStyle::get_none();
                            GUILayout::BeginScrollView(Vector2{0, 0}, false, false, none, none,
                                                       none, One(GUILayout::Height(80)));
                            for (int i = 0; i < 20; ++i)
                                Utility::GetRect(50, 10, nullptr);
                            GUILayout::EndScrollView();
                        });
    ASSERT_NE(nullptr, panel);
    Dispatch(MakeEvent(kEventKeyDown));
    auto* scroll =
        ScriptCast<OrvixEngine::LayoutScrollGroup>(TopGroup(panel)->entries->get_Item(0));
    EXPECT_EQ(80.0f, scroll->rect.height);
    // The Height option switches off the vertical stretch; no option was given for the width, so
    // that one remains.
    EXPECT_EQ(0, scroll->stretchHeight);
    EXPECT_GT(scroll->stretchWidth, 0) << "the width still stretches";
    EXPECT_EQ(200.0f, scroll->clientHeight);
}

TEST_F(GUILayoutEntryPoints, OptionMakersGiveTheirKindsAndBoxedValues)
{
    struct Case
    {
        LayoutOption* option;
        std::int32_t kind;
    };
    // Each maker is given the same number, so only the kind tells these options apart.
    const Case floats[] = {{GUILayout::Width(5), 0},
                           {GUILayout::Height(5), 1},
                           {GUILayout::MinWidth(5), 2},
                           {GUILayout::MaxWidth(5), 3},
                           {GUILayout::MinHeight(5), 4}};
    for (const Case& c : floats)
    {
        EXPECT_EQ(c.kind, c.option->kind);
        // The value is boxed as a float even though the makers are called with integer literals;
        // unboxing has to name that exact type.
        EXPECT_EQ(5.0f, ScriptUnbox<float>(c.option->value)) << c.kind;
    }
    // The kind depends on the maker alone; whether to expand is carried in the value, as the two
    // entries built below show.
    EXPECT_EQ(6, GUILayout::ExpandWidth(true)->kind);
    EXPECT_EQ(7, GUILayout::ExpandHeight(false)->kind);
    EXPECT_NE(GUILayout::Width(5), GUILayout::Width(5)) << "a new option per call";
    auto* style = ScriptNew<EntryStyle>();
    // Both entries share one style and the same zero sizes, so the difference in stretchWidth can
    // come only from the option.
    auto* expanded =
        ScriptNew<LayoutEntry>(0.0f, 0.0f, 0.0f, 0.0f, style, One(GUILayout::ExpandWidth(true)));
    auto* kept =
        ScriptNew<LayoutEntry>(0.0f, 0.0f, 0.0f, 0.0f, style, One(GUILayout::ExpandWidth(false)));
    EXPECT_EQ(1, expanded->stretchWidth);
    EXPECT_EQ(0, kept->stretchWidth);
}

// The button styles found by the toolbar's suffixes measure the first, the
// middle and the last content; with one content the passed style does.
TEST_F(GUILayoutEntryPoints, AToolbarMeasuresEachContentWithItsButtonStyle)
{
    auto* skin = OrvixEngine::ScriptableObject::CreateInstance<OrvixEngine::GUISkin>();
    ASSERT_NE(nullptr, skin);
    ScriptStrongHandle keepSkin(skin);
    // Gives each style its own padding and margins. The contents are all built alike, so
    // differences in measured width come from the padding, and the margin sums show which styles
    // were used.
    auto named = [](const char* name, std::int32_t padding, std::int32_t margin)
    {
        EntryStyle* style = Unstretched();
        style->set_name(ScriptStringNew(name));
        style->set_padding(ScriptNew<OrvixEngine::RectOffset>(padding, 0, 0, 0));
        style->get_margin()->set_left(margin);
        style->get_margin()->set_right(margin);
        return style;
    };
    // Its margin of 1 differs from those of the three button styles, so a toolbar that wrongly
    // used this style for several contents would give another total.
    EntryStyle* bar = named("bar", 7, 1);
    auto* styles = ScriptArrayNew<EntryStyle*>(3);
    styles->At(0) = named("barleft", 10, 2);
    styles->At(1) = named("barmid", 20, 3);
    styles->At(2) = named("barright", 60, 4);
    skin->set_customStyles(styles);
    auto* three = ScriptArrayNew<EntryContent*>(3);
    for (int i = 0; i < 3; ++i)
        three->At(i) = ScriptNew<EntryContent>(ScriptStringNew(""));
    auto* one = ScriptArrayNew<EntryContent*>(1);
    one->At(0) = three->At(0);
    // The bar style is not among the skin's custom styles, so the skin does not keep it alive and
    // it needs a handle of its own.
    ScriptStrongHandle keepBar(bar);
    ScriptStrongHandle keepThree(three);
    ScriptStrongHandle keepOne(one);
    MonoBehaviour* panel = AddGUIBehaviour("Toolbar",
                                           [&]
                                           {
                                               // Set before both toolbars in every pass, since the
                                               // suffixed styles are looked up in the current skin.
                                               OrvixEngine::GUI::set_skin(skin);
                                               GUILayout::Toolbar(0, one, bar, nullptr);
                                               GUILayout::Toolbar(0, three, bar, nullptr);
                                           });
    ASSERT_NE(nullptr, panel);
    Dispatch(MakeEvent(kEventKeyDown));
    LayoutGroup* top = TopGroup(panel);
    // Each toolbar adds one entry to the root group: the single-button one first, then the one
    // with three buttons.
    ASSERT_EQ(2, top->entries->get_Count());
    const float single = bar->CalcSize(one->At(0)).x;
    EXPECT_EQ(1.0f + 1.0f + single, top->entries->get_Item(0)->minWidth)
        << "margins 1 and 1 around one button of the passed style";
    // All three buttons get the width of the widest, which is the last one through its padding of
    // 60. The margins add 2 + 3 + 4 + 4 = 13, so the minimum width is 13 plus three times this
    // value.
    const float widest = styles->At(2)->CalcSize(three->At(2)).x;
    EXPECT_GT(widest, styles->At(1)->CalcSize(three->At(1)).x);
    // Margins: first's left 2, then max(2, 3), max(3, 4) and last's right 4.
    EXPECT_EQ(2.0f + 3.0f + 4.0f + 4.0f + 3.0f * widest, top->entries->get_Item(1)->minWidth);
}
} // namespace
