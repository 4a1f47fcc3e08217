/*
 * Checks strip-to-triangle conversion against exact index lists, and a guarded reciprocal against
 * exact values. A caller of the pointer converters counts the triangles first and provides room
 * for three indices per triangle. The appending form grows the vector itself and takes 16-bit or
 * 32-bit targets.
 */
#include "Runtime/Base/Math/Geometry/TriangleStrip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(TriangleStrip, ParityFollowsStripPositionAndDegeneratesAreDropped)
{
    // Candidate i is entries i to i + 2, and odd candidates swap their first two to keep the
    // winding. In {0, 1, 2, 2, 3, 4} candidates 1 and 2 repeat an index and are dropped, so
    // candidate 3 gives 3, 2, 4.
    struct Case
    {
        std::vector<std::uint16_t> strip;
        std::vector<std::uint16_t> triangles;
    } cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {{0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}},
        {{0, 1, 2, 2, 2, 3, 4}, {0, 1, 2, 2, 3, 4}},
        {{5, 6, 7, 8, 9}, {5, 6, 7, 7, 6, 8, 7, 8, 9}},
        {{0, 1}, {}},
        {{4, 4, 4}, {}},
        {{}, {}},
        {{1, 2, 1, 3}, {1, 2, 3}}, // only the odd candidate survives
    };
    for (const Case& c : cases)
    {
        const std::size_t count = CountTrianglesInStrip(c.strip.data(), c.strip.size());
        ASSERT_EQ(count * 3, c.triangles.size());

        // One guard entry past the end checks nothing more is written.
        std::vector<std::uint16_t> out16(count * 3 + 1, 0xBEEF);
        ConvertStripToTriangles(c.strip.data(), c.strip.size(), out16.data());
        EXPECT_EQ(out16.back(), 0xBEEF);
        out16.pop_back();
        EXPECT_EQ(out16, c.triangles);

        std::vector<std::uint32_t> out32(count * 3 + 1, 0xDEADBEEF);
        ConvertStripToTriangles32(c.strip.data(), c.strip.size(), out32.data());
        EXPECT_EQ(out32.back(), 0xDEADBEEFu);
        for (std::size_t i = 0; i < count * 3; ++i)
            EXPECT_EQ(out32[i], c.triangles[i]);
    }
}

TEST(TriangleStrip, AppendGrowsTheTailOnly)
{
    std::vector<std::uint32_t> indices = {100, 101, 102};
    // 65535 is an ordinary index here, not a strip restart.
    const std::uint16_t strip[] = {0, 1, 2, 3, 65535};
    AppendStripAsTriangles(strip, 5, indices);
    const std::vector<std::uint32_t> expected = {100, 101, 102, 0, 1, 2, 2, 1, 3, 2, 3, 65535};
    EXPECT_EQ(indices, expected);
    // Two entries form no triangle, so the tail must stay as it is.
    AppendStripAsTriangles(strip, 2, indices);
    EXPECT_EQ(indices.size(), expected.size());

    std::vector<std::uint16_t> shortIndices = {7};
    AppendStripAsTriangles(strip, 4, shortIndices);
    EXPECT_EQ(shortIndices, (std::vector<std::uint16_t>{7, 0, 1, 2, 2, 1, 3}));
}

TEST(TriangleStrip, SafeReciprocal)
{
    EXPECT_EQ(SafeReciprocal(0.5f), 2.0f);
    EXPECT_EQ(SafeReciprocal(1e-6f), 1.0f);
    // The cut-off is inclusive: 1e-5 itself still yields 1.
    EXPECT_EQ(SafeReciprocal(1e-5f), 1.0f);
    EXPECT_EQ(SafeReciprocal(-4.0f), 1.0f);
    EXPECT_EQ(SafeReciprocal(0.0f), 1.0f);
}
