// The outline pipeline end to end on small drawn alpha grids: which regions
// and holes give outlines, the corners of known shapes, bad input, the
// bounding rectangle and the tessellation.
#include "tests/Runtime/Core/Outline/OutlineTestSupport.h"

#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Core/Outline/Internal/OutlineSteps.h"
#include "Runtime/Base/Math/Vector2f.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// In these grids '.' is transparent and '#' opaque; x counts columns from the left and y counts
// rows from the top.
const std::vector<std::string> kOnePixel = {
    "...",
    ".#.",
    "...",
};
const std::vector<std::string> kBlock2x2 = {
    "....",
    ".##.",
    ".##.",
    "....",
};
// Same block as above, but 't' gives alpha 128, so thresholds 128 and 127 fall on either side of
// the strict "greater than" test.
const std::vector<std::string> kBlockAtThreshold = {
    "....",
    ".tt.",
    ".tt.",
    "....",
};
const std::vector<std::string> kEmpty = {
    "....",
    "....",
};
const std::vector<std::string> kLShape = {
    "......",
    ".##...",
    ".##...",
    ".####.",
    ".####.",
    "......",
};
const std::vector<std::string> kUShape = {
    "........",
    ".##..##.",
    ".##..##.",
    ".######.",
    ".######.",
    "........",
};

// One row of the region table. The rows are filled by position, so a change in the order of these
// fields must be made in the rows too.
struct RegionCase
{
    const char* name;
    RgbaImage image;
    int threshold;
    unsigned flags;
    // 0 turns simplification and hole skipping off; -1 asks for automatic detail, which also drops
    // holes that are small against the image.
    float detail;
    int outer;
    int holes;
};

int CountKind(const std::vector<OutlinePath>& outlines, std::int32_t kind)
{
    int count = 0;
    for (const OutlinePath& path : outlines)
        count += path.m_Kind == kind ? 1 : 0;
    return count;
}

// True for an empty list as well, so in rows that expect no outlines only the two counts test
// anything.
bool AllVerticesInteger(const std::vector<OutlinePath>& outlines)
{
    for (const OutlinePath& path : outlines)
    {
        for (const OutlineVertex& v : path.m_Vertices)
        {
            if (v.x != std::floor(v.x) || v.y != std::floor(v.y))
                return false;
        }
    }
    return true;
}

TEST(GenerateOutlines, RegionsAndHolesGiveOutlinesByTheirRules)
{
    // A ring of 12 pixels with a 6-pixel hole: the hole traces an area of 16
    // (its corner cells lie one pixel inside it), below a quarter of the 16 x
    // 16 image. The 20-pixel ring's 14-pixel hole traces 144 of 484.
    const RgbaImage smallHoleRing = RingImage(2, 12, 6);
    // A quarter of 484 is 121, so this hole's 144 is kept, while the other ring's 16 is under its
    // limit of 256 / 4 = 64.
    const RgbaImage bigHoleRing = RingImage(1, 20, 14);
    const RegionCase cases[] = {
        {"one pixel traces an area of 1", ImageFromText(kOnePixel), 0, kOutlineKeepHoles, 0.0f, 0, 0},
        {"a 2x2 block", ImageFromText(kBlock2x2), 0, kOutlineKeepHoles, 0.0f, 1, 0},
        {"alpha equal to the threshold is transparent", ImageFromText(kBlockAtThreshold), 128, 0, 0.0f, 0, 0},
        {"alpha one above the threshold is opaque", ImageFromText(kBlockAtThreshold), 127, 0, 0.0f, 1, 0},
        {"an empty image", ImageFromText(kEmpty), 0, kOutlineKeepHoles, -1.0f, 0, 0},
        {"a ring keeps its hole with flag bit 0", smallHoleRing, 0, kOutlineKeepHoles, 0.0f, 1, 1},
        {"a ring drops its hole without flag bit 0", smallHoleRing, 0, 0, 0.0f, 1, 0},
        {"automatic detail skips a small hole", smallHoleRing, 0, kOutlineKeepHoles, -1.0f, 1, 0},
        {"automatic detail keeps a big hole", bigHoleRing, 0, kOutlineKeepHoles, -1.0f, 1, 1},
    };
    for (const RegionCase& c : cases)
    {
        // Which regions and holes get an outline must not depend on how corners are picked, so
        // both modes share the same expected counts.
        for (int mode : {kOutlineModeFarthestPoint, kOutlineModeCostDriven})
        {
            SCOPED_TRACE(std::string(c.name) + (mode == kOutlineModeCostDriven ? ", cost-driven" : ", farthest"));
            OutlineGenerator generator;
            ASSERT_TRUE(Generate(generator, c.image, c.threshold, c.flags, 0, mode, c.detail, 1.0f));
            const std::vector<OutlinePath> outlines = AllOutlines(generator);
            EXPECT_EQ(CountKind(outlines, kOutlineOuter), c.outer);
            EXPECT_EQ(CountKind(outlines, kOutlineHole), c.holes);
            EXPECT_TRUE(AllVerticesInteger(outlines));
        }
    }
}

// The sign of the shoelace sum tells a hole from an outer outline, while m_Area holds the size
// without the sign. The test also fixes the order: the outer outline comes before its hole.
TEST(GenerateOutlines, HolesWindTheOtherWayAndAreasArePositive)
{
    OutlineGenerator generator;
    ASSERT_TRUE(Generate(generator, RingImage(2, 12, 6), 0, kOutlineKeepHoles, 0, kOutlineModeFarthestPoint, 0.0f,
                         0.0f));
    const std::vector<OutlinePath> outlines = AllOutlines(generator);
    // Stops the test here if an outline is absent, since the lines below index both.
    ASSERT_EQ(outlines.size(), 2u);
    // Traced through corner points: the outer square spans 12 pixels, the
    // hole's corner cells 4.
    EXPECT_EQ(outlines[0].m_Kind, kOutlineOuter);
    EXPECT_FLOAT_EQ(outlines[0].m_Area, 144.0f);
    EXPECT_DOUBLE_EQ(SignedArea(outlines[0].m_Vertices), 144.0);
    EXPECT_EQ(outlines[1].m_Kind, kOutlineHole);
    EXPECT_FLOAT_EQ(outlines[1].m_Area, 16.0f);
    EXPECT_DOUBLE_EQ(SignedArea(outlines[1].m_Vertices), -16.0);
}

// Both sequences walk one closed polygon the same way, from any start.
bool SameCycle(const std::vector<std::pair<float, float>>& actual,
               const std::vector<std::pair<float, float>>& expected)
{
    if (actual.size() != expected.size())
        return false;
    // Tries each vertex of actual as the start. For the 2x2 block listed from (3, 3), shift 2
    // lines up (1, 1) with the first expected corner and the rest follow. A reversed outline
    // matches at no shift, so the winding is checked too. Two empty lists give false, because the
    // loop never runs.
    for (std::size_t shift = 0; shift < actual.size(); ++shift)
    {
        bool same = true;
        for (std::size_t i = 0; i < actual.size() && same; ++i)
            same = actual[(i + shift) % actual.size()] == expected[i];
        if (same)
            return true;
    }
    return false;
}

TEST(GenerateOutlines, KnownShapesKeepTheirCorners)
{
    // Offset 0 and detail 0 keep every corner. Moore tracing cuts a concave
    // corner diagonally (through the corner point's neighbours), and a
    // stretch within half a cell of one line becomes one edge: the L's inner
    // corner becomes the edge (3, 2)-(5, 3), the U's notch a V.
    struct CornerCase
    {
        const char* name;
        std::vector<std::string> rows;
        std::vector<std::pair<float, float>> corners;
    };
    // Corners lie on pixel edges, not centres: the block fills columns and rows 1 and 2, so it
    // runs from 1 to 3. The outlines may start at any corner, but must go round in the order given
    // here.
    const CornerCase cases[] = {
        {"2x2 block", kBlock2x2, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}},
        {"L", kLShape, {{1, 1}, {3, 1}, {3, 2}, {5, 3}, {5, 5}, {1, 5}}},
        {"U", kUShape, {{1, 1}, {3, 1}, {4, 3}, {5, 1}, {7, 1}, {7, 5}, {1, 5}}},
    };
    for (const CornerCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        OutlineGenerator generator;
        ASSERT_TRUE(Generate(generator, ImageFromText(c.rows), 0, 0, 0, kOutlineModeFarthestPoint, 0.0f, 0.0f));
        ASSERT_EQ(generator.GetOutlineCount(), 1);
        EXPECT_TRUE(SameCycle(Corners(GetOutline(generator, 0)), c.corners))
            << ::testing::PrintToString(Corners(GetOutline(generator, 0)));
    }
}

// The pixel sits at (3, 3), so growth by n covers 3 - n up to 4 + n on both axes: n = 1 gives 2 to
// 5, a rect of size 3, and n = 2 gives 1 to 6, size 5. A negative amount is accepted and yields no
// outline for this image, as 0 does.
TEST(GenerateOutlines, ExtrusionGrowsTheOpaqueAreaByManhattanDistance)
{
    // One pixel alone is too small to trace; grown by 1 it is a plus sign of
    // 5 pixels, by 2 a diamond of 13.
    const RgbaImage image = ImageFromText({".......", ".......", ".......", "...#...", ".......", ".......", "......."});
    const struct
    {
        int extrude;
        int outlines;
        Rectf rect;
    } cases[] = {{0, 0, Rectf()}, {1, 1, Rectf(2, 2, 3, 3)}, {2, 1, Rectf(1, 1, 5, 5)}, {-1, 0, Rectf()}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.extrude);
        OutlineGenerator generator;
        ASSERT_TRUE(Generate(generator, image, 0, 0, c.extrude, kOutlineModeFarthestPoint, 0.0f, 0.0f));
        ASSERT_EQ(generator.GetOutlineCount(), c.outlines);
        Rectf rect;
        // With no outlines the call returns false and leaves rect as it was, so those rows compare
        // against a default Rectf.
        EXPECT_EQ(GetOutlinesRect(generator, rect), c.outlines > 0);
        EXPECT_EQ(rect, c.rect);
    }
}

TEST(GenerateOutlines, BadInputGivesNoOutlinesAndReadsNothing)
{
    const RgbaImage block = ImageFromText(kBlock2x2);
    struct BadCase
    {
        const char* name;
        const std::uint8_t* pixels;
        std::size_t bytes;
        int width;
        int height;
    };
    // Each row breaks one condition that the others would let through. A zero width needs no
    // bytes, so the size check alone would pass it, and the null pointer comes with the full 64
    // bytes a 4 x 4 image needs. For the huge size, 65536 * 65536 is 2^32, which wraps to 0 in 32
    // bits and would make the small buffer look big enough.
    const BadCase cases[] = {
        {"zero width", block.pixels.data(), block.pixels.size(), 0, 4},
        {"negative height", block.pixels.data(), block.pixels.size(), 4, -1},
        {"buffer one byte short", block.pixels.data(), block.pixels.size() - 1, 4, 4},
        {"no pixels", nullptr, 64, 4, 4},
        // width * height * 4 overflows 32 bits; the grid would not fit int.
        {"huge size", block.pixels.data(), block.pixels.size(), 65536, 65536},
        {"int max width", block.pixels.data(), block.pixels.size(), std::numeric_limits<int>::max(), 1},
    };
    for (const BadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        OutlineGenerator generator;
        // Fills the generator with one good outline first, so that the count of 0 after the bad
        // call shows that old results are dropped and not left behind.
        ASSERT_TRUE(Generate(generator, block, 0, 0, 0, kOutlineModeCostDriven, 0.0f, 1.0f));
        ASSERT_EQ(generator.GetOutlineCount(), 1);
        OutlineReportCapture capture;
        // Called directly because the Generate helper takes a whole image, whereas here the
        // pointer, byte count and size have to disagree.
        EXPECT_FALSE(GenerateOutlines(generator, c.pixels, c.bytes, c.width, c.height, 0, kOutlineKeepHoles, 0,
                                      kOutlineModeCostDriven, 0.0f, 1.0f));
        EXPECT_EQ(generator.GetOutlineCount(), 0);
        EXPECT_NE(OutlineReportCapture::Text().find("GenerateOutlines"), std::string::npos);
    }
}

TEST(GenerateOutlines, NoOutlinesLeaveRectAndTessellationOutputsAlone)
{
    OutlineGenerator generator;
    // An image without opaque pixels is valid input: generation succeeds and simply leaves zero
    // outlines.
    ASSERT_TRUE(Generate(generator, ImageFromText(kEmpty), 0, kOutlineKeepHoles, 0, kOutlineModeCostDriven, -1.0f,
                         1.0f));
    Rectf rect(7, 8, 9, 10);
    EXPECT_FALSE(GetOutlinesRect(generator, rect));
    EXPECT_EQ(rect, Rectf(7, 8, 9, 10));

    dynamic_array<Vector2f> vertices;
    dynamic_array<std::int32_t> indices;
    vertices.push_back(Vector2f(1, 2));
    indices.push_back(42);
    // Having nothing to tessellate counts as success, yet the arrays keep their old contents. With
    // outlines present they are cleared first, as the tessellation test below checks, so callers
    // can't rely on empty arrays here.
    EXPECT_TRUE(TessellateOutlines(generator, vertices, indices));
    ASSERT_EQ(vertices.size(), 1u);
    EXPECT_EQ(vertices[0], Vector2f(1, 2));
    ASSERT_EQ(indices.size(), 1u);
    EXPECT_EQ(indices[0], 42);

    OutlineReportCapture capture;
    // An index past the end gives back an empty path and a report instead of stopping the program.
    EXPECT_TRUE(GetOutline(generator, 0).m_Vertices.empty());
    EXPECT_NE(OutlineReportCapture::Text().find("GetOutline"), std::string::npos);
}

TEST(GenerateOutlines, RectSpansEveryOutlinesClampedBounds)
{
    // Two blocks; offset 1 pushes the left one past the image edge, where
    // its bounds stop.
    const RgbaImage image = ImageFromText({
        "##.......",
        "##.......",
        ".........",
        ".....##..",
        ".....##..",
        ".........",
    });
    OutlineGenerator generator;
    ASSERT_TRUE(Generate(generator, image, 0, 0, 0, kOutlineModeFarthestPoint, 0.0f, 1.0f));
    ASSERT_EQ(generator.GetOutlineCount(), 2);
    Rectf rect;
    // The left block's corner moves to -0.707 and is clamped to 0; without the clamp x would be
    // -0.707 and the width 8.414. The right block ends at column 7 and row 5, and its moved corner
    // still fits in the 9 x 6 image. These bounds are fractional, although the region table
    // expects whole vertices with the same mode and offset.
    ASSERT_TRUE(GetOutlinesRect(generator, rect));
    // Corners move by the unit bisector, (0.707, 0.707) at a square corner:
    // right block reaches 7.707 and 5.707.
    EXPECT_FLOAT_EQ(rect.x, 0.0f);
    EXPECT_FLOAT_EQ(rect.y, 0.0f);
    EXPECT_NEAR(rect.width, 7.0f + std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(rect.height, 5.0f + std::sqrt(0.5f), 1e-5f);
}

double TriangleArea(const dynamic_array<Vector2f>& vertices, const dynamic_array<std::int32_t>& indices)
{
    double area = 0.0;
    // Written as t + 2 < size because size - 2 would wrap round for an empty array.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        const Vector2f a = vertices[indices[t]];
        const Vector2f b = vertices[indices[t + 1]];
        const Vector2f c = vertices[indices[t + 2]];
        // Half the size of the cross product of two edges: (1, 1), (3, 1), (3, 3) gives |2 * 2 - 0
        // * 2| / 2 = 2. Taking the absolute value per triangle ignores winding, and overlapping
        // triangles are counted twice, so they can't cancel out and hide an error.
        area += std::fabs(double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x)) * 0.5;
    }
    return area;
}

TEST(TessellateOutlines, TrianglesCoverTheOutlinesAndShareVertices)
{
    struct TessCase
    {
        const char* name;
        RgbaImage image;
        double area;
        std::size_t vertices;
        std::size_t triangles;
    };
    // A simple polygon of n corners gives n - 2 triangles, and each hole adds two: the L has 6 - 2
    // = 4, the ring 8 - 2 + 2 = 8. The L covers 13, not its 12 pixels, since the diagonal across
    // its inner corner adds a triangle of 2 * 1 / 2 = 1.
    const TessCase cases[] = {
        {"2x2 block", ImageFromText(kBlock2x2), 4.0, 4, 2},
        // 144 - 16; the two squares' 8 corners, cut into a band of triangles.
        {"ring with hole", RingImage(2, 12, 6), 128.0, 8, 8},
        {"L", ImageFromText(kLShape), 13.0, 6, 4},
    };
    for (const TessCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        OutlineGenerator generator;
        ASSERT_TRUE(Generate(generator, c.image, 0, kOutlineKeepHoles, 0, kOutlineModeFarthestPoint, 0.0f, 0.0f));
        dynamic_array<Vector2f> vertices;
        dynamic_array<std::int32_t> indices;
        vertices.push_back(Vector2f(-5, -5)); // cleared first
        ASSERT_TRUE(TessellateOutlines(generator, vertices, indices));
        EXPECT_EQ(vertices.size(), c.vertices);
        EXPECT_EQ(indices.size(), 3 * c.triangles);
        EXPECT_DOUBLE_EQ(TriangleArea(vertices, indices), c.area);
        for (std::int32_t index : indices)
            ASSERT_LT(static_cast<std::size_t>(index), vertices.size());
        // Compares each pair once; a corner used by several triangles must appear as one vertex
        // with a repeated index.
        for (std::size_t i = 0; i < vertices.size(); ++i)
        {
            for (std::size_t j = i + 1; j < vertices.size(); ++j)
                EXPECT_FALSE(vertices[i] == vertices[j]) << i << " and " << j << " not shared";
        }
    }
}
// A lookup has to search neighbouring cells, as 0.000019 and 0.000021 are only 2e-6 apart but in
// different cells. It must also measure the distance, since 1.5e-5 is less than a cell's width and
// still too far. The far-off points divided by the cell size reach about 1.5e35, well beyond a
// 64-bit integer.
TEST(OutlineVertexSharing, ReusesTheFirstVertexCloserThan1e5)
{
    // Cells are 2e-5 wide: 0.00002 starts one, so the pairs around it sit in
    // neighbouring cells.
    const struct
    {
        const char* name;
        std::vector<Vector2f> points;
        // The index expected for each point in turn; a repeated number means that an earlier
        // vertex was reused.
        std::vector<std::int32_t> indices;
    } cases[] = {
        {"exact repeat", {{3, 4}, {3, 4}}, {0, 0}},
        {"across a cell edge", {{0.000019f, 1}, {0.000021f, 1}}, {0, 0}},
        {"x close, y apart", {{1, 1}, {1, 1.00005f}}, {0, 1}},
        {"1.5e-5 apart", {{5, 5}, {5.000015f, 5}}, {0, 1}},
        // The third lies within 1e-5 of both: the first output vertex wins.
        {"two candidates", {{7, 7}, {7.000016f, 7}, {7.000008f, 7}}, {0, 1, 0}},
        {"two candidates, other order", {{7.000016f, 7}, {7, 7}, {7.000008f, 7}}, {0, 1, 0}},
        {"far off", {{3e30f, -3e30f}, {3e30f, -3e30f}, {-3e30f, 3e30f}}, {0, 0, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OutlineVertexSharing sharing(c.points.size());
        dynamic_array<Vector2f> vertices;
        std::vector<std::int32_t> indices;
        for (const Vector2f& p : c.points)
            indices.push_back(sharing.FindOrAdd(vertices, p));
        EXPECT_EQ(indices, c.indices);
    }
}
} // namespace
