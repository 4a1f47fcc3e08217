// File streams of stored bodies: pieces are copied through a 256 KiB staging
// buffer into the files. Into "mem:/" (UncompressedFileStream, which sizes
// each file up front) or a download cache entry
// (UncompressedFileStreamDiskCache). Decompression thread.
#pragma once

#include "Runtime/Services/DownloadCache/FileStream.h"

#include <atomic>

class UncompressedFileStream : public FileStream
{
public:
    static constexpr std::size_t kStagingBytes = 262144;

    void Process(const std::uint8_t* bytes, std::size_t length) override;
    int GetKind() const override { return kFileStreamStoredMemory; }
    std::uint64_t GetTotalSize() const override { return m_ExpectedSize; }
    // Read by the main thread while the decompression thread writes.
    std::uint64_t GetProcessedSize() const override { return m_ProcessedBytes.load(); }
    // The body size the web stream's header gives.
    void SetExpectedSize(std::uint64_t size) { m_ExpectedSize = size; }

protected:
    bool PrepareStorage() override { return PrepareMemoryStorage(); }
    bool CommitFiles() override { return true; }
    bool CreateStorageFile(const std::string& path, std::uint64_t size) override;

private:
    std::unique_ptr<std::uint8_t[]> m_Staging;
    std::uint64_t m_ExpectedSize = 0;
    std::atomic<std::uint64_t> m_ProcessedBytes{0};
};

class UncompressedFileStreamDiskCache final : public UncompressedFileStream
{
public:
    UncompressedFileStreamDiskCache(std::string cacheUrl, const Hash128& hash)
        : m_Destination{std::move(cacheUrl), hash}
    {
    }
    // The hash as the WWW keeps it: two 64-bit words, low first.
    UncompressedFileStreamDiskCache(std::string cacheUrl, std::uint64_t hashLow,
                                    std::uint64_t hashHigh)
        : UncompressedFileStreamDiskCache(std::move(cacheUrl), Hash128FromWords(hashLow, hashHigh))
    {
    }
    int GetKind() const override { return kFileStreamStoredDiskCache; }

protected:
    bool PrepareStorage() override { return PrepareCacheStorage(m_Destination); }
    bool CommitFiles() override { return CommitToCache(m_Destination); }
    bool CreateStorageFile(const std::string&, std::uint64_t) override { return true; }

private:
    CacheDestination m_Destination;
};
