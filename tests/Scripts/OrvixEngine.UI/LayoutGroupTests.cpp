// The layout groups through the rebuild: the horizontal group's totals,
// shared space and alignment along and across its direction, opting out,
// the grid's counts, corners and constraints, and a stored constraint count
// below 1.
#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Scripts/OrvixEngine.UI/Layout/GridLayoutGroup.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Scripts/OrvixEngine.UI/Layout/LinearLayoutGroup.h"
#include "Scripts/OrvixEngine.UI/Utility/PropertyChange.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/OrvixEngine.UI/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using OrvixEngine::RectTransform;
using OrvixEngine::TextAnchor;
using OrvixEngine::UI::GridConstraint;
using OrvixEngine::UI::GridCorner;
using OrvixEngine::UI::GridLayoutGroup;
using OrvixEngine::UI::HorizontalLayoutGroup;
using OrvixEngine::UI::LayoutElement;
using OrvixEngine::UI::LayoutRebuildRequest;
using UILayoutTests::Placement;
using UILayoutTests::RecordingLayout;
using UILayoutTests::TestOptOut;

// Builds small trees of rect transforms, runs a rebuild on the group's rect and compares the sizes
// the group reports with the left, top, width and height its children end up with. The setters
// only change the group's input; the sizes and placements are read after RebuildNow has run.
// Further tests check which setter calls queue a rebuild, the change test in SetIfChanged,
// GetOrAddComponent, and the attributes on the layout types. The helpers return the group and
// append its children to the caller's vector in sibling order, so an index there is also the
// layout index.
class LayoutGroups : public UILayoutTests::LayoutWorldTest
{
protected:
    // A horizontal group of that size, spacing 10, children of min 50 and
    // preferred 100 wide.
    HorizontalLayoutGroup* TwoChildRow(float width, std::vector<RectTransform*>& children)
    {
        RectTransform* rect = MakeRect("row", nullptr, width, 100.0f);
        auto* group = Add<HorizontalLayoutGroup>(rect);
        group->set_spacing(10.0f);
        // With expansion on, each child counts as flexible 1 and takes a share of the spare width.
        // It is turned off so that a row keeps its preferred sizes unless a case asks for more.
        group->set_expandChildWidth(false);
        group->set_expandChildHeight(false);
        for (const char* name : {"first", "second"})
        {
            children.push_back(MakeRect(name, rect));
            WidthElement(children.back(), 50.0f, 100.0f);
        }
        return group;
    }
    // The cells get no layout element: the grid sizes them itself, 100 by 100 unless a test sets
    // another cell size.
    GridLayoutGroup* Grid(float width, float height, std::int32_t childCount,
                          std::vector<RectTransform*>& children)
    {
        RectTransform* rect = MakeRect("grid", nullptr, width, height);
        auto* grid = Add<GridLayoutGroup>(rect);
        for (std::int32_t i = 0; i < childCount; ++i)
            children.push_back(MakeRect(("cell" + std::to_string(i)).c_str(), rect));
        return grid;
    }
};

TEST_F(LayoutGroups, AHorizontalGroupSharesItsWidthAlongItsDirection)
{
    struct Case
    {
        const char* what;
        float width;
        TextAnchor anchor;
        bool expand;
        float firstLeft;
        float secondLeft;
        float childWidth;
    };
    // The row needs 50 + 10 + 50 = 110 at least and prefers 100 + 10 + 100 = 210. At width 300 the
    // spare is 90: centring starts at 45, with the second child at 45 + 100 + 10 = 155, while
    // flexible children take 45 more each, giving 145 wide and again 155. At width 160 the row is
    // (160 - 110) / (210 - 110) = 0.5 of the way from minimum to preferred, so each child is 75
    // wide and the second starts at 85.
    const Case cases[] = {
        {"preferred sizes from the left", 300, TextAnchor::UpperLeft, false, 0, 110, 100},
        {"centred in the spare 90", 300, TextAnchor::UpperCenter, false, 45, 155, 100},
        {"halfway between min and preferred", 160, TextAnchor::UpperLeft, false, 0, 85, 75},
        {"the spare 90 shared by flexible 1 each", 300, TextAnchor::UpperLeft, true, 0, 155, 145},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<RectTransform*> children;
        HorizontalLayoutGroup* group = TwoChildRow(c.width, children);
        group->set_childAnchor(c.anchor);
        group->set_expandChildWidth(c.expand);
        LayoutRebuildRequest::RebuildNow(group->get_rectTransform());
        // The totals come from the children and the spacing alone, so they hold for every case
        // whatever the row's own width or anchor.
        EXPECT_EQ(110.0f, group->get_minWidth());
        EXPECT_EQ(210.0f, group->get_preferredWidth());
        EXPECT_EQ(c.expand ? 2.0f : 0.0f, group->get_flexibleWidth());
        EXPECT_EQ(c.firstLeft, PlacementOf(children[0]).left);
        EXPECT_EQ(c.secondLeft, PlacementOf(children[1]).left);
        EXPECT_EQ(c.childWidth, PlacementOf(children[0]).width);
        EXPECT_EQ(c.childWidth, PlacementOf(children[1]).width);
    }
}

TEST_F(LayoutGroups, AcrossItsDirectionAChildFillsWhenFlexibleElseIsClampedAndAligned)
{
    RectTransform* rect = MakeRect("row", nullptr, 300.0f, 100.0f);
    auto* group = Add<HorizontalLayoutGroup>(rect);
    group->set_expandChildWidth(false);
    group->set_expandChildHeight(false);
    group->set_childAnchor(TextAnchor::MiddleLeft);
    // The order is left, right, top, bottom, so the content starts 4 down and has 100 - 4 - 6 = 90
    // of height.
    group->set_padding(ScriptNew<OrvixEngine::RectOffset>(0, 0, 4, 6));
    RectTransform* flexible = MakeRect("flexible", rect);
    Add<LayoutElement>(flexible)->set_flexibleHeight(1.0f);
    RectTransform* clamped = MakeRect("clamped", rect);
    auto* sizes = Add<LayoutElement>(clamped);
    sizes->set_minHeight(20.0f);
    sizes->set_preferredHeight(40.0f);
    RectTransform* tall = MakeRect("tall", rect);
    // Taller than the 90 available on purpose: the minimum wins over the inner height, and the
    // child overflows the row.
    Add<LayoutElement>(tall)->set_minHeight(120.0f);
    // No layout item at all: not asked for sizes, nor its children, but
    // still placed.
    RectTransform* bare = MakeRect("bare", rect);
    RectTransform* hidden = MakeRect("hidden", bare);
    // This one logs the calls it gets, so the empty call log below shows that the rebuild does not
    // go down through a child that has no layout item.
    Add<RecordingLayout>(hidden);

    LayoutRebuildRequest::RebuildNow(rect);
    // Inner height 90; spare space split by the middle row anchor.
    EXPECT_EQ((Placement{0, 4, 0, 90}), PlacementOf(flexible));
    // The preferred 40 leaves 50 spare, and the middle anchor puts half of it above: 4 + 25 = 29.
    EXPECT_EQ((Placement{0, 4 + 25, 0, 40}), PlacementOf(clamped));
    // The spare is negative, 90 - 120 = -30, and is still halved, so the child sticks out by 15 at
    // each end of the inner height and its top lands at -11.
    EXPECT_EQ((Placement{0, 4 - 15, 0, 120}), PlacementOf(tall)) << "never below its minimum";
    EXPECT_EQ((Placement{0, 4 + 45, 0, 0}), PlacementOf(bare));
    EXPECT_EQ(std::vector<std::string>{}, UILayoutTests::CallLog());
    // 120 + 4 + 6. The tallest child decides, as heights are not added up across the row.
    EXPECT_EQ(130.0f, group->get_minHeight()) << "the tallest minimum and the padding";
}

TEST_F(LayoutGroups, OptedOutChildrenAreNeitherSizedNorPlaced)
{
    RectTransform* rect = MakeRect("row", nullptr, 300.0f, 100.0f);
    auto* group = Add<HorizontalLayoutGroup>(rect);
    // Only the width expansion is turned off. The height expansion stays on, which is why the kept
    // child ends up 100 tall.
    group->set_expandChildWidth(false);
    RectTransform* out = MakeRect("out", rect);
    WidthElement(out, 50, 100)->set_excludeFromLayout(true);
    RectTransform* kept = MakeRect("kept", rect);
    WidthElement(kept, 50, 100)->set_excludeFromLayout(true);
    // Two components on this child now disagree, one opting out and one not. A single one that
    // does not opt out is enough to keep the child in the layout.
    Add<TestOptOut>(kept)->m_Exclude = false;
    RectTransform* inactive = MakeRect("inactive", rect);
    WidthElement(inactive, 50, 100);
    inactive->get_gameObject()->SetActive(false);
    // A marker size that no layout here would produce, so a write to the opted out child would
    // show.
    out->set_sizeDelta({7.0f, 7.0f});

    LayoutRebuildRequest::RebuildNow(rect);
    ASSERT_EQ(1, group->get_rectChildren()->get_Count());
    EXPECT_EQ(kept, group->get_rectChildren()->get_Item(0));
    // One child's preferred width with no spacing: the opted out and the inactive child add
    // nothing to the totals.
    EXPECT_EQ(100.0f, group->get_preferredWidth());
    EXPECT_EQ(7.0f, out->get_sizeDelta().x) << "left alone";
    EXPECT_EQ((Placement{0, 0, 100, 100}), PlacementOf(kept)) << "expanded across";
}

TEST_F(LayoutGroups, AGridCountsItsCellsAndFillsFromItsStartCorner)
{
    struct Case
    {
        const char* what;
        GridConstraint constraint;
        std::int32_t constraintCount;
        GridCorner corner;
        std::int32_t childCount;
        std::int32_t probe;
        Placement probed;
        float preferredWidth;
    };
    // The cell of index i is at column i % columns and row i / columns, each times 100. Index 4 in
    // 3 columns gives column 1, row 1, so (100, 100); index 3 in 2 columns gives the same. From
    // the bottom right, index 0 turns from column 0, row 0 into column 2, row 2, so (200, 200).
    // Two fixed rows for five cells need 5 / 2 rounded up, 3 columns. The Free cases carry a count
    // of 2 but still get 3 columns, as the count is not used there.
    const Case cases[] = {
        // 3 columns (floor(350.001 / 100)), 3 rows.
        {"free from the top left",
         GridConstraint::Free,
         2,
         GridCorner::TopLeft,
         7,
         4,
         {100, 100, 100, 100},
         300},
        {"both indices mirrored",
         GridConstraint::Free,
         2,
         GridCorner::BottomRight,
         7,
         0,
         {200, 200, 100, 100},
         300},
        {"two rows of five take 3 columns",
         GridConstraint::FixedRows,
         2,
         GridCorner::TopLeft,
         5,
         4,
         {100, 100, 100, 100},
         300},
        {"fixed columns",
         GridConstraint::FixedColumns,
         2,
         GridCorner::TopLeft,
         5,
         3,
         {100, 100, 100, 100},
         200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<RectTransform*> children;
        GridLayoutGroup* grid = Grid(350, 400, c.childCount, children);
        grid->set_constraint(c.constraint);
        grid->set_constraintCount(c.constraintCount);
        grid->set_startCorner(c.corner);
        LayoutRebuildRequest::RebuildNow(grid->get_rectTransform());
        EXPECT_EQ(c.probed, PlacementOf(children[static_cast<std::size_t>(c.probe)]));
        EXPECT_EQ(c.preferredWidth, grid->get_preferredWidth());
        // The grid reports -1 for its flexible width, unlike the horizontal group, which reports 0
        // when nothing is flexible.
        EXPECT_EQ(-1.0f, grid->get_flexibleWidth());
        // The cells are anchored to the top left of the grid whatever the start corner; the corner
        // changes only the offsets.
        EXPECT_EQ(0.0f, children[0]->get_anchorMin().x);
        EXPECT_EQ(1.0f, children[0]->get_anchorMax().y);
    }
}

TEST_F(LayoutGroups, AGridOfZeroCellsPutsEveryCellInOneRow)
{
    std::vector<RectTransform*> children;
    GridLayoutGroup* grid = Grid(350, 400, 4, children);
    grid->set_cellSize({0.0f, 0.0f});
    // Cell and spacing are both zero, so there is no step to divide the width by. The answer is
    // the largest int32 instead, and code that uses this count must not multiply or add to it
    // carelessly.
    EXPECT_EQ(std::numeric_limits<std::int32_t>::max(),
              grid->CellsThatFit(350.0f, 0.0f, 0.0f, 0.0f));
    LayoutRebuildRequest::RebuildNow(grid->get_rectTransform());
    for (RectTransform* child : children)
        EXPECT_EQ((Placement{0, 0, 0, 0}), PlacementOf(child));
    // With room for any number of columns, all four cells share row 0.
    EXPECT_EQ(0.0f, grid->get_minHeight()) << "one row of no height";
}

TEST_F(LayoutGroups, AStoredConstraintCountBelowOneIsReadAsOneAndReportedOnce)
{
    std::vector<RectTransform*> children;
    GridLayoutGroup* grid = Grid(350, 400, 3, children);
    grid->set_constraint(GridConstraint::FixedColumns);
    grid->set_constraintCount(0);
    EXPECT_EQ(1, grid->get_constraintCount()) << "the setter keeps at least 1";
    // What stored data can hold.
    grid->constraintCount = 0;
    // Must exist before the first rebuild, as that is when the report is made.
    ReportCapture reports;
    LayoutRebuildRequest::RebuildNow(grid->get_rectTransform());
    // The second rebuild meets the same stored 0 and must stay silent, which keeps a bad value
    // from filling the log on every layout pass.
    LayoutRebuildRequest::RebuildNow(grid->get_rectTransform());
    EXPECT_EQ(1, reports.CountContaining("constraint count 0 is below 1"));
    // With one column, index 2 is in row 2, so its top is at 2 * 100 = 200.
    EXPECT_EQ((Placement{0, 200, 100, 100}), PlacementOf(children[2])) << "one column";
    EXPECT_EQ(100.0f, grid->get_preferredWidth());
    EXPECT_EQ(300.0f, grid->get_preferredHeight());
}

TEST_F(LayoutGroups, SettersMarkOnlyRealChangesAndTheRootGroupKnowsItIsOne)
{
    RectTransform* outer = MakeRect("outer");
    RectTransform* inner = MakeRect("inner", outer);
    Add<HorizontalLayoutGroup>(outer);
    auto* group = Add<HorizontalLayoutGroup>(inner);
    // The parent has a layout group of its own, so this group is not the root of its layout.
    EXPECT_FALSE(group->get_isRootGroup());
    // Empties the queue of what adding the two groups put there, so that the checks below see only
    // the setters' requests.
    RunRebuildPass();
    // These three calls pass the values the group already has, so none of them may queue a
    // rebuild.
    group->set_spacing(0.0f);
    group->set_childAnchor(TextAnchor::UpperLeft);
    group->set_padding(group->get_padding());
    EXPECT_EQ(std::vector<RectTransform*>{}, QueuedLayoutTargets());
    group->set_spacing(2.0f);
    // The change was made on the inner group, yet the outer rect is queued: the request climbs to
    // the topmost layout group, as a new size inside can move everything around it.
    EXPECT_EQ(std::vector<RectTransform*>{outer}, QueuedLayoutTargets());
    // Detaching the group takes away the parent that made it nested, so the answer follows the
    // current hierarchy.
    inner->SetParent(nullptr, false);
    EXPECT_TRUE(group->get_isRootGroup());
}

TEST_F(LayoutGroups, SetIfChangedComparesExactlyWithNaNEqualForFloatsButNotColours)
{
    using OrvixEngine::UI::SetIfChanged;
    float number = 1.0f;
    EXPECT_FALSE(SetIfChanged(number, 1.0f));
    EXPECT_TRUE(SetIfChanged(number, 2.0f));
    EXPECT_EQ(2.0f, number);
    number = std::nanf("");
    // A plain comparison says that a NaN differs from itself, so setting the same NaN again would
    // count as a change each time.
    EXPECT_FALSE(SetIfChanged(number, std::nanf(""))) << "a NaN equals a NaN";

    OrvixEngine::Color colour{std::nanf(""), 0.0f, 0.0f, 1.0f};
    // Passing the same colour as both old and new value shows that the channels are compared
    // plainly: the NaN in the first one is unequal even to itself.
    EXPECT_TRUE(SetIfChanged(colour, colour)) << "a NaN channel always counts as a change";
    OrvixEngine::Color plain{1.0f, 0.5f, 0.0f, 1.0f};
    EXPECT_FALSE(SetIfChanged(plain, OrvixEngine::Color{1.0f, 0.5f, 0.0f, 1.0f}));

    OrvixEngine::Vector2 vector{1.0f, 2.0f};
    // 2.000001 is about four float steps above 2, so even a very small tolerance would miss this
    // change.
    EXPECT_TRUE(SetIfChanged(vector, OrvixEngine::Vector2{1.0f, 2.000001f})) << "no tolerance";
    std::int32_t whole = 3;
    EXPECT_FALSE(SetIfChanged(whole, 3));
    GridCorner corner = GridCorner::TopLeft;
    EXPECT_TRUE(SetIfChanged(corner, GridCorner::TopRight));
    char16_t letter = u'a';
    EXPECT_FALSE(SetIfChanged(letter, u'a'));

    System::Object* stored = nullptr;
    EXPECT_FALSE(SetIfChanged(stored, static_cast<System::Object*>(nullptr))) << "two nulls";
    auto* object = ScriptNew<System::Object>();
    EXPECT_TRUE(SetIfChanged(stored, object));
    EXPECT_EQ(object, stored);
    // The same reference again, so there is nothing to store and nothing to report.
    EXPECT_FALSE(SetIfChanged(stored, object));

    // An engine object: a destroyed stored one equals a new null.
    RectTransform* rect = MakeRect("target");
    OrvixEngine::Component* component = rect;
    // Destroying the game object takes its rect transform with it. The component variable still
    // holds a pointer that is not null, but to a destroyed object.
    DestroyObjectChecked(FindObjectInInstanceIDMap(rect->get_gameObject()->GetInstanceID()));
    // Comparing the raw pointers would report a change here. Engine objects are compared so that a
    // destroyed one counts as null, hence null to null is no change.
    EXPECT_FALSE(SetIfChanged(component, static_cast<OrvixEngine::Component*>(nullptr)));
}

TEST_F(LayoutGroups, GetOrAddComponentAddsOnlyWhenThereIsNone)
{
    RectTransform* rect = MakeRect("holder");
    auto* added = OrvixEngine::UI::GetOrAddComponent<LayoutElement>(rect->get_gameObject());
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(added, OrvixEngine::UI::GetOrAddComponent<LayoutElement>(rect->get_gameObject()));
    auto* found = ScriptNew<System::Collections::Generic::List<OrvixEngine::Component*>>();
    rect->GetComponents<LayoutElement>(found);
    // Counting on the object itself rules out a second element that the equal pointers above would
    // not reveal.
    EXPECT_EQ(1, found->get_Count());
}
// Returns the first attribute that can be cast to A, or null if there is none. A null array is
// treated like an empty one, so callers need only check the result.
template <class A> A* FirstAttribute(ScriptArray<System::Object*>* attributes)
{
    for (std::int32_t i = 0; attributes != nullptr && i < attributes->Length(); ++i)
    {
        if (auto* attribute = ScriptAs<A>(attributes->At(i)))
            return attribute;
    }
    return nullptr;
}

TEST(LayoutAttributes, MenusOrdersTheRectRequirementAndTheAnchorsFormerName)
{
    const struct
    {
        System::Type* type;
        const char* path;
        std::int32_t order;
    } menus[] = {
        {ScriptTypeObjectOf<LayoutElement>(), "Layout/Layout Element", 140},
        {ScriptTypeObjectOf<HorizontalLayoutGroup>(), "Layout/Horizontal Layout Group", 150},
        {ScriptTypeObjectOf<OrvixEngine::UI::VerticalLayoutGroup>(), "Layout/Vertical Layout Group",
         151},
        {ScriptTypeObjectOf<GridLayoutGroup>(), "Layout/Grid Layout Group", 152},
    };
    for (const auto& menu : menus)
    {
        // False asks only for attributes placed on the type itself, so a menu entry inherited from
        // a base class would not pass.
        auto* attribute = FirstAttribute<OrvixEngine::ComponentMenuAttribute>(
            menu.type->GetCustomAttributes(false));
        // An assertion rather than an expectation, because the pointer is used on the next line.
        // It ends the whole test, so later rows are not checked after a failure.
        ASSERT_NE(nullptr, attribute) << menu.path;
        EXPECT_EQ(menu.path, ScriptStringToUTF8(attribute->m_MenuPath));
        EXPECT_EQ(menu.order, attribute->m_Order);
        // True includes the base classes, so the requirement may be declared on a shared base and
        // still hold for each type.
        auto* requirement = FirstAttribute<OrvixEngine::ComponentRequirementAttribute>(
            menu.type->GetCustomAttributes(true));
        ASSERT_NE(nullptr, requirement) << menu.path;
        EXPECT_EQ(ScriptTypeObjectOf<RectTransform>(), requirement->m_Type0);
    }
    // The field is an instance field and not public, so both flags are needed for the lookup to
    // find it.
    const auto stored =
        System::Reflection::BindingFlags::Instance | System::Reflection::BindingFlags::NonPublic;
    auto* anchor = ScriptTypeObjectOf<OrvixEngine::UI::LayoutGroup>()->GetField(
        ScriptStringNew("m_ChildAnchor"), stored);
    ASSERT_NE(nullptr, anchor);
    // The former name lets data stored under m_Alignment still load into m_ChildAnchor. Without
    // it, an anchor saved under the old name would be lost and fall back to the default.
    auto* former = FirstAttribute<OrvixEngine::FormerlySerializedAsAttribute>(
        anchor->GetCustomAttributes(false));
    ASSERT_NE(nullptr, former);
    EXPECT_EQ("m_Alignment", ScriptStringToUTF8(former->m_OldName));
}
} // namespace
