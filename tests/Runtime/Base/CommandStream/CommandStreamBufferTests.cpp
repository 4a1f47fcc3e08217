/*
 * Exercises a command stream buffer as a threaded ring, as a growable recording and as a read view
 * over memory it does not own. Writers take space with GetWritePointer, WriteValue or
 * WriteStreamingData and publish it with SendWriteSignal; readers ask for the same sizes and
 * alignments in the same order and hand space back with ReleaseReadData. Single-threaded tests
 * publish and release between the two halves so that neither side has to wait, while two tests run
 * a real writer thread against the reader. The fixture gathers console output in one string, where
 * refused calls must show up and correct use must leave nothing.
 */
#include "Runtime/Base/CommandStream/CommandStreamBuffer.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Reaches the private state: the waiting flags, and the positions a test sets
// close to the 2^31 and 2^32 boundaries instead of pushing gigabytes through.
class CommandStreamBufferTestAccess
{
public:
    // Moves both sides to the same starting position, so the ring still counts as empty. Call it
    // on a freshly created buffer before either side has touched an item: it changes only the wrap
    // bases and the published positions, and it must not race with a running reader or writer.
    static void StartAllPositionsAt(CommandStreamBuffer& buffer, std::uint32_t bytesSoFar)
    {
        buffer.m_Reader.wrapBase = bytesSoFar;
        buffer.m_Writer.wrapBase = bytesSoFar;
        buffer.m_PublishedReadPosition.store(bytesSoFar);
        buffer.m_PublishedWritePosition.store(bytesSoFar);
    }
    // Lets a test wait until the writer has really gone to sleep, instead of guessing with a
    // delay.
    static bool IsWriterWaiting(const CommandStreamBuffer& buffer)
    {
        return buffer.m_WriterWaiting.load() == 1;
    }
    static std::uint32_t PublishedWritePosition(const CommandStreamBuffer& buffer)
    {
        return buffer.m_PublishedWritePosition.load();
    }
    static std::uint32_t Size(const CommandStreamBuffer& buffer) { return buffer.m_Size; }
};

namespace
{
typedef CommandStreamBufferTestAccess Access;

// The print hook is a plain function without a context pointer, so the text it collects has to be
// global. The lock is needed because a producer thread may report something while the test thread
// reads.
std::mutex g_ConsoleMutex;
std::string g_Console;

// Appends the formatted text without a separator, so tests look for a part of it or compare the
// whole with an empty string. Text beyond 1023 characters is cut off by vsnprintf.
bool CaptureConsole(int, const char* format, va_list args)
{
    char line[1024];
    std::vsnprintf(line, sizeof(line), format, args);
    std::lock_guard<std::mutex> lock(g_ConsoleMutex);
    g_Console += line;
    return false;
}

class CommandStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Text left by the previous test would break the checks for an empty console. No other
        // thread of the test runs yet, so this needs no lock.
        g_Console.clear();
        SetConsolePrintHook(CaptureConsole);
    }
    void TearDown() override { SetConsolePrintHook(nullptr); }

    static std::string Console()
    {
        std::lock_guard<std::mutex> lock(g_ConsoleMutex);
        return g_Console;
    }
};

// Turns an item's address into its byte offset from the start of the buffer. In a growable buffer,
// pass only a pointer from the latest write, since growing may move the memory and leave older
// pointers dangling.
std::ptrdiff_t OffsetIn(const CommandStreamBuffer& buffer, const void* pointer)
{
    return static_cast<const std::uint8_t*>(pointer) -
           static_cast<const std::uint8_t*>(buffer.GetBuffer());
}

// Size and alignment are both 16, so an item placed at a wrong offset shows up at once in the
// offset modulo 16.
struct alignas(16) Item16
{
    std::uint32_t words[4];
};
} // namespace

TEST_F(CommandStream, EmptyBufferAndDestroyReturnToTheReadViewState)
{
    CommandStreamBuffer buffer;
    EXPECT_EQ(buffer.GetMode(), CommandStreamBuffer::kModeReadView);
    EXPECT_EQ(buffer.GetBuffer(), nullptr);
    EXPECT_EQ(buffer.GetCurrentSize(), 0u);

    ASSERT_TRUE(buffer.Create(CommandStreamBuffer::kModeThreaded, 1024));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.GetBuffer()) % 64, 0u);
    EXPECT_EQ(buffer.GetCurrentSize(), 1024u);
    // The threshold is half of the ring: 1024 / 2 = 512.
    EXPECT_EQ(buffer.GetStreamingThreshold(), 512u);
    buffer.Destroy();
    EXPECT_EQ(buffer.GetMode(), CommandStreamBuffer::kModeReadView);
    EXPECT_EQ(buffer.GetBuffer(), nullptr);
    EXPECT_EQ(Console(), "");
}

TEST_F(CommandStream, CreateRefusesReadViewModeAndOversizedRings)
{
    CommandStreamBuffer buffer;
    // Both refusals must leave the buffer without memory. The first names the call to use instead;
    // the second asks for one 4-byte word more than the limit.
    EXPECT_FALSE(buffer.Create(CommandStreamBuffer::kModeReadView, 64));
    EXPECT_FALSE(buffer.Create(CommandStreamBuffer::kModeThreaded,
                               CommandStreamBuffer::kMaxThreadedSize + 4));
    EXPECT_EQ(buffer.GetBuffer(), nullptr);
    EXPECT_NE(Console().find("use CreateReadView"), std::string::npos) << Console();
    EXPECT_NE(Console().find("a threaded buffer holds at most"), std::string::npos);
}

TEST_F(CommandStream, AlignedItemsStartAtTheirAlignmentOnBothSides)
{
    CommandStreamBuffer buffer;
    ASSERT_TRUE(buffer.Create(CommandStreamBuffer::kModeThreaded, 256));
    void* word = buffer.GetWritePointer(4, 4);
    void* wide = buffer.GetWritePointer(8, 8);
    void* odd = buffer.GetWritePointer(3, 1);
    void* vec = buffer.GetWritePointer(16, 16);
    // The 4-byte word ends at 4, so the 8-byte item skips to 8 and ends at 16. The 3-byte item
    // then sits at 16, and the next multiple of 16 after it is 32.
    EXPECT_EQ(OffsetIn(buffer, word), 0);
    EXPECT_EQ(OffsetIn(buffer, wide), 8);
    EXPECT_EQ(OffsetIn(buffer, odd), 16);
    // The 3-byte item took 4 bytes.
    EXPECT_EQ(OffsetIn(buffer, vec), 32);
    buffer.SendWriteSignal();

    // The stream stores no padding information. The reader finds the same addresses only because
    // it repeats each size and alignment in the writer's order.
    EXPECT_EQ(buffer.GetReadPointer(4, 4), word);
    EXPECT_EQ(buffer.GetReadPointer(8, 8), wide);
    EXPECT_EQ(buffer.GetReadPointer(3, 1), odd);
    EXPECT_EQ(buffer.GetReadPointer(16, 16), vec);
    buffer.ReleaseReadData();
}

// Single thread, no waiting: each round writes what the reader has room to
// release. 16-byte items in a 100-byte ring land at 16-byte offsets, and an
// item that does not fit before the end starts the next pass at 0 on both
// sides.
TEST_F(CommandStream, RingWrapsSixteenByteItemsAndBothSidesSkipTheSameTail)
{
    CommandStreamBuffer buffer;
    ASSERT_TRUE(buffer.Create(CommandStreamBuffer::kModeThreaded, 100));
    std::uint32_t next = 0;
    std::uint32_t expected = 0;
    int wrapsSeen = 0;
    // Round 0 ends at 96. Round 1 puts its header at 96 and its first item at 0, and ends at 80.
    // From then on each round starts at 80: the header takes 80 to 84, the item would span 96 to
    // 112, so it goes to 0 and the round ends at 80 again. With the skipped tail that uses exactly
    // 100 bytes, which fits only because the reader released everything before.
    for (int round = 0; round < 40; ++round)
    {
        std::vector<std::ptrdiff_t> written;
        for (int i = 0; i < 3; ++i, ++next)
        {
            ASSERT_TRUE(buffer.WriteValue(next));
            void* slot = buffer.GetWritePointer(sizeof(Item16), alignof(Item16));
            Item16 item = {{next, next + 1, next + 2, next + 3}};
            std::memcpy(slot, &item, sizeof(item));
            written.push_back(OffsetIn(buffer, slot));
        }
        buffer.SendWriteSignal();
        for (int i = 0; i < 3; ++i, ++expected)
        {
            std::uint32_t header = 0;
            ASSERT_TRUE(buffer.ReadValue(header));
            EXPECT_EQ(header, expected);
            const void* slot = buffer.GetReadPointer(sizeof(Item16), alignof(Item16));
            // The reader works out the skipped tail by itself, so a different wrap decision on its
            // side shows here as a different offset.
            EXPECT_EQ(OffsetIn(buffer, slot), written[i]);
            EXPECT_EQ(OffsetIn(buffer, slot) % 16, 0);
            Item16 item;
            std::memcpy(&item, slot, sizeof(item));
            EXPECT_EQ(item.words[3], expected + 3);
            // An item at offset 0 means a wrap, because in the very first pass the header occupies
            // offset 0 and pushes the item to 16.
            wrapsSeen += written[i] == 0;
        }
        buffer.ReleaseReadData();
    }
    // Guards the test itself: without enough wraps the checks above would pass without covering
    // the skipped tail.
    EXPECT_GT(wrapsSeen, 10);
}

TEST_F(CommandStream, FifthWriteToAFullSixteenByteRingWaitsThenLandsAtOffsetZero)
{
    CommandStreamBuffer buffer;
    ASSERT_TRUE(buffer.Create(CommandStreamBuffer::kModeThreaded, 16));
    std::atomic<int> written{0};
    // A plain variable is enough, because the main thread reads it only after join.
    std::ptrdiff_t fifthOffset = -1;
    std::thread writer(
        [&]
        {
            for (std::uint32_t i = 0; i < 5; ++i)
            {
                void* slot = buffer.GetWritePointer(4, 4);
                std::memcpy(slot, &i, 4);
                if (i == 4)
                    fifthOffset = OffsetIn(buffer, slot);
                buffer.SendWriteSignal();
                ++written;
            }
        });

    std::uint32_t value = 99;
    // Waits for the first item but does not release it, so all 16 bytes stay taken once the writer
    // has stored four values.
    ASSERT_TRUE(buffer.ReadValue(value));
    EXPECT_EQ(value, 0u);
    // The writer filled the ring and went to sleep on the fifth write.
    while (!Access::IsWriterWaiting(buffer))
        std::this_thread::yield();
    // The counter goes up after each publish, so it stands at 4 while the fifth request for space
    // sleeps.
    EXPECT_EQ(written.load(), 4);
    // Frees the first 4 bytes and wakes the writer. Without this call the reads below would wait
    // for a fifth value that can never be written.
    buffer.ReleaseReadData();

    for (std::uint32_t i = 1; i < 5; ++i)
    {
        const void* slot = buffer.GetReadPointer(4, 4);
        std::memcpy(&value, slot, 4);
        EXPECT_EQ(value, i);
        if (i == 4)
        {
            EXPECT_EQ(OffsetIn(buffer, slot), 0);
        }
    }
    buffer.ReleaseReadData();
    writer.join();
    EXPECT_EQ(fifthOffset, 0);
    // The sleep on the fifth write must have been added to the wait time.
    EXPECT_GT(buffer.GetWriterWaitTime(), 0.0);
}

TEST_F(CommandStream, ItemLargerThanTheRingIsReportedInsteadOfWaitingForever)
{
    CommandStreamBuffer buffer;
    ASSERT_TRUE(buffer.Create(CommandStreamBuffer::kModeThreaded, 64));
    // No release could ever make room for 68 bytes in 64, so both sides must return null at once.
    // This runs on one thread, where any wait would hang the test.
    EXPECT_EQ(buffer.GetWritePointer(68, 4), nullptr);
    EXPECT_EQ(buffer.GetReadPointer(68, 4), nullptr);
    EXPECT_NE(Console().find("never fits a 64-byte ring"), std::string::npos) << Console();
    // Nothing moved: a fitting item still goes first.
    EXPECT_EQ(OffsetIn(buffer, buffer.GetWritePointer(64, 4)), 0);
}

TEST_F(CommandStream, GrowableBufferGrowsByTheMinimumOrByTheItem)
{
    CommandStreamBuffer buffer;
    ASSERT_TRUE(buffer.Create(CommandStreamBuffer::kModeGrowable, 0));
    // The first write to an empty growable buffer allocates the minimum step of 8192 bytes,
    // although only 4 are used.
    ASSERT_TRUE(buffer.WriteValue(std::uint32_t(0xC0FFEE)));
    EXPECT_EQ(Access::Size(buffer), 8192u);
    EXPECT_EQ(buffer.GetCurrentSize(), 4u);

    // This item ends at 4 + 8184 = 8188, still inside the 8192 bytes, so the size must not change.
    buffer.GetWritePointer(8184, 4);
    EXPECT_EQ(Access::Size(buffer), 8192u);
    std::vector<std::uint8_t> big(10000, 0x5A);
    // The item needs bytes 8188 to 18188. It is larger than the minimum step, so the buffer grows
    // by the item: 8192 + 10000 = 18192.
    std::memcpy(buffer.GetWritePointer(10000, 4), big.data(), big.size());
    EXPECT_EQ(Access::Size(buffer), 18192u);
    // The current size counts the bytes recorded, 18188 here, and not the 18192 allocated.
    EXPECT_EQ(buffer.GetCurrentSize(), 4u + 8184 + 10000);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.GetBuffer()) % 16, 0u);
    buffer.SendWriteSignal();

    // Contents survive the moves; the same buffer replays its recording.
    std::uint32_t first = 0;
    ASSERT_TRUE(buffer.ReadValue(first));
    EXPECT_EQ(first, 0xC0FFEEu);
    buffer.GetReadPointer(8184, 4);
    const std::uint8_t* replayed =
        static_cast<const std::uint8_t*>(buffer.GetReadPointer(10000, 4));
    EXPECT_EQ(std::vector<std::uint8_t>(replayed, replayed + 10000), big);
    EXPECT_EQ(Console(), "");
}

TEST_F(CommandStream, GrowableBufferMakesRoomForAnItemPushedPastTheEndByItsAlignment)
{
    CommandStreamBuffer buffer;
    ASSERT_TRUE(buffer.Create(CommandStreamBuffer::kModeGrowable, 100));
    buffer.GetWritePointer(100, 4);
    // Starts at 112: size + item (10,100) would end 12 bytes short.
    void* item = buffer.GetWritePointer(10000, 16);
    // The first multiple of 16 from 100 on is 112, so the buffer must reach at least 112 + 10000 =
    // 10112 bytes.
    EXPECT_EQ(OffsetIn(buffer, item), 112);
    EXPECT_GE(Access::Size(buffer), 10112u);
    // Touches every byte of the item, so that a memory checker catches a buffer that grew too
    // little.
    std::memset(item, 1, 10000);
}

TEST_F(CommandStream, ReadViewReadsEverythingAtOnceAndResetReplaysIt)
{
    std::uint32_t words[25];
    for (std::uint32_t i = 0; i < 25; ++i)
        words[i] = i * 7;
    CommandStreamBuffer view;
    view.CreateReadView(words, sizeof(words));
    EXPECT_EQ(view.GetCurrentSize(), 100u);
    // The second pass gets the same values only if releasing has not used up the view and the
    // reset returns it to the first word. The reset after the last pass also prepares the read of
    // all 100 bytes below.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (std::uint32_t i = 0; i < 25; ++i)
        {
            std::uint32_t value = 0;
            ASSERT_TRUE(view.ReadValue(value));
            EXPECT_EQ(value, i * 7);
        }
        view.ReleaseReadData();
        view.ResetPositions();
    }

    // Past the end of the list, and writing into a view: reported, no wait.
    ASSERT_TRUE(view.GetReadPointer(100, 4) != nullptr);
    // All 100 bytes are consumed now. A view has no writer that could add more, so the read must
    // fail instead of waiting.
    EXPECT_EQ(view.GetReadPointer(4, 4), nullptr);
    EXPECT_EQ(view.GetWritePointer(4, 4), nullptr);
    EXPECT_NE(Console().find("past the 100 recorded"), std::string::npos) << Console();
    EXPECT_NE(Console().find("cannot write to a read view"), std::string::npos);
    view.Destroy();
    // Destroying a view must leave the caller's array alone; the first word is still 0 * 7.
    EXPECT_EQ(words[0], 0u);
}

TEST_F(CommandStream, StreamedBlockIsReadIntoMemoryOrSkippedWhole)
{
    // One byte over 10000 makes the last chunk odd-sized, which brings its padding into the test.
    std::vector<std::uint8_t> block(10001);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 13);

    CommandStreamBuffer recording;
    ASSERT_TRUE(recording.Create(CommandStreamBuffer::kModeGrowable, 0));
    // Two copies, so that one can be read into memory and the other skipped. The tags around them
    // show whether the reader stopped at exactly the right place.
    for (int copy = 0; copy < 2; ++copy)
    {
        recording.WriteValue(std::uint32_t(0xAAAA0000 + copy));
        recording.WriteStreamingData(block.data(), std::uint32_t(block.size()), 8, 4096);
    }
    recording.WriteValue(std::uint32_t(0xBBBB));
    recording.SendWriteSignal();

    // Tag at 0, count at 4, then chunks of 4096, 4096 and 1809 (padded to
    // 1816) at 8-byte offsets 8, 4112 and 8216, each followed by its marker.
    const std::uint32_t* words = static_cast<const std::uint32_t*>(recording.GetBuffer());
    EXPECT_EQ(words[1], 10001u);
    // The second chunk starts 16 bytes later than in the source: 8 bytes precede the first chunk,
    // then come the 4-byte marker and 4 bytes of padding.
    EXPECT_EQ(block[4096], static_cast<const std::uint8_t*>(recording.GetBuffer())[4112]);
    for (std::uint32_t markerOffset : {4104u, 8208u, 10032u})
        EXPECT_EQ(words[markerOffset / 4], CommandStreamBuffer::kStreamingMarker) << markerOffset;
    EXPECT_EQ(words[10036 / 4], 0xAAAA0001u);
    // The second copy's first chunk is padded from 10044 to 10048.
    EXPECT_EQ(recording.GetCurrentSize(), 2 * 10036u + 4 + 4);

    CommandStreamBuffer view;
    view.CreateReadView(recording.GetBuffer(), recording.GetCurrentSize());
    std::uint32_t tag = 0;
    std::vector<std::uint8_t> copied(block.size());
    ASSERT_TRUE(view.ReadValue(tag));
    EXPECT_EQ(tag, 0xAAAA0000u);
    view.ReadStreamingData(copied.data(), std::uint32_t(copied.size()), 8, 4096);
    EXPECT_EQ(copied, block);
    ASSERT_TRUE(view.ReadValue(tag));
    EXPECT_EQ(tag, 0xAAAA0001u);
    // A null destination skips the block, yet the length, alignment and chunk size must still
    // match the writer's, since they determine where the next tag lies.
    view.ReadStreamingData(nullptr, std::uint32_t(block.size()), 8, 4096);
    ASSERT_TRUE(view.ReadValue(tag));
    EXPECT_EQ(tag, 0xBBBBu);
    EXPECT_EQ(Console(), "");
}

// Single thread across the 2^31 boundary: a side that read the distance
// between positions as a signed overflowing number would find no room (and
// wait forever) or too much (and overwrite unread items).
TEST_F(CommandStream, PositionsCrossTheTwoGigabyteBoundary)
{
    // Both starts lie 16 bytes below a boundary, so the first full ring lands exactly on 2^31 or
    // wraps to 0, and the five later rounds run beyond it.
    for (std::uint32_t start : {0x7FFFFFF0u, 0xFFFFFFF0u})
    {
        CommandStreamBuffer buffer;
        ASSERT_TRUE(buffer.Create(CommandStreamBuffer::kModeThreaded, 16));
        Access::StartAllPositionsAt(buffer, start);
        std::uint32_t value = 0;
        for (std::uint32_t round = 0; round < 6; ++round)
        {
            for (std::uint32_t i = 0; i < 4; ++i)
                ASSERT_TRUE(buffer.WriteValue(round * 4 + i));
            buffer.SendWriteSignal();
            // The sum wraps in 32 bits just as the position does: 0xFFFFFFF0 + 16 gives 0 after
            // the first round.
            EXPECT_EQ(Access::PublishedWritePosition(buffer), start + (round + 1) * 16);
            for (std::uint32_t i = 0; i < 4; ++i)
            {
                ASSERT_TRUE(buffer.ReadValue(value));
                EXPECT_EQ(value, round * 4 + i);
            }
            buffer.ReleaseReadData();
        }
    }
}

namespace
{
// A record: header (sequence, payload length, alignment) then the payload,
// every fourth record streamed in chunks larger than half the ring.
std::uint32_t PayloadLength(std::uint32_t sequence)
{
    // Scatters lengths over 0 to 96. Both threads compute them from the sequence number alone, so
    // they share no state outside the buffer. Sequence 0 gives length 0, so an empty payload is
    // covered too.
    return (sequence * 2654435761u >> 7) % 97;
}
std::uint32_t PayloadAlignment(std::uint32_t sequence)
{
    // Cycles through alignments 4, 8 and 16.
    return 4u << (sequence % 3);
}
std::uint8_t PayloadByte(std::uint32_t sequence, std::uint32_t index)
{
    // Depends on both the record and the index, so a payload that is shifted or left over from the
    // record before does not match. Values wrap at 256.
    return static_cast<std::uint8_t>(sequence * 31 + index);
}
// Longer than the whole 512-byte ring, so the block can pass only if the reader frees chunks while
// the writer is still sending. It splits into four chunks of 160 bytes and one of 60.
constexpr std::uint32_t kStreamedLength = 700;
constexpr std::uint32_t kStreamChunk = 160;
} // namespace

// Each side publishes after every record, as users must: a side that waits
// while holding unpublished items can leave the other waiting for them.
// Races it would expose: a lost wake-up (both sides asleep: the test hangs),
// the reader seeing an item before its bytes were published, or the writer
// overwriting bytes the reader has not released (a wrong payload). Runs from
// positions just below 2^31 and 2^32 so the published positions wrap mid-run.
TEST_F(CommandStream, ProducerAndConsumerSeeEveryItemOnceAndInOrder)
{
    constexpr std::uint32_t kRecords = 30000;
    for (std::uint32_t start : {0u, 0x7FFFF000u, 0xFFFFF000u})
    {
        CommandStreamBuffer buffer;
        ASSERT_TRUE(buffer.Create(CommandStreamBuffer::kModeThreaded, 512));
        // Must happen before the producer starts, since it sets both sides' positions without any
        // coordination.
        Access::StartAllPositionsAt(buffer, start);

        std::thread producer(
            [&]
            {
                std::vector<std::uint8_t> payload(kStreamedLength);
                for (std::uint32_t sequence = 0; sequence < kRecords; ++sequence)
                {
                    buffer.WriteValue(sequence);
                    if (sequence % 4 == 3)
                    {
                        for (std::uint32_t i = 0; i < kStreamedLength; ++i)
                            payload[i] = PayloadByte(sequence, i);
                        // No signal follows here, so the streaming call has to publish its own
                        // data. The last record, 29999, is a streamed one; if its end stayed
                        // unpublished, the consumer would wait forever.
                        buffer.WriteStreamingData(payload.data(), kStreamedLength, 8, kStreamChunk);
                        continue;
                    }
                    std::uint32_t length = PayloadLength(sequence);
                    buffer.WriteValue(length);
                    std::uint8_t* bytes = static_cast<std::uint8_t*>(
                        buffer.GetWritePointer(length, PayloadAlignment(sequence)));
                    for (std::uint32_t i = 0; i < length; ++i)
                        bytes[i] = PayloadByte(sequence, i);
                    buffer.SendWriteSignal();
                }
            });

        std::vector<std::uint8_t> streamed(kStreamedLength);
        // Errors are counted and checked once per start, so a broken run gives one failure instead
        // of one for each byte.
        std::uint32_t mismatches = 0;
        for (std::uint32_t expected = 0; expected < kRecords; ++expected)
        {
            // A value that no record uses, so a read that leaves it untouched counts as a
            // mismatch.
            std::uint32_t sequence = ~0u;
            buffer.ReadValue(sequence);
            mismatches += sequence != expected;
            if (expected % 4 == 3)
            {
                buffer.ReadStreamingData(streamed.data(), kStreamedLength, 8, kStreamChunk);
                for (std::uint32_t i = 0; i < kStreamedLength; ++i)
                    mismatches += streamed[i] != PayloadByte(expected, i);
                continue;
            }
            std::uint32_t length = 0;
            buffer.ReadValue(length);
            mismatches += length != PayloadLength(expected);
            const std::uint8_t* bytes = static_cast<const std::uint8_t*>(
                buffer.GetReadPointer(length, PayloadAlignment(expected)));
            // Checks the real address and not just the offset, which also relies on the buffer's
            // own start being aligned.
            mismatches += reinterpret_cast<std::uintptr_t>(bytes) % PayloadAlignment(expected) != 0;
            for (std::uint32_t i = 0; i < length; ++i)
                mismatches += bytes[i] != PayloadByte(expected, i);
            // Bytes may be overwritten as soon as they are released, so this comes after the last
            // look at the payload.
            buffer.ReleaseReadData();
        }
        producer.join();
        EXPECT_EQ(mismatches, 0u) << "start " << start;
    }
    EXPECT_EQ(Console(), "");
}
