// The camera-facing strip builder on its own: view-space positions, the side
// offset, widths, uv, colours from two colours or the five-colour table, and
// the box of the input points.
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Camera/LineRenderer/LineStrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct BuiltStrip
{
    std::vector<StripVertex> vertices;
    MinMaxBox box;
};

BuiltStrip Build(LineParameters params, const std::vector<Vector3f>& points)
{
    BuiltStrip built;
    built.vertices.resize(points.size() * 2);
    params.outVertices = built.vertices.data();
    params.outBox = &built.box;
    BuildLineStrip(params, points.data(), int(points.size()));
    return built;
}

void ExpectPosition(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
}

// The table lookup as a per-channel formula: a + ((b - a) f >> 8), the shift
// rounding towards minus infinity.
std::uint8_t ReferenceMix(std::uint8_t a, std::uint8_t b, int f)
{
    return std::uint8_t(int(a) + ((int(b) - int(a)) * f >> 8));
}

TEST(LineStrip, TwoPointsAlongTheViewRayCollapseOntoTheLine)
{
    const BuiltStrip strip = Build(LineParameters(), {Vector3f(0, 0, 1), Vector3f(0, 0, 2)});
    ExpectPosition(strip.vertices[0].position, Vector3f(0, 0, 1));
    ExpectPosition(strip.vertices[1].position, Vector3f(0, 0, 1));
    ExpectPosition(strip.vertices[2].position, Vector3f(0, 0, 2));
    ExpectPosition(strip.vertices[3].position, Vector3f(0, 0, 2));
}

TEST(LineStrip, WidthsGoLinearlyAndUvRunsAlongTheStrip)
{
    LineParameters params;
    params.startWidth = 1.0f;
    params.endWidth = 0.0f;
    // Across the view at depth 5: the side is along y.
    const BuiltStrip strip = Build(params, {Vector3f(-1, 0, 5), Vector3f(0, 0, 5), Vector3f(1, 0, 5)});
    const float halfWidths[3] = {0.5f, 0.25f, 0.0f};
    const float ts[3] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const StripVertex& left = strip.vertices[2 * i];
        const StripVertex& right = strip.vertices[2 * i + 1];
        EXPECT_FLOAT_EQ(std::fabs(left.position.y - right.position.y) * 0.5f, halfWidths[i]);
        EXPECT_FLOAT_EQ(left.position.x, right.position.x);
        EXPECT_FLOAT_EQ(left.position.z, 5.0f);
        EXPECT_FLOAT_EQ(right.position.z, 5.0f);
        EXPECT_FLOAT_EQ(left.uv.x, ts[i]);
        EXPECT_FLOAT_EQ(left.uv.y, 1.0f);
        EXPECT_FLOAT_EQ(right.uv.x, ts[i]);
        EXPECT_FLOAT_EQ(right.uv.y, 0.0f);
    }
    // The side of p x d for p = (-1, 0, 5), d = (-1, 0, 0) points to -y.
    EXPECT_FLOAT_EQ(strip.vertices[0].position.y, 0.5f);
    EXPECT_FLOAT_EQ(strip.vertices[1].position.y, -0.5f);
}

TEST(LineStrip, PointsGoThroughTheCameraMatrixButTheBoxHoldsThemAsGiven)
{
    LineParameters params;
    params.cameraMatrix.SetTranslate(Vector3f(10, 20, 30));
    const std::vector<Vector3f> points = {Vector3f(1, -2, 3), Vector3f(-4, 5, 0), Vector3f(2, 2, -6)};
    const BuiltStrip strip = Build(params, points);
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f mid = (strip.vertices[2 * i].position + strip.vertices[2 * i + 1].position) * 0.5f;
        ExpectPosition(mid, points[std::size_t(i)] + Vector3f(10, 20, 30));
    }
    EXPECT_EQ(strip.box.m_Min, Vector3f(-4, -2, -6));
    EXPECT_EQ(strip.box.m_Max, Vector3f(2, 5, 3));
}

TEST(LineStrip, APointWithoutASideStaysOnTheLine)
{
    // The last point repeats the last segment's direction; a point at the
    // camera has no side at all and must not become NaN.
    const BuiltStrip strip = Build(LineParameters(), {Vector3f(1, 0, 5), Vector3f(0, 0, 0)});
    for (const StripVertex& vertex : strip.vertices)
        EXPECT_FALSE(std::isnan(vertex.position.x) || std::isnan(vertex.position.y));
    ExpectPosition(strip.vertices[2].position, Vector3f(0, 0, 0));
}

TEST(LineStrip, TwoColoursMixPerChannelAndPack)
{
    LineParameters params;
    params.m_StartColor = ColorRGBA32(255, 0, 0, 255);
    params.m_EndColor = ColorRGBA32(0, 0, 255, 255);
    const BuiltStrip strip = Build(params, {Vector3f(-1, 0, 5), Vector3f(0, 0, 5), Vector3f(1, 0, 5)});
    EXPECT_EQ(strip.vertices[0].color, ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(strip.vertices[2].color, ColorRGBA32(128, 0, 128, 255));
    EXPECT_EQ(strip.vertices[3].color, ColorRGBA32(128, 0, 128, 255));
    EXPECT_EQ(strip.vertices[5].color, ColorRGBA32(0, 0, 255, 255));
}

TEST(LineStrip, TheColourTableMixesTwoEntriesByTheKeysFraction)
{
    const ColorRGBA32 table[kStripColorTableSize] = {ColorRGBA32(10, 200, 30, 255), ColorRGBA32(0, 255, 90, 0),
                                                     ColorRGBA32(255, 0, 91, 255), ColorRGBA32(7, 7, 7, 7),
                                                     ColorRGBA32(255, 255, 255, 0)};
    // Every entry and fraction, with the low byte that is ignored.
    for (std::uint32_t index = 0; index < 4; ++index)
    {
        for (int f = 0; f < 256; f += 5)
        {
            const std::uint32_t key = (index << 16) | (std::uint32_t(f) << 8) | 0x7Fu;
            const ColorRGBA32& a = table[index];
            const ColorRGBA32& b = table[index + 1];
            const ColorRGBA32 expected(ReferenceMix(a.r, b.r, f), ReferenceMix(a.g, b.g, f),
                                       ReferenceMix(a.b, b.b, f), ReferenceMix(a.a, b.a, f));
            ASSERT_EQ(LookupStripColorTable(table, key), expected) << "index " << index << " f " << f;
        }
    }
    // The middle of a strip: key 131071 is colour 1 mixed towards colour 2 by 255/256.
    LineParameters params;
    params.colorTable = table;
    const BuiltStrip strip = Build(params, {Vector3f(-1, 0, 5), Vector3f(0, 0, 5), Vector3f(1, 0, 5)});
    EXPECT_EQ(strip.vertices[2].color, LookupStripColorTable(table, 131071));
    EXPECT_EQ(strip.vertices[2].color, ColorRGBA32(254, 0, 90, 254));
    EXPECT_EQ(strip.vertices[0].color, table[0]);
}

TEST(LineStrip, PointCopiesUpTo165StayOnTheStack)
{
    EXPECT_EQ(StripPointBuffer::kStackPoints, 165);
    StripPointBuffer small(165);
    EXPECT_FALSE(small.IsOnHeap());
    StripPointBuffer large(166);
    EXPECT_TRUE(large.IsOnHeap());
    large.data()[165] = Vector3f(1, 2, 3);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small.data()) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.data()) % 16, 0u);
}
} // namespace
