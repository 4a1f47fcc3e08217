/*
 * Exercises the TLSF heap through its C-style functions over caller-supplied memory, comparing
 * exact block sizes and positions. Apart from the minimum-size test, the cases share a fixture
 * that builds a fresh 64 KiB heap per test. The Walk helper turns the heap's callback walk into a
 * vector in address order, so a test can look at a block and its neighbours by index. TLSFCheck
 * returns 0 for a consistent heap and is called after the steps that split, merge or move blocks.
 * Expected sizes follow from rounding to 8 bytes and an 8-byte header between neighbouring blocks.
 */
#include "Runtime/Base/Memory/Internal/TLSF.h"

#include "MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
struct WalkedBlock
{
    void* data;
    std::size_t size;
    bool used;
};

// Collects the blocks through TLSFWalk's user pointer, which carries the address of the local
// vector. The lambda captures nothing, so it can convert to a plain function pointer. The result
// is a snapshot: later heap calls do not change it.
std::vector<WalkedBlock> Walk(TLSFHeap heap)
{
    std::vector<WalkedBlock> blocks;
    TLSFWalk(
        heap,
        [](void* data, std::size_t size, int used, void* user) {
            static_cast<std::vector<WalkedBlock>*>(user)->push_back({data, size, used != 0});
        },
        &blocks);
    return blocks;
}

// A heap over an area aligned to 64 bytes, so the first block's data sits
// 16 bytes past a 64-byte boundary (6544 % 64 == 16).
class TLSFHeapTest : public ::testing::Test
{
protected:
    static constexpr std::size_t kAreaSize = 64 * 1024;
    void SetUp() override
    {
        // std::aligned_alloc wants a size that is a multiple of the alignment, which 65536 is of
        // 64. Its memory has to go back through std::free, hence the custom deleter instead of
        // unique_ptr's default delete.
        m_Area.reset(static_cast<char*>(std::aligned_alloc(64, kAreaSize)));
        m_Heap = TLSFCreate(m_Area.get(), kAreaSize);
        ASSERT_NE(m_Heap, nullptr);
    }
    struct FreeDeleter
    {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, FreeDeleter> m_Area;
    TLSFHeap m_Heap = nullptr;
};
} // namespace

TEST(TLSF, CreateNeedsAtLeast6576Bytes)
{
    std::vector<char> area(8192);
    {
        ConsoleCapture console;
        EXPECT_EQ(TLSFCreate(area.data(), 6575), nullptr);
        ASSERT_EQ(console.lines().size(), 1u);
        EXPECT_EQ(console.lines()[0], "tlsf_create: Pool size must be at least 6576 bytes.\n");
    }
    TLSFHeap heap = TLSFCreate(area.data(), 6576);
    ASSERT_NE(heap, nullptr);
    std::vector<WalkedBlock> blocks = Walk(heap);
    ASSERT_EQ(blocks.size(), 1u);
    // 6544 bytes lie before the first data pointer and 8 more are needed behind the last block:
    // 6576 - 6544 - 8 = 24, the smallest block there is.
    EXPECT_EQ(blocks[0].size, 24u);
    EXPECT_FALSE(blocks[0].used);
    EXPECT_EQ(blocks[0].data, area.data() + 6544);
    EXPECT_EQ(TLSFCheck(heap), 0);
    EXPECT_NE(TLSFAllocate(heap, 24), nullptr);
    // The 24-byte request took the only block, so even a smaller one finds nothing.
    EXPECT_EQ(TLSFAllocate(heap, 8), nullptr);
}

TEST_F(TLSFHeapTest, BlockSizesAreRoundedToEightWithAMinimumOf24)
{
    const std::pair<std::size_t, std::size_t> cases[] = {{1, 24},    {24, 24},     {25, 32},
                                                         {100, 104}, {1000, 1000}, {1001, 1008}};
    for (auto [request, expected] : cases)
    {
        void* block = TLSFAllocate(m_Heap, request);
        ASSERT_NE(block, nullptr) << request;
        EXPECT_EQ(TLSFBlockSize(block), expected) << request;
    }
    EXPECT_EQ(TLSFBlockSize(nullptr), 0u);
    EXPECT_EQ(TLSFAllocate(m_Heap, 0), nullptr);
    // Zero bytes and 4 GiB are both refused with null rather than rounded to some block size.
    EXPECT_EQ(TLSFAllocate(m_Heap, std::size_t(1) << 32), nullptr);
    EXPECT_EQ(TLSFCheck(m_Heap), 0);
}

TEST_F(TLSFHeapTest, ThreeFreedNeighboursMergeInAnyOrder)
{
    // Starts sorted, as std::next_permutation needs in order to visit all six orders of freeing
    // before it returns false.
    std::array<int, 3> order = {0, 1, 2};
    do
    {
        // The blocks before and after stay in use while the three are freed, so the merged block
        // cannot grow past them and its size is exact.
        void* before = TLSFAllocate(m_Heap, 100);
        void* blocks[3] = {TLSFAllocate(m_Heap, 100), TLSFAllocate(m_Heap, 100),
                           TLSFAllocate(m_Heap, 100)};
        void* after = TLSFAllocate(m_Heap, 100);
        for (int index : order)
            TLSFFree(m_Heap, blocks[index]);
        EXPECT_EQ(TLSFCheck(m_Heap), 0);

        std::vector<WalkedBlock> walked = Walk(m_Heap);
        auto merged = std::find_if(walked.begin(), walked.end(),
                                   [&](const WalkedBlock& b) { return b.data == blocks[0]; });
        ASSERT_NE(merged, walked.end());
        EXPECT_FALSE(merged->used);
        // Merging also wins back the two headers between the three blocks: 3 * 104 + 2 * 8 = 328
        // bytes.
        EXPECT_EQ(merged->size, 3 * 104u + 2 * 8u);
        EXPECT_TRUE((merged + 1)->used);

        TLSFFree(m_Heap, before);
        TLSFFree(m_Heap, after);
        // Back to one free block, so the next order starts from the same layout.
        EXPECT_EQ(Walk(m_Heap).size(), 1u);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(TLSFHeapTest, AlignedAllocationLeavesTheFrontGapFree)
{
    void* block = TLSFAllocateAligned(m_Heap, 64, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
    EXPECT_EQ(TLSFBlockSize(block), 104u);

    // The first data pointer is 16 past a 64-byte boundary: a 48-byte gap,
    // split off as a free block of 40 data bytes.
    std::vector<WalkedBlock> walked = Walk(m_Heap);
    // At least the front gap, the block itself and the free remainder behind it.
    ASSERT_GE(walked.size(), 3u);
    EXPECT_FALSE(walked[0].used);
    EXPECT_EQ(walked[0].size, 40u);
    EXPECT_EQ(walked[1].data, block);
    EXPECT_TRUE(walked[1].used);
    EXPECT_EQ(TLSFCheck(m_Heap), 0);

    // These blocks are not freed, so each request starts from a heap already cut up by the earlier
    // ones.
    for (std::size_t align : {16u, 128u, 1024u, 4096u})
    {
        void* aligned = TLSFAllocateAligned(m_Heap, align, 40);
        ASSERT_NE(aligned, nullptr) << align;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % align, 0u) << align;
    }
    EXPECT_EQ(TLSFCheck(m_Heap), 0);
}

TEST_F(TLSFHeapTest, ReallocateGrowsInPlaceIntoAFreeSuccessorAndMovesWhenItCannot)
{
    void* block = TLSFAllocate(m_Heap, 100);
    void* next = TLSFAllocate(m_Heap, 200);
    void* guard = TLSFAllocate(m_Heap, 100);
    std::memset(block, 0x5A, 100);
    // The guard stays in use, which limits growth in place to this one freed neighbour.
    TLSFFree(m_Heap, next);

    void* grown = TLSFReallocateAligned(m_Heap, block, 8, 250);
    EXPECT_EQ(grown, block);
    // 250 rounds up to 256. With the neighbour absorbed, 104 + 8 + 200 = 312 bytes are at hand,
    // and the 56 left over are split off again as a header and 48 data bytes.
    EXPECT_EQ(TLSFBlockSize(grown), 256u);
    EXPECT_EQ(TLSFCheck(m_Heap), 0);

    void* shrunk = TLSFReallocateAligned(m_Heap, grown, 8, 100);
    EXPECT_EQ(shrunk, block);
    EXPECT_EQ(TLSFBlockSize(shrunk), 104u);

    // 104 + 8 + 200 bytes lie before the guard; 400 do not fit.
    void* moved = TLSFReallocateAligned(m_Heap, shrunk, 8, 400);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, block);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(static_cast<unsigned char*>(moved)[i], 0x5A) << i;
    EXPECT_EQ(TLSFCheck(m_Heap), 0);

    // Size 0 frees the block and returns null. The walk at the end finds a single block, which it
    // could not if this one were still in use.
    EXPECT_EQ(TLSFReallocateAligned(m_Heap, moved, 8, 0), nullptr);
    TLSFFree(m_Heap, guard);
    TLSFFree(m_Heap, nullptr);
    EXPECT_EQ(Walk(m_Heap).size(), 1u);
    EXPECT_EQ(TLSFCheck(m_Heap), 0);
}

TEST_F(TLSFHeapTest, ReallocateOfAMisalignedBlockMovesItToTheAlignment)
{
    void* block = TLSFAllocate(m_Heap, 64);
    // Holds because the first data pointer lies 16 past a 64-byte boundary and so cannot be a
    // multiple of 256. Without it the block might stay where it is and the test would show
    // nothing.
    ASSERT_NE(reinterpret_cast<std::uintptr_t>(block) % 256, 0u);
    void* moved = TLSFReallocateAligned(m_Heap, block, 256, 64);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(moved) % 256, 0u);
    EXPECT_EQ(TLSFCheck(m_Heap), 0);
}

TEST_F(TLSFHeapTest, ExhaustionReturnsNullAndFreeingEverythingRestoresOneBlock)
{
    std::vector<void*> blocks;
    while (void* block = TLSFAllocate(m_Heap, 1000))
        blocks.push_back(block);
    // The heap starts with 58984 bytes and each block costs 1000 plus an 8-byte header, so at most
    // 58 fit.
    EXPECT_GT(blocks.size(), 50u);
    EXPECT_EQ(TLSFCheck(m_Heap), 0);
    // Freeing every other block first leaves holes between used blocks. The second loop then has
    // to join each freed block with the holes beside it.
    for (std::size_t i = 0; i < blocks.size(); i += 2)
        TLSFFree(m_Heap, blocks[i]);
    for (std::size_t i = 1; i < blocks.size(); i += 2)
        TLSFFree(m_Heap, blocks[i]);
    std::vector<WalkedBlock> walked = Walk(m_Heap);
    ASSERT_EQ(walked.size(), 1u);
    EXPECT_EQ(walked[0].size, kAreaSize - 6552);
    EXPECT_EQ(TLSFCheck(m_Heap), 0);
}

TEST_F(TLSFHeapTest, CheckCountsCorruptedBlocks)
{
    void* a = TLSFAllocate(m_Heap, 100);
    void* b = TLSFAllocate(m_Heap, 100);
    // With a free and b in use, b's header must record that its predecessor is free. That is the
    // bit the test flips.
    TLSFFree(m_Heap, a);
    EXPECT_EQ(TLSFCheck(m_Heap), 0);
    // Clear b's "previous block is free" bit behind the heap's back.
    reinterpret_cast<std::size_t*>(b)[-1] &= ~std::size_t(2);
    // The size word just before b's data now contradicts the free block in front of it, which the
    // check reports as a negative result.
    EXPECT_LT(TLSFCheck(m_Heap), 0);
    reinterpret_cast<std::size_t*>(b)[-1] |= 2;
    EXPECT_EQ(TLSFCheck(m_Heap), 0);
}

TEST_F(TLSFHeapTest, WalkWithoutWalkerPrintsEveryBlock)
{
    TLSFAllocate(m_Heap, 100);
    ConsoleCapture console;
    TLSFWalk(m_Heap, nullptr, nullptr);
    ASSERT_EQ(console.lines().size(), 2u);
    // The size is printed in hexadecimal: 100 bytes round up to 104, which is 0x68.
    EXPECT_NE(console.lines()[0].find(" used size: 68 ("), std::string::npos);
    EXPECT_NE(console.lines()[1].find(" free size: "), std::string::npos);
    EXPECT_EQ(console.lines()[0][0], '\t');
}
