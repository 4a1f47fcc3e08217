#include "Runtime/Base/CommandStream/CommandStreamBuffer.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Base/Sync/Semaphore.h"

#include <algorithm>
#include <cstdint>
#include <limits>

CommandStreamBuffer::CommandStreamBuffer()
    : m_Mode(kModeReadView), m_Buffer(nullptr), m_Size(0), m_GrowthMinimum(kGrowthMinimum),
      m_SpinCount(kSpinCount), m_WriterWaiting(0), m_ReaderWaiting(0), m_PublishedReadPosition(0),
      m_PublishedWritePosition(0)
{
}

CommandStreamBuffer::~CommandStreamBuffer()
{
    Destroy();
}

bool CommandStreamBuffer::Create(Mode mode, std::uint32_t size)
{
    Destroy();
    ORVIX_CHECK(mode == kModeThreaded || mode == kModeGrowable, false,
                "CommandStreamBuffer::Create: mode %d owns no buffer; use CreateReadView",
                static_cast<int>(mode));
    ORVIX_CHECK(mode != kModeThreaded || size <= kMaxThreadedSize, false,
                "CommandStreamBuffer::Create: a threaded buffer holds at most %u bytes, not %u",
                kMaxThreadedSize, size);
    if (size > 0)
    {
        m_Buffer = static_cast<std::uint8_t*>(MemoryAllocate(size, kMemUtility, 64, "", __LINE__));
        if (m_Buffer == nullptr)
            return false;
    }
    m_Mode = mode;
    m_Size = size;
    m_Writer.limit = size;
    if (mode == kModeThreaded)
    {
        m_WriterSemaphore = std::make_unique<Semaphore>();
        m_ReaderSemaphore = std::make_unique<Semaphore>();
    }
    return true;
}

void CommandStreamBuffer::CreateReadView(const void* memory, std::uint32_t size)
{
    Destroy();
    // Never written through: the writer's limit stays 0 and writes are refused.
    m_Buffer = static_cast<std::uint8_t*>(const_cast<void*>(memory));
    m_Size = memory != nullptr ? size : 0;
    m_Reader.limit = m_Size;
    m_PublishedWritePosition.store(m_Size);
}

void CommandStreamBuffer::Destroy()
{
    if (m_Buffer != nullptr && m_Mode != kModeReadView)
        MemoryFree(m_Buffer, kMemUtility);
    m_Buffer = nullptr;
    m_Mode = kModeReadView;
    m_Size = 0;
    m_WriterSemaphore.reset();
    m_ReaderSemaphore.reset();
    m_WriterWaiting.store(0);
    m_ReaderWaiting.store(0);
    m_PublishedReadPosition.store(0);
    m_PublishedWritePosition.store(0);
    m_Reader = Side();
    m_Writer = Side();
}

void CommandStreamBuffer::ResetPositions()
{
    m_Reader.position = 0;
    m_Reader.limit = 0;
    m_Reader.wrapBase = 0;
    m_Writer.position = 0;
    m_Writer.limit = m_Mode == kModeReadView ? 0 : m_Size;
    m_Writer.wrapBase = 0;
}

std::uint32_t CommandStreamBuffer::GetCurrentSize() const
{
    return m_Mode == kModeGrowable ? m_Writer.position : m_Size;
}

// The writer may run at most one full buffer ahead of the reader. The
// distance is taken modulo 2^32 and read as signed: it stays within
// [-2 * size, size], which kMaxThreadedSize keeps inside int32.
std::uint32_t CommandStreamBuffer::ComputeWriterLimit(std::uint32_t publishedRead) const
{
    std::int64_t room = std::int64_t(m_Size) + std::int32_t(publishedRead - m_Writer.wrapBase);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(room, 0, m_Size));
}

// Within [-size, 2 * size] for the same reason.
std::uint32_t CommandStreamBuffer::ComputeReaderLimit(std::uint32_t publishedWrite) const
{
    std::int64_t available = std::int32_t(publishedWrite - m_Reader.wrapBase);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(available, 0, m_Size));
}

// Wakes a side that announced its sleep. Load first: a failed
// compare-and-swap would still take the cache line away from the other side.
void CommandStreamBuffer::Wake(std::atomic<std::int32_t>& waiting, Semaphore& semaphore)
{
    std::int32_t expected = 1;
    if (waiting.load() == 1 && waiting.compare_exchange_strong(expected, 0))
        semaphore.Signal();
}

bool CommandStreamBuffer::PlaceInRing(Side& side, std::uint64_t& start, std::uint64_t& end)
{
    std::uint64_t itemSize = end - start;
    // It would wait forever: such data goes through WriteStreamingData.
    ORVIX_CHECK(itemSize <= m_Size, false,
                "CommandStreamBuffer: an item of %llu bytes never fits a %u-byte ring",
                static_cast<unsigned long long>(itemSize), m_Size);
    if (end > m_Size)
    {
        // The tail of this pass is skipped; the other side skips it by the
        // same rule.
        end = itemSize;
        start = 0;
        side.position = 0;
        side.wrapBase += m_Size;
    }
    return true;
}

std::uint32_t CommandStreamBuffer::WaitForLimit(SideKind kind, std::uint64_t end)
{
    const bool isWriter = kind == kWriterSide;
    Side& side = isWriter ? m_Writer : m_Reader;
    std::atomic<std::uint32_t>& otherPublished =
        isWriter ? m_PublishedReadPosition : m_PublishedWritePosition;
    std::atomic<std::int32_t>& ownWaiting = isWriter ? m_WriterWaiting : m_ReaderWaiting;
    std::atomic<std::int32_t>& otherWaiting = isWriter ? m_ReaderWaiting : m_WriterWaiting;
    Semaphore& ownSemaphore = isWriter ? *m_WriterSemaphore : *m_ReaderSemaphore;
    Semaphore& otherSemaphore = isWriter ? *m_ReaderSemaphore : *m_WriterSemaphore;
    auto computeLimit = [&](std::uint32_t published)
    { return isWriter ? ComputeWriterLimit(published) : ComputeReaderLimit(published); };

    std::uint32_t published = otherPublished.load();
    std::uint32_t limit = computeLimit(published);
    // Not restarted after a sleep: once asleep, every further miss sleeps.
    std::int32_t spinsLeft = m_SpinCount;
    while (limit < end)
    {
        if (spinsLeft > 0)
        {
            --spinsLeft;
        }
        else
        {
            // Announce the sleep, then look once more: the other side either
            // published before it could see the flag (caught here: wake
            // ourselves so the wait returns at once) or sees the flag and
            // signals. Waking the other side first keeps both from sleeping.
            ownWaiting.fetch_add(1);
            if (otherPublished.load() != published)
                Wake(ownWaiting, ownSemaphore);
            Wake(otherWaiting, otherSemaphore);
            std::uint64_t sleepStart = GetMonotonicNanoseconds();
            ownSemaphore.WaitForSignal();
            side.waitTime += double(GetMonotonicNanoseconds() - sleepStart) * 1e-9;
        }
        published = otherPublished.load();
        limit = computeLimit(published);
    }
    return limit;
}

bool CommandStreamBuffer::GrowForWrite(std::uint64_t start, std::uint64_t end)
{
    std::uint64_t newSize =
        std::uint64_t(m_Size) + std::max<std::uint64_t>(m_GrowthMinimum, end - start);
    // An item pushed past the old end by its alignment needs that much more.
    newSize = std::max(newSize, end);
    ORVIX_CHECK(newSize <= std::numeric_limits<std::uint32_t>::max(), false,
                "CommandStreamBuffer: a recording cannot grow past 4 GiB");
    void* grown = MemoryReallocate(m_Buffer, newSize, 16, kMemUtility, 0, "", __LINE__);
    if (grown == nullptr)
        return false;
    m_Buffer = static_cast<std::uint8_t*>(grown);
    m_Size = static_cast<std::uint32_t>(newSize);
    m_Writer.limit = m_Size;
    return true;
}

bool CommandStreamBuffer::HandleWriteOverflow(std::uint64_t& start, std::uint64_t& end)
{
    if (m_Mode == kModeGrowable)
        return GrowForWrite(start, end);
    ORVIX_CHECK(m_Mode == kModeThreaded, false, "CommandStreamBuffer: cannot write to a read view");
    if (!PlaceInRing(m_Writer, start, end))
        return false;
    m_Writer.limit = WaitForLimit(kWriterSide, end);
    return true;
}

bool CommandStreamBuffer::HandleReadOverflow(std::uint64_t& start, std::uint64_t& end)
{
    if (m_Mode != kModeThreaded)
    {
        // Nothing more will ever arrive in a recorded list.
        std::uint32_t limit = ComputeReaderLimit(m_PublishedWritePosition.load());
        ORVIX_CHECK(end <= limit, false,
                    "CommandStreamBuffer: read of %llu bytes at offset %llu past the %u recorded",
                    static_cast<unsigned long long>(end - start),
                    static_cast<unsigned long long>(start), limit);
        m_Reader.limit = limit;
        return true;
    }
    if (!PlaceInRing(m_Reader, start, end))
        return false;
    m_Reader.limit = WaitForLimit(kReaderSide, end);
    return true;
}

// Publishing and the waiting flags use sequentially consistent operations
// only: the store releases the item bytes to the other side, and the single
// order of all of them makes "publish, then look at the flag" and "raise the
// flag, then look at the position" see each other (one side always sees the
// other's write), which is what full barriers around the store give.
void CommandStreamBuffer::SendWriteSignal()
{
    m_PublishedWritePosition.store(m_Writer.wrapBase + m_Writer.position);
    if (m_Mode == kModeThreaded)
        Wake(m_ReaderWaiting, *m_ReaderSemaphore);
}

void CommandStreamBuffer::WakeReader()
{
    if (m_Mode == kModeThreaded)
        Wake(m_ReaderWaiting, *m_ReaderSemaphore);
}

void CommandStreamBuffer::ReleaseReadData()
{
    m_PublishedReadPosition.store(m_Reader.wrapBase + m_Reader.position);
    if (m_Mode == kModeThreaded)
        Wake(m_WriterWaiting, *m_WriterSemaphore);
}

void CommandStreamBuffer::WriteStreamingData(const void* data, std::uint32_t size,
                                             std::uint32_t alignment, std::uint32_t chunkSize)
{
    ORVIX_PRECONDITION(chunkSize > 0 && IsValidAlignment(alignment), ,
                       "CommandStreamBuffer::WriteStreamingData: chunk size %u, alignment %u",
                       chunkSize, alignment);
    ORVIX_PRECONDITION(data != nullptr || size == 0, ,
                       "CommandStreamBuffer::WriteStreamingData: no data");
    alignment = std::max<std::uint32_t>(alignment, 4);
    if (!WriteValue<std::uint32_t>(size))
        return;
    const std::uint8_t* source = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t done = 0; done < size;)
    {
        std::uint32_t chunk = std::min(chunkSize, size - done);
        std::uint32_t padded = static_cast<std::uint32_t>(AlignUp(chunk, alignment));
        std::uint8_t* destination = static_cast<std::uint8_t*>(GetWritePointer(padded, alignment));
        if (destination == nullptr)
            return;
        std::memcpy(destination, source + done, chunk);
        // Padding is zeroed so a recorded list is the same bytes every time.
        std::memset(destination + chunk, 0, padded - chunk);
        if (!WriteValue<std::uint32_t>(kStreamingMarker))
            return;
        SendWriteSignal();
        done += chunk;
    }
    SendWriteSignal();
}

void CommandStreamBuffer::ReadStreamingData(void* destination, std::uint32_t size,
                                            std::uint32_t alignment, std::uint32_t chunkSize)
{
    ORVIX_PRECONDITION(chunkSize > 0 && IsValidAlignment(alignment), ,
                       "CommandStreamBuffer::ReadStreamingData: chunk size %u, alignment %u",
                       chunkSize, alignment);
    alignment = std::max<std::uint32_t>(alignment, 4);
    if (GetReadPointer(sizeof(std::uint32_t), alignof(std::uint32_t)) == nullptr)
        return;
    std::uint8_t* target = static_cast<std::uint8_t*>(destination);
    for (std::uint32_t done = 0; done < size;)
    {
        std::uint32_t chunk = std::min(chunkSize, size - done);
        std::uint32_t padded = static_cast<std::uint32_t>(AlignUp(chunk, alignment));
        const void* source = GetReadPointer(padded, alignment);
        if (source == nullptr)
            return;
        if (target != nullptr)
            std::memcpy(target + done, source, chunk);
        if (GetReadPointer(sizeof(std::uint32_t), alignof(std::uint32_t)) == nullptr)
            return;
        ReleaseReadData();
        done += chunk;
    }
}
