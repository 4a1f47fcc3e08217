// OrvixEngine.UI.GridLayoutGroup (menu "Layout/Grid Layout Group"): children
// in equal cells, filled from a start corner along rows or columns, with a
// free column count (as many as fit) or a fixed number of columns or rows.
// Main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/Layout/LayoutGroup.h"

#include <cstdint>

namespace OrvixEngine::UI
{
enum class GridCorner : std::int32_t
{
    TopLeft = 0,
    TopRight = 1,
    BottomLeft = 2,
    BottomRight = 3,
};

enum class GridAxis : std::int32_t
{
    // Fill along rows first.
    Horizontal = 0,
    // Fill along columns first.
    Vertical = 1,
};

enum class GridConstraint : std::int32_t
{
    Free = 0,
    FixedColumns = 1,
    FixedRows = 2,
};

struct GridLayoutGroup : LayoutGroup
{
    GridCorner startCorner;
    GridAxis startAxis;
    OrvixEngine::Vector2 cellSize;
    OrvixEngine::Vector2 cellSpacing;
    GridConstraint constraint;
    // Columns or rows of the fixed constraints; at least 1 through the
    // setter.
    std::int32_t constraintCount;
    // A stored count below 1 has been reported.
    bool reportedBadConstraintCount;

    void Ctor();

    GridCorner get_startCorner() { return startCorner; }
    void set_startCorner(GridCorner value) { SetAndMarkDirty(startCorner, value); }
    GridAxis get_startAxis() { return startAxis; }
    void set_startAxis(GridAxis value) { SetAndMarkDirty(startAxis, value); }
    OrvixEngine::Vector2 get_cellSize() { return cellSize; }
    void set_cellSize(OrvixEngine::Vector2 value) { SetAndMarkDirty(cellSize, value); }
    OrvixEngine::Vector2 get_spacing() { return cellSpacing; }
    void set_spacing(OrvixEngine::Vector2 value) { SetAndMarkDirty(cellSpacing, value); }
    GridConstraint get_constraint() { return constraint; }
    void set_constraint(GridConstraint value) { SetAndMarkDirty(constraint, value); }
    std::int32_t get_constraintCount() { return constraintCount; }
    void set_constraintCount(std::int32_t value);

    void CalculateHorizontalInput_Impl();
    void CalculateVerticalInput_Impl();
    void ApplyHorizontalLayout_Impl() { PlaceCellsAlongAxis(0); }
    void ApplyVerticalLayout_Impl() { PlaceCellsAlongAxis(1); }

    // Axis 0 gives every child the cell size, anchored at the top-left;
    // axis 1 places every cell.
    void PlaceCellsAlongAxis(std::int32_t axis);
    // constraintCount, or 1 (reported once) when stored data holds less.
    std::int32_t UsableConstraintCount();
    // How many cells of the axis fit in the given size; the largest int for
    // a cell and gap that take no room.
    std::int32_t CellsThatFit(float size, float paddingSum, float cell, float gap);
};
} // namespace OrvixEngine::UI
