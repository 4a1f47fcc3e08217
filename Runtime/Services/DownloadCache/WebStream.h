// The web-stream reader: one download that turned out to be a web stream,
// read while it still arrives. The WWW feeds it every new piece on the main
// thread; the pieces are cut into 128 KiB chunks that the stream's own
// "WebStreamDecompression" thread pushes through a FileStream (decompressing
// when needed) into files in "mem:/" or in a download cache entry. Once per
// frame the main thread counts the levels whose files are complete.
//
// Threads: Feed, Integrate, IntegrateAll, WaitAndIntegrate and the last
// Release run on the main thread; AddRef and Release on any. Live streams are
// kept in a process-wide registry under one recursive mutex, which also
// guards reference counts and the creation and deletion of file streams.
#pragma once

#include "Runtime/Services/DownloadCache/FileStream.h"
#include "Runtime/Services/WWW/WebStreamFormat.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class Mutex;
struct Thread;

class WebStream
{
public:
    // Chunks are this size; at most this many are taken from the pool per
    // stream and not yet given back.
    static constexpr std::size_t kChunkBytes = 131072;
    static constexpr int kMaxChunksInFlight = 9;
    // The chunk pool keeps at most this many free chunks.
    static constexpr int kMaxPooledChunks = 4;

    // Starts the decompression thread and registers the stream. cacheUrl null
    // or empty: the files stay in memory. The reference count starts at 0.
    WebStream(const char* cacheUrl, std::uint64_t hashLow, std::uint64_t hashHigh,
              std::uint32_t crc);
    WebStream(const WebStream&) = delete;
    WebStream& operator=(const WebStream&) = delete;

    void AddRef();
    // The last reference unregisters the stream, stops its thread (cancelling
    // the file stream, whose unfinished files go) and deletes it.
    void Release();

    // The next piece of the download; finished once, with the last piece or
    // none. Blocks (in 0.05 s steps) while 9 chunks are in flight, until the
    // thread frees one or the stream fails.
    void Feed(const std::uint8_t* bytes, std::size_t length, bool finished);
    void SetThreadPriority(std::int32_t priority);

    // Failed; or, without a CRC or once finished, every required level is in.
    bool IsDone() const;
    // Counts the levels whose files are complete (main thread).
    void Integrate();
    // Joins the thread (it ends once all data was fed), then integrates.
    void WaitAndIntegrate();
    // Integrate on every registered stream; once per frame.
    static void IntegrateAll();
    // Shut-down: every registered stream stops and its thread is joined; the
    // registry is emptied.
    static void AbortAndJoinAll();

    // Null until the thread has read the header and received body bytes.
    // Read it under the registry mutex while the thread may still replace it
    // (LockRegistry), or after IsDone.
    FileStream* GetFileStream() const { return m_FileStream.get(); }
    const WebStreamHeader& GetHeader() const { return m_Header; }
    std::int32_t GetAssetBundleID() const { return m_AssetBundleID; }
    void SetAssetBundleID(std::int32_t id) { m_AssetBundleID = id; }
    bool HasFailed() const { return m_Failed.load(); }
    // Valid once HasFailed.
    const std::string& GetError() const { return m_Error; }
    bool IsFinished() const { return m_Finished.load(); }
    bool AllLevelsReady() const { return m_AllLevelsReady; }
    std::int32_t GetLevelsIntegrated() const { return m_LevelsIntegrated; }
    // Whether the files go to the download cache; false after a fallback to
    // memory.
    bool WritesToCache() const { return m_WritesToCache.load(); }
    std::uint64_t GetProcessedBytes() const { return m_ProcessedBytes.load(); }
    int GetChunksInFlight() const { return m_ChunksInFlight.load(); }
    // The decompression thread has been started and not yet ended or joined.
    bool IsThreadRunning() const;
    bool IsRegistered() const;

    // The registry's recursive mutex.
    static Mutex& GetRegistryMutex();
    static std::size_t GetRegisteredCount();
    // Free chunks in the pool "CacheDownloadBuffer"; its shut-down frees them.
    static std::size_t GetPooledChunkCount();
    static void FreePooledChunks();

    // Builds the file stream for a parsed header (tests put a fake here);
    // null restores the real choice by compression and cache URL.
    typedef std::unique_ptr<FileStream> (*FileStreamFactory)(const WebStreamHeader& header,
                                                             const std::string& cacheUrl,
                                                             std::uint64_t hashLow,
                                                             std::uint64_t hashHigh);
    static void SetFileStreamFactory(FileStreamFactory factory);

private:
    struct QueuedChunk
    {
        std::uint8_t* bytes;
        std::size_t length;
    };

    ~WebStream();
    static void* ThreadEntry(void* userData);
    void RunThread();
    std::uint8_t* AcquireChunk();
    void ReleaseChunk(std::uint8_t* chunk);
    bool ProcessChunk(const std::uint8_t* bytes, std::size_t length);
    void CreateFileStream();
    void FinishFileStream();
    bool CheckLength();
    void Fail(std::string error);
    void Unregister();

    std::atomic<int> m_ChunksInFlight{0};
    // Written by the thread; empty once it fell back to memory.
    std::string m_CacheUrl;
    std::uint64_t m_Hash[2];
    std::int32_t m_LevelsIntegrated = 0;
    std::int32_t m_RefCount = 0;
    // Body bytes handed to the file stream (the header not counted).
    std::atomic<std::uint64_t> m_ProcessedBytes{0};
    std::int32_t m_AssetBundleID = 0;
    std::uint32_t m_Crc;
    bool m_AllLevelsReady = false;
    bool m_HeaderParsed = false;
    std::atomic<bool> m_Abort{false};
    std::atomic<bool> m_AllDataReceived{false};
    std::atomic<bool> m_Finished{false};
    // Set after m_Error is written.
    std::atomic<bool> m_Failed{false};
    std::atomic<bool> m_WritesToCache{false};
    std::string m_Error;
    WebStreamHeader m_Header;
    std::unique_ptr<Thread> m_Thread;
    std::unique_ptr<FileStream> m_FileStream;
    std::deque<QueuedChunk> m_Queue;
    std::unique_ptr<Mutex> m_QueueMutex;
};
