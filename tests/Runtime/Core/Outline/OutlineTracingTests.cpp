// The tracer's steps: the bit grid, direction labels, the corner grid with
// extrusion, Moore tracing and the parity erasure that turns holes into the
// next regions to trace.
#include "tests/Runtime/Core/Outline/OutlineTestSupport.h"

#include "Runtime/Core/Outline/Internal/OutlineSteps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace
{
TEST(BitGrid, RangeTogglesMatchCellTogglesAcrossWords)
{
    // 37 cells a row: rows start mid-word, so ranges cross word edges.
    BitGrid grid;
    grid.Reset(37, 5);
    std::vector<bool> expected(37 * 5, false);
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round)
    {
        const int y = static_cast<int>(random() % 7) - 1; // rows -1 and 5 are outside
        const int x0 = static_cast<int>(random() % 45) - 4;
        const int x1 = static_cast<int>(random() % 45) - 4;
        grid.ToggleRowRange(y, x0, x1);
        for (int x = std::max(x0, 0); x < std::min(x1, 37); ++x)
        {
            if (y >= 0 && y < 5)
                expected[y * 37 + x] = !expected[y * 37 + x];
        }
    }
    int firstSet = -1;
    for (int i = 0; i < 37 * 5; ++i)
    {
        ASSERT_EQ(grid.Test(i % 37, i / 37), expected[i]) << i;
        if (firstSet < 0 && expected[i])
            firstSet = i;
    }
    EXPECT_EQ(grid.FindFirstSet(), firstSet);
    // From any cell: the first set one at or after it.
    for (int from = -1; from <= 37 * 5; ++from)
    {
        int expectedFrom = -1;
        for (int i = std::max(from, 0); i < 37 * 5 && expectedFrom < 0; ++i)
            expectedFrom = expected[i] ? i : -1;
        ASSERT_EQ(grid.FindFirstSet(from), expectedFrom) << from;
    }
}

TEST(BitGrid, OutsideCellsReadClearAndIgnoreWrites)
{
    BitGrid grid;
    grid.Reset(3, 2);
    EXPECT_EQ(grid.FindFirstSet(), -1);
    for (const auto& [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}})
    {
        grid.Set(x, y);
        grid.Toggle(x, y);
        EXPECT_FALSE(grid.Test(x, y));
    }
    EXPECT_EQ(grid.FindFirstSet(), -1);
    grid.Toggle(2, 1);
    EXPECT_EQ(grid.FindFirstSet(), 5);
    grid.Clear(2, 1);
    EXPECT_EQ(grid.FindFirstSet(), -1);
}

TEST(NeighbourDirection, IsOnePastTheLabelOfTheOffsetBySigns)
{
    const OutlineGridPoint b = {10, 20};
    for (int label = 0; label < 8; ++label)
    {
        const OutlineGridPoint o = kOutlineNeighbourOffsets[label];
        EXPECT_EQ(NeighbourDirection({b.x + o.x, b.y + o.y}, b), (label + 1) % 8) << label;
        // Only the signs count.
        EXPECT_EQ(NeighbourDirection({b.x + 5 * o.x, b.y + 3 * o.y}, b), (label + 1) % 8) << label;
    }
    EXPECT_EQ(NeighbourDirection(b, b), -1);
}

TEST(BuildOutlineGrid, ExtrusionSetsPixelsWithinManhattanDistance)
{
    // Corner (x, y) is set when one of the four pixels around it is opaque
    // after extrusion; extrusion is checked against brute force.
    std::mt19937 random(3);
    for (int extrude : {0, 1, 2, 5})
    {
        const int w = 11;
        const int h = 7;
        RgbaImage image;
        image.width = w;
        image.height = h;
        image.pixels.assign(w * h * 4, 0);
        for (int i = 0; i < w * h; ++i)
            image.pixels[i * 4 + 3] = random() % 9 == 0 ? 200 : 7;
        BitGrid corners;
        BuildOutlineGrid(corners, image.pixels.data(), w, h, 7, extrude);
        ASSERT_EQ(corners.GetWidth(), w + 1);
        ASSERT_EQ(corners.GetHeight(), h + 1);

        auto opaque = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= w || y >= h)
                return false;
            for (int sy = 0; sy < h; ++sy)
                for (int sx = 0; sx < w; ++sx)
                    if (image.Alpha(sx, sy) > 7 && std::abs(sx - x) + std::abs(sy - y) <= extrude)
                        return true;
            return false;
        };
        for (int y = 0; y <= h; ++y)
        {
            for (int x = 0; x <= w; ++x)
            {
                const bool expected = opaque(x - 1, y - 1) || opaque(x, y - 1) || opaque(x - 1, y) || opaque(x, y);
                ASSERT_EQ(corners.Test(x, y), expected) << "extrude " << extrude << " at " << x << "," << y;
            }
        }
    }
}

struct TraceGrids
{
    BitGrid reference;
    BitGrid working;
};

TraceGrids GridsFor(const std::vector<std::string>& rows)
{
    const RgbaImage image = ImageFromText(rows);
    TraceGrids grids;
    BuildOutlineGrid(grids.reference, image.pixels.data(), image.width, image.height, 0, 0);
    grids.working = grids.reference;
    return grids;
}

TEST(TraceNextOutline, WalksTheBoundaryClockwiseFromTheFirstCell)
{
    // A speck of one pixel (traced area 1) comes first in row order and is
    // dropped; then the 2x2 block, whose corner cells are 3 x 3.
    TraceGrids grids = GridsFor({
        "#.....",
        "......",
        "...##.",
        "...##.",
    });
    dynamic_array<OutlineGridPoint> points;
    std::int32_t kind = 0;
    float area = 0.0f;
    int searchFrom = 0;
    ASSERT_TRUE(TraceNextOutline(grids.working, grids.reference, points, kind, area, searchFrom));
    EXPECT_EQ(kind, kOutlineOuter);
    EXPECT_EQ(area, 4.0f);
    const std::vector<OutlineGridPoint> expected = {{3, 2}, {4, 2}, {5, 2}, {5, 3}, {5, 4}, {4, 4}, {3, 4}, {3, 3}};
    EXPECT_EQ(std::vector<OutlineGridPoint>(points.begin(), points.end()), expected);
    EXPECT_EQ(grids.working.FindFirstSet(), -1);
    EXPECT_FALSE(TraceNextOutline(grids.working, grids.reference, points, kind, area, searchFrom));
}

// The working grid holds exactly the cells of `expected` (in corner-grid
// coordinates).
void ExpectWorkingCells(const BitGrid& working, const std::vector<OutlineGridPoint>& expected)
{
    for (int y = 0; y < working.GetHeight(); ++y)
    {
        for (int x = 0; x < working.GetWidth(); ++x)
        {
            bool listed = false;
            for (const OutlineGridPoint& p : expected)
                listed = listed || (p.x == x && p.y == y);
            EXPECT_EQ(working.Test(x, y), listed) << x << "," << y;
        }
    }
}

TEST(TraceNextOutline, ErasureTurnsAHoleIntoTheNextRegion)
{
    // A 12-pixel ring around a 6-pixel hole: erasing the outer outline
    // leaves exactly the hole's 5 x 5 corner cells, traced next as '-'.
    const RgbaImage ring = RingImage(0, 12, 6);
    TraceGrids grids;
    BuildOutlineGrid(grids.reference, ring.pixels.data(), ring.width, ring.height, 0, 0);
    grids.working = grids.reference;
    dynamic_array<OutlineGridPoint> points;
    std::int32_t kind = 0;
    float area = 0.0f;
    int searchFrom = 0;
    ASSERT_TRUE(TraceNextOutline(grids.working, grids.reference, points, kind, area, searchFrom));
    EXPECT_EQ(kind, kOutlineOuter);
    EXPECT_EQ(area, 144.0f);
    std::vector<OutlineGridPoint> hole;
    for (int y = 4; y <= 8; ++y)
        for (int x = 4; x <= 8; ++x)
            hole.push_back({x, y});
    ExpectWorkingCells(grids.working, hole);

    ASSERT_TRUE(TraceNextOutline(grids.working, grids.reference, points, kind, area, searchFrom));
    EXPECT_EQ(kind, kOutlineHole);
    EXPECT_EQ(area, 16.0f);
    // Reversed: a hole winds the other way round.
    long long twiceArea = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const OutlineGridPoint a = points[i];
        const OutlineGridPoint b = points[(i + 1) % points.size()];
        twiceArea += static_cast<long long>(a.x) * b.y - static_cast<long long>(a.y) * b.x;
    }
    EXPECT_EQ(twiceArea, -32);
    EXPECT_FALSE(TraceNextOutline(grids.working, grids.reference, points, kind, area, searchFrom));
}

TEST(TraceNextOutline, ErasingAUShapeLeavesTheIslandInItsNotch)
{
    // Rows through the island cross the U four times; the parity fill must
    // flip the arms and leave the island between them as it was.
    TraceGrids grids = GridsFor({
        "............",
        ".##......##.",
        ".##......##.",
        ".##..##..##.",
        ".##..##..##.",
        ".##......##.",
        ".##......##.",
        ".##########.",
        "............",
    });
    dynamic_array<OutlineGridPoint> points;
    std::int32_t kind = 0;
    float area = 0.0f;
    int searchFrom = 0;
    ASSERT_TRUE(TraceNextOutline(grids.working, grids.reference, points, kind, area, searchFrom));
    EXPECT_EQ(kind, kOutlineOuter);
    std::vector<OutlineGridPoint> island;
    for (int y = 3; y <= 5; ++y)
        for (int x = 5; x <= 7; ++x)
            island.push_back({x, y});
    ExpectWorkingCells(grids.working, island);

    ASSERT_TRUE(TraceNextOutline(grids.working, grids.reference, points, kind, area, searchFrom));
    EXPECT_EQ(kind, kOutlineOuter);
    EXPECT_EQ(area, 4.0f);
    EXPECT_FALSE(TraceNextOutline(grids.working, grids.reference, points, kind, area, searchFrom));
}
} // namespace
