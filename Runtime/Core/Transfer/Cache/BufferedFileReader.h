// The read window of the transfer kinds: a cursor inside the currently locked
// block of a cache reader, limited to [window start, window end). Values that
// lie inside the block are copied inline; the rest goes through the slow path,
// which switches blocks and reads long runs with one direct read.
//
// A read outside the window or the stream is reported once ("[Position out of
// bounds!]") and from then on every read of the window yields zero bytes.
// Every block is limited to the window's end, so no read can pass it unseen.
// One thread at a time.
#pragma once

#include "Runtime/Core/Transfer/ResourceImage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class CacheReaderBase;

class BufferedFileReader
{
public:
    BufferedFileReader() = default;
    ~BufferedFileReader();
    BufferedFileReader(const BufferedFileReader&) = delete;
    BufferedFileReader& operator=(const BufferedFileReader&) = delete;

    // Window [start, start + size); locks the block holding start.
    void Open(CacheReaderBase& cacheReader, std::size_t start, std::size_t size);
    // Checks bounds, unlocks the block; the final position.
    std::size_t Close();

    void Read(void* destination, std::size_t size)
    {
        if (static_cast<std::size_t>(m_BlockEnd - m_Cursor) >= size)
        {
            std::memcpy(destination, m_Cursor, size);
            m_Cursor += size;
            return;
        }
        ReadSlow(destination, size, GetPosition());
    }
    // Reads at an absolute position; the cursor is left after the value.
    void ReadAt(void* destination, std::size_t size, std::size_t position);
    // The slow path of Read: any size, crossing blocks, zero-filled when the
    // range is out of bounds.
    void UpdateReadCache(void* destination, std::size_t size)
    {
        ReadSlow(destination, size, GetPosition());
    }
    void Seek(std::size_t position);
    void Skip(std::size_t size);
    // The next multiple of 4 counted from the current block's start.
    void Align();

    // Reports and sets the out-of-bounds flag when [position, position + size)
    // leaves the stream or the window; false once the flag is set.
    bool CheckBounds(std::size_t position, std::size_t size);

    std::size_t GetPosition() const
    {
        return static_cast<std::size_t>(m_Cursor - m_BlockBegin) +
               static_cast<std::size_t>(m_BlockIndex < 0 ? 0 : m_BlockIndex) * m_BlockSize;
    }
    std::size_t GetWindowStart() const { return m_WindowStart; }
    std::size_t GetWindowEnd() const { return m_WindowEnd; }
    // Bytes from the position to the window's end (0 when past it).
    std::size_t GetRemaining() const
    {
        const std::size_t position = GetPosition();
        return position < m_WindowEnd ? m_WindowEnd - position : 0;
    }
    bool IsOutOfBounds() const { return m_OutOfBounds; }
    CacheReaderBase* GetCacheReader() const { return m_CacheReader; }

    // The file's resource images (BinaryReader only) and the pending slot an
    // array reader honours once, then clears.
    void SetResourceImages(const ResourceImageSet* images) { m_ResourceImages = images; }
    const ResourceImageSet* GetResourceImages() const { return m_ResourceImages; }
    void SetPendingResourceImage(const ResourceImage* image) { m_PendingResourceImage = image; }
    const ResourceImage* GetPendingResourceImage() const { return m_PendingResourceImage; }

private:
    void ReadSlow(void* destination, std::size_t size, std::size_t position);
    // Copies what of [position, position + size) the block holding position
    // contains; size is at most one block.
    void CopyFromBlockAt(std::uint8_t* destination, std::size_t size, std::size_t position);
    void LockBlock(int block);
    void Unlock();

    std::uint8_t* m_Cursor = nullptr;
    std::uint8_t* m_BlockBegin = nullptr;
    std::uint8_t* m_BlockEnd = nullptr;
    std::size_t m_BlockSize = 1;
    int m_BlockIndex = -1;
    CacheReaderBase* m_CacheReader = nullptr;
    std::size_t m_WindowStart = 0;
    std::size_t m_WindowEnd = 0;
    bool m_OutOfBounds = false;
    const ResourceImageSet* m_ResourceImages = nullptr;
    const ResourceImage* m_PendingResourceImage = nullptr;
};

// The bytes at offset of the window's pending resource image; null after
// reporting "Resource image for '<path>' couldn't be loaded!" when the slot is
// empty or its image holds no data, and null (reported) when the range lies
// outside the image.
const std::uint8_t* GetResourceImageData(BufferedFileReader& window, std::size_t offset,
                                         std::size_t size);
