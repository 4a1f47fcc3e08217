/*
 * Checks a buffered stream over a FileAccessor by comparing its results with the exact ranges that
 * reach the file system. The fixture's file system records each range as offset and size and can
 * be told to fail, which separates accesses served by the stream's 4096-byte window from those
 * that go straight to the file. In the pattern file the expected byte at an offset is that offset
 * modulo 251, so a value shows where it was read. Successful transfers advance the position and
 * failed ones leave it alone. Written bytes may wait in the window until the stream is destroyed,
 * so the file has to outlive the stream.
 */
#include "Runtime/Lighting/RealtimeGI/OrvixGeoStream.h"
#include "tests/Runtime/Lighting/RealtimeGI/GIFileTestSupport.h"

#include "Platform/Enlighten/GeoData.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Base/Files/Memory/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Range = CountingFileSystem::Range;

TEST_F(GIFileStream, SmallReadsInOnePageCostOnePageRead)
{
    FileAccessor file;
    OpenPattern(file, 10000);
    OrvixGeoStream stream(file);
    std::uint32_t first = 0, second = 0;
    EXPECT_EQ(stream.ReadElements(&first, 4, 1), 1u);
    EXPECT_EQ(stream.ReadElements(&second, 2, 2), 2u);
    // Bytes 0, 1, 2, 3 read as one little-endian word; the next read takes bytes 4 to 7 as two
    // 2-byte elements.
    EXPECT_EQ(first, 0x03020100u);
    EXPECT_EQ(second, 0x07060504u);
    // Both reads were served by one page read, which fetched far more than the 8 bytes asked for.
    EXPECT_EQ(m_Files.reads, (std::vector<Range>{{0, 4096}}));
    EXPECT_EQ(stream.TellPosition(), 8);

    // The next page is read when a small read lies inside it.
    stream.SeekPosition(4100);
    std::uint8_t byte = 0;
    EXPECT_EQ(stream.ReadElements(&byte, 1, 1), 1u);
    EXPECT_EQ(byte, 4100 % 251);
    // The window is filled from the start of the page, 4096, and not from the position 4100.
    EXPECT_EQ(m_Files.reads, (std::vector<Range>{{0, 4096}, {4096, 4096}}));
    EXPECT_TRUE(stream.IsGood());
    EXPECT_FALSE(stream.IsAtEnd());
}

TEST_F(GIFileStream, ReadsCrossingAPageOrLargerGoDirectly)
{
    FileAccessor file;
    OpenPattern(file, 10000);
    OrvixGeoStream stream(file);
    // Four bytes from 4094 end at 4098, across the page boundary at 4096.
    stream.SeekPosition(4094);
    std::uint8_t bytes[5000] = {};
    EXPECT_EQ(stream.ReadElements(bytes, 4, 1), 1u);
    EXPECT_EQ(bytes[0], 4094 % 251);
    EXPECT_EQ(bytes[3], 4097 % 251);
    EXPECT_EQ(stream.TellPosition(), 4098);
    stream.SeekPosition(0);
    // 1000 x 5 = 5000 bytes exceed the 4096-byte window, so the read is direct although it starts
    // on a page boundary.
    EXPECT_EQ(stream.ReadElements(bytes, 1000, 5), 5u);
    EXPECT_EQ(bytes[4999], 4999 % 251);
    // Direct reads ask for exactly the caller's range, without rounding to pages.
    EXPECT_EQ(m_Files.reads, (std::vector<Range>{{4094, 4}, {0, 5000}}));
}

TEST_F(GIFileStream, EmptyAndFailedReadsKeepThePosition)
{
    FileAccessor file;
    OpenPattern(file, 5000);
    OrvixGeoStream stream(file);
    std::uint64_t value = 0;
    // A count or an element size of zero is no error: nothing is read, and the stream stays good.
    EXPECT_EQ(stream.ReadElements(&value, 8, 0), 0u);
    EXPECT_EQ(stream.ReadElements(&value, 0, 8), 0u);
    EXPECT_TRUE(m_Files.reads.empty());
    EXPECT_EQ(stream.TellPosition(), 0);
    EXPECT_TRUE(stream.IsGood());

    // Two bytes remain: no whole element arrives.
    stream.SeekPosition(4998);
    EXPECT_EQ(stream.ReadElements(&value, 8, 1), 0u);
    EXPECT_FALSE(stream.IsGood());
    EXPECT_EQ(stream.TellPosition(), 4998);

    // Of 1-byte elements the two that arrived are counted.
    OrvixGeoStream bytewise(file);
    // A new stream over the same file, since the failed read has cleared the good state of the
    // first one.
    bytewise.SeekPosition(4990);
    std::uint8_t tail[4096] = {};
    EXPECT_EQ(bytewise.ReadElements(tail, 1, 4096), 10u);
    EXPECT_FALSE(bytewise.IsGood());
    // The ten bytes from 4990 to 4999 were delivered, yet the position did not move. After a short
    // read the returned count tells how much arrived, not the position.
    EXPECT_EQ(bytewise.TellPosition(), 4990);

    // Beyond the end: the seek succeeds, the read fails.
    OrvixGeoStream beyond(file);
    EXPECT_TRUE(beyond.SeekPosition(1 << 20));
    EXPECT_EQ(beyond.ReadElements(&value, 4, 1), 0u);
    EXPECT_FALSE(beyond.IsGood());
    // Being past the end does not show here, so a reader has to look at the count or at IsGood.
    EXPECT_FALSE(beyond.IsAtEnd());
}

TEST_F(GIFileStream, AFailingFileReadClearsGoodAndKeepsThePosition)
{
    FileAccessor file;
    OpenPattern(file, 10000);
    m_Files.failReads = true;
    // From position 100, 4 bytes fit in the first page while 6000 exceed the window, so both read
    // paths meet the failure.
    for (std::size_t bytes : {4u, 6000u}) // through the window and directly
    {
        OrvixGeoStream stream(file);
        stream.SeekPosition(100);
        std::vector<std::uint8_t> destination(bytes);
        EXPECT_EQ(stream.ReadElements(destination.data(), 1, bytes), 0u) << bytes;
        EXPECT_FALSE(stream.IsGood());
        EXPECT_EQ(stream.TellPosition(), 100);
        // The window was left empty: a later read asks the file again.
        m_Files.failReads = false;
        EXPECT_EQ(stream.ReadElements(destination.data(), 1, 4), 4u);
        // The position was kept at 100, so the repeated read starts there, and 100 % 251 is 100.
        EXPECT_EQ(destination[0], 100);
        // Makes the file fail again for the second size.
        m_Files.failReads = true;
    }
}

TEST_F(GIFileStream, WrittenBytesReachTheFileAndReadOnlyWindowsAreNotWrittenBack)
{
    std::vector<std::uint8_t> large(5000, 0xAB);
    {
        FileAccessor file;
        ASSERT_TRUE(file.Open("gi:/written", kFileModeReadWrite));
        OrvixGeoStream stream(file);
        const std::uint32_t header[2] = {0x11223344, 7};
        EXPECT_EQ(stream.WriteElements(header, 4, 2), 2u);
        EXPECT_EQ(stream.WriteElements(large.data(), 1, large.size()),
                  large.size()); // flushes, then direct
        const std::uint16_t tail = 0xBEEF;
        EXPECT_EQ(stream.WriteElements(&tail, 2, 1),
                  1u); // only in the window until the stream ends
        // The 8 header bytes left the window before the large block, which keeps the file in
        // order; the 2-byte tail is not among the writes yet.
        EXPECT_EQ(m_Files.writes, (std::vector<Range>{{0, 8}, {8, 5000}}));
        EXPECT_TRUE(stream.IsGood());
    }
    // The tail lands behind 8 + 5000 bytes, giving a file of 5010.
    EXPECT_EQ(m_Files.writes.back(), (Range{5008, 2}));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(text, "gi:/written"));
    ASSERT_EQ(text.size(), 5010u);
    // Little-endian: the low byte of 0x11223344 comes first, as 0xEF of 0xBEEF does below.
    EXPECT_EQ(std::uint8_t(text[0]), 0x44);
    EXPECT_EQ(std::uint8_t(text[4]), 7);
    EXPECT_EQ(std::uint8_t(text[5008]), 0xEF);
    EXPECT_EQ(std::uint8_t(text[5009]), 0xBE);

    m_Files.writes.clear();
    {
        FileAccessor file;
        // Opened for writing too, so the mode would permit a write-back; none happens because the
        // window was filled by a read and left unchanged.
        ASSERT_TRUE(file.Open("gi:/written", kFileModeReadWrite));
        OrvixGeoStream stream(file);
        std::uint32_t value = 0;
        EXPECT_EQ(stream.ReadElements(&value, 4, 1), 1u);
        EXPECT_EQ(value, 0x11223344u);
    }
    EXPECT_TRUE(m_Files.writes.empty());
}

TEST_F(GIFileStream, AReadRefillingTheWindowKeepsBytesWrittenEarlier)
{
    FileAccessor file;
    OpenPattern(file, 200);
    file.Close();
    // Opened again in read-write mode because the stream has to write to the pattern as well as
    // read it.
    ASSERT_TRUE(file.Open("gi:/pattern", kFileModeReadWrite));
    OrvixGeoStream stream(file);
    const std::uint32_t word = 0xA1B2C3D4;
    EXPECT_EQ(stream.WriteElements(&word, 4, 1), 1u);
    std::uint32_t value = 0;
    stream.SeekPosition(0);
    EXPECT_EQ(stream.ReadElements(&value, 4, 1), 1u); // inside the written window
    EXPECT_EQ(value, word);
    // Outside it in the same page: the written bytes go to the file before
    // the page is read into the window again.
    stream.SeekPosition(100);
    EXPECT_EQ(stream.ReadElements(&value, 1, 1), 1u);
    // One byte was read into a variable that still holds the earlier word, so the other three
    // bytes are masked off.
    EXPECT_EQ(value & 0xFF, 100u);
    stream.SeekPosition(0);
    EXPECT_EQ(stream.ReadElements(&value, 4, 1), 1u);
    EXPECT_EQ(value, word);
    EXPECT_EQ(m_Files.writes, (std::vector<Range>{{0, 4}}));
    // A whole page is requested although the file has just 200 bytes, and the short result is no
    // failure. The last read at 0 came from the refilled window, so there is no second entry.
    EXPECT_EQ(m_Files.reads, (std::vector<Range>{{0, 4096}}));
}

TEST_F(GIFileStream, AFailingWriteClearsGoodAndReturnsZero)
{
    FileAccessor file;
    ASSERT_TRUE(file.Open("gi:/failing", kFileModeReadWrite));
    m_Files.failWrites = true;
    OrvixGeoStream stream(file);
    std::vector<std::uint8_t> large(5000, 1);
    // Larger than the window, so the write goes directly to the file and its failure shows in this
    // call.
    EXPECT_EQ(stream.WriteElements(large.data(), 1, large.size()), 0u);
    EXPECT_FALSE(stream.IsGood());
    EXPECT_EQ(stream.TellPosition(), 0);
}

TEST_F(GIFileStream, TheKitsReadersReadThroughIt)
{
    const std::uint32_t words[] = {0x5349564F, 1, 2, 0x3F800000, 0x3F000000};
    ASSERT_TRUE(WriteWholeFile(words, sizeof(words), "gi:/visibility"));
    FileAccessor file;
    ASSERT_TRUE(file.Open("gi:/visibility", kFileModeRead));
    // Drops the ranges recorded so far, so that the count below covers the stream's reads alone.
    m_Files.reads.clear();
    OrvixGeoStream stream(file);
    Enlighten::ClusteredVisibility* block = Enlighten::ReadClusteredVisibility(stream);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->skyVisibility[1], 0.5f);
    // The five words take 20 bytes, so however the kit's reader splits them, one page read serves
    // them.
    EXPECT_EQ(m_Files.reads.size(), 1u);
    // The block belongs to the caller and goes back through the kit's own release function.
    Enlighten::ReleaseClusteredVisibility(block);
}
