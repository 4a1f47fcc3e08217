/*
 * Writes a stream front to back through one locked block at a time. Begin locks block 0, writes
 * that would fill or overrun the block go through WriteSlow and UpdateWriteCache to the next one,
 * and Complete hands the final position to the cache writer. A block that cannot be locked sets a
 * failure flag that drops later writes and makes Complete return false. The destructor only
 * unlocks, so Complete must be called to finish the stream.
 */
#include "Runtime/Core/Transfer/Cache/BufferedFileWriter.h"

#include "Runtime/Core/Transfer/Cache/CacheWriter.h"

BufferedFileWriter::~BufferedFileWriter()
{
    if (m_BlockIndex >= 0 && m_CacheWriter != nullptr)
        m_CacheWriter->UnlockCacheBlock(m_BlockIndex);
}

bool BufferedFileWriter::LockBlock(int block)
{
    if (m_BlockIndex >= 0)
        m_CacheWriter->UnlockCacheBlock(m_BlockIndex);
    m_BlockIndex = -1;
    std::uint8_t* begin = nullptr;
    std::uint8_t* end = nullptr;
    if (!m_CacheWriter->LockCacheBlock(block, &begin, &end) || begin == nullptr)
    {
        m_Failed = true;
        // With equal pointers the inline Write finds no room, even for size 0, and WriteSlow then
        // stops on the flag.
        m_Cursor = m_BlockBegin = m_BlockEnd = nullptr;
        return false;
    }
    m_BlockIndex = block;
    m_Cursor = m_BlockBegin = begin;
    m_BlockEnd = end;
    return true;
}

bool BufferedFileWriter::Begin(CacheWriterBase& cacheWriter)
{
    m_CacheWriter = &cacheWriter;
    m_BlockSize = cacheWriter.GetCacheSize();
    m_Failed = false;
    m_BlockIndex = -1;
    return LockBlock(0);
}

bool BufferedFileWriter::Complete()
{
    if (m_CacheWriter == nullptr)
        return false;
    // Read before the block is released, since the resets below would make it 0.
    const std::size_t position = GetPosition();
    if (m_BlockIndex >= 0)
        m_CacheWriter->UnlockCacheBlock(m_BlockIndex);
    m_BlockIndex = -1;
    m_Cursor = m_BlockBegin = m_BlockEnd = nullptr;
    const bool completed = m_CacheWriter->CompleteWriting(position);
    return completed && !m_Failed;
}

void BufferedFileWriter::WriteSlow(const void* source, std::size_t size)
{
    const std::uint8_t* in = static_cast<const std::uint8_t*>(source);
    while (size != 0 && !m_Failed)
    {
        // UpdateWriteCache ignores anything larger than one block, so long data is cut into
        // pieces.
        const std::size_t piece = size < m_BlockSize ? size : m_BlockSize;
        UpdateWriteCache(in, piece);
        in += piece;
        size -= piece;
    }
}

void BufferedFileWriter::UpdateWriteCache(const void* source, std::size_t size)
{
    if (size > m_BlockSize || m_Failed || m_BlockIndex < 0)
        return;
    const std::uint8_t* in = static_cast<const std::uint8_t*>(source);
    const std::size_t room = static_cast<std::size_t>(m_BlockEnd - m_Cursor);
    const std::size_t first = size < room ? size : room;
    std::memcpy(m_Cursor, in, first);
    m_Cursor += first;
    // An exactly filled block also moves on, which keeps room at the cursor. With 100-byte blocks
    // and the cursor at 70, 50 bytes split into 30 here and 20 in the next block.
    if (m_Cursor < m_BlockEnd)
        return;
    // The block is full: the window moves on to the next one.
    if (!LockBlock(m_BlockIndex + 1))
        return;
    const std::size_t rest = size - first;
    std::memcpy(m_Cursor, in + first, rest);
    m_Cursor += rest;
}

void BufferedFileWriter::Align()
{
    static const std::uint8_t kZero = 0;
    // Going through Write lets the padding fill a block and move on normally; from offset 5 it
    // adds three zeros.
    while (!m_Failed && m_BlockIndex >= 0 && ((m_Cursor - m_BlockBegin) & 3) != 0)
        Write(&kZero, 1);
}
