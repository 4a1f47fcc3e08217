// The block interface every serialized write goes through: the output is
// exposed as numbered blocks of one fixed size, locked while written and
// completed with the final length. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;

    // Sets the stream's final length; false when the output cannot hold it.
    virtual bool CompleteWriting(std::size_t size) = 0;
    // Answers 0 in the engine's writers.
    virtual int GetPendingWriteCount() const { return 0; }
    // [begin, end) is the block's writable memory (one block size).
    virtual bool LockCacheBlock(int block, std::uint8_t** begin, std::uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual std::size_t GetCacheSize() const = 0;
    virtual const char* GetPathName() const = 0;
    virtual std::size_t GetFileLength() const = 0;
    virtual std::uint8_t* GetAddressOfMemory() = 0;
};
