/*
 * Checks that welding merges vertices with equal positions, renumbers the triangle indices to
 * match and reports where each old vertex went. Survivors keep the order in which they were first
 * seen. A false result means that vertices and indices were left untouched, whether there was
 * nothing to weld or the input was unusable.
 */
#include "Runtime/Base/Math/Geometry/WeldVertices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
typedef std::vector<Vector3f> Vertices;
typedef std::vector<std::uint16_t> Indices;
} // namespace

TEST(WeldCollisionVertices, SharedPositionsBecomeOneVertexAndTrianglesFollow)
{
    // Two triangles of a quad stored with its diagonal's corners twice.
    Vertices vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    // The indices simply count up, so after the weld they equal the remap: old vertex 3 joins 2,
    // old 4 moves down to 3 and old 5 joins 0.
    Indices indices = {0, 1, 2, 3, 4, 5};
    Indices remap;
    ASSERT_TRUE(WeldCollisionVertices(vertices, indices, remap));
    EXPECT_EQ((Vertices{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), vertices);
    EXPECT_EQ((Indices{0, 1, 2, 2, 3, 0}), indices);
    EXPECT_EQ((Indices{0, 1, 2, 2, 3, 0}), remap);
}

TEST(WeldCollisionVertices, NothingChangesWithoutDuplicatesOnEmptyMeshesAndOnBadInput)
{
    struct Case
    {
        Vertices vertices;
        Indices indices;
    } cases[] = {
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}},
        // Positions one float step apart stay apart.
        {{{1, 2, 3}, {1, 2, 3.0000005f}, {1, 2.0000002f, 3}}, {2, 1, 0}},
        {{}, {}},
        // Duplicates, but an index past the last vertex.
        {{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}}, {0, 1, 3}},
        // More vertices than 16-bit indices reach.
        {Vertices(65537, Vector3f(0, 0, 0)), {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        Vertices vertices = c.vertices;
        Indices indices = c.indices;
        // Its contents after a false result are not checked, so callers get no promise about them.
        Indices remap;
        EXPECT_FALSE(WeldCollisionVertices(vertices, indices, remap)) << c.vertices.size();
        EXPECT_EQ(c.vertices, vertices);
        EXPECT_EQ(c.indices, indices);
    }
}

TEST(WeldCollisionVertices, LargeMeshMatchesAFirstSeenReference)
{
    // 3000 vertices over 700 positions: many share buckets and chains.
    Vertices vertices;
    for (unsigned i = 0; i < 3000; ++i)
    {
        // 7919 and 700 share no factor, so the first 700 steps visit every position once and the
        // rest are duplicates spread over the whole list.
        const unsigned p = (i * 7919u) % 700u;
        vertices.push_back(Vector3f(static_cast<float>(p % 10), static_cast<float>(p / 10 % 10),
                                    static_cast<float>(p / 100) * 0.5f));
    }
    Indices indices;
    for (unsigned i = 0; i < 3000; ++i)
        indices.push_back(static_cast<std::uint16_t>((i * 31u) % 3000u));

    Vertices expectedVertices;
    Indices expectedRemap;
    for (const Vector3f& v : vertices)
    {
        // A plain linear search for the first equal vertex; it is slow but has no hashing to get
        // wrong, so its numbering can serve as the reference.
        std::size_t k = 0;
        while (k < expectedVertices.size() && !(expectedVertices[k] == v))
            ++k;
        if (k == expectedVertices.size())
            expectedVertices.push_back(v);
        expectedRemap.push_back(static_cast<std::uint16_t>(k));
    }
    Indices expectedIndices;
    for (std::uint16_t index : indices)
        expectedIndices.push_back(expectedRemap[index]);

    Indices remap;
    ASSERT_TRUE(WeldCollisionVertices(vertices, indices, remap));
    EXPECT_EQ(700u, vertices.size());
    EXPECT_EQ(expectedVertices, vertices);
    EXPECT_EQ(expectedRemap, remap);
    EXPECT_EQ(expectedIndices, indices);
}
