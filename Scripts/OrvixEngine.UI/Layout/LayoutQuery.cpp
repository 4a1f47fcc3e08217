// The layout queries and the priority rule that combines the reports.
#include "Scripts/OrvixEngine.UI/Layout/LayoutQuery.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Collections/SharedListScope.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/RectTransform.h"

#include <algorithm>
#include <limits>

namespace OrvixEngine::UI
{
// Answers how large a rect wants to be by combining the reports of its active layout items. The
// named queries pick a selector and go through ResolveSize, which collects the items and lets
// ResolveAmong apply the priority rule. SizesAlong takes a shorter path for groups: it collects
// once and runs the same rule three times. Nothing is cached, so the answers are as current as the
// items' last calculated inputs.
float LayoutQuery::MinWidth(OrvixEngine::RectTransform* rect)
{
    return ResolveSize(rect, &SelectMinWidth, 0.0f);
}

float LayoutQuery::MinHeight(OrvixEngine::RectTransform* rect)
{
    return ResolveSize(rect, &SelectMinHeight, 0.0f);
}

float LayoutQuery::PreferredWidth(OrvixEngine::RectTransform* rect)
{
    // Minimum and preferred are resolved separately and may come from different items, so they can
    // contradict each other: a minimum of 100 with a preferred width of 60 gives 100.
    return std::max(ResolveSize(rect, &SelectMinWidth, 0.0f),
                    ResolveSize(rect, &SelectPreferredWidth, 0.0f));
}

float LayoutQuery::PreferredHeight(OrvixEngine::RectTransform* rect)
{
    return std::max(ResolveSize(rect, &SelectMinHeight, 0.0f),
                    ResolveSize(rect, &SelectPreferredHeight, 0.0f));
}

float LayoutQuery::FlexibleWidth(OrvixEngine::RectTransform* rect)
{
    return ResolveSize(rect, &SelectFlexibleWidth, 0.0f);
}

float LayoutQuery::FlexibleHeight(OrvixEngine::RectTransform* rect)
{
    return ResolveSize(rect, &SelectFlexibleHeight, 0.0f);
}

float LayoutQuery::MinSizeAlong(OrvixEngine::RectTransform* rect, std::int32_t axis)
{
    return axis == 0 ? MinWidth(rect) : MinHeight(rect);
}

float LayoutQuery::PreferredSizeAlong(OrvixEngine::RectTransform* rect, std::int32_t axis)
{
    return axis == 0 ? PreferredWidth(rect) : PreferredHeight(rect);
}

float LayoutQuery::FlexibleSizeAlong(OrvixEngine::RectTransform* rect, std::int32_t axis)
{
    return axis == 0 ? FlexibleWidth(rect) : FlexibleHeight(rect);
}

float LayoutQuery::ResolveSize(OrvixEngine::RectTransform* rect, ValueSelector selector,
                               float defaultValue)
{
    // For callers that do not need to know which item won.
    ILayoutItem* source = nullptr;
    return ResolveSize(rect, selector, defaultValue, source);
}

namespace
{
// The winning report among a rect's active items.
float ResolveAmong(LayoutRebuildRequest::ComponentList* items, LayoutQuery::ValueSelector selector,
                   float defaultValue, ILayoutItem*& source)
{
    source = nullptr;
    float result = defaultValue;
    // Starting at the lowest int lets items with negative priorities take part and replace the
    // default.
    std::int32_t bestPriority = std::numeric_limits<std::int32_t>::min();
    for (std::int32_t i = 0; i < items->get_Count(); ++i)
    {
        auto* item = ScriptAs<ILayoutItem>(items->get_Item(i));
        const std::int32_t priority = item->get_layoutPriority();
        // Outranked items are dropped before the selector runs. An equal priority goes on, since
        // the larger value may still win.
        if (priority < bestPriority)
            continue;
        const float value = selector(item);
        // Below 0: the item does not report this value.
        if (value < 0.0f)
            continue;
        if (priority > bestPriority)
        {
            // The priority rises only with an actual report. If priority 1 gives -1 and priority 0
            // gives 80, the result is 80; if priority 1 gives 20, then 20 wins although it is
            // smaller, in whichever order the two come.
            result = value;
            bestPriority = priority;
            source = item;
        }
        else if (value > result)
        {
            // Equal priority: the larger value wins, so 30 and 50 give 50. On a tie the earlier
            // item stays the source.
            result = value;
            source = item;
        }
    }
    return result;
}

// The rect's active layout items, into the borrowed list.
void CollectActiveItems(OrvixEngine::RectTransform* rect,
                        LayoutRebuildRequest::ComponentList* items)
{
    rect->GetComponents<ILayoutItem>(items);
    // Unlike opt-outs, which count even when disabled, inactive items have no say in the sizes.
    LayoutRebuildRequest::DropInactive(items);
}
} // namespace

float LayoutQuery::ResolveSize(OrvixEngine::RectTransform* rect, ValueSelector selector,
                               float defaultValue, ILayoutItem*& source)
{
    // Cleared before the early return, so the caller never reads a leftover pointer.
    source = nullptr;
    if (OrvixEngine::Object::op_Equality(rect, nullptr))
        return defaultValue;
    SharedListScope<OrvixEngine::Component*> items;
    CollectActiveItems(rect, items.list);
    return ResolveAmong(items.list, selector, defaultValue, source);
}

LayoutQuery::AxisSizes LayoutQuery::SizesAlong(OrvixEngine::RectTransform* rect, std::int32_t axis)
{
    if (OrvixEngine::Object::op_Equality(rect, nullptr))
        return {0.0f, 0.0f, 0.0f};
    // This one list serves all three values below; calling the separate queries would collect the
    // items four times, twice of them for the preferred size.
    SharedListScope<OrvixEngine::Component*> items;
    CollectActiveItems(rect, items.list);
    // Required by ResolveAmong, which resets it on each call; the winner is not used here.
    ILayoutItem* source = nullptr;
    const bool width = axis == 0;
    const float min =
        ResolveAmong(items.list, width ? &SelectMinWidth : &SelectMinHeight, 0.0f, source);
    const float preferred = ResolveAmong(
        items.list, width ? &SelectPreferredWidth : &SelectPreferredHeight, 0.0f, source);
    const float flexible = ResolveAmong(
        items.list, width ? &SelectFlexibleWidth : &SelectFlexibleHeight, 0.0f, source);
    // Raises preferred to the minimum just as PreferredWidth and PreferredHeight do; the two paths
    // must keep giving the same answers.
    return {min, std::max(min, preferred), flexible};
}
} // namespace OrvixEngine::UI

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::LayoutQuery, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    // Abstract and sealed together is how the runtime's metadata expresses a static class.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_METHODS(MinWidth, MinHeight, PreferredWidth, PreferredHeight, FlexibleWidth,
                  FlexibleHeight, MinSizeAlong, PreferredSizeAlong, FlexibleSizeAlong);
}
} // namespace
