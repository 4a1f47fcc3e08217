/*
 * Grows a list of separately allocated blocks as higher indices are locked and trims it again when
 * a stream is completed. Blocks stay owned by the writer until they are trimmed or the writer is
 * destroyed.
 */
#include "Runtime/Core/Lifecycle/BlockMemoryCacheWriter.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"

namespace
{
constexpr std::size_t kBlockAlignment = 16;
} // namespace

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemoryLabel label) : m_Label(label), m_Blocks(label)
{
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    ORVIX_CHECK_VOID(m_LockCount == 0, "BlockMemoryCacheWriter destroyed with %d locked blocks",
                     m_LockCount);
    ResizeBlocks(0);
}

bool BlockMemoryCacheWriter::ResizeBlocks(std::size_t count)
{
    while (m_Blocks.size() > count)
    {
        MemoryFree(m_Blocks.back(), m_Label);
        m_Blocks.pop_back();
    }
    while (m_Blocks.size() < count)
    {
        void* block = MemoryAllocate(kBlockSize, m_Label, kBlockAlignment, "", __LINE__);
        // On failure the blocks added so far stay in the list, so a later call resumes from there.
        if (block == nullptr)
            return false;
        m_Blocks.push_back(static_cast<std::uint8_t*>(block));
    }
    return true;
}

bool BlockMemoryCacheWriter::CompleteWriting(std::size_t size)
{
    m_Size = size;
    // One block beyond the full ones is kept: a size of 600 gives 600 / 256 + 1 = 3 blocks, and a
    // size of 0 gives 1.
    ResizeBlocks(size / kBlockSize + 1);
    return true;
}

bool BlockMemoryCacheWriter::LockCacheBlock(int block, std::uint8_t** begin, std::uint8_t** end)
{
    ORVIX_PRECONDITION(block >= 0, false, "BlockMemoryCacheWriter: negative block %d", block);
    const std::size_t index = static_cast<std::size_t>(block);
    if (index >= m_Blocks.size() && !ResizeBlocks(index + 1))
        return false;
    ++m_LockCount;
    *begin = m_Blocks[index];
    *end = m_Blocks[index] + kBlockSize;
    return true;
}

std::uint8_t* BlockMemoryCacheWriter::GetAddressOfMemory()
{
    return m_Blocks.empty() ? nullptr : m_Blocks[0];
}
