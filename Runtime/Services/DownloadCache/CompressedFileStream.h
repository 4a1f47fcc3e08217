// File streams of LZMA bodies: the 13-byte LZMA header, then decoding into a
// 256 KiB window whose bytes go straight to the files. Into "mem:/"
// (CompressedFileStreamMemory) or a download cache entry
// (CompressedFileStreamDiskCache). Decompression thread.
#pragma once

#include "Runtime/Services/DownloadCache/FileStream.h"

#include <atomic>

class LzmaDecoder;

class CompressedFileStream : public FileStream
{
public:
    static constexpr std::size_t kOutputWindowBytes = 262144;

    CompressedFileStream();
    ~CompressedFileStream() override;

    void Process(const std::uint8_t* bytes, std::size_t length) override;
    void Cancel() override;
    std::uint64_t GetTotalSize() const override { return m_UncompressedSize; }
    // Read by the main thread while the decompression thread writes.
    std::uint64_t GetProcessedSize() const override { return m_DecompressedBytes.load(); }

protected:
    void OnFinished() override { ReleaseDecoder(); }

private:
    void ReleaseDecoder();

    std::unique_ptr<LzmaDecoder> m_Decoder;
    std::unique_ptr<std::uint8_t[]> m_OutBuffer;
    std::uint64_t m_UncompressedSize = 0;
    std::atomic<std::uint64_t> m_DecompressedBytes{0};
    bool m_DecoderReady = false;
};

class CompressedFileStreamMemory : public CompressedFileStream
{
public:
    int GetKind() const override { return kFileStreamCompressedMemory; }

protected:
    bool PrepareStorage() override { return PrepareMemoryStorage(); }
    bool CommitFiles() override { return true; }
};

class CompressedFileStreamDiskCache final : public CompressedFileStreamMemory
{
public:
    CompressedFileStreamDiskCache(std::string cacheUrl, const Hash128& hash)
        : m_Destination{std::move(cacheUrl), hash}
    {
    }
    // The hash as the WWW keeps it: two 64-bit words, low first.
    CompressedFileStreamDiskCache(std::string cacheUrl, std::uint64_t hashLow,
                                  std::uint64_t hashHigh)
        : CompressedFileStreamDiskCache(std::move(cacheUrl), Hash128FromWords(hashLow, hashHigh))
    {
    }
    int GetKind() const override { return kFileStreamCompressedDiskCache; }

protected:
    bool PrepareStorage() override { return PrepareCacheStorage(m_Destination); }
    bool CommitFiles() override { return CommitToCache(m_Destination); }

private:
    CacheDestination m_Destination;
};
