// The layout entries and groups: options, measuring, placing and the debug
// text, and registration.
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutUtility.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/RectOffset.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <algorithm>

namespace OrvixEngine
{
namespace
{
using System::String;

// The size kinds (fixed, minimum and maximum) carry a boxed float, so their cases read the value
// here. An option's kind and the boxed type of its value must agree.
float OptionFloat(LayoutOption* option)
{
    return ScriptUnbox<float>(option->value);
}
// The two stretch kinds and the spacing kind carry a boxed 32-bit integer; spacing is turned into
// a float by the group that stores it.
std::int32_t OptionInt(LayoutOption* option)
{
    return ScriptUnbox<std::int32_t>(option->value);
}

// Gives the event number that LastEntryRect puts in its error text. A current event must exist,
// hence the null check.
std::int32_t CurrentEventType()
{
    return static_cast<std::int32_t>(ScriptNullCheck(Event::get_current())->get_type());
}

// Gives the raw event number for the message NextEntry raises when a group runs out of entries.
std::int32_t CurrentRawEventType()
{
    return static_cast<std::int32_t>(ScriptNullCheck(Event::get_current())->get_rawType());
}

// One axis of a group's measuring or placing, so that both passes of each
// kind share one body: "along" is the axis the children stack on when the
// group is horizontal (x) or vertical (y).
struct Axis
{
    // Pointers to members let one routine read and write either the width or the height fields of
    // whatever entry or group it is handed. These first three exist on each entry.
    float LayoutEntry::*min;
    float LayoutEntry::*max;
    std::int32_t LayoutEntry::*stretch;
    // Totals found by measuring the children and read again by placing, so a group has to be
    // measured on an axis before it is placed on it.
    float LayoutGroup::*childMin;
    float LayoutGroup::*childMax;
    std::int32_t LayoutGroup::*totalStretch;
    // The near edge is left or top, the far edge right or bottom. The setters are used on a
    // group's outer margin when child margins are passed outwards.
    std::int32_t (RectOffset::*nearEdge)();
    std::int32_t (RectOffset::*farEdge)();
    void (RectOffset::*setNear)(std::int32_t);
    void (RectOffset::*setFar)(std::int32_t);
    float (GUIStyle::*fixedSize)();
    bool (GUIStyle::*stretchFlag)();
    // The group stacks its children along this axis.
    bool (*alongAxis)(LayoutGroup*);
};

// Each slot must name the width member that matches its counterpart in the height table. A
// horizontal group stacks along this axis; a vertical one overlaps its children on it.
const Axis kWidthAxis{&LayoutEntry::minWidth,
                      &LayoutEntry::maxWidth,
                      &LayoutEntry::stretchWidth,
                      &LayoutGroup::childMinWidth,
                      &LayoutGroup::childMaxWidth,
                      &LayoutGroup::totalStretchX,
                      &RectOffset::get_left,
                      &RectOffset::get_right,
                      &RectOffset::set_left,
                      &RectOffset::set_right,
                      &GUIStyle::get_fixedWidth,
                      &GUIStyle::get_stretchWidth,
                      [](LayoutGroup* group) { return !group->vertical; }};

// Same slot order as the width table, with top and bottom as near and far. Here a vertical group
// is the one that stacks.
const Axis kHeightAxis{&LayoutEntry::minHeight,
                       &LayoutEntry::maxHeight,
                       &LayoutEntry::stretchHeight,
                       &LayoutGroup::childMinHeight,
                       &LayoutGroup::childMaxHeight,
                       &LayoutGroup::totalStretchY,
                       &RectOffset::get_top,
                       &RectOffset::get_bottom,
                       &RectOffset::set_top,
                       &RectOffset::set_bottom,
                       &GUIStyle::get_fixedHeight,
                       &GUIStyle::get_stretchHeight,
                       [](LayoutGroup* group) { return group->vertical; }};

std::int32_t Near(const Axis& axis, RectOffset* offset)
{
    return (offset->*axis.nearEdge)();
}
std::int32_t Far(const Axis& axis, RectOffset* offset)
{
    return (offset->*axis.farEdge)();
}

// Steps 1 to 9 of measuring one axis; limitOfOtherAxis is the flag the
// padding test reads.
void MeasureAxis(LayoutGroup* group, const Axis& axis, bool limitOfOtherAxis, bool width)
{
    GUIStyle* style = ScriptNullCheck(group->style);
    auto* entries = group->entries;
    const std::int32_t count = entries->get_Count();
    // With no children the size is just the style's padding, written over any limits already in
    // the entry. The child totals and the stretch weight keep their earlier values.
    if (count == 0)
    {
        RectOffset* padding = style->get_padding();
        const auto size =
            static_cast<float>(width ? padding->get_horizontal() : padding->get_vertical());
        group->*axis.min = size;
        group->*axis.max = size;
        return;
    }
    float& childMin = group->*axis.childMin;
    float& childMax = group->*axis.childMax;
    std::int32_t& totalStretch = group->*axis.totalStretch;
    // The totals are rebuilt from zero, since the loops below add to them or take maxima against
    // them.
    childMin = 0.0f;
    childMax = 0.0f;
    totalStretch = 0;
    std::int32_t nearMargin = 0;
    std::int32_t farMargin = 0;
    if (axis.alongAxis(group))
    {
        std::int32_t lastFar = 0;
        bool first = true;
        // The child is measured before its sizes and margin are read, because measuring a nested
        // group can rewrite its outer margin.
        for (std::int32_t i = 0; i < count; ++i)
        {
            LayoutEntry* child = ScriptNullCheck(entries->get_Item(i));
            if (width)
                child->MeasureWidth();
            else
                child->MeasureHeight();
            RectOffset* margin = ScriptNullCheck(child->get_margin());
            // A space contributes its bare size: no margin, no spacing, and it leaves lastFar
            // alone, so the controls on either side of it still share one margin gap.
            if (child->IsSpace())
            {
                childMin += child->*axis.min;
                childMax += child->*axis.max;
            }
            else
            {
                // Neighbouring margins overlap instead of adding up: a far margin of 4 followed by
                // a near margin of 6 gives a gap of 6. The first control gets no gap here because
                // its near margin is handled as the group's edge.
                const float gap =
                    first ? 0.0f : static_cast<float>(std::max(lastFar, Near(axis, margin)));
                childMin += gap + child->*axis.min + group->spacing;
                childMax += gap + child->*axis.max + group->spacing;
                lastFar = Far(axis, margin);
                first = false;
            }
            // Spaces count here too; this is how a flexible space gets its share of the room left
            // over.
            totalStretch += child->*axis.stretch;
        }
        // Spacing was added after each control, so one is taken off for the last: three controls
        // of 50 with spacing 5 and no margins give 165 - 5 = 160.
        childMin -= group->spacing;
        childMax -= group->spacing;
        nearMargin =
            Near(axis, ScriptNullCheck(ScriptNullCheck(entries->get_Item(0))->get_margin()));
        farMargin = lastFar;
    }
    else
    {
        bool first = true;
        for (std::int32_t i = 0; i < count; ++i)
        {
            LayoutEntry* child = ScriptNullCheck(entries->get_Item(i));
            if (width)
                child->MeasureWidth();
            else
                child->MeasureHeight();
            RectOffset* margin = ScriptNullCheck(child->get_margin());
            if (!child->IsSpace())
            {
                // Across the stack the smallest margin on each side is the part all controls have
                // in common, and that part becomes the group's own edge. The flag makes the first
                // control set the value, as the initial 0 would win each minimum.
                const std::int32_t near = Near(axis, margin);
                const std::int32_t far = Far(axis, margin);
                nearMargin = first ? near : std::min(nearMargin, near);
                farMargin = first ? far : std::min(farMargin, far);
                first = false;
                // Widths count the child's margins; heights do not.
                const float across = width ? static_cast<float>(near + far) : 0.0f;
                // The group must fit its most demanding child. For widths, a child of 100 with
                // margins 4 and 4 asks for 108, and one of 90 with margins 10 and 10 asks for 110,
                // so 110 is kept.
                childMin = std::max(childMin, child->*axis.min + across);
                childMax = std::max(childMax, child->*axis.max + across);
            }
            // Weights are summed across the stack as well, so one stretchable child is enough to
            // make the group stretchable on this axis.
            totalStretch += child->*axis.stretch;
        }
        if (width)
        {
            // The common margins come off again because they are counted below as padding or as
            // outer margin. With 110 kept and common margins of 4 and 4, 102 remains.
            childMin -= static_cast<float>(nearMargin + farMargin);
            childMax -= static_cast<float>(nearMargin + farMargin);
        }
    }

    float padNear = 0.0f;
    float padFar = 0.0f;
    // A group with a style of its own keeps the margins inside, using the larger of padding and
    // margin on each side. Otherwise the margins move out to outerMargin, and no padding is added
    // to the size.
    if (style != GUIStyle::get_none() || limitOfOtherAxis)
    {
        RectOffset* padding = style->get_padding();
        padNear = static_cast<float>(std::max(Near(axis, padding), nearMargin));
        padFar = static_cast<float>(std::max(Far(axis, padding), farMargin));
    }
    else
    {
        RectOffset* outer = ScriptNullCheck(group->outerMargin);
        (outer->*axis.setNear)(nearMargin);
        (outer->*axis.setFar)(farMargin);
    }
    float& minSize = group->*axis.min;
    float& maxSize = group->*axis.max;
    std::int32_t& stretch = group->*axis.stretch;
    // A minimum already in the entry is a lower bound: contents of 120 with 6 of padding on each
    // side need 132, but a given minimum of 200 stays 200.
    minSize = std::max(minSize, childMin + padNear + padFar);
    // A maximum of 0 stands for no limit. Then the contents set it, and the children's weights
    // plus one for a stretching style are added to the group's weight. A maximum already present
    // turns stretching off.
    if (maxSize == 0.0f)
    {
        stretch += totalStretch + ((style->*axis.stretchFlag)() ? 1 : 0);
        maxSize = childMax + padNear + padFar;
    }
    else
    {
        stretch = 0;
    }
    // Keeps the maximum at or above the minimum, which the interpolation and clamping done in
    // placing rely on.
    maxSize = std::max(maxSize, minSize);
    const float fixedSize = (style->*axis.fixedSize)();
    // A fixed size in the style comes last so that it overrides contents, options and stretch
    // alike.
    if (fixedSize != 0.0f)
    {
        minSize = fixedSize;
        maxSize = fixedSize;
        stretch = 0;
    }
}

// Goes through the child's own placing method, so a nested group lays out its children in the same
// pass.
void PlaceChild(LayoutEntry* child, bool width, float position, float size)
{
    if (width)
        child->PlaceHorizontally(position, size);
    else
        child->PlaceVertically(position, size);
}

// Rules 1 to 8 of placing one axis, after the group's own rect is set.
void PlaceAxis(LayoutGroup* group, const Axis& axis, float position, float size, bool width)
{
    GUIStyle* style = ScriptNullCheck(group->style);
    const bool styled = style != GUIStyle::get_none();
    auto* entries = group->entries;
    const std::int32_t count = entries->get_Count();
    // With local coordinates the children are placed relative to the group's own corner, so its
    // position must not be added to theirs.
    float origin = group->localCoordinates ? 0.0f : position;
    // Across the stack each child is placed by itself and can take the full extent of the group,
    // so no room is shared out.
    if (!axis.alongAxis(group))
    {
        RectOffset* padding = style->get_padding();
        RectOffset* outer = ScriptNullCheck(group->outerMargin);
        const auto outerNear = static_cast<float>(Near(axis, outer));
        const auto outerBoth = static_cast<float>(Near(axis, outer) + Far(axis, outer));
        for (std::int32_t i = 0; i < count; ++i)
        {
            LayoutEntry* child = ScriptNullCheck(entries->get_Item(i));
            RectOffset* margin = ScriptNullCheck(child->get_margin());
            float childPosition = 0.0f;
            float childSize = 0.0f;
            if (styled)
            {
                // The child is inset by the larger of its margin and the padding. A group at 10 of
                // size 200, with margins of 4 and padding of 6, puts the child at 16 with size
                // 188.
                const auto l =
                    static_cast<float>(std::max(Near(axis, margin), Near(axis, padding)));
                const auto r = static_cast<float>(std::max(Far(axis, margin), Far(axis, padding)));
                childPosition = origin + l;
                childSize = size - r - l;
            }
            else
            {
                // The group's outer margin was taken out of its size in measuring, so it is added
                // back before the child's own margin is applied. At 10 with size 100 and outer
                // margins of 4 and 4, a child with margins 10 and 10 goes to 16 with size 88; one
                // with margins 4 and 4 fills the group exactly.
                childPosition = origin - outerNear + static_cast<float>(Near(axis, margin));
                childSize =
                    size + outerBoth - static_cast<float>(Near(axis, margin) + Far(axis, margin));
            }
            // A child without stretch stays within its measured limits, even when the group offers
            // more room or less; a stretching child takes the whole extent.
            if (child->*axis.stretch == 0)
                childSize = Mathf::Clamp(childSize, child->*axis.min, child->*axis.max);
            PlaceChild(child, width, childPosition, childSize);
        }
        return;
    }

    float available = size;
    if (styled)
    {
        RectOffset* padding = style->get_padding();
        auto padNear = static_cast<float>(Near(axis, padding));
        auto padFar = static_cast<float>(Far(axis, padding));
        // The edge is the larger of the padding and the outermost child's margin, as in measuring.
        // An empty group has no such child and uses the padding alone.
        if (count > 0)
        {
            RectOffset* firstMargin =
                ScriptNullCheck(ScriptNullCheck(entries->get_Item(0))->get_margin());
            RectOffset* lastMargin =
                ScriptNullCheck(ScriptNullCheck(entries->get_Item(count - 1))->get_margin());
            padNear = std::max(padNear, static_cast<float>(Near(axis, firstMargin)));
            padFar = std::max(padFar, static_cast<float>(Far(axis, lastMargin)));
        }
        origin += padNear;
        available = size - padFar - padNear;
    }
    // Spacing is a fixed cost, taken off before the remaining room is divided among the children.
    available -= group->spacing * static_cast<float>(count - 1);
    const float childMin = group->*axis.childMin;
    const float childMax = group->*axis.childMax;
    const std::int32_t totalStretch = group->*axis.totalStretch;
    float t = 0.0f;
    // t is how far the children grow from minimum towards maximum. With totals of 100 and 200 and
    // 150 available, t is 0.5, so a child of 40 to 80 gets 60. Equal totals leave t at 0, which
    // avoids a division by zero.
    if (childMin != childMax)
        t = Mathf::Clamp((available - childMin) / (childMax - childMin), 0.0f, 1.0f);
    float extra = 0.0f;
    // Room beyond the summed maxima is split by weight: 300 available against 200 with a total
    // weight of 2 gives 50 per unit. If the total weight is 0, the surplus stays empty after the
    // last child.
    if (available > childMax && totalStretch > 0)
        extra = (available - childMax) / static_cast<float>(totalStretch);

    std::int32_t lastFar = 0;
    bool first = true;
    for (std::int32_t i = 0; i < count; ++i)
    {
        LayoutEntry* child = ScriptNullCheck(entries->get_Item(i));
        const float low = child->*axis.min;
        const float high = child->*axis.max;
        const float childSize =
            low + (high - low) * t + extra * static_cast<float>(child->*axis.stretch);
        if (!child->IsSpace())
        {
            RectOffset* margin = ScriptNullCheck(child->get_margin());
            // The first control adds no margin because the group's edge already covers it. Later
            // controls use the larger of the two facing margins, matching the gap counted in
            // measuring.
            origin += static_cast<float>(std::max(lastFar, first ? 0 : Near(axis, margin)));
            lastFar = Far(axis, margin);
            first = false;
        }
        // Only the values handed to the child are rounded; origin keeps its fraction so that
        // errors don't build up. Three children of 33.4 with no gaps start at 0, 33 and 67.
        PlaceChild(child, width, Mathf::Round(origin), Mathf::Round(childSize));
        origin += childSize + group->spacing;
    }
}
} // namespace

// LayoutEntry ------------------------------------------------------------------------

void LayoutEntry::Ctor(GUIStyle* inStyle, float inMinWidth, float inMaxWidth, float inMinHeight,
                       float inMaxHeight)
{
    rect = Rect{0.0f, 0.0f, 0.0f, 0.0f};
    minWidth = inMinWidth;
    maxWidth = inMaxWidth;
    minHeight = inMinHeight;
    maxHeight = inMaxHeight;
    // A missing style becomes the none style, so later reads of margins and fixed sizes have an
    // object to work on.
    style = inStyle != nullptr ? inStyle : GUIStyle::get_none();
    ApplyStyle(style);
}

void LayoutEntry::Ctor(float inMinWidth, float inMaxWidth, float inMinHeight, float inMaxHeight,
                       GUIStyle* inStyle, ScriptArray<LayoutOption*>* options)
{
    rect = Rect{0.0f, 0.0f, 0.0f, 0.0f};
    minWidth = inMinWidth;
    maxWidth = inMaxWidth;
    minHeight = inMinHeight;
    maxHeight = inMaxHeight;
    style = inStyle;
    // The style comes first and the options second, since ApplyStyle sets both stretch weights and
    // would wipe out what an option had chosen. Unlike the other constructor, this one does not
    // replace a null style, and ApplyStyle raises on it.
    ApplyStyle(inStyle);
    ApplyLayoutOptions(options);
}

void LayoutEntry::set_style(GUIStyle* value)
{
    style = value;
    // Setting a style recomputes both stretch weights from it, so weights set earlier by options
    // are lost unless the options are applied again.
    ApplyStyle(value);
}

// A plain entry has no margin of its own and reads the style's object, which callers should treat
// as read-only.
RectOffset* LayoutEntry::get_margin_Impl()
{
    return ScriptNullCheck(style)->get_margin();
}

// The horizontal pass fills just this half of the rectangle; y and height wait for the vertical
// pass.
void LayoutEntry::PlaceHorizontally_Impl(float x, float width)
{
    rect.x = x;
    rect.width = width;
}

void LayoutEntry::PlaceVertically_Impl(float y, float height)
{
    rect.y = y;
    rect.height = height;
}

void LayoutEntry::ApplyStyle_Impl(GUIStyle* inStyle)
{
    ScriptNullCheck(inStyle);
    // Stretch needs both no fixed size and the style's stretch flag; a fixed width of 80 gives
    // weight 0 even with the flag set.
    stretchWidth = inStyle->get_fixedWidth() == 0.0f && inStyle->get_stretchWidth() ? 1 : 0;
    stretchHeight = inStyle->get_fixedHeight() == 0.0f && inStyle->get_stretchHeight() ? 1 : 0;
    style = inStyle;
}

void LayoutEntry::ApplyLayoutOptions_Impl(ScriptArray<LayoutOption*>* options)
{
    if (options == nullptr)
        return;
    const std::int32_t count = options->Length();
    // Options act in array order and later ones win. A maximum width followed by a stretch of 1
    // leaves the entry stretchable, while the reverse order ends with weight 0.
    for (std::int32_t i = 0; i < count; ++i)
    {
        LayoutOption* option = ScriptNullCheck(options->AtUnchecked(i));
        switch (option->kind)
        {
        case LayoutOption::kFixedWidth:
            minWidth = maxWidth = OptionFloat(option);
            stretchWidth = 0;
            break;
        case LayoutOption::kFixedHeight:
            minHeight = maxHeight = OptionFloat(option);
            stretchHeight = 0;
            break;
        case LayoutOption::kMinWidth:
            minWidth = OptionFloat(option);
            // An unset maximum of 0 is also below the new minimum, so a lone minimum of 50 on a 0
            // to 0 entry gives 50 to 50.
            if (maxWidth < minWidth)
                maxWidth = minWidth;
            break;
        case LayoutOption::kMaxWidth:
            maxWidth = OptionFloat(option);
            // An unset minimum of 0 is left alone: a lone maximum of 80 gives 0 to 80, and
            // measuring may still fill in the minimum.
            if (minWidth > maxWidth)
                minWidth = maxWidth;
            stretchWidth = 0;
            break;
        case LayoutOption::kMinHeight:
            minHeight = OptionFloat(option);
            if (maxHeight < minHeight)
                maxHeight = minHeight;
            break;
        case LayoutOption::kMaxHeight:
            maxHeight = OptionFloat(option);
            if (minHeight > maxHeight)
                minHeight = maxHeight;
            stretchHeight = 0;
            break;
        case LayoutOption::kStretchWidth:
            stretchWidth = OptionInt(option);
            break;
        case LayoutOption::kStretchHeight:
            stretchHeight = OptionInt(option);
            break;
        // Kinds that don't concern a single entry, such as spacing, are passed over here; a group
        // picks up spacing in its own override.
        default:
            break;
        }
    }
    // A last check that limits are in order. A maximum of 0 is exempt because it still means that
    // none was given.
    if (maxWidth != 0.0f && maxWidth < minWidth)
        maxWidth = minWidth;
    if (maxHeight != 0.0f && maxHeight < minHeight)
        maxHeight = minHeight;
}

bool LayoutEntry::IsSpace()
{
    // Spaces are recognised by the identity of one shared style object, not by its contents. Until
    // that style exists, no entry counts as a space.
    GUIStyle* space = GUILayoutUtility::s_SpaceStyle;
    return space != nullptr && style == space;
}

String* LayoutEntry::IndentText()
{
    String* text = String::get_Empty();
    // indent is a static shared by all entries, so a group can shift the text of its children
    // without passing a depth along.
    for (std::int32_t i = 0; i < indent; ++i)
        text = String::Concat(text, " ");
    return text;
}

String* LayoutEntry::ToString_Impl()
{
    String* styleName = style != nullptr ? style->get_name() : ORVIX_STR("<no style>");
    // Each axis prints start and end rather than start and size, and a plus sign after the limits
    // marks a non-zero stretch weight.
    return String::Concat(
        IndentText(), styleName, " ", System::Object::ToString_Impl(), " (", rect.x, "-",
        rect.x + rect.width, ", ", rect.y, "-", rect.y + rect.height, ") width ", minWidth, "-",
        maxWidth, stretchWidth != 0 ? ORVIX_STR("+") : String::get_Empty(), ", height ", minHeight,
        "-", maxHeight, stretchHeight != 0 ? ORVIX_STR("+") : String::get_Empty());
}

// LayoutGroup ------------------------------------------------------------------------

void LayoutGroup::Ctor()
{
    entries = ScriptNew<System::Collections::Generic::List<LayoutEntry*>>();
    vertical = true;
    windowID = -1;
    // The totals of 100 are starting values that measuring a group with children replaces. Minimum
    // and maximum are equal, so placing before that would use t = 0.
    totalStretchX = 100;
    totalStretchY = 100;
    childMinWidth = 100.0f;
    childMaxWidth = 100.0f;
    childMinHeight = 100.0f;
    childMaxHeight = 100.0f;
    // Must exist before the base constructor runs: that constructor applies the style, which
    // reaches this class's ApplyStyle and writes into outerMargin.
    outerMargin = ScriptNew<RectOffset>();
    LayoutEntry::Ctor(GUIStyle::get_none(), 0.0f, 0.0f, 0.0f, 0.0f);
}

void LayoutGroup::ApplyStyle_Impl(GUIStyle* inStyle)
{
    // The base call comes first because it raises on a null style, which the margin read on the
    // next line depends on.
    LayoutEntry::ApplyStyle_Impl(inStyle);
    RectOffset* margin = inStyle->get_margin();
    RectOffset* outer = ScriptNullCheck(outerMargin);
    // The four numbers are copied rather than the object shared, because measuring writes into
    // outerMargin and would otherwise change the margin of the style for its other users.
    outer->set_left(margin->get_left());
    outer->set_right(margin->get_right());
    outer->set_top(margin->get_top());
    outer->set_bottom(margin->get_bottom());
}

void LayoutGroup::ApplyLayoutOptions_Impl(ScriptArray<LayoutOption*>* options)
{
    if (options == nullptr)
        return;
    // The base applies the sizes and stretch weights; the loop below only records which axes were
    // given a limit and takes the spacing.
    LayoutEntry::ApplyLayoutOptions_Impl(options);
    const std::int32_t count = options->Length();
    for (std::int32_t i = 0; i < count; ++i)
    {
        LayoutOption* option = ScriptNullCheck(options->AtUnchecked(i));
        switch (option->kind)
        {
        case LayoutOption::kFixedWidth:
        case LayoutOption::kMinWidth:
        case LayoutOption::kMaxWidth:
            widthLimitGiven = true;
            break;
        case LayoutOption::kFixedHeight:
        case LayoutOption::kMinHeight:
        case LayoutOption::kMaxHeight:
            heightLimitGiven = true;
            break;
        case LayoutOption::kSpacing:
            spacing = static_cast<float>(OptionInt(option));
            break;
        default:
            break;
        }
    }
}

void LayoutGroup::MeasureWidth_Impl()
{
    MeasureAxis(this, kWidthAxis, heightLimitGiven, true);
}

void LayoutGroup::MeasureHeight_Impl()
{
    MeasureAxis(this, kHeightAxis, widthLimitGiven, false);
}

void LayoutGroup::PlaceHorizontally_Impl(float x, float width)
{
    // The group's own rectangle is set before its children are placed, and the children then work
    // from the same x and width.
    LayoutEntry::PlaceHorizontally_Impl(x, width);
    PlaceAxis(this, kWidthAxis, x, width, true);
}

void LayoutGroup::PlaceVertically_Impl(float y, float height)
{
    LayoutEntry::PlaceVertically_Impl(y, height);
    // An empty group has nothing to place, so its rectangle is all that is set.
    if (entries->get_Count() == 0)
        return;
    PlaceAxis(this, kHeightAxis, y, height, false);
}

String* LayoutGroup::ToString_Impl()
{
    String* text = String::Concat(IndentText(), LayoutEntry::ToString_Impl(), " [children min ",
                                  childMinHeight, "] {\n");
    // Children print four columns deeper. The shared indent is put back before returning, so that
    // entries printed afterwards line up.
    indent += 4;
    const std::int32_t count = entries->get_Count();
    for (std::int32_t i = 0; i < count; ++i)
        text = String::Concat(text, ScriptNullCheck(entries->get_Item(i))->ToString(), "\n");
    text = String::Concat(text, IndentText(), "}");
    indent -= 4;
    return text;
}

void LayoutGroup::Add(LayoutEntry* entry)
{
    // The order of adding matters: NextEntry hands entries out by index, in this same order.
    entries->Add(entry);
}

LayoutEntry* LayoutGroup::NextEntry()
{
    const std::int32_t count = entries->get_Count();
    // Entries are made in the layout event and read back one per control in later events. Asking
    // for more than were added means the two sequences differ, and raising here keeps the index
    // within the list.
    if (readIndex >= count)
    {
        String* message = String::Concat(
            "Control ", readIndex, " of a layout group was asked for, but it has only ", count,
            " controls, in the event of type ", CurrentRawEventType(),
            ": the controls differ from those of the layout event");
        ScriptRaise<System::ArgumentException>(ScriptStringToUTF8(message).c_str());
    }
    // The index moves on after the read, so readIndex is also the number of entries handed out so
    // far, which LastEntryRect relies on.
    return entries->get_Item(readIndex++);
}

Rect LayoutGroup::LastEntryRect()
{
    const std::int32_t count = entries->get_Count();
    // Nothing has been handed out yet, so there is no last entry. This logs and returns the shared
    // dummy rectangle instead of raising, so the caller's GUI code goes on.
    if (readIndex == 0)
    {
        Debug::LogError(
            ORVIX_STR("The last layout rectangle was asked for before any control of the group"));
        return dummyRect;
    }
    // An index equal to count is valid and means the last entry was just read: with 3 entries and
    // readIndex 3, entry 2 is returned.
    if (readIndex > count)
    {
        Debug::LogError(String::Concat("The last layout rectangle was asked for at control ",
                                       readIndex, " of a group of ", count,
                                       " controls, in the event of type ", CurrentEventType()));
        return dummyRect;
    }
    return entries->get_Item(readIndex - 1)->rect;
}

// LayoutScrollGroup ------------------------------------------------------------------

void LayoutScrollGroup::Ctor()
{
    // Both directions scroll unless the creator of the group clears a flag afterwards.
    scrollHorizontally = true;
    scrollVertically = true;
    LayoutGroup::Ctor();
}

float LayoutScrollGroup::HorizontalBarHeight()
{
    GUIStyle* bar = ScriptNullCheck(horizontalBarStyle);
    // The room the bar takes from the contents is its fixed height plus the margin above it, for
    // example 15 + 1 = 16. The bar style must be set by the time a horizontal bar is shown.
    return bar->get_fixedHeight() + static_cast<float>(bar->get_margin()->get_top());
}

void LayoutScrollGroup::MeasureWidth_Impl()
{
    const float keptMin = minWidth;
    const float keptMax = maxWidth;
    if (scrollHorizontally)
    {
        // The limits are set to 0 for the call so that the contents are measured without them;
        // otherwise a given maximum would also hide the contents' stretch weight. The originals
        // were kept above.
        minWidth = 0.0f;
        maxWidth = 0.0f;
    }
    LayoutGroup::MeasureWidth_Impl();
    // The natural widths are what the contents want, stored before the view's own limits come
    // back. Placing compares them with the visible room to decide on a bar.
    naturalMinWidth = minWidth;
    naturalMaxWidth = maxWidth;
    if (!scrollHorizontally)
        return;
    // A scrolling view may shrink below its contents, down to 32. Contents of 500 without limits
    // give a minimum of 32 and a maximum of 500; contents of 20 keep a minimum of 20.
    minWidth = std::min(minWidth, 32.0f);
    if (keptMin != 0.0f)
        minWidth = keptMin;
    // A given maximum comes back and ends stretching, as it does for an ordinary group.
    if (keptMax != 0.0f)
    {
        maxWidth = keptMax;
        stretchWidth = 0;
    }
}

void LayoutScrollGroup::MeasureHeight_Impl()
{
    const float keptMin = minHeight;
    const float keptMax = maxHeight;
    if (scrollVertically)
    {
        minHeight = 0.0f;
        maxHeight = 0.0f;
    }
    LayoutGroup::MeasureHeight_Impl();
    naturalMinHeight = minHeight;
    naturalMaxHeight = maxHeight;
    // Depends on the flag set by horizontal placing, so widths must be placed before heights are
    // measured. The bar is added after the natural heights are stored, so those describe the
    // contents alone.
    if (horizontalBarShown)
    {
        const float bar = HorizontalBarHeight();
        minHeight += bar;
        maxHeight += bar;
    }
    if (!scrollVertically)
        return;
    // The cap also covers the bar just added: a natural minimum of 20 with a bar of 16 makes 36,
    // which is cut to 32.
    minHeight = std::min(minHeight, 32.0f);
    if (keptMin != 0.0f)
        minHeight = keptMin;
    if (keptMax != 0.0f)
    {
        maxHeight = keptMax;
        stretchHeight = 0;
    }
}

void LayoutScrollGroup::PlaceHorizontally_Impl(float x, float width)
{
    float clientSpace = width;
    if (verticalBarShown)
    {
        GUIStyle* bar = ScriptNullCheck(verticalBarStyle);
        clientSpace -= bar->get_fixedWidth() + static_cast<float>(bar->get_margin()->get_left());
    }
    // The contents don't fit, so they are laid out at their full natural width and a bar is shown.
    // With width 300, a vertical bar taking 16 and contents of 500, the visible room is 284 and
    // the contents get 500.
    if (scrollHorizontally && clientSpace < naturalMinWidth)
    {
        horizontalBarShown = true;
        minWidth = naturalMinWidth;
        maxWidth = naturalMaxWidth;
        LayoutGroup::PlaceHorizontally_Impl(x, naturalMinWidth);
        // The group placing wrote the contents' width into the rectangle. The visible width goes
        // back there, while clientWidth keeps the width of the scrolled contents.
        rect.width = width;
        clientWidth = naturalMinWidth;
        return;
    }
    horizontalBarShown = false;
    if (scrollHorizontally)
    {
        minWidth = naturalMinWidth;
        maxWidth = naturalMaxWidth;
    }
    // The contents fit, so they are spread over the room beside the vertical bar, while the
    // rectangle still covers the bar.
    LayoutGroup::PlaceHorizontally_Impl(x, clientSpace);
    rect.width = width;
    clientWidth = clientSpace;
}

void LayoutScrollGroup::PlaceVertically_Impl(float y, float height)
{
    float clientSpace = height;
    // The horizontal bar was decided in the width pass and takes its height from the visible room
    // before the contents are compared with it.
    if (horizontalBarShown)
        clientSpace -= HorizontalBarHeight();
    if (scrollVertically && clientSpace < naturalMinHeight)
    {
        // With no bar shown so far, the widths were placed over the full view and must be redone
        // with room left for the vertical bar.
        if (!horizontalBarShown && !verticalBarShown)
        {
            // The vertical bar will take width: redo the widths.
            GUIStyle* bar = ScriptNullCheck(verticalBarStyle);
            clientWidth = rect.width - bar->get_fixedWidth() -
                          static_cast<float>(bar->get_margin()->get_left());
            // Staying at or above the natural minimum keeps the repeated width pass from bringing
            // up a horizontal bar. A view of 300 with a bar taking 16 gives 284, but contents
            // needing 290 get 290.
            clientWidth = std::max(clientWidth, naturalMinWidth);
            const float savedWidth = rect.width;
            LayoutScrollGroup::PlaceHorizontally_Impl(rect.x, clientWidth);
            // Narrower contents can wrap onto more lines, so the heights are measured again and
            // naturalMinHeight below is the new value. The rectangle's width is then restored,
            // since the repeated pass narrowed it.
            LayoutScrollGroup::MeasureHeight_Impl();
            rect.width = savedWidth;
        }
        const float savedMin = minHeight;
        const float savedMax = maxHeight;
        // The natural limits apply while the contents are placed at full height; the view's own
        // limits are put back right after.
        minHeight = naturalMinHeight;
        maxHeight = naturalMaxHeight;
        LayoutGroup::PlaceVertically_Impl(y, naturalMinHeight);
        minHeight = savedMin;
        maxHeight = savedMax;
        rect.height = height;
        clientHeight = naturalMinHeight;
        return;
    }
    if (scrollVertically)
    {
        minHeight = naturalMinHeight;
        maxHeight = naturalMaxHeight;
    }
    // Everything fits: the contents get the room above any horizontal bar, and the rectangle is
    // then widened back to the full height.
    LayoutGroup::PlaceVertically_Impl(y, clientSpace);
    rect.height = height;
    clientHeight = clientSpace;
}

// WordWrapSizer ----------------------------------------------------------------------

void WordWrapSizer::Ctor(GUIStyle* inStyle, GUIContent* inContent,
                         ScriptArray<LayoutOption*>* options)
{
    LayoutEntry::Ctor(inStyle, 0.0f, 0.0f, 0.0f, 0.0f);
    // The entry holds a content object of its own, made from the caller's, because both measuring
    // passes read it after the constructor has returned.
    content = ScriptNew<GUIContent>(inContent);
    ApplyLayoutOptions(options);
    // Remembers the heights set by options, 0 meaning none. MeasureHeight overwrites minHeight and
    // maxHeight, so without these a repeated measuring would mistake its earlier result for a
    // given limit.
    forcedMinHeight = minHeight;
    forcedMaxHeight = maxHeight;
}

void WordWrapSizer::MeasureWidth_Impl()
{
    // When both widths are set there is nothing to find out, and the style is not asked to measure
    // the text.
    if (minWidth != 0.0f && maxWidth != 0.0f)
        return;
    float low = 0.0f;
    float high = 0.0f;
    ScriptNullCheck(style)->CalcMinMaxWidth(content, low, high);
    // Only an unset side is filled in: with a maximum of 80 from an option and a measured range of
    // 30 to 200, the result is 30 to 80.
    if (minWidth == 0.0f)
        minWidth = low;
    if (maxWidth == 0.0f)
        maxWidth = high;
}

void WordWrapSizer::MeasureHeight_Impl()
{
    if (forcedMinHeight != 0.0f && forcedMaxHeight != 0.0f)
        return;
    // Uses the width from horizontal placing, so that pass has to come first; wrapped text gets
    // its height from the real width.
    const float height = ScriptNullCheck(style)->CalcHeight(content, rect.width);
    minHeight = forcedMinHeight != 0.0f ? forcedMinHeight : height;
    maxHeight = forcedMaxHeight != 0.0f ? forcedMaxHeight : height;
}

// ButtonGridSizer --------------------------------------------------------------------

void ButtonGridSizer::Ctor(ScriptArray<GUIContent*>* contents, std::int32_t inColumns,
                           GUIStyle* buttonStyle, ScriptArray<LayoutOption*>* options)
{
    LayoutEntry::Ctor(GUIStyle::get_none(), 0.0f, 0.0f, 0.0f, 0.0f);
    // In these four fields -1 marks a size not yet decided. The steps below try the style's fixed
    // size, then the options, then the measured contents.
    minButtonWidth = -1.0f;
    maxButtonWidth = -1.0f;
    minButtonHeight = -1.0f;
    maxButtonHeight = -1.0f;
    count = ScriptNullCheck(contents)->Length();
    columns = inColumns;
    // The base constructor ran with the none style; this replaces it with the button style and
    // takes the stretch weights from it, before the options can change them.
    ApplyStyle(buttonStyle);
    ApplyLayoutOptions(options);
    // Without columns or buttons there is no grid. Leaving here also avoids dividing by zero below
    // and in get_rows.
    if (columns == 0 || count == 0)
        return;

    RectOffset* margin = buttonStyle->get_margin();
    // Buttons are separated by the larger of the two facing margins, one gap fewer than there are
    // columns: 3 columns with margins of 4 give 8 in total.
    const std::int32_t horizontalGap = std::max(margin->get_left(), margin->get_right());
    const std::int32_t verticalGap = std::max(margin->get_top(), margin->get_bottom());
    const auto totalH = static_cast<float>(horizontalGap * (columns - 1));
    const auto totalV = static_cast<float>(verticalGap * (get_rows() - 1));
    const auto columnCount = static_cast<float>(columns);
    const auto rowCount = static_cast<float>(get_rows());

    if (buttonStyle->get_fixedWidth() != 0.0f)
        minButtonWidth = maxButtonWidth = buttonStyle->get_fixedWidth();
    if (buttonStyle->get_fixedHeight() != 0.0f)
        minButtonHeight = maxButtonHeight = buttonStyle->get_fixedHeight();
    // The option limits describe the whole grid, so the gaps come off before dividing: a width of
    // 308 over 3 columns with 8 of gaps gives 100 per button. A limit of 0 was not given and
    // leaves -1.
    if (minButtonWidth == -1.0f)
    {
        if (minWidth != 0.0f)
            minButtonWidth = (minWidth - totalH) / columnCount;
        if (maxWidth != 0.0f)
            maxButtonWidth = (maxWidth - totalH) / columnCount;
    }
    if (minButtonHeight == -1.0f)
    {
        if (minHeight != 0.0f)
            minButtonHeight = (minHeight - totalV) / rowCount;
        if (maxHeight != 0.0f)
            maxButtonHeight = (maxHeight - totalV) / rowCount;
    }
    // Each content is measured only when some size is still open, and every button then uses the
    // widest and tallest result.
    if (minButtonWidth == -1.0f || maxButtonWidth == -1.0f || minButtonHeight == -1.0f ||
        maxButtonHeight == -1.0f)
    {
        float widest = 0.0f;
        float tallest = 0.0f;
        for (std::int32_t i = 0; i < count; ++i)
        {
            const Vector2 size = buttonStyle->CalcSize(contents->AtUnchecked(i));
            widest = std::max(widest, size.x);
            tallest = std::max(tallest, size.y);
        }
        if (minButtonWidth == -1.0f)
            minButtonWidth = maxButtonWidth != -1.0f ? std::min(widest, maxButtonWidth) : widest;
        if (maxButtonWidth == -1.0f)
            maxButtonWidth = std::max(widest, minButtonWidth);
        if (minButtonHeight == -1.0f)
            minButtonHeight =
                maxButtonHeight != -1.0f ? std::min(tallest, maxButtonHeight) : tallest;
        if (maxButtonHeight == -1.0f)
        {
            // The sizer's own maximum, not the tallest content.
            maxButtonHeight = std::max(maxHeight, minButtonHeight);
            maxHeight = maxButtonHeight;
        }
    }
    // Turns button sizes back into grid sizes by adding the gaps again, so 3 buttons of 100 with 8
    // of gaps make 308.
    minWidth = totalH + minButtonWidth * columnCount;
    maxWidth = totalH + maxButtonWidth * columnCount;
    minHeight = totalV + minButtonHeight * rowCount;
    maxHeight = totalV + maxButtonHeight * rowCount;
}

std::int32_t ButtonGridSizer::get_rows()
{
    // Rounds up so that a partly filled last row counts: 7 buttons in 3 columns make 3 rows, 6
    // make 2. The column count must not be 0.
    std::int32_t rows = count / columns;
    if (count % columns != 0)
        ++rows;
    return rows;
}
} // namespace OrvixEngine

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::LayoutOption, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_FIELDS(kind, value);
    ORVIX_CONSTRUCTOR(std::int32_t, System::Object*);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::LayoutEntry, "OrvixEngine.dll", "OrvixEngine")
{
    ORVIX_FIELDS(minWidth, maxWidth, minHeight, maxHeight, rect, stretchWidth, stretchHeight);
    // Registered as a private field under another name. Scripts change the style through
    // set_style, which also refreshes the stretch weights.
    builder.Field("m_Style", &ORVIX_SELF::style, kScriptFieldPrivate);
    ORVIX_STATIC_FIELDS(dummyRect, indent);
    ORVIX_CONSTRUCTOR(OrvixEngine::GUIStyle*, float, float, float, float);
    ORVIX_CONSTRUCTOR(float, float, float, float, OrvixEngine::GUIStyle*,
                      ScriptArray<OrvixEngine::LayoutOption*>*);
    ORVIX_OVERRIDES(ToString);
    // These are the steps a group calls on its children without knowing their class; the derived
    // classes below override the ones they need.
    ORVIX_VIRTUALS(get_margin, MeasureWidth, MeasureHeight, PlaceHorizontally, PlaceVertically,
                   ApplyStyle, ApplyLayoutOptions);
    ORVIX_METHODS(get_style, set_style);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::LayoutGroup, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::LayoutEntry>();
    ORVIX_FIELDS(entries, vertical, localCoordinates, spacing, windowID, readIndex, totalStretchX,
                 totalStretchY, heightLimitGiven, widthLimitGiven, childMinWidth, childMaxWidth,
                 childMinHeight, childMaxHeight, outerMargin, isWindow);
    ORVIX_CONSTRUCTOR();
    // Each step is overridden, since a group has to carry it on to its children or its outer
    // margin.
    ORVIX_OVERRIDES(ToString, get_margin, MeasureWidth, MeasureHeight, PlaceHorizontally,
                    PlaceVertically, ApplyStyle, ApplyLayoutOptions);
    ORVIX_METHODS(Add, NextEntry, LastEntryRect, ResetCursor);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::LayoutScrollGroup, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::LayoutGroup>();
    ORVIX_FIELDS(naturalMinWidth, naturalMaxWidth, naturalMinHeight, naturalMaxHeight, clientWidth,
                 clientHeight, scrollHorizontally, scrollVertically, horizontalBarShown,
                 verticalBarShown, horizontalBarStyle, verticalBarStyle);
    ORVIX_CONSTRUCTOR();
    // Only measuring and placing differ from an ordinary group; style, options and margin handling
    // are inherited.
    ORVIX_OVERRIDES(MeasureWidth, MeasureHeight, PlaceHorizontally, PlaceVertically);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::WordWrapSizer, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::LayoutEntry>();
    ORVIX_FIELDS(content, forcedMinHeight, forcedMaxHeight);
    ORVIX_CONSTRUCTOR(OrvixEngine::GUIStyle*, OrvixEngine::GUIContent*,
                      ScriptArray<OrvixEngine::LayoutOption*>*);
    // Placing is the plain entry's, which stores the width that MeasureHeight then reads.
    ORVIX_OVERRIDES(MeasureWidth, MeasureHeight);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::ButtonGridSizer, "OrvixEngine.dll", "OrvixEngine")
{
    // No measuring override is listed: the constructor has already worked out the final limits, so
    // this entry does not depend on the width it is given.
    builder.Parent<OrvixEngine::LayoutEntry>();
    ORVIX_FIELDS(count, columns, minButtonWidth, maxButtonWidth, minButtonHeight, maxButtonHeight);
    ORVIX_CONSTRUCTOR(ScriptArray<OrvixEngine::GUIContent*>*, std::int32_t, OrvixEngine::GUIStyle*,
                      ScriptArray<OrvixEngine::LayoutOption*>*);
    ORVIX_METHODS(get_rows);
}
} // namespace
