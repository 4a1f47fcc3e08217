/*
 * Checks how buffered windows move data to and from a stream that is split into blocks. A
 * BufferedFileReader is opened over a range of a cache and fetches bytes by locking blocks or, for
 * long reads, by a direct read. Once a read leaves the range, the window stays out of bounds and
 * gives zeros. On the writing side, a BufferedFileWriter is begun on a memory cache, written to
 * and completed before the resulting bytes are examined.
 */
#include "Runtime/Core/Transfer/Cache/BufferedFileReader.h"
#include "Runtime/Core/Transfer/Cache/BufferedFileWriter.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"

#include "../Support/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
// A stream of bytes i % 251 with any block size that records what the window
// asks of it.
class RecordingCacheReader : public CacheReaderBase
{
public:
    RecordingCacheReader(std::size_t length, std::size_t blockSize)
        : m_Bytes(length), m_BlockSize(blockSize)
    {
        // The pattern's period of 251 does not match the block sizes, so bytes taken from the
        // wrong block show up: with blocks of 256, byte 0 is 0 but byte 256 is 5.
        for (std::size_t i = 0; i < length; ++i)
            m_Bytes[i] = static_cast<std::uint8_t>(i % 251);
    }
    // Copies without a range check, so the window must keep position + size within the stream.
    void DirectRead(void* destination, std::size_t position, std::size_t size) override
    {
        directReads.push_back({position, size});
        std::memcpy(destination, m_Bytes.data() + position, size);
    }
    // Hands out pointers into m_Bytes itself, valid as long as this reader lives. The last block
    // may be short: with 100 bytes in blocks of 32, block 3 has 4 bytes and block 4 gives null
    // pointers. A lock past the end still raises lockDepth and needs its unlock.
    void LockCacheBlock(int block, std::uint8_t** begin, std::uint8_t** end) override
    {
        locks.push_back(block);
        ++lockDepth;
        const std::size_t start = static_cast<std::size_t>(block) * m_BlockSize;
        if (start >= m_Bytes.size())
        {
            *begin = *end = nullptr;
            return;
        }
        *begin = m_Bytes.data() + start;
        *end = *begin + std::min(m_BlockSize, m_Bytes.size() - start);
    }
    // Ignores the block number and only balances the count, so a depth of 0 means that as many
    // unlocks as locks were made.
    void UnlockCacheBlock(int) override { --lockDepth; }
    std::size_t GetCacheSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return "recorded.bin"; }
    std::size_t GetFileLength() const override { return m_Bytes.size(); }
    const std::uint8_t* GetAddressOfMemory() const override { return m_Bytes.data(); }

    std::uint8_t ByteAt(std::size_t i) const { return m_Bytes[i]; }

    std::vector<std::pair<std::size_t, std::size_t>> directReads;
    std::vector<int> locks;
    int lockDepth = 0;

private:
    std::vector<std::uint8_t> m_Bytes;
    std::size_t m_BlockSize;
};

TEST(BufferedFileReader, ValueAcrossABlockBoundaryIsAssembledFromBothBlocks)
{
    RecordingCacheReader cache(1024, 256);
    BufferedFileReader window;
    window.Open(cache, 0, 1024);
    // Bytes 254 and 255 end block 0, and 256 and 257 start block 1.
    window.Seek(254);
    std::uint8_t value[4];
    window.Read(value, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cache.ByteAt(254 + i), value[i]);
    EXPECT_EQ(258u, window.GetPosition());
    // Close returns the final position and must also give back the block the window holds, or the
    // lock depth would stay above 0.
    EXPECT_EQ(258u, window.Close());
    EXPECT_EQ(0, cache.lockDepth);
}

TEST(BufferedFileReader, LongReadCopiesTheEdgesAndReadsWholeBlocksDirectly)
{
    RecordingCacheReader cache(30000, 7168);
    BufferedFileReader window;
    window.Open(cache, 0, 30000);
    window.Seek(100);
    std::vector<std::uint8_t> out(20000);
    window.Read(out.data(), out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(cache.ByteAt(100 + i), out[i]) << "byte " << i;
    // 7068 bytes come from block 0, block 1 in one direct read, the last
    // 5764 bytes from block 2.
    ASSERT_EQ(1u, cache.directReads.size());
    // The pair holds position and size: block 1 starts at 7168 and is read whole.
    EXPECT_EQ(7168u, cache.directReads[0].first);
    EXPECT_EQ(7168u, cache.directReads[0].second);
    // The tail is copied from a locked block, and the final position 20100 lies inside that block.
    EXPECT_EQ(2, cache.locks.back());
    EXPECT_EQ(20100u, window.GetPosition());
    EXPECT_FALSE(window.IsOutOfBounds());
}

TEST(BufferedFileReader, ReadPastTheWindowIsReportedOnceAndYieldsZerosFromThenOn)
{
    MessageCapture capture;
    RecordingCacheReader cache(64, 256);
    BufferedFileReader window;
    // The window covers bytes 10 to 17, so reading 8 bytes uses it up without leaving it.
    window.Open(cache, 10, 8);
    std::uint8_t bytes[8];
    window.Read(bytes, 8);
    EXPECT_EQ(cache.ByteAt(10), bytes[0]);
    // A non-zero start value proves that the failed read writes a zero and does not merely leave
    // the destination alone.
    std::uint8_t past = 0xAA;
    window.Read(&past, 1);
    EXPECT_EQ(0, past);
    EXPECT_TRUE(window.IsOutOfBounds());
    ASSERT_EQ(1, capture.Count());
    EXPECT_EQ("The file 'recorded.bin' is corrupted! Remove it and launch orvix again!\n"
              "[Position out of bounds!]",
              capture.Messages()[0].text);
    EXPECT_EQ(0x8011, capture.Messages()[0].mode);

    // Reads that would lie inside the window now also give zeros, silently.
    window.Seek(10);
    std::uint8_t again[4] = {1, 1, 1, 1};
    window.Read(again, 4);
    // The OR of the four bytes is 0 only if each of them is 0.
    EXPECT_EQ(0, again[0] | again[1] | again[2] | again[3]);
    std::uint8_t atPosition = 7;
    window.ReadAt(&atPosition, 1, 12);
    EXPECT_EQ(0, atPosition);
    EXPECT_EQ(1, capture.Count());
}

TEST(BufferedFileReader, ReadsBeforeTheWindowAndPastTheStreamAreRejected)
{
    MessageCapture capture;
    RecordingCacheReader cache(100, 32);
    {
        BufferedFileReader window;
        window.Open(cache, 40, 20);
        std::uint8_t byte = 9;
        // Position 39 exists in the stream but lies one byte before the window's start.
        window.ReadAt(&byte, 1, 39);
        EXPECT_EQ(0, byte);
        EXPECT_TRUE(window.IsOutOfBounds());
    }
    {
        // A window claiming more than the stream holds.
        BufferedFileReader window;
        // The window claims bytes 90 to 139 of a 100-byte stream, so its own range would allow the
        // read of 16 bytes that follows.
        window.Open(cache, 90, 50);
        std::uint8_t bytes[16];
        window.Read(bytes, 16);
        EXPECT_TRUE(window.IsOutOfBounds());
        // Byte 90 exists and holds 90, yet it comes back as 0: a read that runs past the stream
        // does not deliver its valid beginning.
        EXPECT_EQ(0, bytes[0]);
    }
    EXPECT_EQ(2, capture.CountContaining("[Position out of bounds!]"));
    // Neither window calls Close, and still no block may remain locked once both have gone out of
    // scope.
    EXPECT_EQ(0, cache.lockDepth);
}

TEST(BufferedFileReader, AlignCountsFromTheBlockStartAndSkipCrossesBlocks)
{
    RecordingCacheReader cache(512, 256);
    BufferedFileReader window;
    window.Open(cache, 0, 512);
    std::uint8_t byte;
    window.Read(&byte, 1);
    // Moves from 1 to the next multiple of 4; the second call finds 4 already aligned and stays.
    window.Align();
    EXPECT_EQ(4u, window.GetPosition());
    window.Align();
    EXPECT_EQ(4u, window.GetPosition());
    // Goes from 4 to 304, out of block 0 and into block 1, which starts at 256.
    window.Skip(300);
    EXPECT_EQ(304u, window.GetPosition());
    window.Read(&byte, 1);
    EXPECT_EQ(cache.ByteAt(304), byte);
}

TEST(MemoryCache, WriterCompletesToTheExactLengthAndReaderReadsItBack)
{
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cache(bytes);
        BufferedFileWriter writer;
        ASSERT_TRUE(writer.Begin(cache));
        std::vector<std::uint8_t> data(300);
        // The bytes wrap after 255, so byte 256 is 0 again and the last one, byte 299, is 43.
        std::iota(data.begin(), data.end(), 0);
        writer.Write(data.data(), data.size());
        EXPECT_EQ(300u, writer.GetPosition());
        ASSERT_TRUE(writer.Complete());
    }
    // The length must be the 300 bytes written, not a multiple of the block size, so Complete has
    // to come before this check.
    ASSERT_EQ(300u, bytes.size());
    EXPECT_EQ(255, bytes[255]);
    EXPECT_EQ(44, bytes[300 - 1 - 255]);

    MemoryCacheReader reader(bytes);
    EXPECT_EQ(256u, reader.GetCacheSize());
    EXPECT_STREQ("MemoryStream", reader.GetPathName());
    std::uint8_t* begin = nullptr;
    std::uint8_t* end = nullptr;
    reader.LockCacheBlock(1, &begin, &end);
    // Block 1 starts at 256, which leaves 300 - 256 = 44 bytes.
    EXPECT_EQ(44, end - begin);
    reader.UnlockCacheBlock(1);
    // Block 2 would start at 512, past the end. It yields null instead of failing, and the lock is
    // paired with an unlock all the same.
    reader.LockCacheBlock(2, &begin, &end);
    EXPECT_EQ(nullptr, begin);
    reader.UnlockCacheBlock(2);
}

TEST(MemoryCache, WriterAlignWritesZerosFromTheBlockStart)
{
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(bytes);
    BufferedFileWriter writer;
    ASSERT_TRUE(writer.Begin(cache));
    const std::uint8_t one = 0xFF;
    writer.Write(&one, 1);
    writer.Align();
    // The position is already 4, so the second call must not add another four zeros.
    writer.Align();
    ASSERT_TRUE(writer.Complete());
    EXPECT_EQ((std::vector<std::uint8_t>{0xFF, 0, 0, 0}), ToVector(bytes));
}

TEST(MemoryCache, BlockReaderServesTheWritersBlocksAndLastBlockIsShort)
{
    std::vector<std::uint8_t> first(256, 1), second(256, 2);
    std::uint8_t* blocks[] = {first.data(), second.data()};
    // The second buffer has 256 bytes, but the total length of 300 exposes only 44 of them.
    MemoryCacherReadBlocks reader(blocks, 300, 256);
    std::uint8_t* begin = nullptr;
    std::uint8_t* end = nullptr;
    reader.LockCacheBlock(1, &begin, &end);
    // The block is served in place, without a copy, so the buffers must outlive the reader.
    EXPECT_EQ(second.data(), begin);
    EXPECT_EQ(44, end - begin);
    std::uint8_t across[4];
    // Positions 254 to 257 take two bytes from each buffer, so a direct read has to cross from one
    // block to the next.
    reader.DirectRead(across, 254, 4);
    EXPECT_EQ((std::vector<std::uint8_t>{1, 1, 2, 2}),
              std::vector<std::uint8_t>(across, across + 4));
    EXPECT_STREQ("none", reader.GetPathName());
}

TEST(MemoryCache, WriterAddressOfMemoryIsRefusedWithAReport)
{
    MessageCapture capture;
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(bytes);
    // The refusal still returns to the caller, with null, so the result has to be checked before
    // use.
    EXPECT_EQ(nullptr, cache.GetAddressOfMemory());
    EXPECT_EQ(1, capture.CountContaining("GetAddressOfMemory called on CacheWriterBase"));
}
} // namespace
