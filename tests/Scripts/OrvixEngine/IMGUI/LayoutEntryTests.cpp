// The layout entries and groups: options, measuring and placing, the scroll
// group, the sizers and the read cursor, with sizes worked out by hand.
#include "IMGUIScriptTestSupport.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutUtility.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/RectOffset.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::ButtonGridSizer;
using OrvixEngine::Event;
using OrvixEngine::EventType;
using OrvixEngine::GUILayoutUtility;
using OrvixEngine::GUIStyle;
using OrvixEngine::LayoutEntry;
using OrvixEngine::LayoutGroup;
using OrvixEngine::LayoutOption;
using OrvixEngine::LayoutScrollGroup;
using OrvixEngine::Rect;
using OrvixEngine::RectOffset;
using OrvixEngine::Vector2;
using OrvixEngine::WordWrapSizer;
using LayoutContent = OrvixEngine::GUIContent;

// Fixture that makes a repaint event current, because the read cursor's error text names the
// current event's type. Its helpers build entries with exact sizes and margins, so that expected
// values can be added up by hand.
class LayoutEntries : public ManagedGUITest
{
protected:
    void SetUp() override
    {
        // The base creates the GUI state first; the events are set up on top of it.
        ManagedGUITest::SetUp();
        Event::Internal_MakeMasterEventCurrent();
        Event* event = ScriptNew<Event>();
        event->set_type(EventType::Repaint);
        Event::set_current(event);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the current event is dropped before the base destroys the GUI
        // state.
        Event::set_current(nullptr);
        ManagedGUITest::TearDown();
    }

    // A style that does not stretch, with these margins.
    static GUIStyle* MarginStyle(std::int32_t left, std::int32_t right, std::int32_t top = 0,
                                 std::int32_t bottom = 0)
    {
        auto* style = ScriptNew<GUIStyle>();
        style->set_stretchWidth(false);
        style->set_stretchHeight(false);
        // The margin is edited in place through the object the style returns, so there is no
        // set_margin call to follow.
        RectOffset* margin = style->get_margin();
        margin->set_left(left);
        margin->set_right(right);
        margin->set_top(top);
        margin->set_bottom(bottom);
        return style;
    }

    // Passes each size as both minimum and maximum. Such an entry keeps its size along the group's
    // axis unless a test gives it a stretch weight, and without a style it has no margins either.
    static LayoutEntry* Fixed(float width, float height, GUIStyle* style = nullptr)
    {
        return ScriptNew<LayoutEntry>(style != nullptr ? style : MarginStyle(0, 0), width, width,
                                      height, height);
    }

    // Leaves the group with the style it was constructed with. Tests that need padding or other
    // stretch flags call set_style afterwards.
    static LayoutGroup* Group(bool vertical, std::initializer_list<LayoutEntry*> children)
    {
        auto* group = ScriptNew<LayoutGroup>();
        group->vertical = vertical;
        for (LayoutEntry* child : children)
            group->Add(child);
        return group;
    }

    // The array is made exactly as long as the list, which keeps the unchecked index in range. An
    // empty list gives an empty array, not null.
    static ScriptArray<LayoutOption*>* Options(std::initializer_list<LayoutOption*> options)
    {
        auto* array = ScriptArrayNew<LayoutOption*>(static_cast<std::int32_t>(options.size()));
        std::int32_t i = 0;
        for (LayoutOption* option : options)
            array->AtUnchecked(i++) = option;
        return array;
    }

    // Boxes the value as a float, the type that size options are unboxed as. Stretch and spacing
    // options need IntOption, since the box type must match exactly and is not converted.
    static LayoutOption* FloatOption(std::int32_t kind, float value)
    {
        return ScriptNew<LayoutOption>(kind, ScriptBoxValue(value));
    }
    static LayoutOption* IntOption(std::int32_t kind, std::int32_t value)
    {
        return ScriptNew<LayoutOption>(kind, ScriptBoxValue(value));
    }

    // The four passes, as the layout utility runs them.
    static void Layout(LayoutGroup* group, float x, float y, float width, float height)
    {
        // Widths must be placed before heights are measured: a word-wrap sizer computes its height
        // from its placed width, and a scroll group learns in PlaceHorizontally whether a bar will
        // add to its height.
        group->MeasureWidth();
        group->PlaceHorizontally(x, width);
        group->MeasureHeight();
        group->PlaceVertically(y, height);
    }

    // Records errors for the whole test. As a member it is built before SetUp runs, and its
    // constructor empties the shared entries, so no test sees messages of the one before.
    ScriptLog m_Log;
};

TEST_F(LayoutEntries, AFreshGroupHasItsInitialValues)
{
    auto* group = ScriptNew<LayoutGroup>();
    EXPECT_TRUE(group->vertical);
    EXPECT_EQ(-1, group->windowID);
    // The totals start at 100 and not at 0. An empty group never replaces them, as the next test
    // shows.
    EXPECT_EQ(100, group->totalStretchX);
    EXPECT_EQ(100, group->totalStretchY);
    EXPECT_EQ(100.0f, group->childMinWidth);
    EXPECT_EQ(100.0f, group->childMaxHeight);
    EXPECT_EQ(GUIStyle::get_none(), group->style);
    EXPECT_EQ(0, group->outerMargin->get_horizontal() + group->outerMargin->get_vertical());
    // LastEntryRect gives back a rect with these same values when there is no entry to report.
    EXPECT_EQ(0.0f, LayoutEntry::dummyRect.x);
    EXPECT_EQ(1.0f, LayoutEntry::dummyRect.width);
    EXPECT_EQ(1.0f, LayoutEntry::dummyRect.height);
}

TEST_F(LayoutEntries, AnEmptyGroupMeasuresItsPaddingAndPlacesOnlyItself)
{
    auto* plain = ScriptNew<LayoutGroup>();
    // Placing gives the group the rect it is handed, even though it measured 0 wide and has no
    // children to fill it.
    Layout(plain, 3.0f, 4.0f, 50.0f, 60.0f);
    EXPECT_EQ(0.0f, plain->minWidth);
    EXPECT_EQ(0.0f, plain->maxWidth);
    EXPECT_EQ(0.0f, plain->minHeight);
    EXPECT_EQ(100.0f, plain->childMinWidth) << "an empty group leaves its totals";
    EXPECT_EQ(3.0f, plain->rect.x);
    EXPECT_EQ(4.0f, plain->rect.y);
    EXPECT_EQ(50.0f, plain->rect.width);
    EXPECT_EQ(60.0f, plain->rect.height);

    auto* padded = ScriptNew<LayoutGroup>();
    GUIStyle* style = MarginStyle(0, 0);
    // The offsets are left, right, top, bottom, so the padding adds up to 2 + 5 = 7 across and 1 +
    // 7 = 8 down.
    style->set_padding(ScriptNew<RectOffset>(2, 5, 1, 7));
    padded->set_style(style);
    padded->MeasureWidth();
    padded->MeasureHeight();
    EXPECT_EQ(7.0f, padded->minWidth);
    EXPECT_EQ(7.0f, padded->maxWidth);
    EXPECT_EQ(8.0f, padded->minHeight);
}

TEST_F(LayoutEntries, MarginsCollapseAlongTheAxisAndTakeTheSmallerAcrossIt)
{
    GUIStyle* margins = MarginStyle(4, 6);
    LayoutGroup* horizontal =
        Group(false, {Fixed(10, 5, margins), Fixed(20, 5, margins), Fixed(30, 5, margins)});
    horizontal->MeasureWidth();
    // Each gap is the larger of the right margin before it and the left margin after it, max(6, 4)
    // = 6. The outer 4 and 6 are not in the sum; they go to outerMargin.
    EXPECT_EQ(72.0f, horizontal->childMinWidth) << "10 + 6 + 20 + 6 + 30";
    EXPECT_EQ(72.0f, horizontal->childMaxWidth);
    EXPECT_EQ(4, horizontal->outerMargin->get_left());
    EXPECT_EQ(6, horizontal->outerMargin->get_right());
    EXPECT_EQ(72.0f, horizontal->minWidth);
    EXPECT_EQ(2, horizontal->stretchWidth)
        << "the empty style stretches: 1 when applied, 1 more for its flag";

    LayoutGroup* vertical =
        Group(true, {Fixed(10, 5, margins), Fixed(20, 5, margins), Fixed(30, 5, margins)});
    vertical->MeasureWidth();
    // Across the axis, each child is first counted with its own margins, and the shared outer
    // margins are then taken off the largest: 30 + 10 = 40, less 10, leaves 30.
    EXPECT_EQ(30.0f, vertical->childMinWidth) << "max(20, 30, 40) - (4 + 6)";
    EXPECT_EQ(30.0f, vertical->childMaxWidth);
    EXPECT_EQ(4, vertical->outerMargin->get_left());
    EXPECT_EQ(6, vertical->outerMargin->get_right());

    // Heights: along a vertical group the margins collapse; across a
    // horizontal one they are not added.
    GUIStyle* tall = MarginStyle(0, 0, 3, 8);
    LayoutGroup* column = Group(true, {Fixed(5, 10, tall), Fixed(5, 20, tall)});
    // Only heights are checked here, but the widths are measured first to keep the order of passes
    // that Layout uses.
    column->MeasureWidth();
    column->MeasureHeight();
    EXPECT_EQ(38.0f, column->childMinHeight) << "10 + max(8, 3) + 20";
    EXPECT_EQ(3, column->outerMargin->get_top());
    EXPECT_EQ(8, column->outerMargin->get_bottom());
    LayoutGroup* row = Group(false, {Fixed(5, 10, tall), Fixed(5, 20, tall)});
    row->MeasureWidth();
    row->MeasureHeight();
    // The row is as tall as its tallest child, max(10, 20) = 20. The margins of 3 and 8 stay
    // outside it.
    EXPECT_EQ(20.0f, row->childMinHeight);
    EXPECT_EQ(20.0f, row->minHeight);
}

TEST_F(LayoutEntries, SpacesAddOnlyTheirSizeAndSpacingSitsBetweenChildren)
{
    GUIStyle* margins = MarginStyle(4, 6);
    auto* space =
        ScriptNew<LayoutEntry>(GUILayoutUtility::get_spaceStyle(), 7.0f, 7.0f, 0.0f, 0.0f);
    // The space stands between two entries with margins to show that it does not split their gap:
    // the 6 is still counted once, between the first entry and the third.
    LayoutGroup* row = Group(false, {Fixed(10, 5, margins), space, Fixed(20, 5, margins)});
    row->ApplyLayoutOptions(Options({IntOption(LayoutOption::kSpacing, 2)}));
    EXPECT_EQ(2.0f, row->spacing);
    // The running total goes 12 after the first entry, 19 after the space and 19 + 6 + 20 + 2 = 47
    // after the last; taking off the trailing spacing of 2 leaves 45.
    row->MeasureWidth();
    // 10 + 2, then the space's 7, then max(6, 4) + 20 + 2, less one spacing.
    EXPECT_EQ(45.0f, row->childMinWidth);
}

TEST_F(LayoutEntries, SpareRoomGoesToStretchWeightsAndPositionsRoundHalvesToEven)
{
    auto* stretching = Fixed(0, 0);
    // A weight is the only way for this entry to grow, since its minimum and maximum are both 0.
    // The row needs 30 of its 130, and the one weight takes the whole spare 100.
    stretching->stretchWidth = 1;
    LayoutGroup* row = Group(false, {Fixed(10, 5), Fixed(20, 5), stretching});
    row->MeasureWidth();
    row->PlaceHorizontally(0.0f, 130.0f);
    const float xs[] = {0, 10, 30};
    const float widths[] = {10, 20, 100};
    for (std::int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(xs[i], row->entries->get_Item(i)->rect.x) << i;
        EXPECT_EQ(widths[i], row->entries->get_Item(i)->rect.width) << i;
    }

    LayoutGroup* halves = Group(false, {Fixed(2.5f, 5), Fixed(1, 5), Fixed(1, 5), Fixed(1, 5)});
    halves->MeasureWidth();
    halves->PlaceHorizontally(0.0f, 100.0f);
    // Positions are rounded from the unrounded running origin, so errors do not pile up: 2.5
    // becomes 2, while 3.5 and 4.5 both become 4. The last two children therefore share an x. The
    // width 2.5 rounds to 2 in the same way.
    const float rounded[] = {0, 2, 4, 4};
    const float roundedWidths[] = {2, 1, 1, 1};
    for (std::int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rounded[i], halves->entries->get_Item(i)->rect.x) << "origin 0, 2.5, 3.5, 4.5";
        EXPECT_EQ(roundedWidths[i], halves->entries->get_Item(i)->rect.width) << i;
    }

    // Between the minimum and the maximum the size interpolates.
    auto* flexible = ScriptNew<LayoutEntry>(MarginStyle(0, 0), 10.0f, 30.0f, 0.0f, 0.0f);
    LayoutGroup* between = Group(false, {flexible});
    // The room of 20 lies halfway between the minimum 10 and the maximum 30, so the entry gets 10
    // + 0.5 * (30 - 10) = 20.
    between->MeasureWidth();
    between->PlaceHorizontally(5.0f, 20.0f);
    EXPECT_EQ(5.0f, flexible->rect.x);
    EXPECT_EQ(20.0f, flexible->rect.width);
}

TEST_F(LayoutEntries, AcrossTheAxisChildrenTakeTheFullSizeClampedUnlessTheyStretch)
{
    // Both entries have the same limits and margins and differ only in the stretch weight, so any
    // difference in width comes from that weight.
    auto* narrow = ScriptNew<LayoutEntry>(MarginStyle(4, 6), 10.0f, 30.0f, 0.0f, 0.0f);
    auto* stretching = ScriptNew<LayoutEntry>(MarginStyle(4, 6), 10.0f, 30.0f, 0.0f, 0.0f);
    stretching->stretchWidth = 1;
    LayoutGroup* column = Group(true, {narrow, stretching});
    column->MeasureWidth();
    column->PlaceHorizontally(100.0f, 200.0f);
    // Without a style the group's outer margin (4, 6) is given back.
    EXPECT_EQ(100.0f, narrow->rect.x);
    // The room across the column is 200 for both children. The first is clamped to its maximum of
    // 30; the second has a weight, which lifts that limit.
    EXPECT_EQ(30.0f, narrow->rect.width);
    EXPECT_EQ(200.0f, stretching->rect.width);

    // Only the children's origin changes. The group's own rect keeps the 100 it was given, as the
    // second check shows.
    column->localCoordinates = true;
    column->PlaceHorizontally(100.0f, 200.0f);
    EXPECT_EQ(0.0f, narrow->rect.x) << "children of an area start from 0";
    EXPECT_EQ(100.0f, column->rect.x);

    GUIStyle* padded = MarginStyle(0, 0);
    // On each side the larger of margin and padding counts, not their sum: max(4, 8) = 8 on the
    // left and max(6, 2) = 6 on the right.
    padded->set_padding(ScriptNew<RectOffset>(8, 2, 0, 0));
    column->localCoordinates = false;
    column->set_style(padded);
    // No new MeasureWidth is needed, because the children's limits do not depend on the group's
    // style.
    column->PlaceHorizontally(100.0f, 200.0f);
    EXPECT_EQ(108.0f, narrow->rect.x) << "max(margin 4, padding 8)";
    EXPECT_EQ(186.0f, stretching->rect.width) << "200 - 6 - 8";
}

TEST_F(LayoutEntries, GroupLimitsFromOptionsAreRaisedNotEnforced)
{
    // The children need 30 + 50 = 80, which is more than the fixed width of 50. Both limits of the
    // group end at 80, so the option does not squeeze the children, yet it still stops the group
    // from stretching.
    LayoutGroup* row = Group(false, {Fixed(30, 5), Fixed(50, 5)});
    row->ApplyLayoutOptions(Options({FloatOption(LayoutOption::kFixedWidth, 50.0f)}));
    EXPECT_TRUE(row->widthLimitGiven);
    EXPECT_FALSE(row->heightLimitGiven);
    row->MeasureWidth();
    EXPECT_EQ(80.0f, row->minWidth);
    EXPECT_EQ(80.0f, row->maxWidth);
    EXPECT_EQ(0, row->stretchWidth);

    // Without a limit the children's stretch and the style's flag add up.
    auto* stretching = Fixed(0, 0);
    stretching->stretchWidth = 2;
    LayoutGroup* free = Group(false, {stretching, Fixed(10, 5)});
    GUIStyle* wide = MarginStyle(0, 0);
    wide->set_stretchWidth(true);
    free->set_style(wide);
    // Applying the style already sets the weight to 1, before any measuring. MeasureWidth then
    // adds to that value instead of replacing it.
    EXPECT_EQ(1, free->stretchWidth);
    free->MeasureWidth();
    EXPECT_EQ(4, free->stretchWidth) << "its own 1 + the children's 2 + the flag's 1";
}

TEST_F(LayoutEntries, ALimitOnOneAxisKeepsTheOtherAxissMarginsInsideAsPadding)
{
    // An optionKind of -1 means that no option is applied. With a limit on one axis, the margins
    // of the other axis turn into size: a fixed height makes the width 10 + 4 + 6 = 20 with an
    // outer left margin of 0, and a fixed width makes the height 10 + 3 + 5 = 18 with an outer top
    // margin of 0.
    struct Case
    {
        std::int32_t optionKind;
        float widthWanted;
        std::int32_t outerLeft;
        float heightWanted;
        std::int32_t outerTop;
    };
    // One child 10 x 10 with margins 4, 6, 3, 5 in a vertical group.
    const Case cases[] = {
        {-1, 10.0f, 4, 10.0f, 3},                         // no limit: margins pass outward
        {LayoutOption::kFixedHeight, 20.0f, 0, 40.0f, 3}, // height option: sides inside
        {LayoutOption::kFixedWidth, 40.0f, 4, 18.0f, 0},  // width option: top and bottom inside
    };
    for (const Case& c : cases)
    {
        LayoutGroup* column = Group(true, {Fixed(10, 10, MarginStyle(4, 6, 3, 5))});
        if (c.optionKind >= 0)
            column->ApplyLayoutOptions(Options({FloatOption(c.optionKind, 40.0f)}));
        column->MeasureWidth();
        column->MeasureHeight();
        EXPECT_EQ(c.widthWanted, column->minWidth) << c.optionKind;
        EXPECT_EQ(c.outerLeft, column->outerMargin->get_left()) << c.optionKind;
        EXPECT_EQ(c.heightWanted, column->minHeight) << c.optionKind;
        EXPECT_EQ(c.outerTop, column->outerMargin->get_top()) << c.optionKind;
    }
}

TEST_F(LayoutEntries, OptionsApplyInOrderWithTheirBoxTypes)
{
    // Options are pairs of a raw kind number and a value. A new minimum above the maximum pulls
    // the maximum up: kind 2 with 20 turns 5..15 into 20..20 and keeps the weight. A new maximum
    // below the minimum pulls the minimum down: kind 3 with 3 gives 3..3 and clears the weight. Of
    // two options of one kind the later wins, and kinds 8 to 12 leave a plain entry as it was.
    struct Case
    {
        std::vector<std::pair<std::int32_t, float>> options;
        float minWidth, maxWidth, minHeight, maxHeight;
        std::int32_t stretchWidth, stretchHeight;
    };
    // The entry starts at 5..15 wide, 5..15 high, stretching both ways.
    const Case cases[] = {
        {{{0, 40.0f}}, 40, 40, 5, 15, 0, 1},
        {{{1, 40.0f}}, 5, 15, 40, 40, 1, 0},
        {{{2, 20.0f}}, 20, 20, 5, 15, 1, 1},
        {{{3, 3.0f}}, 3, 3, 5, 15, 0, 1},
        {{{4, 20.0f}}, 5, 15, 20, 20, 1, 1},
        {{{5, 3.0f}}, 5, 15, 3, 3, 1, 0},
        {{{0, 40.0f}, {0, 30.0f}}, 30, 30, 5, 15, 0, 1},
        {{{8, 0.0f}, {9, 0.0f}, {10, 0.0f}, {11, 0.0f}, {12, 0.0f}}, 5, 15, 5, 15, 1, 1},
    };
    // Both flags are on, so each entry starts with weights of 1 and a 0 in the table can only come
    // from an option.
    GUIStyle* stretchy = MarginStyle(0, 0);
    stretchy->set_stretchWidth(true);
    stretchy->set_stretchHeight(true);
    for (const Case& c : cases)
    {
        // The Options helper takes an initializer list, which cannot be made from a vector at run
        // time, so the array is filled here.
        auto* options = ScriptArrayNew<LayoutOption*>(static_cast<std::int32_t>(c.options.size()));
        for (std::size_t i = 0; i < c.options.size(); ++i)
            options->AtUnchecked(static_cast<std::int32_t>(i)) =
                FloatOption(c.options[i].first, c.options[i].second);
        auto* entry = ScriptNew<LayoutEntry>(5.0f, 15.0f, 5.0f, 15.0f, stretchy, options);
        const std::string label = std::to_string(c.options.front().first);
        EXPECT_EQ(c.minWidth, entry->minWidth) << label;
        EXPECT_EQ(c.maxWidth, entry->maxWidth) << label;
        EXPECT_EQ(c.minHeight, entry->minHeight) << label;
        EXPECT_EQ(c.maxHeight, entry->maxHeight) << label;
        EXPECT_EQ(c.stretchWidth, entry->stretchWidth) << label;
        EXPECT_EQ(c.stretchHeight, entry->stretchHeight) << label;
    }

    // A null option array is accepted and leaves the entry with what its arguments and style give
    // it.
    auto* entry = ScriptNew<LayoutEntry>(0.0f, 0.0f, 0.0f, 0.0f, stretchy, nullptr);
    entry->ApplyLayoutOptions(Options(
        {IntOption(LayoutOption::kStretchWidth, 0), IntOption(LayoutOption::kStretchHeight, 3)}));
    EXPECT_EQ(0, entry->stretchWidth);
    EXPECT_EQ(3, entry->stretchHeight);

    // A non-zero maximum below the minimum is raised to it; 0 stays.
    auto* low = ScriptNew<LayoutEntry>(20.0f, 10.0f, 20.0f, 0.0f, stretchy, Options({}));
    // The width's maximum of 10 lies below its minimum of 20 and is raised to 20. The height has
    // the same minimum, but its maximum of 0 is kept as it is.
    EXPECT_EQ(20.0f, low->maxWidth);
    EXPECT_EQ(0.0f, low->maxHeight);

    // A boxed int is refused where a float is expected, even though 3 would convert without loss.
    // The next check shows the reverse for a stretch option.
    EXPECT_EQ("System.InvalidCastException",
              RaisedClass(
                  [&] {
                      entry->ApplyLayoutOptions(Options({IntOption(LayoutOption::kFixedWidth, 3)}));
                  }));
    EXPECT_EQ("System.InvalidCastException",
              RaisedClass(
                  [&] {
                      entry->ApplyLayoutOptions(
                          Options({FloatOption(LayoutOption::kStretchWidth, 1.0f)}));
                  }));
    // Spacing is read by the group and not by a plain entry, so this check needs a LayoutGroup.
    EXPECT_EQ("System.InvalidCastException",
              RaisedClass(
                  []
                  {
                      ScriptNew<LayoutGroup>()->ApplyLayoutOptions(
                          Options({FloatOption(LayoutOption::kSpacing, 1.0f)}));
                  }));
}

TEST_F(LayoutEntries, ApplyingAStyleSetsTheStretchAndAGroupsOuterMargin)
{
    GUIStyle* style = MarginStyle(1, 2, 3, 4);
    style->set_stretchWidth(true);
    // The cast gives the null a type, so that the constructor taking a style first is chosen. The
    // entry then holds the shared none style in place of null.
    auto* entry = ScriptNew<LayoutEntry>(static_cast<GUIStyle*>(nullptr), 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(GUIStyle::get_none(), entry->style);
    entry->set_style(style);
    // The weights follow the style's two flags: width is on and gives 1, height was turned off by
    // MarginStyle and gives 0.
    EXPECT_EQ(1, entry->stretchWidth);
    EXPECT_EQ(0, entry->stretchHeight);
    // An entry hands out the style's own margin object, so a later change to the style's margin
    // shows in the entry. The group below returns its outerMargin instead, which measuring fills
    // from the children.
    EXPECT_EQ(style->get_margin(), entry->get_margin());

    auto* group = ScriptNew<LayoutGroup>();
    group->set_style(style);
    EXPECT_EQ(1, group->outerMargin->get_left());
    EXPECT_EQ(4, group->outerMargin->get_bottom());
    EXPECT_EQ(group->outerMargin, group->get_margin());
}

TEST_F(LayoutEntries, AScrollGroupShowsABarWhenItsContentDoesNotFit)
{
    auto* scroll = ScriptNew<LayoutScrollGroup>();
    // The bar styles are set by hand because both passes read their margins. The horizontal bar
    // has a top margin of 4, the vertical one a left margin of 3, and neither has a fixed size.
    scroll->horizontalBarStyle = MarginStyle(0, 0, 4, 0);
    scroll->verticalBarStyle = MarginStyle(3, 0);
    scroll->Add(Fixed(500, 20));
    scroll->MeasureWidth();
    // The 500 of the content does not become the group's minimum, or the group could never be
    // narrower than what it scrolls. It is kept in naturalMinWidth, which placing compares with
    // the given width.
    EXPECT_EQ(32.0f, scroll->minWidth);
    EXPECT_EQ(500.0f, scroll->naturalMinWidth);
    scroll->PlaceHorizontally(0.0f, 200.0f);
    // 500 does not fit into 200, so the bar is shown. The group's rect stays at 200 while the
    // children are laid out over the client width of 500.
    EXPECT_TRUE(scroll->horizontalBarShown);
    EXPECT_EQ(200.0f, scroll->rect.width);
    EXPECT_EQ(500.0f, scroll->clientWidth);
    EXPECT_EQ(500.0f, scroll->entries->get_Item(0)->rect.width);

    // The bar's height (no fixed height, margin top 4) joins the height.
    scroll->MeasureHeight();
    EXPECT_EQ(20.0f, scroll->naturalMinHeight);
    EXPECT_EQ(24.0f, scroll->minHeight);
    scroll->PlaceVertically(0.0f, 100.0f);
    // The horizontal bar takes its 4 off the given height, 100 - 4 = 96. The content is 20 tall
    // and fits, so no vertical bar is needed.
    EXPECT_EQ(96.0f, scroll->clientHeight);
    EXPECT_FALSE(scroll->verticalBarShown);

    // Content that fits: no bar, the client is the given size; options kept.
    auto* fits = ScriptNew<LayoutScrollGroup>();
    fits->horizontalBarStyle = MarginStyle(0, 0);
    fits->verticalBarStyle = MarginStyle(3, 0);
    fits->ApplyLayoutOptions(Options({FloatOption(LayoutOption::kFixedHeight, 80.0f)}));
    // Twenty entries of 10 make the content 200 tall against the fixed height of 80, while their
    // width of 50 fits easily into 200.
    for (std::int32_t i = 0; i < 20; ++i)
        fits->Add(Fixed(50, 10));
    fits->MeasureWidth();
    fits->PlaceHorizontally(0.0f, 200.0f);
    EXPECT_FALSE(fits->horizontalBarShown);
    EXPECT_EQ(200.0f, fits->clientWidth);
    fits->MeasureHeight();
    // The height option survives the measuring, and the content's own 200 is kept beside it in
    // naturalMinHeight.
    EXPECT_EQ(80.0f, fits->minHeight);
    EXPECT_EQ(80.0f, fits->maxHeight);
    EXPECT_EQ(0, fits->stretchHeight);
    EXPECT_EQ(200.0f, fits->naturalMinHeight);
    // Too tall: the widths are redone for the vertical bar (margin left 3).
    fits->PlaceVertically(0.0f, 80.0f);
    // The vertical bar needs its left margin of 3, which leaves 200 - 3 = 197 for the content. The
    // group's own rect is not narrowed.
    EXPECT_EQ(197.0f, fits->clientWidth);
    EXPECT_EQ(200.0f, fits->rect.width);
    EXPECT_EQ(200.0f, fits->clientHeight);
    EXPECT_EQ(80.0f, fits->rect.height);
    // The children are placed over the client height of 200 and not within the visible 80, so the
    // last one starts at 19 * 10 = 190.
    EXPECT_EQ(190.0f, fits->entries->get_Item(19)->rect.y);
    EXPECT_FALSE(fits->verticalBarShown) << "the passes never set it";
}

TEST_F(LayoutEntries, AWordWrapSizerMeasuresAtItsPlacedWidthUnlessItsHeightIsForced)
{
    GUIStyle* style = MarginStyle(0, 0);
    LayoutContent* text = ScriptNew<LayoutContent>(ScriptStringNew("wrapped words"));

    auto* forced = ScriptNew<WordWrapSizer>(
        style, text, Options({FloatOption(LayoutOption::kFixedHeight, 40.0f)}));
    EXPECT_NE(text, forced->content) << "the content is copied";
    EXPECT_EQ(40.0f, forced->forcedMinHeight);
    EXPECT_EQ(40.0f, forced->forcedMaxHeight);
    forced->style = nullptr; // any measuring of the height would now raise
    forced->MeasureHeight();
    EXPECT_EQ(40.0f, forced->minHeight);
    EXPECT_EQ(40.0f, forced->maxHeight);

    auto* kept = ScriptNew<WordWrapSizer>(style, text,
                                          Options({FloatOption(LayoutOption::kMinWidth, 12.0f)}));
    kept->style = nullptr; // both widths set: the style is not asked
    kept->MeasureWidth();
    // The minimum of 12 is above the starting maximum of 0 and pulls it up, so one option is
    // enough to set both widths.
    EXPECT_EQ(12.0f, kept->minWidth);
    EXPECT_EQ(12.0f, kept->maxWidth);

    auto* measured = ScriptNew<WordWrapSizer>(style, text, nullptr);
    measured->MeasureWidth();
    float low = 0.0f;
    float high = 0.0f;
    // Asks the style directly for the same text, so the test does not depend on the metrics of a
    // font.
    style->CalcMinMaxWidth(text, low, high);
    EXPECT_EQ(low, measured->minWidth);
    EXPECT_EQ(high, measured->maxWidth);
    // The sizer has to be placed before its height is measured, because the wrapping depends on
    // the width of its rect, here 30.
    measured->PlaceHorizontally(0.0f, 30.0f);
    measured->MeasureHeight();
    EXPECT_EQ(style->CalcHeight(text, 30.0f), measured->minHeight);
    EXPECT_EQ(style->CalcHeight(text, 30.0f), measured->maxHeight);
    // Without a forced height the style is needed, and a null one raises. This also shows that the
    // forced sizer above really did not touch its style.
    measured->style = nullptr;
    EXPECT_EQ("System.NullReferenceException", RaisedClass([&] { measured->MeasureHeight(); }));
}

TEST_F(LayoutEntries, AButtonGridSizesItsRowsAndGapsFromTheButtonStyle)
{
    GUIStyle* button = MarginStyle(3, 5, 2, 4);
    auto* contents = ScriptArrayNew<LayoutContent*>(5);
    // The longer text sits in the third place, so a grid that measured only its first button would
    // come out too narrow.
    for (std::int32_t i = 0; i < 5; ++i)
        contents->AtUnchecked(i) = ScriptNew<LayoutContent>(ScriptStringNew(i == 2 ? "wide" : "a"));
    float widest = 0.0f;
    float tallest = 0.0f;
    for (std::int32_t i = 0; i < 5; ++i)
    {
        // The widest and the tallest button are found separately, because the grid uses one common
        // size that may join the width of one button with the height of another.
        const Vector2 size = button->CalcSize(contents->AtUnchecked(i));
        widest = size.x > widest ? size.x : widest;
        tallest = size.y > tallest ? size.y : tallest;
    }

    auto* grid = ScriptNew<ButtonGridSizer>(contents, 2, button, nullptr);
    // Five buttons in two columns need three rows, the last one half full. That gives one gap of 5
    // across and two gaps of 4 down.
    EXPECT_EQ(3, grid->get_rows());
    EXPECT_EQ(button, grid->style);
    EXPECT_EQ(5.0f + 2.0f * widest, grid->minWidth) << "horizontal gap max(3, 5)";
    EXPECT_EQ(5.0f + 2.0f * widest, grid->maxWidth);
    EXPECT_EQ(8.0f + 3.0f * tallest, grid->minHeight) << "vertical gap max(2, 4), twice";
    EXPECT_EQ(8.0f + 3.0f * tallest, grid->maxHeight) << "no height option: the tallest";

    // A width option sizes the buttons: (105 - 5) / 2 = 50 each.
    auto* sized = ScriptNew<ButtonGridSizer>(
        contents, 2, button, Options({FloatOption(LayoutOption::kFixedWidth, 105.0f)}));
    EXPECT_EQ(50.0f, sized->minButtonWidth);
    // Two buttons of 50 and the gap of 5 add up to the requested 105 again.
    EXPECT_EQ(105.0f, sized->minWidth);

    // With no contents nothing is measured: the width stays 0 and minButtonWidth keeps its -1.
    auto* empty = ScriptNew<ButtonGridSizer>(ScriptArrayNew<LayoutContent*>(0), 2, button, nullptr);
    EXPECT_EQ(0.0f, empty->minWidth);
    EXPECT_EQ(-1.0f, empty->minButtonWidth);
    // A last row that is only partly filled still counts: five buttons in three columns make two
    // rows.
    EXPECT_EQ(2, ScriptNew<ButtonGridSizer>(contents, 3, button, nullptr)->get_rows());
}

TEST_F(LayoutEntries, TheReadCursorHandsOutChildrenInOrderAndReportsMisuse)
{
    LayoutGroup* column = Group(true, {Fixed(10, 10), Fixed(20, 20)});
    Layout(column, 0.0f, 0.0f, 100.0f, 100.0f);

    // Nothing has been handed out yet, so there is no last entry. The call logs an error and
    // returns a 1 x 1 rect at 0 instead of raising.
    Rect last = column->LastEntryRect();
    EXPECT_EQ(0.0f, last.x);
    EXPECT_EQ(1.0f, last.width);
    EXPECT_EQ(1.0f, last.height);
    ASSERT_EQ(1u, m_Log.Entries().size());
    EXPECT_EQ(kLogTypeError, m_Log.Entries()[0].type);

    // NextEntry returns the child at the cursor and moves on, so LastEntryRect then describes the
    // child just handed out. The second one starts at y 10, right below the first.
    EXPECT_EQ(column->entries->get_Item(0), column->NextEntry());
    EXPECT_EQ(10.0f, column->LastEntryRect().width);
    EXPECT_EQ(column->entries->get_Item(1), column->NextEntry());
    EXPECT_EQ(10.0f, column->LastEntryRect().y);
    // A third request from two children raises, unlike LastEntryRect, which only logs. The text
    // must begin with the exception's name and hold both the child count and the event type.
    const std::string raised = RaisedText([&] { column->NextEntry(); });
    EXPECT_EQ(0u, raised.find("System.ArgumentException")) << raised;
    EXPECT_NE(std::string::npos, raised.find(" 2 ")) << raised;
    EXPECT_NE(std::string::npos, raised.find(" 7")) << "the repaint's raw type: " << raised;

    // Puts the cursor far beyond the two children. LastEntryRect must check this upper end as well
    // as the start, and its message must name the bad index.
    column->readIndex = 5;
    EXPECT_EQ(1.0f, column->LastEntryRect().width);
    ASSERT_EQ(2u, m_Log.Entries().size());
    EXPECT_NE(std::string::npos, m_Log.Entries()[1].message.find("5")) << "names the index";

    column->ResetCursor();
    EXPECT_EQ(0, column->readIndex);
    // After the reset the cursor is at the start again, so the call is misuse once more and brings
    // the errors to three.
    EXPECT_EQ(1.0f, column->LastEntryRect().width);
    EXPECT_EQ(3u, m_Log.Entries().size());
}

TEST_F(LayoutEntries, TheDebugTextListsTheTreeIndented)
{
    LayoutGroup* column = Group(true, {Fixed(10, 10)});
    Layout(column, 0.0f, 0.0f, 100.0f, 100.0f);
    const std::string text = Text(column->ToString());
    EXPECT_NE(std::string::npos, text.find("OrvixEngine.LayoutGroup")) << text;
    EXPECT_NE(std::string::npos, text.find("\n    ")) << "children indented by 4: " << text;
    EXPECT_NE(std::string::npos, text.find("OrvixEngine.LayoutEntry")) << text;
    // The indent is static and grows while children are written. It has to be back at 0
    // afterwards, or the next text would start shifted.
    EXPECT_EQ(0, LayoutEntry::indent);
}
} // namespace

namespace
{
TEST(LayoutScriptApi, TheMembersScriptsCallAreRegisteredWithTheirArguments)
{
    // This is a plain TEST without the fixture, whose SetUpTestSuite would otherwise register the
    // bindings.
    RegisterScriptBindings();
    // A method name with its parameter count. Overloads are looked up one by one, so "Label" has a
    // row for 2 and another for 3.
    struct Member
    {
        const char* name;
        int parameters;
    };
    const Member layout[] = {
        {"Label", 2},           {"Label", 3},         {"Button", 2},
        {"Button", 3},          {"Toggle", 3},        {"TextField", 2},
        {"TextField", 3},       {"SelectionGrid", 4}, {"HorizontalSlider", 4},
        {"Space", 1},           {"FlexibleSpace", 0}, {"BeginHorizontal", 1},
        {"EndHorizontal", 0},   {"BeginVertical", 1}, {"EndVertical", 0},
        {"BeginArea", 1},       {"BeginArea", 3},     {"EndArea", 0},
        {"BeginScrollView", 2}, {"EndScrollView", 0}, {"Width", 1},
        {"Height", 1},          {"ExpandWidth", 1},
    };
    // The lookup is limited to static methods, so an instance method with the right name and count
    // would not satisfy the check.
    ScriptClass* guiLayout = ScriptClassOf<OrvixEngine::GUILayout>();
    for (const Member& member : layout)
        EXPECT_NE(nullptr, ScriptClassFindMethod(guiLayout, member.name, member.parameters,
                                                 kScriptMethodSearchStaticOnly))
            << member.name << " " << member.parameters;
    ScriptClass* utility = ScriptClassOf<OrvixEngine::GUILayoutUtility>();
    EXPECT_NE(nullptr,
              ScriptClassFindMethod(utility, "GetLastRect", 0, kScriptMethodSearchStaticOnly));
    EXPECT_NE(nullptr, ScriptClassFindMethod(utility, "GetRect", 3, kScriptMethodSearchStaticOnly));
}
} // namespace
