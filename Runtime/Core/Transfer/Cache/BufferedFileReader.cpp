/*
 * Moves a read cursor through a stream that is locked one block at a time, and answers reads that
 * leave the window with zeros. Open sets the window and seeks to its start; Seek picks the block,
 * LockBlock swaps it in and clips it to the window's end, and reads the locked bytes cannot
 * satisfy end in ReadSlow. CheckBounds keeps the failure flag the reads depend on, and only Open
 * clears it. The cache reader must outlive a locked block, because Close, a new Open and the
 * destructor release the block through it.
 */
#include "Runtime/Core/Transfer/Cache/BufferedFileReader.h"

#include "Runtime/Core/Transfer/Cache/CacheReader.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <string>

namespace
{
// Stands in for the memory of a block that holds no bytes, so that cursor
// arithmetic never starts from null.
std::uint8_t s_NoBytes[4];
} // namespace

BufferedFileReader::~BufferedFileReader()
{
    Unlock();
}

void BufferedFileReader::Open(CacheReaderBase& cacheReader, std::size_t start, std::size_t size)
{
    // Released through the old cache reader before the pointer changes. This also resets the block
    // index, so the Seek below locks again and clips to the new window even when the block number
    // is the same.
    Unlock();
    m_CacheReader = &cacheReader;
    m_BlockSize = cacheReader.GetCacheSize();
    // Seek and ReadSlow divide by the block size, so it must not be 0.
    if (m_BlockSize == 0)
        m_BlockSize = 1;
    m_WindowStart = start;
    m_WindowEnd = start + size;
    m_OutOfBounds = false;
    // An image left pending by an earlier window must not reach this one; the image set itself is
    // kept.
    m_PendingResourceImage = nullptr;
    Seek(start);
}

std::size_t BufferedFileReader::Close()
{
    // Taken before Unlock, which resets the cursor and block index and would make GetPosition
    // return 0.
    const std::size_t position = GetPosition();
    CheckBounds(position, 0);
    Unlock();
    return position;
}

void BufferedFileReader::Unlock()
{
    if (m_BlockIndex >= 0 && m_CacheReader != nullptr)
        m_CacheReader->UnlockCacheBlock(m_BlockIndex);
    m_BlockIndex = -1;
    m_Cursor = m_BlockBegin = m_BlockEnd = s_NoBytes;
}

void BufferedFileReader::LockBlock(int block)
{
    if (block == m_BlockIndex)
        return;
    Unlock();
    std::uint8_t* begin = nullptr;
    std::uint8_t* end = nullptr;
    m_CacheReader->LockCacheBlock(block, &begin, &end);
    m_BlockIndex = block;
    // The block index is already set here, so a block without bytes is still unlocked later like
    // any other.
    if (begin == nullptr || end < begin)
    {
        m_BlockBegin = m_BlockEnd = s_NoBytes;
        return;
    }
    // Every block ends at the window's end at the latest.
    const std::size_t blockStart = static_cast<std::size_t>(block) * m_BlockSize;
    std::size_t length = static_cast<std::size_t>(end - begin);
    // Tested first because the subtraction below would wrap. With 100-byte blocks and a window end
    // of 250, block 2 starts at 200 and keeps 50 bytes, while block 3 keeps none.
    if (m_WindowEnd < blockStart)
        length = 0;
    else if (m_WindowEnd - blockStart < length)
        length = m_WindowEnd - blockStart;
    m_BlockBegin = begin;
    m_BlockEnd = begin + length;
}

bool BufferedFileReader::CheckBounds(std::size_t position, std::size_t size)
{
    if (m_OutOfBounds)
        return false;
    const std::size_t length = m_CacheReader != nullptr ? m_CacheReader->GetFileLength() : 0;
    // The size is subtracted from the limit instead of added to the position, so a huge position
    // cannot overflow past the test. With a length of 100, 8 bytes fit at 92 but not at 93, and
    // size 0 at 100 is valid, so the cursor may rest at the end.
    const bool pastStream = size > length || position > length - size;
    const bool pastWindow = size > m_WindowEnd || position > m_WindowEnd - size;
    const bool beforeWindow = position < m_WindowStart;
    if (!pastStream && !pastWindow && !beforeWindow)
        return true;
    const std::string message =
        std::string("The file '") + (m_CacheReader != nullptr ? m_CacheReader->GetPathName() : "") +
        "' is corrupted! Remove it and launch orvix again!\n[Position out of bounds!]";
    ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeClassRegistration, 0);
    m_OutOfBounds = true;
    // No inline read succeeds from now on: every read takes the slow path,
    // which yields zeros.
    m_BlockEnd = m_Cursor;
    return false;
}

void BufferedFileReader::Seek(std::size_t position)
{
    if (!CheckBounds(position, 0))
        return;
    // A position on a boundary belongs to the block that starts there: with 100-byte blocks, 200
    // gives block 2 at offset 0.
    const int block = static_cast<int>(position / m_BlockSize);
    LockBlock(block);
    const std::size_t offset = position - static_cast<std::size_t>(block) * m_BlockSize;
    // The bounds check keeps offset inside the block's bytes; a block with no
    // bytes is only ever entered at its start.
    m_Cursor = m_BlockBegin + (offset <= static_cast<std::size_t>(m_BlockEnd - m_BlockBegin)
                                   ? offset
                                   : static_cast<std::size_t>(m_BlockEnd - m_BlockBegin));
}

void BufferedFileReader::Skip(std::size_t size)
{
    // Landing exactly on the block's end stays inline, and the next block is locked only when
    // something needs it. Once the window is out of bounds no bytes remain here, so the skip goes
    // to Seek, which leaves the cursor alone.
    if (static_cast<std::size_t>(m_BlockEnd - m_Cursor) >= size)
    {
        m_Cursor += size;
        return;
    }
    Seek(GetPosition() + size);
}

void BufferedFileReader::Align()
{
    const std::size_t offset = static_cast<std::size_t>(m_Cursor - m_BlockBegin);
    // Rounds up to a multiple of 4: offset 5 becomes 8, and 8 stays 8.
    const std::size_t aligned = (offset + 3) & ~static_cast<std::size_t>(3);
    if (aligned <= static_cast<std::size_t>(m_BlockEnd - m_BlockBegin))
    {
        m_Cursor = m_BlockBegin + aligned;
        return;
    }
    // Past the block's bytes: only a position at the next block's start is
    // valid, anything else is outside the window or the stream.
    Seek(GetPosition() + (aligned - offset));
}

void BufferedFileReader::CopyFromBlockAt(std::uint8_t* destination, std::size_t size,
                                         std::size_t position)
{
    Seek(position);
    if (m_OutOfBounds)
    {
        std::memset(destination, 0, size);
        return;
    }
    std::size_t available = static_cast<std::size_t>(m_BlockEnd - m_Cursor);
    std::size_t first = size < available ? size : available;
    std::memcpy(destination, m_Cursor, first);
    m_Cursor += first;
    if (first == size)
        return;
    // The rest starts the next block.
    Seek(position + first);
    available = static_cast<std::size_t>(m_BlockEnd - m_Cursor);
    const std::size_t rest = size - first;
    // Too few bytes for the rest gives zeros, so the destination is filled in every case.
    if (m_OutOfBounds || available < rest)
    {
        std::memset(destination + first, 0, rest);
        return;
    }
    std::memcpy(destination + first, m_Cursor, rest);
    m_Cursor += rest;
}

void BufferedFileReader::ReadSlow(void* destination, std::size_t size, std::size_t position)
{
    std::uint8_t* out = static_cast<std::uint8_t*>(destination);
    // The whole range is checked before anything is copied, so a read that is only partly outside
    // yields zeros throughout and does not move the cursor.
    if (!CheckBounds(position, size))
    {
        std::memset(out, 0, size);
        return;
    }
    // The head up to the next block boundary.
    const std::size_t offset = position % m_BlockSize;
    // With 100-byte blocks, 420 bytes at 250 split into a head of 50 up to 300, a direct read of
    // 300 up to 600, and a tail of 70 from the block at 600.
    if (offset != 0)
    {
        const std::size_t head = size < m_BlockSize - offset ? size : m_BlockSize - offset;
        CopyFromBlockAt(out, head, position);
        out += head;
        position += head;
        size -= head;
    }
    // Whole blocks go straight from the stream into the destination.
    const std::size_t whole = size - size % m_BlockSize;
    if (whole != 0)
    {
        m_CacheReader->DirectRead(out, position, whole);
        out += whole;
        position += whole;
        size -= whole;
        // The direct read bypasses the cursor, which must end up after the value even when no tail
        // follows.
        Seek(position);
    }
    if (size != 0)
        CopyFromBlockAt(out, size, position);
}

void BufferedFileReader::ReadAt(void* destination, std::size_t size, std::size_t position)
{
    // The flag needs its own test: CheckBounds only pulls the block's end back to the cursor, so
    // bytes before the cursor would still look readable.
    if (m_BlockIndex >= 0 && !m_OutOfBounds)
    {
        const std::size_t blockStart = static_cast<std::size_t>(m_BlockIndex) * m_BlockSize;
        const std::size_t blockLength = static_cast<std::size_t>(m_BlockEnd - m_BlockBegin);
        // Blocks are clipped at the window's end but not at its start, hence the last condition.
        // The earlier ones come first so that no subtraction wraps.
        if (position >= blockStart && position - blockStart <= blockLength &&
            size <= blockLength - (position - blockStart) && position >= m_WindowStart)
        {
            std::memcpy(destination, m_BlockBegin + (position - blockStart), size);
            m_Cursor = m_BlockBegin + (position - blockStart) + size;
            return;
        }
    }
    ReadSlow(destination, size, position);
}

const std::uint8_t* GetResourceImageData(BufferedFileReader& window, std::size_t offset,
                                         std::size_t size)
{
    const ResourceImage* image = window.GetPendingResourceImage();
    const char* path =
        window.GetCacheReader() != nullptr ? window.GetCacheReader()->GetPathName() : "";
    if (image == nullptr || !image->HasData())
    {
        const std::string message =
            std::string("Resource image for '") + path + "' couldn't be loaded!";
        ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, 0);
        return nullptr;
    }
    // Same overflow-proof order as in CheckBounds: in an image of 100 bytes, 40 bytes may start at
    // 60 at the latest.
    if (size > image->GetSize() || offset > image->GetSize() - size)
    {
        const std::string message = std::string("Resource image data of '") + path +
                                    "' lies outside its image (corrupted file)";
        ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, 0);
        return nullptr;
    }
    // Points into the image itself, so it is valid only as long as the image's data. The pending
    // slot is not cleared here.
    return image->GetData() + offset;
}
