#include "Runtime/GfxDevice/DynamicVBO/ChunkRecordPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

TEST(ChunkRecordPool, BlocksOf255SlotsReuseFreedSlotsFirst)
{
    ChunkRecordPool pool(72, kMemGfxDevice);
    std::vector<void*> slots;
    for (int i = 0; i < 255; ++i)
    {
        slots.push_back(pool.Allocate());
        ASSERT_NE(slots.back(), nullptr);
        std::memset(slots.back(), 0xAB, 72);
    }
    EXPECT_EQ(pool.GetBlockCount(), 1);
    EXPECT_EQ(std::set<void*>(slots.begin(), slots.end()).size(), slots.size());

    // Freed slots are taken again, the last freed first, before a new block.
    pool.Free(slots[10]);
    pool.Free(slots[3]);
    pool.Free(nullptr);
    EXPECT_EQ(pool.Allocate(), slots[3]);
    EXPECT_EQ(pool.Allocate(), slots[10]);
    EXPECT_EQ(pool.GetBlockCount(), 1);

    void* second = pool.Allocate();
    EXPECT_EQ(pool.GetBlockCount(), 2);
    // A slot of the first block freed while the second serves allocations is
    // found by walking the chain once the second is full.
    pool.Free(slots[0]);
    for (int i = 1; i < 255; ++i)
        ASSERT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.Allocate(), slots[0]);
    EXPECT_EQ(pool.GetBlockCount(), 2);
    pool.Free(second);
    EXPECT_EQ(pool.Allocate(), second);
}
