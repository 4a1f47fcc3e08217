// OrvixEngine.UI.LinearLayoutGroup and its two forms: children in one row
// (HorizontalLayoutGroup, menu "Layout/Horizontal Layout Group") or one
// column (VerticalLayoutGroup, "Layout/Vertical Layout Group"). Along the
// direction, space up to the preferred total is shared by moving every child
// from its minimum toward its preferred size by one common factor, space
// beyond it in proportion to the flexible sizes. Across it, each child fills
// the inner size if flexible, else is clamped between its minimum and
// preferred size and aligned on its own. Main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/Layout/LayoutGroup.h"

#include <cstdint>

namespace OrvixEngine::UI
{
struct LinearLayoutGroup : LayoutGroup
{
    float spacing;
    // A child's flexible size on the axis is at least 1 while set.
    bool expandChildWidth;
    bool expandChildHeight;

    void Ctor();

    float get_spacing() { return spacing; }
    void set_spacing(float value) { SetAndMarkDirty(spacing, value); }
    bool get_expandChildWidth() { return expandChildWidth; }
    void set_expandChildWidth(bool value) { SetAndMarkDirty(expandChildWidth, value); }
    bool get_expandChildHeight() { return expandChildHeight; }
    void set_expandChildHeight(bool value) { SetAndMarkDirty(expandChildHeight, value); }

    // The group's min, preferred and flexible sizes on the axis.
    void ComputeAxisTotals(std::int32_t axis, bool isVertical);
    // Sizes and places every layout child on the axis.
    void PlaceChildrenAlongAxis(std::int32_t axis, bool isVertical);

private:
    struct ChildSizes
    {
        float min;
        float preferred;
        float flexible;
    };
    ChildSizes SizesOf(OrvixEngine::RectTransform* child, std::int32_t axis);
};

struct HorizontalLayoutGroup : LinearLayoutGroup
{
    void Ctor() { LinearLayoutGroup::Ctor(); }
    void CalculateHorizontalInput_Impl();
    void CalculateVerticalInput_Impl() { ComputeAxisTotals(1, false); }
    void ApplyHorizontalLayout_Impl() { PlaceChildrenAlongAxis(0, false); }
    void ApplyVerticalLayout_Impl() { PlaceChildrenAlongAxis(1, false); }
};

struct VerticalLayoutGroup : LinearLayoutGroup
{
    void Ctor() { LinearLayoutGroup::Ctor(); }
    void CalculateHorizontalInput_Impl();
    void CalculateVerticalInput_Impl() { ComputeAxisTotals(1, true); }
    void ApplyHorizontalLayout_Impl() { PlaceChildrenAlongAxis(0, true); }
    void ApplyVerticalLayout_Impl() { PlaceChildrenAlongAxis(1, true); }
};
} // namespace OrvixEngine::UI
