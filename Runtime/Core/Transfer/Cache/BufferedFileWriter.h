// The write window of BinaryWriter: a cursor inside the currently locked block
// of a cache writer. Values that fit in the block are copied inline; the slow
// path moves forward one block at a time. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CacheWriterBase;

class BufferedFileWriter
{
public:
    BufferedFileWriter() = default;
    ~BufferedFileWriter();
    BufferedFileWriter(const BufferedFileWriter&) = delete;
    BufferedFileWriter& operator=(const BufferedFileWriter&) = delete;

    // Locks block 0; the cursor at its start. False when the writer refused.
    bool Begin(CacheWriterBase& cacheWriter);
    // Unlocks the block and completes the stream at the position; false when
    // a block could not be locked on the way or completion failed.
    bool Complete();

    void Write(const void* source, std::size_t size)
    {
        if (static_cast<std::size_t>(m_BlockEnd - m_Cursor) > size)
        {
            std::memcpy(m_Cursor, source, size);
            m_Cursor += size;
            return;
        }
        WriteSlow(source, size);
    }
    // At most one block: the part that fits, the next block, the rest.
    void UpdateWriteCache(const void* source, std::size_t size);
    // Zero bytes until the position is a multiple of 4 from the block start.
    void Align();

    std::size_t GetPosition() const
    {
        return static_cast<std::size_t>(m_Cursor - m_BlockBegin) +
               static_cast<std::size_t>(m_BlockIndex < 0 ? 0 : m_BlockIndex) * m_BlockSize;
    }
    bool HasFailed() const { return m_Failed; }

private:
    void WriteSlow(const void* source, std::size_t size);
    bool LockBlock(int block);

    std::uint8_t* m_Cursor = nullptr;
    std::uint8_t* m_BlockBegin = nullptr;
    std::uint8_t* m_BlockEnd = nullptr;
    std::size_t m_BlockSize = 1;
    int m_BlockIndex = -1;
    CacheWriterBase* m_CacheWriter = nullptr;
    bool m_Failed = false;
};
