// OrvixEngine.UI.GridLayoutGroup: the counts, the totals and the cell
// placement.
#include "Scripts/OrvixEngine.UI/Layout/GridLayoutGroup.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Debug.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OrvixEngine::UI
{
namespace
{
// The count of rows (or columns) that n cells fill at `per` a line; the
// small bias keeps an exact quotient from rounding up.
std::int32_t LinesFor(std::int32_t cellCount, std::int32_t per)
{
    // Seven cells at 3 a line give 2.33 and round up to 3; six give 2 less the bias and stay at 2.
    // No cells give 0. The caller must pass a `per` of at least 1.
    return static_cast<std::int32_t>(
        std::ceil(static_cast<float>(cellCount) / static_cast<float>(per) - 0.001f));
}

// The minimum when the value is below it, else the smaller of value and
// maximum.
std::int32_t ClampCount(std::int32_t value, std::int32_t min, std::int32_t max)
{
    return value < min ? min : std::min(value, max);
}
} // namespace

void GridLayoutGroup::Ctor()
{
    LayoutGroup::Ctor();
    cellSize = {100.0f, 100.0f};
    constraintCount = 2;
}

void GridLayoutGroup::set_constraintCount(std::int32_t value)
{
    // Raises 0 or a negative count to 1 before storing. A count that reaches the field another
    // way, such as from saved data, is handled by UsableConstraintCount.
    SetAndMarkDirty(constraintCount, std::max(1, value));
}

// The layout code reads the count through this method because it becomes a divisor in LinesFor.
// The stored field is not corrected.
std::int32_t GridLayoutGroup::UsableConstraintCount()
{
    if (constraintCount >= 1)
        return constraintCount;
    // Layout asks for the count repeatedly, so the flag limits the warning to the first time.
    if (!reportedBadConstraintCount)
    {
        reportedBadConstraintCount = true;
        OrvixEngine::Debug::LogWarning(
            System::String::Concat("GridLayoutGroup: the stored constraint count ", constraintCount,
                                   " is below 1; the grid uses 1."),
            this);
    }
    return 1;
}

std::int32_t GridLayoutGroup::CellsThatFit(float size, float paddingSum, float cell, float gap)
{
    // Cells that take up no room, or negative room, fit without limit; returning here also keeps
    // the division below from a zero or negative divisor.
    if (cell + gap <= 0.0f)
        return std::numeric_limits<std::int32_t>::max();
    // n cells need only n - 1 gaps, so one gap is added to the space. With 320 units, no padding,
    // cells of 100 and a gap of 10 this is 330 / 110 = 3 cells. The 0.001 keeps an exact fit from
    // rounding down to 2.
    const float fit = std::floor((size - paddingSum + gap + 0.001f) / (cell + gap));
    // A float above the int range converts to anything: keep it in range.
    if (!(fit < 2147483520.0f))
        return std::numeric_limits<std::int32_t>::max();
    // Space too small for even one cell still yields 1, so the callers can divide by the result.
    return std::max(1, static_cast<std::int32_t>(fit));
}

void GridLayoutGroup::CalculateHorizontalInput_Impl()
{
    // The base step runs before the children are counted. The vertical pass calls no base version
    // and reads the same list.
    LayoutGroup::CalculateHorizontalInput_Impl();
    const std::int32_t count = layoutChildren->get_Count();
    std::int32_t minColumns = 0;
    std::int32_t preferredColumns = 0;
    switch (constraint)
    {
    case GridConstraint::FixedColumns:
        minColumns = preferredColumns = UsableConstraintCount();
        break;
    case GridConstraint::FixedRows:
        minColumns = preferredColumns = LinesFor(count, UsableConstraintCount());
        break;
    default:
        // A free grid can shrink to one column and prefers a nearly square shape: 10 children have
        // a root of about 3.16 and so prefer 4 columns.
        minColumns = 1;
        preferredColumns =
            static_cast<std::int32_t>(std::ceil(std::sqrt(static_cast<float>(count))));
        break;
    }
    const float horizontalPadding = PaddingAlong(0);
    // Each column is counted with a gap, and the one after the last column is taken off again.
    // Three columns of 100 with gaps of 10 and padding of 20 need 20 + 330 - 10 = 340.
    StoreAxisTotals(
        horizontalPadding + (cellSize.x + cellSpacing.x) * static_cast<float>(minColumns) -
            cellSpacing.x,
        horizontalPadding + (cellSize.x + cellSpacing.x) * static_cast<float>(preferredColumns) -
            cellSpacing.x,
        -1.0f, 0);
}

void GridLayoutGroup::CalculateVerticalInput_Impl()
{
    const std::int32_t count = layoutChildren->get_Count();
    std::int32_t minRows = 0;
    switch (constraint)
    {
    case GridConstraint::FixedColumns:
        minRows = LinesFor(count, UsableConstraintCount());
        break;
    case GridConstraint::FixedRows:
        minRows = UsableConstraintCount();
        break;
    default:
    {
        // The row count depends on the width the rect has now, so the horizontal layout must be
        // settled before this pass. If 3 columns fit, 7 children need 3 rows.
        const std::int32_t columns =
            CellsThatFit(RectSizeAlong(0), PaddingAlong(0), cellSize.x, cellSpacing.x);
        minRows = static_cast<std::int32_t>(
            std::ceil(static_cast<float>(count) / static_cast<float>(columns)));
        break;
    }
    }
    const float space = PaddingAlong(1) +
                        (cellSize.y + cellSpacing.y) * static_cast<float>(minRows) - cellSpacing.y;
    // Minimum and preferred height are the same, because the row count is already decided.
    StoreAxisTotals(space, space, -1.0f, 1);
}

void GridLayoutGroup::PlaceCellsAlongAxis(std::int32_t axis)
{
    const std::int32_t count = layoutChildren->get_Count();
    // The horizontal pass sets only anchors and size. Positions on both axes wait for the vertical
    // pass, since the column of a child can depend on how many rows fit.
    if (axis == 0)
    {
        // Anchored at the parent's top-left corner, sized as a cell.
        for (std::int32_t i = 0; i < count; ++i)
        {
            OrvixEngine::RectTransform* child = layoutChildren->get_Item(i);
            child->set_anchorMin({0.0f, 1.0f});
            child->set_anchorMax({0.0f, 1.0f});
            child->set_sizeDelta(cellSize);
        }
        return;
    }
    // Nothing to place; the counts below divide by the child count.
    if (count == 0)
        return;

    std::int32_t cellsX = 1;
    std::int32_t cellsY = 1;
    switch (constraint)
    {
    case GridConstraint::FixedColumns:
        cellsX = UsableConstraintCount();
        cellsY = LinesFor(count, cellsX);
        break;
    case GridConstraint::FixedRows:
        cellsY = UsableConstraintCount();
        cellsX = LinesFor(count, cellsY);
        break;
    default:
        // Either count can be far above the number of children, up to the int maximum; the clamps
        // below bring it down to what is used.
        cellsX = CellsThatFit(RectSizeAlong(0), PaddingAlong(0), cellSize.x, cellSpacing.x);
        cellsY = CellsThatFit(RectSizeAlong(1), PaddingAlong(1), cellSize.y, cellSpacing.y);
        break;
    }

    const auto corner = static_cast<std::int32_t>(startCorner);
    // The remainder picks the right side and the quotient the bottom: value 2 gives 0 and 1, so
    // only the rows are mirrored. The numeric order of GridCorner must keep to this.
    const std::int32_t cornerX = corner % 2;
    const std::int32_t cornerY = corner / 2;
    std::int32_t cellsPerMainAxis = 0;
    std::int32_t actualCellCountX = 0;
    std::int32_t actualCellCountY = 0;
    if (startAxis == GridAxis::Horizontal)
    {
        cellsPerMainAxis = cellsX;
        // Counts only the cells in use, so that alignment ignores empty ones. With room for 5
        // columns and 3 rows but only 4 children, this gives 4 columns and 1 row.
        actualCellCountX = ClampCount(cellsX, 1, count);
        actualCellCountY = ClampCount(cellsY, 1, LinesFor(count, cellsPerMainAxis));
    }
    else
    {
        // The same with the axes swapped: children fill a column first, and the number of columns
        // follows from the rows per column.
        cellsPerMainAxis = cellsY;
        actualCellCountY = ClampCount(cellsY, 1, count);
        actualCellCountX = ClampCount(cellsX, 1, LinesFor(count, cellsPerMainAxis));
    }

    // The extent of the used block, with one gap fewer than cells: 3 cells of 100 and gaps of 10
    // make 320.
    const float requiredX = static_cast<float>(actualCellCountX) * cellSize.x +
                            static_cast<float>(actualCellCountX - 1) * cellSpacing.x;
    const float requiredY = static_cast<float>(actualCellCountY) * cellSize.y +
                            static_cast<float>(actualCellCountY - 1) * cellSpacing.y;
    const float startX = AlignedStart(0, requiredX);
    const float startY = AlignedStart(1, requiredY);
    for (std::int32_t i = 0; i < count; ++i)
    {
        std::int32_t column = 0;
        std::int32_t row = 0;
        if (startAxis == GridAxis::Horizontal)
        {
            // With 3 cells a line, child 5 lands in column 2, row 1; along the vertical axis the
            // same child lands in column 1, row 2.
            column = i % cellsPerMainAxis;
            row = i / cellsPerMainAxis;
        }
        else
        {
            column = i / cellsPerMainAxis;
            row = i % cellsPerMainAxis;
        }
        // Mirrors the index within the used columns: of 3, column 0 becomes 2. Using the count
        // that merely fits would push children outside the aligned block.
        if (cornerX == 1)
            column = actualCellCountX - 1 - column;
        if (cornerY == 1)
            row = actualCellCountY - 1 - row;
        OrvixEngine::RectTransform* child = layoutChildren->get_Item(i);
        PlaceChild(child, 0, startX + (cellSize.x + cellSpacing.x) * static_cast<float>(column),
                   cellSize.x);
        PlaceChild(child, 1, startY + (cellSize.y + cellSpacing.y) * static_cast<float>(row),
                   cellSize.y);
    }
}
} // namespace OrvixEngine::UI

namespace
{
System::Object* GridGroupMenuPath()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("Layout/Grid Layout Group"),
                                                          152);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::GridCorner, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(TopLeft, TopRight, BottomLeft, BottomRight);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::GridAxis, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(Horizontal, Vertical);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::GridConstraint, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(Free, FixedColumns, FixedRows);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::GridLayoutGroup, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::LayoutGroup>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&GridGroupMenuPath);
    // The registered names differ from the C++ members; serialized data goes by the registered
    // name, so a member can be renamed here without losing saved values, but the string cannot.
    builder.Field("m_StartCorner", &ORVIX_SELF::startCorner, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_StartAxis", &ORVIX_SELF::startAxis, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_CellSize", &ORVIX_SELF::cellSize, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_Spacing", &ORVIX_SELF::cellSpacing, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_Constraint", &ORVIX_SELF::constraint, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_ConstraintCount", &ORVIX_SELF::constraintCount, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    // Carries no SerializeField attribute, unlike the settings above: it records only whether the
    // warning was given.
    ORVIX_PRIVATE_FIELDS(reportedBadConstraintCount);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_startCorner, set_startCorner, get_startAxis, set_startAxis, get_cellSize,
                  set_cellSize, get_spacing, set_spacing, get_constraint, set_constraint,
                  get_constraintCount, set_constraintCount);
    ORVIX_OVERRIDES(CalculateHorizontalInput, CalculateVerticalInput, ApplyHorizontalLayout,
                    ApplyVerticalLayout);
    ORVIX_METHODS(PlaceCellsAlongAxis, UsableConstraintCount, CellsThatFit);
}
} // namespace
