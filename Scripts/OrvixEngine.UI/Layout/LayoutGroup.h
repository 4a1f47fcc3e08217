// OrvixEngine.UI.LayoutGroup: the base of the components that size and
// place the child rect transforms of their own rect (the linear and grid
// groups). It keeps the padding and the child anchor, collects the children
// that take part, reports its own sizes (the totals its subclass computes)
// to the group above, and marks the layout dirty when anything changes.
// Children are placed by their inset from the rect's left edge (x) and top
// edge (y). Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine.UI/EventSystem/UIComponentBase.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutInterfaces.h"
#include "Scripts/OrvixEngine.UI/Utility/PropertyChange.h"
#include "Scripts/OrvixEngine/RectOffset.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/TextGenerator.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine::UI
{
struct LayoutGroup : UIComponentBase
{
    using ChildList = System::Collections::Generic::List<OrvixEngine::RectTransform*>;

    OrvixEngine::RectOffset* padding;
    // Where children sit in spare space: value mod 3 is the column (left,
    // centre, right), value div 3 the row (top, middle, bottom).
    OrvixEngine::TextAnchor childAnchor;
    OrvixEngine::RectTransform* cachedRect;
    OrvixEngine::Vector2 totalMin;
    OrvixEngine::Vector2 totalPreferred;
    OrvixEngine::Vector2 totalFlexible;
    // The children taking part, in child order; rewritten by every rebuild.
    ChildList* layoutChildren;

    void Ctor();

    OrvixEngine::RectOffset* get_padding() { return padding; }
    void set_padding(OrvixEngine::RectOffset* value) { SetAndMarkDirty(padding, value); }
    OrvixEngine::TextAnchor get_childAnchor() { return childAnchor; }
    void set_childAnchor(OrvixEngine::TextAnchor value) { SetAndMarkDirty(childAnchor, value); }
    OrvixEngine::RectTransform* get_rectTransform();
    ChildList* get_rectChildren() { return layoutChildren; }

    // ILayoutItem: the base collects the children; subclasses add their
    // totals.
    ORVIX_VIRTUAL(CalculateHorizontalInput) void CalculateHorizontalInput_Impl()
    {
        CollectLayoutChildren();
    }
    ORVIX_ABSTRACT(CalculateVerticalInput, void())
    float get_minWidth() { return totalMin.x; }
    float get_preferredWidth() { return totalPreferred.x; }
    float get_flexibleWidth() { return totalFlexible.x; }
    float get_minHeight() { return totalMin.y; }
    float get_preferredHeight() { return totalPreferred.y; }
    float get_flexibleHeight() { return totalFlexible.y; }
    std::int32_t get_layoutPriority() { return 0; }
    // ILayoutDriver.
    ORVIX_ABSTRACT(ApplyHorizontalLayout, void())
    ORVIX_ABSTRACT(ApplyVerticalLayout, void())

    // The active children, those opted out left aside.
    void CollectLayoutChildren();

    float TotalMinAlong(std::int32_t axis) { return axis == 0 ? totalMin.x : totalMin.y; }
    float TotalPreferredAlong(std::int32_t axis)
    {
        return axis == 0 ? totalPreferred.x : totalPreferred.y;
    }
    float TotalFlexibleAlong(std::int32_t axis)
    {
        return axis == 0 ? totalFlexible.x : totalFlexible.y;
    }
    void StoreAxisTotals(float totalMinValue, float totalPreferredValue, float totalFlexibleValue,
                         std::int32_t axis);
    // The inset of content that needs `required` on the axis, placed in the
    // spare space by the child anchor.
    float AlignedStart(std::int32_t axis, float requiredSpaceWithoutPadding);
    // Anchors the child to the left (axis 0) or top (axis 1) edge, inset
    // and sized; nothing for a null child.
    void PlaceChild(OrvixEngine::RectTransform* rect, std::int32_t axis, float inset, float size);
    // The group rect's size on the axis.
    float RectSizeAlong(std::int32_t axis);
    float PaddingAlong(std::int32_t axis);

    // A layout property setter: on a change, the value is stored and the
    // layout marked dirty.
    template <class T> void SetAndMarkDirty(T& currentValue, T newValue)
    {
        if (SetIfChanged(currentValue, newValue))
            MarkDirty();
    }
    // While active: the layout root above this group is queued.
    void MarkDirty();
    // No group drives this group's rect.
    bool get_isRootGroup();

    void OnEnable_Impl();
    void OnDisable_Impl();
    void OnDidApplyAnimationProperties_Impl();
    void OnRectTransformDimensionsChange_Impl();
    ORVIX_VIRTUAL(OnTransformChildrenChanged) void OnTransformChildrenChanged_Impl()
    {
        MarkDirty();
    }
};
} // namespace OrvixEngine::UI
