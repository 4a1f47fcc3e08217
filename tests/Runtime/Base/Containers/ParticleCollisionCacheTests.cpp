/*
 * Exercises a cache that files collision data under a 64-bit key made from a grid cell and one of
 * six face codes. The first two tests pin the static steps, normal to face code and position to
 * key, and the later ones go through Insert and Find on an instance. Entry and bucket counts show
 * whether an insert added, replaced or grew. The last test captures the log to tell silent
 * refusals from reported ones.
 */
#include "Runtime/Base/Containers/ParticleCollisionCache.h"

#include "Runtime/Base/Strings/MurmurHash.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The face is XORed in after hashing the three cell numbers, so the keys of one cell's six faces
// differ only in their low three bits.
std::uint64_t ExpectedKey(std::int32_t x, std::int32_t y, std::int32_t z, int face)
{
    const std::int32_t cell[3] = {x, y, z};
    return MurmurHash64A(cell, sizeof(cell), 0xDEADBEEF186726FEULL) ^
           static_cast<std::uint64_t>(face);
}

const ParticleCollisionCellData kPlane = {{0.0f, 1.0f, 0.0f, -2.0f}};
} // namespace

TEST(ParticleCollisionCache, FaceCodeFollowsLargestNormalComponent)
{
    // Codes run +x 0, -x 1, +y 2, -y 3, +z 4, -z 5, chosen by the largest magnitude. Ties go to
    // the earlier axis: {1, 1, 0} gives 0 and {0, -1, 1} gives 3. A zero x is not positive, so the
    // zero normal lands on 1.
    struct Case
    {
        Vector3f normal;
        int face;
    } cases[] = {
        {{1, 1, 0}, 0},  {{0, -1, 1}, 3}, {{0, 0, 0}, 1},  {{-2, 1, 1}, 1},
        {{0, 2, -1}, 2}, {{0, 1, 3}, 4},  {{0, 1, -3}, 5}, {{0, 0, -1}, 5},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ParticleCollisionCache::GetFaceCode(c.normal), c.face)
            << c.normal.x << "," << c.normal.y << "," << c.normal.z;
    }
}

TEST(ParticleCollisionCache, KeyHashesCellsFourTimesTallerThanWide)
{
    // Cells round down, not toward zero, and y is divided by four times the cell size: -1.0 / 4 is
    // -0.25, giving cell -1, while 7.9 / (4 * 2) stays in cell 0. The last row uses 2147483520,
    // the largest float below 2^31.
    struct Case
    {
        Vector3f position;
        float cellSize;
        std::int32_t x, y, z;
    } cases[] = {
        {{2.5f, -1.0f, 7.9f}, 1.0f, 2, -1, 7},
        {{-0.5f, 7.9f, 0.0f}, 2.0f, -1, 0, 0},
        {{2147483520.0f, -2147483648.0f, 0.0f}, 1.0f, 2147483520, -536870912, 0},
    };
    for (const Case& c : cases)
    {
        std::uint64_t key = 0;
        ASSERT_TRUE(ParticleCollisionCache::GetCellKey(c.position, {0, 0, 1}, c.cellSize, key));
        EXPECT_EQ(key, ExpectedKey(c.x, c.y, c.z, 4));
    }
}

TEST(ParticleCollisionCache, InsertFindAndReplaceWithinOneCellAndFace)
{
    ParticleCollisionCache cache;
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    // The cell at the origin facing +x is stored like any other.
    EXPECT_TRUE(cache.Insert({0.1f, 0.2f, 0.3f}, {1, 0, 0}, kPlane, 5, 6, 1.0f));

    ParticleCollisionCellData value = {};
    int first = 0, second = 0;
    // A different point with a longer, tilted normal still hits, because both reduce to cell (0,
    // 0, 0) and face 0.
    ASSERT_TRUE(cache.Find({0.9f, 3.9f, 0.0f}, {2, 1, 0}, 1.0f, value, first, second));
    EXPECT_EQ(value.values[3], -2.0f);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 6);

    ParticleCollisionCellData untouched = {{9, 9, 9, 9}};
    int a = -1, b = -1;
    // Each miss changes one part of the key: the face, then the y cell (4.0 / 4 is 1), then the x
    // cell (-0.5 rounds down to -1). The outputs must keep their earlier values.
    EXPECT_FALSE(cache.Find({0.5f, 0.5f, 0.5f}, {-1, 0, 0}, 1.0f, untouched, a, b));
    EXPECT_FALSE(cache.Find({0.5f, 4.0f, 0.5f}, {1, 0, 0}, 1.0f, untouched, a, b));
    EXPECT_FALSE(cache.Find({-0.5f, 0.5f, 0.5f}, {1, 0, 0}, 1.0f, untouched, a, b));
    EXPECT_EQ(untouched.values[0], 9.0f);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);

    const ParticleCollisionCellData other = {{1, 0, 0, 4}};
    EXPECT_TRUE(cache.Insert({0.5f, 0.5f, 0.5f}, {1, 0, 0}, other, 7, 8, 1.0f));
    EXPECT_EQ(cache.GetEntryCount(), 1u);
    ASSERT_TRUE(cache.Find({0.1f, 0.2f, 0.3f}, {1, 0, 0}, 1.0f, value, first, second));
    EXPECT_EQ(value.values[3], 4.0f);
    EXPECT_EQ(first, 7);
}

TEST(ParticleCollisionCache, TableKeepsAtMostHalfOfItsBucketsUsed)
{
    ParticleCollisionCache cache;
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_TRUE(
            cache.Insert({static_cast<float>(i), 0.0f, 0.0f}, {0, 1, 0}, kPlane, i, 0, 1.0f));
        EXPECT_LE(cache.GetEntryCount() * 2, cache.GetBucketCount());
    }
    EXPECT_EQ(cache.GetEntryCount(), 100u);
    // 100 entries need at least 200 buckets, so 128 is too few and the table ends at 256.
    EXPECT_EQ(cache.GetBucketCount(), 256u);
    for (int i = 0; i < 100; ++i)
    {
        ParticleCollisionCellData value;
        int first = -1, second = -1;
        // Looking up after the growth shows that entries survive being moved to a larger table.
        ASSERT_TRUE(cache.Find({i + 0.5f, 1.0f, 0.5f}, {0, 1, 0}, 1.0f, value, first, second));
        EXPECT_EQ(first, i);
    }
}

TEST(ParticleCollisionCache, PositionsOutsideTheCellGridAndBadCellSizesAreNotCached)
{
    ParticleCollisionCache cache;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3f outside[] = {
        {2147483648.0f, 0, 0}, {0, 1e30f, 0}, {0, 0, -3e9f}, {inf, 0, 0}, {0, -inf, 0}, {0, 0, nan},
    };
    ParticleCollisionCellData value;
    int first = 0, second = 0;
    {
        // This capture has its own scope so that it ends before the next one starts.
        LogTypeCapture log;
        for (const Vector3f& p : outside)
        {
            EXPECT_FALSE(cache.Insert(p, {1, 0, 0}, kPlane, 1, 2, 1.0f));
            EXPECT_FALSE(cache.Find(p, {1, 0, 0}, 1.0f, value, first, second));
        }
        EXPECT_TRUE(log.Messages().empty());
    }
    LogTypeCapture log;
    for (float cellSize : {0.0f, -1.0f, nan})
    {
        EXPECT_FALSE(cache.Insert({1, 1, 1}, {1, 0, 0}, kPlane, 1, 2, cellSize));
        EXPECT_FALSE(cache.Find({1, 1, 1}, {1, 0, 0}, cellSize, value, first, second));
    }
    // Three bad sizes, each tried with Insert and Find, make six reports.
    EXPECT_EQ(log.Messages().size(), 6u);
    EXPECT_EQ(cache.GetEntryCount(), 0u);
}
