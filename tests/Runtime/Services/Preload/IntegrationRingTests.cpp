/*
 * Tests a first-in, first-out queue of instance IDs: on one thread for how its chunks grow and are
 * dropped, then with one thread pushing while another peeks and pops.
 */
#include "Runtime/Services/Preload/IntegrationRing.h"

#include <gtest/gtest.h>

#include <thread>

TEST(IntegrationRing, ChunksGrowToTheCapacitySoFarAndTheReaderDropsFinishedOnes)
{
    IntegrationRing ring;
    for (InstanceID id = 0; id < 1024; ++id)
        ring.Push(id * 2);
    ASSERT_EQ(2u, ring.GetChunkCount());
    EXPECT_EQ(4096u, ring.GetChunkSize(0));
    EXPECT_EQ(4096u, ring.GetChunkSize(1));
    for (InstanceID id = 1024; id < 2048; ++id)
        ring.Push(id * 2);
    ASSERT_EQ(3u, ring.GetChunkCount());
    // The new chunk is as large as all chunks before it together: 4096 + 4096 = 8192 bytes.
    EXPECT_EQ(8192u, ring.GetChunkSize(2));

    for (InstanceID id = 0; id < 2048; ++id)
    {
        InstanceID read = 0;
        ASSERT_TRUE(ring.Peek(read));
        ASSERT_EQ(id * 2, read);
        ring.Pop();
    }
    EXPECT_TRUE(ring.IsEmpty());
    // Reading past the two 4096-byte chunks dropped them; the last one stays although it is empty.
    EXPECT_EQ(1u, ring.GetChunkCount());
    EXPECT_EQ(8192u, ring.GetCapacityBytes());
    InstanceID none = 0;
    EXPECT_FALSE(ring.Peek(none));
}

TEST(IntegrationRing, OneWriterThreadAndOneReaderSeeEveryIDInOrder)
{
    IntegrationRing ring;
    constexpr InstanceID kCount = 20000;
    std::thread writer([&ring] {
        for (InstanceID id = 1; id <= kCount; ++id)
            ring.Push(id);
    });
    InstanceID expected = 1;
    while (expected <= kCount)
    {
        InstanceID read = 0;
        // Empty only means that the writer is behind, so the same ID is asked for again.
        if (!ring.Peek(read))
        {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(expected, read);
        ring.Pop();
        ++expected;
    }
    writer.join();
    EXPECT_TRUE(ring.IsEmpty());
}
