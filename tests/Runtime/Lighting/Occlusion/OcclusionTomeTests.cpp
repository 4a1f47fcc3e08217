// Our occlusion layer's tome reader against hand-written tomes and foreign,
// truncated and garbled blocks.
#include "Platform/Umbra/OcclusionTome.h"

#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Runs the tome reader, its accessors, the query and the writer on plain byte vectors, without the
// engine's module in between. Load wraps the raw pointer in a TomePtr so that accepted tomes are
// freed when a test ends, even after a failed assertion. One test reads a good tome and rebuilds
// the same bytes with the writer; the other derives broken variants from that tome with PutU32 and
// adds pseudo-random blocks, expecting null and an invalid status for each.
struct TomeDeleter
{
    void operator()(OcclusionLayer::Tome* tome) const { OcclusionLayer::FreeTome(tome); }
};
using TomePtr = std::unique_ptr<OcclusionLayer::Tome, TomeDeleter>;

TomePtr Load(const std::vector<std::uint8_t>& bytes, OcclusionLayer::TomeStatus& status)
{
    // A refused tome gives an empty TomePtr, and unique_ptr does not call its deleter on null.
    return TomePtr(OcclusionLayer::LoadTome(bytes.data(), bytes.size(), status));
}

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    // Stores the low byte first on any host: the value 2 becomes 02 00 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}
} // namespace

TEST(OcclusionTome, ReadsItsOwnFormat)
{
    const std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/Tome5.hex");
    // A 20-byte header, five objects of 28 bytes each (a user ID and six floats) and three portal
    // IDs of 4 bytes: 20 + 140 + 12 = 172.
    ASSERT_EQ(bytes.size(), 172u);
    OcclusionLayer::TomeStatus status = OcclusionLayer::kTomeInvalid;
    TomePtr tome = Load(bytes, status);
    ASSERT_NE(tome, nullptr);
    EXPECT_EQ(status, OcclusionLayer::kTomeValid);
    EXPECT_EQ(OcclusionLayer::GetObjectCount(tome.get()), 5);
    EXPECT_EQ(OcclusionLayer::GetPortalCount(tome.get()), 3);
    EXPECT_EQ(OcclusionLayer::GetClusterCount(tome.get()), 2);
    std::vector<int> users;
    // Runs one step past both ends. Indices -1 and 5 have no object and answer -1, which frames
    // the five real IDs.
    for (int i = -1; i <= 5; ++i)
        users.push_back(OcclusionLayer::GetObjectUserID(tome.get(), i));
    EXPECT_EQ(users, (std::vector<int>{-1, 0, 1, 5, 1, 7, -1}));
    EXPECT_EQ(OcclusionLayer::GetPortalUserID(tome.get(), 2), 9);
    EXPECT_EQ(OcclusionLayer::GetPortalUserID(tome.get(), 3), -1);
    float min[3], max[3];
    ASSERT_TRUE(OcclusionLayer::GetObjectBounds(tome.get(), 4, min, max));
    EXPECT_EQ(min[0], -1.0f);
    EXPECT_EQ(min[1], 2.0f);
    EXPECT_EQ(max[1], 3.0f);
    // One contiguous block of exactly the bytes read.
    EXPECT_EQ(OcclusionLayer::GetTomeSize(tome.get()), bytes.size());
    EXPECT_EQ(std::memcmp(OcclusionLayer::GetTomeBytes(tome.get()), bytes.data(), bytes.size()), 0);

    // The query hides nothing in view: the shares of any job count cover
    // every object once; a plane keeping y >= 2.5 leaves the last box only.
    std::vector<std::int32_t> all;
    // Six jobs for five objects leave at least one share empty, which covers a count of 0. Joining
    // the shares in job order must give the objects in ascending order.
    for (int job = 0; job < 6; ++job)
    {
        std::vector<std::int32_t> share(5);
        share.resize(std::size_t(OcclusionLayer::QueryVisibleObjects(tome.get(), nullptr, 0, job, 6, share.data())));
        all.insert(all.end(), share.begin(), share.end());
    }
    EXPECT_EQ(all, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    // A point is kept when y - 2.5 is not negative. The last box reaches y = 3, which gives 0.5;
    // the other boxes are all zeros and give -2.5.
    const float above[4] = {0, 1, 0, -2.5f};
    std::vector<std::int32_t> visible(5);
    visible.resize(std::size_t(OcclusionLayer::QueryVisibleObjects(tome.get(), above, 1, 0, 1, visible.data())));
    EXPECT_EQ(visible, (std::vector<std::int32_t>{4}));

    // The writer makes the same bytes.
    const std::int32_t objectUsers[5] = {0, 1, 5, 1, 7};
    float bounds[30] = {};
    const float last[6] = {-1, 2, 0, 1, 3, 1};
    // Six floats per box, so the fifth box starts at 4 * 6 = 24.
    std::memcpy(bounds + 24, last, sizeof(last));
    const std::int32_t portalUsers[3] = {5, 6, 9};
    std::vector<std::uint8_t> written(OcclusionLayer::TomeByteSize(5, 3));
    OcclusionLayer::WriteTome(objectUsers, bounds, 5, portalUsers, 3, 2, written.data());
    EXPECT_EQ(written, bytes);
}

TEST(OcclusionTome, RejectsForeignTruncatedAndGarbledBlocks)
{
    const std::vector<std::uint8_t> good = ReadHexFixture("Fixtures/Tome5.hex");
    std::vector<std::vector<std::uint8_t>> bad;
    bad.push_back({});
    bad.push_back(std::vector<std::uint8_t>(good.begin(), good.begin() + 19));  // header cut
    bad.push_back(std::vector<std::uint8_t>(good.begin(), good.end() - 1));    // last portal cut
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    bad.push_back(longer);                                                      // bytes after the tome
    std::vector<std::uint8_t> version = good;
    PutU32(version, 4, 2);
    bad.push_back(version);
    // Each value replaces one of the three header counts at a time. Times 28 bytes per object,
    // 0x80000000 is a multiple of 2^32 and would come out as 0 in 32-bit arithmetic. The cluster
    // count adds no bytes to a tome, so the block's length cannot expose a bad one.
    for (std::uint32_t huge : {0xFFFFFFFFu, 0x80000000u, 0x00924925u, 1u << 24 | 1u})
    {
        for (std::size_t field : {8u, 12u, 16u})
        {
            std::vector<std::uint8_t> counts = good;
            PutU32(counts, field, huge);
            bad.push_back(counts);
        }
    }
    // The fixed seed gives the same blocks on each run, so a failing index can be reproduced.
    std::mt19937 random(109);
    for (int i = 0; i < 50; ++i)
    {
        std::vector<std::uint8_t> foreign(std::size_t(random() % 400));
        for (std::uint8_t& b : foreign)
            b = std::uint8_t(random());
        bad.push_back(foreign);
    }
    // A foreign block that happens to start like ours.
    std::vector<std::uint8_t> lookalike = good;
    lookalike[3] = 'X';
    bad.push_back(lookalike);
    for (std::size_t i = 0; i < bad.size(); ++i)
    {
        SCOPED_TRACE(i);
        // Starts as valid, so the check also proves that the reader sets the status when it
        // refuses a block.
        OcclusionLayer::TomeStatus status = OcclusionLayer::kTomeValid;
        EXPECT_EQ(Load(bad[i], status), nullptr);
        EXPECT_EQ(status, OcclusionLayer::kTomeInvalid);
    }
    OcclusionLayer::TomeStatus status = OcclusionLayer::kTomeValid;
    EXPECT_EQ(OcclusionLayer::LoadTome(nullptr, 100, status), nullptr);
}
