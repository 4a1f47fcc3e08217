// A stream of commands from one writer thread to one reader thread through a
// ring buffer, without locks: the writer appends items and publishes how far
// it has written, the reader consumes them in order and publishes how far it
// has read; a side that runs out of room or data spins, then sleeps on a
// semaphore until the other side publishes. Two single-threaded modes serve
// recorded command lists: a growable buffer and a read view.
//
// The buffer has no framing: both sides must ask for the same sizes and
// alignments in the same order. Items start at their alignment (a power of
// two; positions stay multiples of 4) and take their size rounded up to 4.
// An item that does not fit before the end of the ring starts at offset 0 of
// the next pass; both sides skip the same tail.
#pragma once

#include "Runtime/Base/Diagnostics/Check.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

class Semaphore;

class CommandStreamBuffer
{
public:
    enum Mode : std::int32_t
    {
        // Ring buffer between two threads; both sides may wait.
        kModeThreaded = 0,
        // Reads memory the buffer does not own (also the empty state).
        kModeReadView = 1,
        // One thread records; the buffer grows, the writer never waits.
        kModeGrowable = 2,
    };

    static constexpr std::uint32_t kGrowthMinimum = 8192;
    static constexpr std::int32_t kSpinCount = 10000;
    static constexpr std::uint32_t kStreamingMarker = 1234;
    // Keeps every distance between the two sides' positions within int32,
    // so positions may wrap around 2^32 freely.
    static constexpr std::uint32_t kMaxThreadedSize = 1u << 30;

    CommandStreamBuffer();
    ~CommandStreamBuffer();
    CommandStreamBuffer(const CommandStreamBuffer&) = delete;
    CommandStreamBuffer& operator=(const CommandStreamBuffer&) = delete;

    // Threaded or growable buffer of `size` bytes (label Utility, 64-byte
    // aligned; none when 0). Destroys what was there. False, with a report,
    // for a read-view mode, an oversized ring or exhausted memory.
    bool Create(Mode mode, std::uint32_t size);
    // Read view over `size` bytes at `memory`, all readable at once. The
    // memory is not owned and must outlive the view.
    void CreateReadView(const void* memory, std::uint32_t size);
    // Frees an owned buffer and returns to the empty state.
    void Destroy();
    // Both sides back to the start, so a recorded list can be written again or
    // replayed. Not while the other side of a threaded buffer runs.
    void ResetPositions();

    void* GetBuffer() const { return m_Buffer; }
    // Growable: the bytes recorded so far; otherwise the buffer size.
    std::uint32_t GetCurrentSize() const;
    // Blocks longer than this are sent with WriteStreamingData.
    std::uint32_t GetStreamingThreshold() const { return m_Size / 2; }
    Mode GetMode() const { return m_Mode; }

    // Writer side.
    // Where to write the next item; null, with a report, when it can never
    // fit. May wait (threaded) or grow (growable).
    void* GetWritePointer(std::uint32_t size, std::uint32_t alignment);
    template <typename T> bool WriteValue(const T& value);
    // Publishes everything written so far and wakes a waiting reader. Call it
    // after each command or group of commands.
    void SendWriteSignal();
    // Wakes a waiting reader without publishing what was written since.
    void WakeReader();
    // A 32-bit byte count, then chunks of at most `chunkSize` bytes, each at
    // max(4, alignment), padded to that alignment and followed by the marker;
    // publishes after every chunk, so the reader starts before the end.
    void WriteStreamingData(const void* data, std::uint32_t size, std::uint32_t alignment,
                            std::uint32_t chunkSize);
    // Total seconds the writer slept. Writer thread only.
    double GetWriterWaitTime() const { return m_Writer.waitTime; }
    void SetWriterWaitTime(double seconds) { m_Writer.waitTime = seconds; }

    // Reader side.
    // Where to read the next item; null, with a report, when it can never
    // arrive (past the end of a recorded list, larger than the ring).
    const void* GetReadPointer(std::uint32_t size, std::uint32_t alignment);
    template <typename T> bool ReadValue(T& value);
    // Publishes how far the reader got and wakes a waiting writer.
    void ReleaseReadData();
    // Reads what WriteStreamingData wrote with the same size, alignment and
    // chunk size into `destination`, or skips it when that is null. The
    // count and the markers are not checked.
    void ReadStreamingData(void* destination, std::uint32_t size, std::uint32_t alignment,
                           std::uint32_t chunkSize);
    // Total seconds the reader slept. Reader thread only.
    double GetReaderWaitTime() const { return m_Reader.waitTime; }
    void SetReaderWaitTime(double seconds) { m_Reader.waitTime = seconds; }

private:
    friend class CommandStreamBufferTestAccess;

    // One side's private state: its offset in the buffer, the offset up to
    // which it may go without checking, and the bytes of all completed passes
    // (wrapping modulo 2^32, like the published positions).
    struct alignas(64) Side
    {
        std::uint32_t position = 0;
        std::uint32_t limit = 0;
        std::uint32_t wrapBase = 0;
        double waitTime = 0.0;
    };

    static bool IsValidAlignment(std::uint32_t alignment)
    {
        return alignment != 0 && (alignment & (alignment - 1)) == 0;
    }
    static std::uint64_t AlignUp(std::uint64_t value, std::uint32_t alignment)
    {
        return (value + alignment - 1) & ~std::uint64_t(alignment - 1);
    }

    enum SideKind
    {
        kReaderSide,
        kWriterSide,
    };

    bool HandleWriteOverflow(std::uint64_t& start, std::uint64_t& end);
    bool HandleReadOverflow(std::uint64_t& start, std::uint64_t& end);
    bool GrowForWrite(std::uint64_t start, std::uint64_t end);
    // Threaded mode: moves an item that passes the end of the ring to the
    // start of the next pass; false, with a report, when it can never fit.
    bool PlaceInRing(Side& side, std::uint64_t& start, std::uint64_t& end);
    // Threaded mode: spins, then sleeps, until the side may go up to `end`;
    // returns its new limit.
    std::uint32_t WaitForLimit(SideKind kind, std::uint64_t end);
    std::uint32_t ComputeWriterLimit(std::uint32_t publishedRead) const;
    std::uint32_t ComputeReaderLimit(std::uint32_t publishedWrite) const;
    static void Wake(std::atomic<std::int32_t>& waiting, Semaphore& semaphore);

    // Set at creation and read by both sides. The waiting flags are written
    // only by a side about to sleep and by the side that wakes it.
    Mode m_Mode;
    std::uint8_t* m_Buffer;
    std::uint32_t m_Size;
    std::uint32_t m_GrowthMinimum;
    std::int32_t m_SpinCount;
    std::unique_ptr<Semaphore> m_WriterSemaphore;
    std::unique_ptr<Semaphore> m_ReaderSemaphore;
    std::atomic<std::int32_t> m_WriterWaiting;
    std::atomic<std::int32_t> m_ReaderWaiting;

    // Bytes consumed / produced since the start, each on its own line.
    alignas(64) std::atomic<std::uint32_t> m_PublishedReadPosition;
    alignas(64) std::atomic<std::uint32_t> m_PublishedWritePosition;

    Side m_Reader;
    Side m_Writer;
};

inline void* CommandStreamBuffer::GetWritePointer(std::uint32_t size, std::uint32_t alignment)
{
    ORVIX_PRECONDITION(IsValidAlignment(alignment), nullptr,
                       "CommandStreamBuffer: alignment %u is not a power of two", alignment);
    std::uint64_t start = AlignUp(m_Writer.position, alignment);
    std::uint64_t end = start + AlignUp(size, 4);
    if (end > m_Writer.limit) [[unlikely]]
    {
        if (!HandleWriteOverflow(start, end))
            return nullptr;
    }
    m_Writer.position = static_cast<std::uint32_t>(end);
    return m_Buffer + start;
}

inline const void* CommandStreamBuffer::GetReadPointer(std::uint32_t size, std::uint32_t alignment)
{
    ORVIX_PRECONDITION(IsValidAlignment(alignment), nullptr,
                       "CommandStreamBuffer: alignment %u is not a power of two", alignment);
    std::uint64_t start = AlignUp(m_Reader.position, alignment);
    std::uint64_t end = start + AlignUp(size, 4);
    if (end > m_Reader.limit) [[unlikely]]
    {
        if (!HandleReadOverflow(start, end))
            return nullptr;
    }
    m_Reader.position = static_cast<std::uint32_t>(end);
    return m_Buffer + start;
}

template <typename T> bool CommandStreamBuffer::WriteValue(const T& value)
{
    void* destination = GetWritePointer(sizeof(T), alignof(T));
    if (destination == nullptr)
        return false;
    std::memcpy(destination, &value, sizeof(T));
    return true;
}

template <typename T> bool CommandStreamBuffer::ReadValue(T& value)
{
    const void* source = GetReadPointer(sizeof(T), alignof(T));
    if (source == nullptr)
        return false;
    std::memcpy(&value, source, sizeof(T));
    return true;
}
