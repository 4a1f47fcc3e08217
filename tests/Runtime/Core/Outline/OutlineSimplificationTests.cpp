// Simplification of one outline: the cost-driven removal (counts, growth
// only, the work list after a removal, the crossing test), clipping, and
// farthest-point insertion; the automatic detail.
#include "tests/Runtime/Core/Outline/OutlineTestSupport.h"

#include "Runtime/Core/Outline/Internal/OutlineSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
typedef std::vector<std::pair<float, float>> PointList;

// A path as the tracer leaves it, with bounds far away so clipping keeps it.
OutlinePath MakePath(const PointList& points, std::int32_t kind = kOutlineOuter)
{
    OutlinePath path;
    for (const auto& [x, y] : points)
    {
        OutlineVertex v;
        v.x = x;
        v.y = y;
        path.m_Vertices.push_back(v);
    }
    path.m_SavedVertices = path.m_Vertices;
    path.m_Kind = kind;
    path.m_ImageWidth = 1000;
    path.m_ImageHeight = 1000;
    path.m_MinX = -1000.0f;
    path.m_MinY = -1000.0f;
    path.m_MaxX = 1000.0f;
    path.m_MaxY = 1000.0f;
    return path;
}

// spikes points at radius 10 and as many at radius 6, positive area.
PointList Star(int spikes)
{
    PointList points;
    for (int k = 0; k < 2 * spikes; ++k)
    {
        const double angle = 3.14159265358979 * k / spikes;
        const double r = k % 2 == 0 ? 10.0 : 6.0;
        points.emplace_back(static_cast<float>(20 + r * std::cos(angle)), static_cast<float>(20 + r * std::sin(angle)));
    }
    return points;
}

PointList RegularPolygon(int n)
{
    PointList points;
    for (int k = 0; k < n; ++k)
    {
        const double angle = 2 * 3.14159265358979 * k / n;
        points.emplace_back(static_cast<float>(20 + 10 * std::cos(angle)), static_cast<float>(20 + 10 * std::sin(angle)));
    }
    return points;
}

double DistanceToBoundary(const dynamic_array<OutlineVertex>& polygon, const OutlineVertex& p)
{
    double best = 1e30;
    for (std::size_t i = 0; i < polygon.size(); ++i)
        best = std::min(best, double(DistanceToOutlineSegment(p, polygon[i], polygon[(i + 1) % polygon.size()])));
    return best;
}

TEST(CostDrivenSimplification, EndsOneBelowTheTargetNeverBelowFourAndOnlyGrows)
{
    struct CountCase
    {
        const char* name;
        PointList points;
        float detail;
        int minCount;
        int maxCount;
    };
    const CountCase cases[] = {
        // 20 vertices at detail 0.5: target 10, ends at 9.
        {"star, target 10", Star(10), 0.5f, 9, 9},
        {"star, detail 1", Star(10), 1.0f, 4, 9},
        {"star, detail 0 still removes one", Star(10), 0.0f, 19, 19},
        // Convex only: every removal moves two neighbours out.
        {"30-gon, target 15", RegularPolygon(30), 0.5f, 14, 14},
        {"dented pentagon", {{0, 0}, {4, 0}, {4, 4}, {2, 2}, {0, 4}}, 1.0f, 4, 4},
        {"four vertices stay", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 1.0f, 4, 4},
    };
    for (const CountCase& c : cases)
    {
        for (std::int32_t kind : {kOutlineOuter, kOutlineHole})
        {
            SCOPED_TRACE(std::string(c.name) + (kind == kOutlineHole ? " (hole)" : ""));
            PointList points = c.points;
            // A hole winds the other way.
            if (kind == kOutlineHole)
                std::reverse(points.begin(), points.end());
            OutlinePath path = MakePath(points, kind);
            path.SimplifyOutline(kOutlineModeCostDriven, c.detail);
            const int count = static_cast<int>(path.m_Vertices.size());
            EXPECT_GE(count, c.minCount);
            EXPECT_LE(count, c.maxCount);
            // Growth only: the signed area never falls, and every original
            // vertex stays inside or on the simplified outline.
            EXPECT_GE(SignedArea(path.m_Vertices), SignedArea(path.m_SavedVertices) - 1e-3);
            for (const OutlineVertex& v : path.m_SavedVertices)
            {
                const bool inside = PolygonContains(path.m_Vertices, v.x, v.y);
                EXPECT_TRUE(inside == (kind == kOutlineOuter) || DistanceToBoundary(path.m_Vertices, v) < 1e-3)
                    << v.x << "," << v.y;
            }
        }
    }
}

// One pass of the removal loop as SimplifyOutline runs it on a fresh path.
void ComputeAllCosts(OutlinePath& path)
{
    const int n = static_cast<int>(path.m_Vertices.size());
    for (int i = 0; i < n; ++i)
    {
        path.ComputeVertexNormal(i);
        path.ComputeVertexSide(i);
    }
    for (int i = 0; i < n; ++i)
    {
        if (path.m_Vertices[i].side < 1)
            path.ComputeBumpRemovalCost(i);
        else
            path.ComputeDentRemovalCost(i);
    }
}

std::vector<std::int32_t> SortedWorkList(const OutlinePath& path)
{
    std::vector<std::int32_t> list(path.m_WorkList.begin(), path.m_WorkList.end());
    std::sort(list.begin(), list.end());
    return list;
}

TEST(RemoveCheapestVertex, QueuesTheFormerNeighboursOfADentAtTheirNewIndices)
{
    // The notch (4, 7) in the bottom edge is the cheapest: dropping it adds
    // the triangle (6, 8), (4, 7), (2, 8).
    OutlinePath path = MakePath({{0, 0}, {8, 0}, {8, 8}, {6, 8}, {4, 7}, {2, 8}, {0, 8}});
    ComputeAllCosts(path);
    ASSERT_EQ(path.FindCheapestVertex(), 4);
    ASSERT_EQ(path.m_Vertices[4].side, 1);
    EXPECT_FLOAT_EQ(path.m_Vertices[4].removalCost, 4.0f);

    ASSERT_TRUE(path.RemoveCheapestVertex());
    ASSERT_EQ(path.m_Vertices.size(), 6u);
    EXPECT_EQ(path.m_Vertices[4].x, 2.0f);
    // (6, 8) stays at 3; (2, 8) moved down from 5 to 4.
    EXPECT_EQ(SortedWorkList(path), (std::vector<std::int32_t>{3, 4}));
    EXPECT_FLOAT_EQ(path.m_Vertices[3].accumulatedCost, 4.0f);
    EXPECT_FLOAT_EQ(path.m_Vertices[4].accumulatedCost, 4.0f);
}

TEST(RemoveCheapestVertex, MovesABumpsNeighboursOutUntilTheirLinePassesIt)
{
    // (A regular octagon would do nothing: its neighbours' normals meet at
    // a right angle.)
    OutlinePath path = MakePath(RegularPolygon(12));
    ComputeAllCosts(path);
    const int i = path.FindCheapestVertex();
    ASSERT_GE(i, 0);
    ASSERT_EQ(path.m_Vertices[i].side, -1);
    const OutlineVertex removed = path.m_Vertices[i];
    const double areaBefore = SignedArea(path.m_Vertices);

    ASSERT_TRUE(path.RemoveCheapestVertex());
    ASSERT_EQ(path.m_Vertices.size(), 11u);
    const int n = 11;
    const OutlineVertex& p = path.m_Vertices[(i + n - 1) % n];
    const OutlineVertex& q = path.m_Vertices[i % n];
    // The removed vertex lies on the new edge between its moved neighbours.
    EXPECT_NEAR(DistanceToOutlineSegment(removed, p, q), 0.0f, 1e-4f);
    EXPECT_GT(SignedArea(path.m_Vertices), areaBefore);
    // Two on each side, shifted past the removed index.
    std::vector<std::int32_t> expected;
    for (int offset : {-2, -1, 1, 2})
    {
        const int index = (i + offset + 12) % 12;
        expected.push_back(index > i ? index - 1 : index);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedWorkList(path), expected);
}

TEST(SegmentCrossesOutline, FindsCrossingsButNotSharedEndpointsOrParallels)
{
    const OutlinePath square = MakePath({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    const struct
    {
        const char* name;
        float ax, ay, bx, by;
        bool crosses;
    } cases[] = {
        {"straight through", -1, 2, 5, 2, true},
        {"inside", 1, 1, 3, 3, false},
        {"from a corner out through the far side", 4, 0, 2, 6, true},
        {"through a corner", 5, -1, 3, 1, true},
        {"along an edge", 1, 0, 3, 0, false},
        {"outside", 5, 5, 6, 7, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(square.SegmentCrossesOutline(c.ax, c.ay, c.bx, c.by), c.crosses) << c.name;
}

TEST(ClipOutlineToBounds, CutsEdgesAtTheBoundsLines)
{
    const struct
    {
        const char* name;
        PointList points;
        double area;
        std::size_t count;
    } cases[] = {
        {"square beyond every side", {{-1, -1}, {12, -1}, {12, 12}, {-1, 12}}, 100.0, 4},
        // The tip beyond x = 10 is cut at y = 4.667 and 7.333.
        {"triangle tip", {{2, 2}, {14, 6}, {2, 10}}, 48.0 - 16.0 / 3.0, 4},
        // Vertical edges through y = 10 have no finite slope.
        {"tall rectangle", {{2, 2}, {6, 2}, {6, 14}, {2, 14}}, 32.0, 4},
        {"inside", {{1, 1}, {3, 1}, {2, 3}}, 2.0, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OutlinePath path = MakePath(c.points);
        path.m_MinX = 0.0f;
        path.m_MinY = 0.0f;
        path.m_MaxX = 10.0f;
        path.m_MaxY = 10.0f;
        path.ClipOutlineToBounds();
        EXPECT_EQ(path.m_Vertices.size(), c.count);
        EXPECT_NEAR(SignedArea(path.m_Vertices), c.area, 1e-4);
        for (const OutlineVertex& v : path.m_Vertices)
        {
            EXPECT_TRUE(v.x >= 0.0f && v.x <= 10.0f && v.y >= 0.0f && v.y <= 10.0f) << v.x << "," << v.y;
        }
    }
}

TEST(FarthestPointSimplification, KeepsTheTargetCountInSavedOrder)
{
    const struct
    {
        float detail;
        std::size_t count;
    } cases[] = {
        {0.0f, 12}, {0.5f, 6}, {0.75f, 4}, {1.0f, 4}, {-3.0f, 12},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.detail);
        OutlinePath path = MakePath(RegularPolygon(12));
        path.SimplifyOutline(kOutlineModeFarthestPoint, c.detail);
        ASSERT_EQ(path.m_Vertices.size(), c.count);
        std::size_t next = 0;
        for (const OutlineVertex& v : path.m_Vertices)
        {
            while (next < path.m_SavedVertices.size() &&
                   !(path.m_SavedVertices[next].x == v.x && path.m_SavedVertices[next].y == v.y))
                ++next;
            ASSERT_LT(next, path.m_SavedVertices.size()) << "not a saved vertex in saved order";
            ++next;
        }
    }

    const OutlinePath path = MakePath(RegularPolygon(12));
    const OutlineRange empty = path.FindFarthestInRange(3, 3);
    EXPECT_EQ(empty.farthest, -1);
    EXPECT_EQ(empty.count, 0);
    // Wrapping from 10 to 2 walks 10, 11, 0, 1; 0 lies farthest from the chord.
    const OutlineRange wrapped = path.FindFarthestInRange(10, 2);
    EXPECT_EQ(wrapped.count, 4);
    EXPECT_EQ(wrapped.farthest, 0);
}

TEST(ComputeAutomaticDetail, WeighsNetAreaAgainstVertexCounts)
{
    dynamic_array<OutlinePath> paths;
    paths.push_back(MakePath(RegularPolygon(10)));
    paths.push_back(MakePath(RegularPolygon(4), kOutlineHole));
    // Vertex weight 8 + 2: 1 - 0.00040690103 * 900 / 10.
    EXPECT_NEAR(ComputeAutomaticDetail(paths, 900.0f), 0.96337891f, 1e-6f);
    EXPECT_EQ(ComputeAutomaticDetail(paths, 1e6f), 0.0f);
    EXPECT_EQ(ComputeAutomaticDetail(paths, -50.0f), 1.0f);
    EXPECT_EQ(ComputeAutomaticDetail(dynamic_array<OutlinePath>(), 0.0f), 0.0f);
}
} // namespace
