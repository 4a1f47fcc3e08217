/*
 * Copies serialized bytes between callers and memory through numbered blocks. MemoryCacheReader
 * serves a byte array directly and MemoryCacheWriter grows one as blocks are locked, then
 * CompleteWriting cuts it to the final length. MemoryCacherReadBlocks has no contiguous storage,
 * so its DirectRead goes through ReadThroughCache, which locks, copies and unlocks one block after
 * another.
 */
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <cstring>

void ReadThroughCache(CacheReaderBase& reader, void* destination, std::size_t position,
                      std::size_t size)
{
    // With size 0 at position 0, end - 1 below would wrap to the largest value and the loop would
    // run over nonexistent blocks.
    if (size == 0)
        return;
    const std::size_t blockSize = reader.GetCacheSize();
    std::uint8_t* out = static_cast<std::uint8_t*>(destination);
    const std::size_t end = position + size;
    // Reading 20 bytes at position 250 with 256-byte blocks visits blocks 0 and 1: 6 bytes come
    // from the first (250 to 256) and 14 from the second (256 to 270).
    for (std::size_t block = position / blockSize; block <= (end - 1) / blockSize; ++block)
    {
        std::uint8_t* begin = nullptr;
        std::uint8_t* blockEnd = nullptr;
        reader.LockCacheBlock(static_cast<int>(block), &begin, &blockEnd);
        const std::size_t blockStart = block * blockSize;
        const std::size_t from = position > blockStart ? position : blockStart;
        const std::size_t available = static_cast<std::size_t>(blockEnd - begin);
        std::size_t to = end < blockStart + blockSize ? end : blockStart + blockSize;
        // A short block leaves the rest of the request as it was.
        if (to > blockStart + available)
            to = blockStart + available;
        // A block past the end comes back as two null pointers, so available is 0, to falls back
        // to blockStart and nothing is copied.
        if (to > from)
            std::memcpy(out + (from - position), begin + (from - blockStart), to - from);
        reader.UnlockCacheBlock(static_cast<int>(block));
    }
}

MemoryCacheReader::~MemoryCacheReader()
{
    ORVIX_CHECK_VOID(m_LockCount == 0, "MemoryCacheReader destroyed with %d locked blocks",
                     m_LockCount);
}

void MemoryCacheReader::DirectRead(void* destination, std::size_t position, std::size_t size)
{
    // Testing position first keeps the subtraction from wrapping, and comparing size with the
    // remainder avoids an overflow in position + size.
    if (position > m_Data.size() || size > m_Data.size() - position)
    {
        ReportLogMessage("m_FileSize - position < size", 0, "", __LINE__, kLogModeClassRegistration,
                         0);
        // Zeros go in first, then whatever exists overwrites them: 4 bytes at position 8 of a
        // 10-byte array give 2 stored bytes and 2 zeros.
        std::memset(destination, 0, size);
        if (position < m_Data.size())
            std::memcpy(destination, m_Data.data() + position, m_Data.size() - position);
        return;
    }
    std::memcpy(destination, m_Data.data() + position, size);
}

void MemoryCacheReader::LockCacheBlock(int block, std::uint8_t** begin, std::uint8_t** end)
{
    const std::size_t start = kMemoryCacheBlockSize * static_cast<std::size_t>(block);
    // Counted even when the block is out of range, because UnlockCacheBlock lowers the count for
    // any block number.
    ++m_LockCount;
    if (start >= m_Data.size())
    {
        *begin = nullptr;
        *end = nullptr;
        return;
    }
    std::size_t length = m_Data.size() - start;
    if (length > kMemoryCacheBlockSize)
        length = kMemoryCacheBlockSize;
    *begin = const_cast<std::uint8_t*>(m_Data.data()) + start;
    *end = *begin + length;
}

MemoryCacheWriter::~MemoryCacheWriter()
{
    ORVIX_CHECK_VOID(m_LockCount == 0, "MemoryCacheWriter destroyed with %d locked blocks",
                     m_LockCount);
}

bool MemoryCacheWriter::CompleteWriting(std::size_t size)
{
    // Shrinking to fit: a copy of exactly size bytes replaces the block.
    dynamic_array<std::uint8_t> fitted(m_Data.get_memory_label());
    fitted.resize(size);
    const std::size_t kept = size < m_Data.size() ? size : m_Data.size();
    if (kept != 0)
        std::memcpy(fitted.data(), m_Data.data(), kept);
    // The old storage leaves with fitted, so pointers from earlier locks must not be used after
    // this call.
    m_Data.swap(fitted);
    return true;
}

bool MemoryCacheWriter::LockCacheBlock(int block, std::uint8_t** begin, std::uint8_t** end)
{
    const std::size_t start = kMemoryCacheBlockSize * static_cast<std::size_t>(block);
    const std::size_t needed = start + kMemoryCacheBlockSize;
    // Growing may move the storage, so pointers from an earlier lock can go stale. Block 3 needs
    // 1024 bytes: a capacity of 256 doubles only to 512, so 1024 is reserved, while 600 gives
    // 1200.
    if (m_Data.size() < needed)
    {
        if (m_Data.capacity() < needed)
        {
            std::size_t capacity = m_Data.capacity() * 2;
            m_Data.reserve(capacity > needed ? capacity : needed);
        }
        m_Data.resize(needed);
    }
    ++m_LockCount;
    *begin = m_Data.data() + start;
    *end = *begin + kMemoryCacheBlockSize;
    return true;
}

std::uint8_t* MemoryCacheWriter::GetAddressOfMemory()
{
    ReportLogMessage("GetAddressOfMemory called on CacheWriterBase which does not support it", 0,
                     "", __LINE__, kLogModeError, 0);
    return nullptr;
}

void MemoryCacherReadBlocks::DirectRead(void* destination, std::size_t position, std::size_t size)
{
    ReadThroughCache(*this, destination, position, size);
}

void MemoryCacherReadBlocks::LockCacheBlock(int block, std::uint8_t** begin, std::uint8_t** end)
{
    const std::size_t start = m_BlockSize * static_cast<std::size_t>(block);
    if (start >= m_Length)
    {
        *begin = nullptr;
        *end = nullptr;
        return;
    }
    // Only the last block can be short: a length of 600 with 256-byte blocks leaves 88 bytes in
    // block 2.
    std::size_t length = m_Length - start;
    if (length > m_BlockSize)
        length = m_BlockSize;
    *begin = m_Blocks[block];
    *end = *begin + length;
}
