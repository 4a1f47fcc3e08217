// OrvixEngine.UI.LinearLayoutGroup: the totals and the placement both forms
// share; the horizontal and vertical groups differ only in their direction.
#include "Scripts/OrvixEngine.UI/Layout/LinearLayoutGroup.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutQuery.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Mathf.h"

#include <algorithm>

namespace OrvixEngine::UI
{
// Measures and places the children of a row or a column with one pair of methods, steered by the
// axis and by isVertical. ComputeAxisTotals stores the group's totals for an axis, and
// PlaceChildrenAlongAxis reads them back, so the totals must be computed first; the rebuild passes
// keep that order. Both take child sizes through SizesOf, so the expand flags weigh equally in
// measuring and placing. The horizontal and vertical groups add only the fixed arguments and the
// base call in the horizontal input step.
void LinearLayoutGroup::Ctor()
{
    LayoutGroup::Ctor();
    // With expansion on, a single child of preferred width 50 and no flexible size fills a 200
    // wide row without padding: it counts as flexible 1 and takes the 150 left over.
    expandChildWidth = true;
    expandChildHeight = true;
}

LinearLayoutGroup::ChildSizes LinearLayoutGroup::SizesOf(OrvixEngine::RectTransform* child,
                                                         std::int32_t axis)
{
    const LayoutQuery::AxisSizes reported = LayoutQuery::SizesAlong(child, axis);
    ChildSizes sizes{reported.min, reported.preferred, reported.flexible};
    // This is a floor, not a replacement: a child reporting 3 keeps 3 and one reporting 0 gets 1,
    // so the two share extra space 3 to 1.
    if (axis == 0 ? expandChildWidth : expandChildHeight)
        sizes.flexible = std::max(sizes.flexible, 1.0f);
    return sizes;
}

void LinearLayoutGroup::ComputeAxisTotals(std::int32_t axis, bool isVertical)
{
    // Both totals start from the padding, so a group without children reports just its padding.
    const float combinedPadding = PaddingAlong(axis);
    float totalMinValue = combinedPadding;
    float totalPreferredValue = combinedPadding;
    float totalFlexibleValue = 0.0f;
    // True on the axis across the group's direction.
    const bool alongOtherAxis = (axis == 1) != isVertical;
    const std::int32_t count = layoutChildren->get_Count();
    for (std::int32_t i = 0; i < count; ++i)
    {
        const ChildSizes sizes = SizesOf(layoutChildren->get_Item(i), axis);
        if (alongOtherAxis)
        {
            // Across the direction the largest child decides. Padding is added per child because
            // the running total already contains it: padding 10 with minimums 30 and 50 gives
            // max(40, 60) = 60.
            totalMinValue = std::max(sizes.min + combinedPadding, totalMinValue);
            totalPreferredValue = std::max(sizes.preferred + combinedPadding, totalPreferredValue);
            totalFlexibleValue = std::max(sizes.flexible, totalFlexibleValue);
        }
        else
        {
            totalMinValue += sizes.min + spacing;
            totalPreferredValue += sizes.preferred + spacing;
            totalFlexibleValue += sizes.flexible;
        }
    }
    // n children have n - 1 gaps.
    if (!alongOtherAxis && count > 0)
    {
        // Takes back the gap added after the last child. Padding 10, spacing 5 and preferred sizes
        // 40 and 60 add up to 120, less 5 is 115. The count test keeps an empty group from losing
        // a gap it never had.
        totalMinValue -= spacing;
        totalPreferredValue -= spacing;
    }
    // The preferred total is raised to at least the minimum, so the difference that placement
    // divides by is not negative.
    StoreAxisTotals(totalMinValue, std::max(totalMinValue, totalPreferredValue), totalFlexibleValue,
                    axis);
}

void LinearLayoutGroup::PlaceChildrenAlongAxis(std::int32_t axis, bool isVertical)
{
    const float size = RectSizeAlong(axis);
    // Axis 0 in a column gives false != true, so a column's width is handled as the crossing axis.
    const bool alongOtherAxis = (axis == 1) != isVertical;
    const std::int32_t count = layoutChildren->get_Count();
    if (alongOtherAxis)
    {
        const float innerSize = size - PaddingAlong(axis);
        for (std::int32_t i = 0; i < count; ++i)
        {
            OrvixEngine::RectTransform* child = layoutChildren->get_Item(i);
            const ChildSizes sizes = SizesOf(child, axis);
            // With size 100 and padding 20 the inner size is 80. A child with minimum 10 and
            // preferred 50 gets 50, the same child with a flexible size gets 80, and a flexible
            // child with minimum 90 gets 90, past the inner size.
            const float required = OrvixEngine::Mathf::Clamp(
                innerSize, sizes.min, sizes.flexible > 0.0f ? size : sizes.preferred);
            PlaceChild(child, axis, AlignedStart(axis, required), required);
        }
        return;
    }

    float position = static_cast<float>(axis == 0 ? padding->get_left() : padding->get_top());
    const float totalMinValue = TotalMinAlong(axis);
    const float totalPreferredValue = TotalPreferredAlong(axis);
    const float totalFlexibleValue = TotalFlexibleAlong(axis);
    // With room to spare and no flexible child to take it, the children are aligned as one block.
    // The stored total includes padding, which is taken off because AlignedStart is given a size
    // without padding here, as in the crossing case.
    if (totalFlexibleValue == 0.0f && totalPreferredValue < size)
        position = AlignedStart(axis, totalPreferredValue - PaddingAlong(axis));
    // One factor moves every child from its minimum toward its preferred
    // size, so all of them shrink alike below the preferred total.
    float minToPreferred = 0.0f;
    // Equal totals would divide by zero. With totals 100 and 200 in a size of 150 the factor is
    // 0.5, so a child of 20 to 60 gets 40. Below the minimum total it clamps to 0: children keep
    // their minimums and run past the end.
    if (totalMinValue != totalPreferredValue)
        minToPreferred = OrvixEngine::Mathf::Clamp01((size - totalMinValue) /
                                                     (totalPreferredValue - totalMinValue));
    // Space beyond the preferred total, per unit of flexible size.
    float perFlexible = 0.0f;
    // A size of 300 over a preferred total of 200 with flexible sizes 1 and 3 gives 25 per unit,
    // so the children grow by 25 and 75.
    if (size > totalPreferredValue && totalFlexibleValue > 0.0f)
        perFlexible = (size - totalPreferredValue) / totalFlexibleValue;
    for (std::int32_t i = 0; i < count; ++i)
    {
        OrvixEngine::RectTransform* child = layoutChildren->get_Item(i);
        const ChildSizes sizes = SizesOf(child, axis);
        const float childSize =
            OrvixEngine::Mathf::Lerp(sizes.min, sizes.preferred, minToPreferred) +
            sizes.flexible * perFlexible;
        PlaceChild(child, axis, position, childSize);
        position += childSize + spacing;
    }
}

void HorizontalLayoutGroup::CalculateHorizontalInput_Impl()
{
    // The base step runs before the totals. Only the horizontal input calls it, being the first of
    // the four passes; the vertical input goes straight to its totals.
    LayoutGroup::CalculateHorizontalInput_Impl();
    ComputeAxisTotals(0, false);
}

void VerticalLayoutGroup::CalculateHorizontalInput_Impl()
{
    LayoutGroup::CalculateHorizontalInput_Impl();
    // Axis 0 crosses a column, so the widths are combined by maximum, not summed.
    ComputeAxisTotals(0, true);
}
} // namespace OrvixEngine::UI

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::LinearLayoutGroup, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::LayoutGroup>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    // The registered name is separate from the C++ member's name, so renaming one does not rename
    // the other.
    builder.Field("m_Spacing", &ORVIX_SELF::spacing, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_ExpandChildWidth", &ORVIX_SELF::expandChildWidth, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_ExpandChildHeight", &ORVIX_SELF::expandChildHeight, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Constructor<&ORVIX_SELF::Ctor>(kScriptMethodFamily);
    ORVIX_METHODS(get_spacing, set_spacing, get_expandChildWidth, set_expandChildWidth,
                  get_expandChildHeight, set_expandChildHeight, ComputeAxisTotals,
                  PlaceChildrenAlongAxis);
}

System::Object* HorizontalGroupMenuPath()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Layout/Horizontal Layout Group"), 150);
}

System::Object* VerticalGroupMenuPath()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("Layout/Vertical Layout Group"),
                                                          151);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::HorizontalLayoutGroup, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::LinearLayoutGroup>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&HorizontalGroupMenuPath);
    ORVIX_CONSTRUCTOR();
    // These are the four calls the rebuild passes make; each one fixes the axis and direction for
    // the shared methods.
    ORVIX_OVERRIDES(CalculateHorizontalInput, CalculateVerticalInput, ApplyHorizontalLayout,
                    ApplyVerticalLayout);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::VerticalLayoutGroup, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::LinearLayoutGroup>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&VerticalGroupMenuPath);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(CalculateHorizontalInput, CalculateVerticalInput, ApplyHorizontalLayout,
                    ApplyVerticalLayout);
}
} // namespace
