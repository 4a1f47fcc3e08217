// The block interface every serialized read goes through: a stream exposed as
// numbered blocks of one fixed size that are locked into memory while used.
// Block b covers stream positions [b * block size, (b + 1) * block size).
// A reader belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;

    // Copies size bytes at position straight into destination.
    virtual void DirectRead(void* destination, std::size_t position, std::size_t size) = 0;
    // [begin, end) holds the block's bytes; end - begin is short for the last
    // block and 0 (begin may be null) for a block at or past the end.
    virtual void LockCacheBlock(int block, std::uint8_t** begin, std::uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual std::size_t GetCacheSize() const = 0;
    virtual const char* GetPathName() const = 0;
    virtual std::size_t GetFileLength() const = 0;
    // The stream's bytes as one block, or null (reported) when the reader
    // does not keep them in memory.
    virtual const std::uint8_t* GetAddressOfMemory() const = 0;
};

// Copies [position, position + size) block by block through the cache (lock,
// copy the overlap, unlock). The caller keeps the range inside the stream.
void ReadThroughCache(CacheReaderBase& reader, void* destination, std::size_t position,
                      std::size_t size);
