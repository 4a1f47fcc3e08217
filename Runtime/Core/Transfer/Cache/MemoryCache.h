// In-memory streams for the cache interfaces: MemoryCacheReader and
// MemoryCacheWriter over a caller-owned byte array (256-byte blocks, path
// name "MemoryStream"), and MemoryCacherReadBlocks over an array of blocks
// (what a block writer produced). The byte array must outlive the stream.
#pragma once

#include "Runtime/Core/Transfer/Cache/CacheReader.h"
#include "Runtime/Core/Transfer/Cache/CacheWriter.h"
#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

constexpr std::size_t kMemoryCacheBlockSize = 256;

class MemoryCacheReader : public CacheReaderBase
{
public:
    explicit MemoryCacheReader(const dynamic_array<std::uint8_t>& data) : m_Data(data) {}
    ~MemoryCacheReader() override;

    void DirectRead(void* destination, std::size_t position, std::size_t size) override;
    void LockCacheBlock(int block, std::uint8_t** begin, std::uint8_t** end) override;
    void UnlockCacheBlock(int block) override { --m_LockCount; }
    std::size_t GetCacheSize() const override { return kMemoryCacheBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    std::size_t GetFileLength() const override { return m_Data.size(); }
    const std::uint8_t* GetAddressOfMemory() const override { return m_Data.data(); }

private:
    const dynamic_array<std::uint8_t>& m_Data;
    int m_LockCount = 0;
};

class MemoryCacheWriter : public CacheWriterBase
{
public:
    explicit MemoryCacheWriter(dynamic_array<std::uint8_t>& data) : m_Data(data) {}
    ~MemoryCacheWriter() override;

    // The array's size becomes size and its capacity shrinks to fit.
    bool CompleteWriting(std::size_t size) override;
    // Grows the array to at least 256 * (block + 1) bytes.
    bool LockCacheBlock(int block, std::uint8_t** begin, std::uint8_t** end) override;
    void UnlockCacheBlock(int block) override { --m_LockCount; }
    std::size_t GetCacheSize() const override { return kMemoryCacheBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    std::size_t GetFileLength() const override { return m_Data.size(); }
    std::uint8_t* GetAddressOfMemory() override;

private:
    dynamic_array<std::uint8_t>& m_Data;
    int m_LockCount = 0;
};

class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    // blocks[b] holds block b; the array of addresses must outlive the reader.
    MemoryCacherReadBlocks(std::uint8_t* const* blocks, std::size_t length, std::size_t blockSize)
        : m_Blocks(blocks), m_Length(length), m_BlockSize(blockSize)
    {
    }

    void DirectRead(void* destination, std::size_t position, std::size_t size) override;
    void LockCacheBlock(int block, std::uint8_t** begin, std::uint8_t** end) override;
    void UnlockCacheBlock(int) override {}
    std::size_t GetCacheSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return "none"; }
    std::size_t GetFileLength() const override { return m_Length; }
    const std::uint8_t* GetAddressOfMemory() const override
    {
        return m_Length != 0 ? m_Blocks[0] : nullptr;
    }

private:
    std::uint8_t* const* m_Blocks;
    std::size_t m_Length;
    std::size_t m_BlockSize;
};
