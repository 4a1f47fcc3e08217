// The bytes the client writes into the ring, against hand-written layouts,
// and the worker reading them back in step.
#include "Runtime/GfxDevice/Threaded/ThreadedCommands.h"
#include "tests/Runtime/GfxDevice/Threaded/ThreadedTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
std::vector<std::uint8_t> Pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}
} // namespace

TEST(ThreadedStreamLayout, FramesWriteIdsAndPresentRecords)
{
    PumpedClient pumped;
    pumped.client->BeginFrame();
    pumped.client->PresentFrame(nullptr);
    // A second present without BeginFrame asks for no signal.
    pumped.client->PresentFrame(nullptr);

    const std::uint8_t expected[] = {
        0x55, 0x27, 0x00, 0x00,                         // 10069 BeginFrame
        0x57, 0x27, 0x00, 0x00,                         // 10071 PresentFrame
        0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, // signal 1, no region, count 1
        0x57, 0x27, 0x00, 0x00,                         // 10071 PresentFrame
        0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, // signal 0, no region, count 2
    };
    EXPECT_EQ(std::vector<std::uint8_t>(pumped.Bytes(), pumped.Bytes() + sizeof(expected)),
              std::vector<std::uint8_t>(expected, expected + sizeof(expected)));

    pumped.Pump(3);
    EXPECT_EQ(pumped.real->beginFrameCount, 1);
    EXPECT_EQ(pumped.real->presentCount, 2);
    // Only the first present signalled: this BeginFrame takes that signal,
    // and the next present asks for a signal again.
    pumped.client->BeginFrame();
    pumped.client->PresentFrame(nullptr);
    EXPECT_EQ(pumped.Bytes()[sizeof(expected) + 8], 1);
}

TEST(ThreadedStreamLayout, PresentRegionFollowsTheRecord)
{
    PumpedClient pumped;
    std::uint8_t region[kPresentRegionBytes];
    for (std::uint32_t i = 0; i < kPresentRegionBytes; ++i)
        region[i] = static_cast<std::uint8_t>(0xA0 + i);
    pumped.client->PresentFrame(region);
    EXPECT_EQ(WordAt(pumped.Bytes(), 0), 10071u);
    EXPECT_EQ(pumped.Bytes()[4], 1);
    EXPECT_EQ(pumped.Bytes()[5], 1);
    EXPECT_EQ(0, std::memcmp(pumped.Bytes() + 12, region, sizeof(region)));
    pumped.Pump(1);
    EXPECT_EQ(pumped.real->regionPresentCount, 1);
    EXPECT_EQ(pumped.real->presentCount, 0);
}

TEST(ThreadedStreamLayout, RecordThatDoesNotFitStartsAtTheRingStartOnBothSides)
{
    constexpr std::uint32_t kRing = 64 * 1024;
    PumpedClient pumped(kRing);
    // Fences until the next id takes the ring's last 4 bytes.
    for (std::uint32_t i = 0; i < kRing / 4 - 1; ++i)
    {
        pumped.client->InsertCPUFence();
        pumped.Pump(1);
    }
    pumped.client->PresentFrame(nullptr);
    EXPECT_EQ(WordAt(pumped.Bytes(), kRing - 4), 10071u);
    const std::uint8_t record[] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(pumped.Bytes(), record, sizeof(record)));

    // The worker reads the id at the end and the record at the start, and is
    // in step for the command after it.
    pumped.client->InsertCPUFence();
    EXPECT_EQ(WordAt(pumped.Bytes(), 8), 10074u);
    pumped.Pump(2);
    EXPECT_EQ(pumped.real->presentCount, 1);
    EXPECT_EQ(pumped.client->GetWorker()->GetFencesPassed(), kRing / 4);
}

// Buffer data after a 4-byte word, each way it travels.
TEST(ThreadedStreamLayout, BufferDataByPointerInlineAndStreamed)
{
    constexpr std::uint32_t kRing = 64 * 1024;
    struct Case
    {
        const char* name;
        std::uint32_t size;
        bool byPointer;
    };
    const Case cases[] = {
        {"by pointer", 24, true},
        {"exactly half the ring inline", kRing / 2, false},
        {"one byte more streamed", kRing / 2 + 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PumpedClient pumped(kRing);
        CommandStreamBuffer& stream = pumped.client->GetMainStream();
        const std::vector<std::uint8_t> data = Pattern(c.size);
        stream.WriteValue(std::uint32_t(0xC0FFEE));
        pumped.client->WriteBufferData(data.data(), static_cast<int>(c.size), c.byPointer);

        const std::uint8_t* bytes = pumped.Bytes();
        if (c.byPointer)
        {
            // The pointer is 8-aligned: 4 unused bytes after the word.
            const void* pointer = nullptr;
            std::memcpy(&pointer, bytes + 8, sizeof(pointer));
            EXPECT_EQ(pointer, data.data());
        }
        else if (c.size <= kRing / 2)
        {
            EXPECT_EQ(0, std::memcmp(bytes + 4, data.data(), c.size));
        }
        else
        {
            // Total length, then 4096-byte chunks each followed by 1234; the
            // last chunk of 1 byte is padded to 4.
            EXPECT_EQ(WordAt(bytes, 4), c.size);
            std::size_t offset = 8;
            for (std::uint32_t done = 0; done < c.size; done += kBufferDataChunkBytes)
            {
                const std::uint32_t chunk = std::min(kBufferDataChunkBytes, c.size - done);
                EXPECT_EQ(0, std::memcmp(bytes + offset, data.data() + done, chunk));
                offset += (chunk + 3) & ~3u;
                EXPECT_EQ(WordAt(bytes, offset), CommandStreamBuffer::kStreamingMarker);
                offset += 4;
            }
            EXPECT_EQ(offset, 8 + 8 * (4096 + 4) + 4 + 4u);
        }

        std::uint32_t word = 0;
        stream.ReadValue(word);
        EXPECT_EQ(word, 0xC0FFEEu);
        const void* read = pumped.client->GetWorker()->ReadBufferData(
            stream, static_cast<int>(c.size), c.byPointer);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(0, std::memcmp(read, data.data(), c.size));
        if (!c.byPointer && c.size <= kRing / 2)
        {
            EXPECT_EQ(read, bytes + 4);
        }
        // Both sides are in step for the next command.
        pumped.client->InsertCPUFence();
        pumped.Pump(1);
        EXPECT_EQ(pumped.client->GetWorker()->GetFencesPassed(), 1u);
    }
}

TEST(ThreadedStreamLayout, UnhandledIdIsReportedAndConsumesNoBytes)
{
    ThreadedConsoleCapture console;
    PumpedClient pumped;
    pumped.client->PresentFrame(nullptr);
    pumped.client->GetMainStream().WriteValue(std::uint32_t(5));
    pumped.client->InsertCPUFence();
    pumped.Pump(3);
    EXPECT_NE(console.Text().find("Gfx command not handled: 5 (Last command: 10071)"),
              std::string::npos);
    EXPECT_EQ(pumped.real->presentCount, 1);
    EXPECT_EQ(pumped.client->GetWorker()->GetFencesPassed(), 1u);
    EXPECT_EQ(LastGfxCommand.load(), 10074u);
}

TEST(ThreadedStreamLayout, NothingIsReadAfterTheQuitCommand)
{
    PumpedClient pumped;
    pumped.client->WriteCommandId(kGfxCmd_Quit);
    pumped.client->InsertCPUFence();
    // Run returns after the quit; the fence written behind it stays unread.
    pumped.client->GetWorker()->Run();
    EXPECT_TRUE(pumped.client->GetWorker()->IsQuitSet());
    EXPECT_EQ(pumped.client->GetWorker()->GetFencesPassed(), 0u);
    EXPECT_EQ(LastGfxCommand.load(), 10095u);
}
