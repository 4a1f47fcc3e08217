// FileCacherRead: the cache reader over a file on disk. Two block slots are
// filled by the "AsyncReadManager" thread; locking a block also asks for the
// next one ahead, so the reader rarely waits. Long runs bypass the slots with
// one direct read. The read manager must exist while the reader is used; its
// failures leave a slot's bytes as they were (zero at first).
// Belongs to one reader thread at a time.
#pragma once

#include "Runtime/Core/Transfer/Cache/CacheReader.h"
#include "Runtime/Base/Files/Async/AsyncReadManager.h"

#include <cstddef>
#include <cstdint>
#include <string>

class FileCacherRead : public CacheReaderBase
{
public:
    // The path is resolved through the file system; block memory is label
    // File. A missing file reads as length 0.
    FileCacherRead(const char* path, std::size_t blockSize);
    // Waits for both slots, frees them, closes the file and waits for that.
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    void DirectRead(void* destination, std::size_t position, std::size_t size) override;
    void LockCacheBlock(int block, std::uint8_t** begin, std::uint8_t** end) override;
    void UnlockCacheBlock(int block) override;
    std::size_t GetCacheSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return m_Path.c_str(); }
    std::size_t GetFileLength() const override { return m_FileSize; }
    // Reported; null.
    const std::uint8_t* GetAddressOfMemory() const override;

private:
    struct Slot
    {
        std::uint8_t* memory = nullptr;
        int block = -1;
        bool locked = false;
        AsyncReadCommand request;
    };
    bool IsInFlight(const Slot& slot) const;
    void RequestBlock(Slot& slot, int block);
    void Wait(Slot& slot);
    std::size_t BlockLength(int block) const;

    std::size_t m_BlockSize;
    std::size_t m_FileSize = 0;
    std::string m_Path;
    Slot m_Slots[2];
    AsyncReadCommand m_DirectRequest;
};
