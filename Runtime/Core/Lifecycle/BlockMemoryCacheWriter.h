// BlockMemoryCacheWriter: an in-memory stream of 256-byte blocks allocated
// one by one under its own label, so that writing many objects in turn
// reuses the same blocks without ever moving written bytes. Read back with
// MemoryCacherReadBlocks over GetBlocks(). One thread at a time.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Transfer/Cache/CacheWriter.h"

#include <cstddef>
#include <cstdint>

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr std::size_t kBlockSize = 256;

    explicit BlockMemoryCacheWriter(MemoryLabel label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    // Stores the size and keeps (size / 256) + 1 blocks.
    bool CompleteWriting(std::size_t size) override;
    // Grows the list to block + 1 blocks; false when memory is exhausted.
    bool LockCacheBlock(int block, std::uint8_t** begin, std::uint8_t** end) override;
    void UnlockCacheBlock(int block) override { --m_LockCount; }
    std::size_t GetCacheSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    std::size_t GetFileLength() const override { return m_Size; }
    // The blocks are not contiguous: the first block only.
    std::uint8_t* GetAddressOfMemory() override;

    std::uint8_t* const* GetBlocks() const { return m_Blocks.data(); }

private:
    bool ResizeBlocks(std::size_t count);

    MemoryLabel m_Label;
    dynamic_array<std::uint8_t*> m_Blocks;
    std::size_t m_Size = 0;
    int m_LockCount = 0;
};
