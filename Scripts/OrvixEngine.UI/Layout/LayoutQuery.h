// OrvixEngine.UI.LayoutQuery: the sizes of one rect transform as its layout
// items report them together. For each value the items of the highest
// priority that report it (a value of 0 or more) decide, the largest of
// them winning; with no report, the default. Layout groups ask it about
// their children. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutInterfaces.h"

#include <cstdint>

namespace OrvixEngine
{
struct RectTransform;
}

namespace OrvixEngine::UI
{
struct LayoutQuery : System::Object
{
    // Reads one value of an item. The selectors are plain functions, made
    // once with the program, so a query allocates nothing.
    using ValueSelector = float (*)(ILayoutItem* item);
    static float SelectMinWidth(ILayoutItem* item) { return item->get_minWidth(); }
    static float SelectPreferredWidth(ILayoutItem* item) { return item->get_preferredWidth(); }
    static float SelectFlexibleWidth(ILayoutItem* item) { return item->get_flexibleWidth(); }
    static float SelectMinHeight(ILayoutItem* item) { return item->get_minHeight(); }
    static float SelectPreferredHeight(ILayoutItem* item) { return item->get_preferredHeight(); }
    static float SelectFlexibleHeight(ILayoutItem* item) { return item->get_flexibleHeight(); }

    static float MinWidth(OrvixEngine::RectTransform* rect);
    static float MinHeight(OrvixEngine::RectTransform* rect);
    // Never below the minimum.
    static float PreferredWidth(OrvixEngine::RectTransform* rect);
    static float PreferredHeight(OrvixEngine::RectTransform* rect);
    static float FlexibleWidth(OrvixEngine::RectTransform* rect);
    static float FlexibleHeight(OrvixEngine::RectTransform* rect);
    // axis 0: width; any other: height.
    static float MinSizeAlong(OrvixEngine::RectTransform* rect, std::int32_t axis);
    static float PreferredSizeAlong(OrvixEngine::RectTransform* rect, std::int32_t axis);
    static float FlexibleSizeAlong(OrvixEngine::RectTransform* rect, std::int32_t axis);

    // The winning report of the rect's active items, or defaultValue; source
    // is the item whose report won, null when none did. A null rect gives the
    // default.
    static float ResolveSize(OrvixEngine::RectTransform* rect, ValueSelector selector,
                             float defaultValue, ILayoutItem*& source);
    static float ResolveSize(OrvixEngine::RectTransform* rect, ValueSelector selector,
                             float defaultValue);

    // The three sizes of one axis (axis 0: width; any other: height) as the
    // queries above give them, from one look-up of the rect's items: a group
    // asks this of every child in each pass.
    struct AxisSizes
    {
        float min;
        float preferred;
        float flexible;
    };
    static AxisSizes SizesAlong(OrvixEngine::RectTransform* rect, std::int32_t axis);
};
} // namespace OrvixEngine::UI
