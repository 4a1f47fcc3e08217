#include "Runtime/Services/DownloadCache/WebStream.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/Services/DownloadCache/CompressedFileStream.h"
#include "Runtime/Services/DownloadCache/UncompressedFileStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr char kWebStreamThreadName[] = "WebStreamDecompression";
constexpr char kCantParseHeaderError[] = "Invalid Orvix Web File (Can't parse header).";
constexpr char kBadFileLengthError[] = "Bad file length.";
// The producer's and the idle thread's back-off.
constexpr double kWebStreamBackOffSeconds = 0.05;

// The live streams. Recursive: IntegrateAll holds it while Integrate takes it
// again to unregister a stream.
struct WebStreamRegistry
{
    Mutex mutex;
    std::vector<WebStream*> streams;
};

WebStreamRegistry& GetWebStreamRegistry()
{
    static WebStreamRegistry s_Registry;
    return s_Registry;
}

// The chunk pool "CacheDownloadBuffer": recycled 128 KiB chunks, at most
// kMaxPooledChunks kept (a fixed array: the pool allocates nothing itself).
struct CacheDownloadBuffer
{
    Mutex mutex;
    std::uint8_t* freeChunks[WebStream::kMaxPooledChunks] = {};
    int freeCount = 0;
};

CacheDownloadBuffer& GetCacheDownloadBuffer()
{
    static CacheDownloadBuffer s_Pool;
    return s_Pool;
}

std::atomic<WebStream::FileStreamFactory> s_FileStreamFactory{nullptr};

std::unique_ptr<FileStream> CreateFileStreamForHeader(const WebStreamHeader& header,
                                                      const std::string& cacheUrl,
                                                      std::uint64_t hashLow, std::uint64_t hashHigh)
{
    if (header.compressed)
    {
        if (cacheUrl.empty())
            return std::make_unique<CompressedFileStreamMemory>();
        return std::make_unique<CompressedFileStreamDiskCache>(cacheUrl, hashLow, hashHigh);
    }
    std::unique_ptr<UncompressedFileStream> stored;
    if (cacheUrl.empty())
        stored = std::make_unique<UncompressedFileStream>();
    else
        stored = std::make_unique<UncompressedFileStreamDiskCache>(cacheUrl, hashLow, hashHigh);
    // 32-bit arithmetic as the header has it: a version 1 header (no complete
    // size) gives a size no body matches, so it ends in "Bad file length.".
    stored->SetExpectedSize(static_cast<std::uint32_t>(header.completeFileSize - header.headerSize));
    return stored;
}
} // namespace

WebStream::WebStream(const char* cacheUrl, std::uint64_t hashLow, std::uint64_t hashHigh,
                     std::uint32_t crc)
    : m_CacheUrl(cacheUrl != nullptr ? cacheUrl : ""), m_Hash{hashLow, hashHigh}, m_Crc(crc),
      m_Thread(std::make_unique<Thread>()), m_QueueMutex(std::make_unique<Mutex>())
{
    m_WritesToCache.store(!m_CacheUrl.empty());
    {
        WebStreamRegistry& registry = GetWebStreamRegistry();
        AutoLock lock(registry.mutex);
        registry.streams.push_back(this);
    }
    m_Thread->m_Name = kWebStreamThreadName;
    if (!ThreadRun(*m_Thread, &WebStream::ThreadEntry, this, 0, kThreadAnyProcessor))
        Fail("Couldn't start the web stream's decompression thread.");
}

WebStream::~WebStream()
{
    m_Abort.store(true);
    ThreadWaitForExit(*m_Thread, 0);
    {
        AutoLock lock(GetRegistryMutex());
        m_FileStream.reset();
    }
    for (const QueuedChunk& chunk : m_Queue)
        ReleaseChunk(chunk.bytes);
    m_Queue.clear();
}

Mutex& WebStream::GetRegistryMutex()
{
    return GetWebStreamRegistry().mutex;
}

std::size_t WebStream::GetRegisteredCount()
{
    WebStreamRegistry& registry = GetWebStreamRegistry();
    AutoLock lock(registry.mutex);
    return registry.streams.size();
}

bool WebStream::IsRegistered() const
{
    WebStreamRegistry& registry = GetWebStreamRegistry();
    AutoLock lock(registry.mutex);
    return std::find(registry.streams.begin(), registry.streams.end(), this) !=
           registry.streams.end();
}

void WebStream::Unregister()
{
    WebStreamRegistry& registry = GetWebStreamRegistry();
    AutoLock lock(registry.mutex);
    registry.streams.erase(std::remove(registry.streams.begin(), registry.streams.end(), this),
                           registry.streams.end());
}

void WebStream::SetFileStreamFactory(FileStreamFactory factory)
{
    s_FileStreamFactory.store(factory);
}

void WebStream::AddRef()
{
    AutoLock lock(GetRegistryMutex());
    ++m_RefCount;
}

void WebStream::Release()
{
    {
        AutoLock lock(GetRegistryMutex());
        if (--m_RefCount > 0)
            return;
        Unregister();
    }
    // Outside the registry mutex: the thread may need it before it can end.
    delete this;
}

bool WebStream::IsThreadRunning() const
{
    return m_Thread->IsRunning();
}

void WebStream::SetThreadPriority(std::int32_t priority)
{
    ThreadSetPriority(*m_Thread, priority);
}

std::uint8_t* WebStream::AcquireChunk()
{
    while (m_ChunksInFlight.fetch_add(1) + 1 > kMaxChunksInFlight)
    {
        m_ChunksInFlight.fetch_sub(1);
        if (m_Failed.load())
            return nullptr;
        ThreadSleep(kWebStreamBackOffSeconds);
    }
    CacheDownloadBuffer& pool = GetCacheDownloadBuffer();
    {
        AutoLock lock(pool.mutex);
        if (pool.freeCount > 0)
            return pool.freeChunks[--pool.freeCount];
    }
    return static_cast<std::uint8_t*>(MemoryAllocate(kChunkBytes, kMemNetwork, 16, __FILE__, __LINE__));
}

void WebStream::ReleaseChunk(std::uint8_t* chunk)
{
    m_ChunksInFlight.fetch_sub(1);
    CacheDownloadBuffer& pool = GetCacheDownloadBuffer();
    {
        AutoLock lock(pool.mutex);
        if (pool.freeCount < kMaxPooledChunks)
        {
            pool.freeChunks[pool.freeCount++] = chunk;
            return;
        }
    }
    MemoryFree(chunk, kMemNetwork);
}

std::size_t WebStream::GetPooledChunkCount()
{
    CacheDownloadBuffer& pool = GetCacheDownloadBuffer();
    AutoLock lock(pool.mutex);
    return static_cast<std::size_t>(pool.freeCount);
}

void WebStream::FreePooledChunks()
{
    CacheDownloadBuffer& pool = GetCacheDownloadBuffer();
    AutoLock lock(pool.mutex);
    while (pool.freeCount > 0)
        MemoryFree(pool.freeChunks[--pool.freeCount], kMemNetwork);
}

void WebStream::Feed(const std::uint8_t* bytes, std::size_t length, bool finished)
{
    while (length > 0 && bytes != nullptr)
    {
        QueuedChunk chunk = {nullptr, 0};
        {
            // The newest chunk is filled up before a new one is taken.
            AutoLock lock(*m_QueueMutex);
            if (!m_Queue.empty() && m_Queue.back().length < kChunkBytes)
            {
                chunk = m_Queue.back();
                m_Queue.pop_back();
            }
        }
        if (chunk.bytes == nullptr)
        {
            chunk.bytes = AcquireChunk();
            if (chunk.bytes == nullptr)
                break; // failed while waiting: the rest is of no use
        }
        const std::size_t count = std::min(kChunkBytes - chunk.length, length);
        std::memcpy(chunk.bytes + chunk.length, bytes, count);
        chunk.length += count;
        bytes += count;
        length -= count;
        AutoLock lock(*m_QueueMutex);
        m_Queue.push_back(chunk);
    }
    if (finished)
        m_AllDataReceived.store(true);
}

void* WebStream::ThreadEntry(void* userData)
{
    static_cast<WebStream*>(userData)->RunThread();
    return nullptr;
}

void WebStream::RunThread()
{
    while (!m_Abort.load())
    {
        const bool allDataReceived = m_AllDataReceived.load();
        QueuedChunk chunk = {nullptr, 0};
        bool queueEmpty = false;
        {
            AutoLock lock(*m_QueueMutex);
            queueEmpty = m_Queue.empty();
            // While the download runs only full chunks are taken, so the
            // decoder works on large pieces.
            if (!queueEmpty && (allDataReceived || m_Queue.front().length == kChunkBytes))
            {
                chunk = m_Queue.front();
                m_Queue.pop_front();
            }
        }
        if (queueEmpty && allDataReceived)
        {
            if (CheckLength())
                FinishFileStream();
            return;
        }
        if (chunk.bytes == nullptr)
        {
            ThreadSleep(kWebStreamBackOffSeconds);
            continue;
        }
        const bool processed = ProcessChunk(chunk.bytes, chunk.length);
        ReleaseChunk(chunk.bytes);
        if (!processed)
            return;
    }
    if (m_FileStream)
        m_FileStream->Cancel();
}

void WebStream::Fail(std::string error)
{
    m_Error = std::move(error);
    m_Failed.store(true);
}

bool WebStream::ProcessChunk(const std::uint8_t* bytes, std::size_t length)
{
    if (!m_HeaderParsed)
    {
        // From this chunk alone: a header longer than a chunk never parses.
        if (m_Header.Parse(bytes, bytes + length) != kWebStreamHeaderParsed)
        {
            Fail(kCantParseHeaderError);
            m_Abort.store(true);
            return false;
        }
        bytes += m_Header.headerSize;
        length -= m_Header.headerSize;
        m_HeaderParsed = true;
    }
    // A chunk that ended with the header: the body starts in the next one.
    if (length == 0)
        return true;
    const bool created = m_FileStream == nullptr;
    if (created)
        CreateFileStream();
    m_FileStream->Process(bytes, length);
    if (m_FileStream->HasError() && created && !m_CacheUrl.empty())
    {
        // A cache that cannot take the first piece (full, unwritable): the
        // download goes to memory instead.
        m_FileStream->Cancel();
        {
            AutoLock lock(GetRegistryMutex());
            m_FileStream.reset();
        }
        m_CacheUrl.clear();
        m_WritesToCache.store(false);
        CreateFileStream();
        m_FileStream->Process(bytes, length);
    }
    if (m_FileStream->HasError())
    {
        Fail(m_FileStream->GetError());
        m_FileStream->Cancel();
        return false;
    }
    m_ProcessedBytes.fetch_add(length);
    return true;
}

void WebStream::CreateFileStream()
{
    const FileStreamFactory factory = s_FileStreamFactory.load();
    std::unique_ptr<FileStream> created =
        factory != nullptr ? factory(m_Header, m_CacheUrl, m_Hash[0], m_Hash[1])
                           : CreateFileStreamForHeader(m_Header, m_CacheUrl, m_Hash[0], m_Hash[1]);
    created->SetExpectedCrc(m_Crc);
    AutoLock lock(GetRegistryMutex());
    m_FileStream = std::move(created);
}

void WebStream::FinishFileStream()
{
    m_FileStream->Finish();
    if (m_FileStream->HasError())
        Fail(m_FileStream->GetError());
    m_Finished.store(true);
}

bool WebStream::CheckLength()
{
    if (m_Failed.load())
        return false;
    if (m_FileStream == nullptr)
    {
        // All data arrived without a body byte: no header, or nothing after it.
        Fail(m_HeaderParsed ? kBadFileLengthError : kCantParseHeaderError);
        m_Finished.store(true);
        return false;
    }
    if (m_FileStream->GetTotalSize() == m_FileStream->GetProcessedSize())
        return true;
    Fail(kBadFileLengthError);
    m_Finished.store(true);
    m_FileStream->Cancel();
    return false;
}

bool WebStream::IsDone() const
{
    if (m_Failed.load())
        return true;
    if (m_Crc == 0 || m_Finished.load())
        return m_AllLevelsReady;
    return false;
}

void WebStream::Integrate()
{
    AutoLock lock(GetRegistryMutex());
    if (m_Failed.load() || m_FileStream == nullptr)
        return;
    // The header is complete before the first file stream exists.
    const std::size_t levelCount = m_Header.levels.size();
    if (levelCount == 0)
    {
        // Nothing to count: ready once the files are finished.
        if (m_Finished.load() && !m_Failed.load())
        {
            m_AllLevelsReady = true;
            Unregister();
        }
        return;
    }
    const bool finished = m_Finished.load();
    const std::uint64_t processed = m_FileStream->GetProcessedSize();
    std::size_t newCount = static_cast<std::size_t>(m_LevelsIntegrated);
    while (newCount < levelCount && m_Header.levels[newCount].second <= processed)
        ++newCount;
    // Levels ending past the finished body never load: a required one fails
    // the stream (else it would never count as done), others are given up.
    const bool levelsPastTheBody = finished && newCount < levelCount;
    if (levelsPastTheBody && newCount < m_Header.requiredLevelCount)
    {
        Fail(kBadFileLengthError);
        return;
    }
    if (newCount == static_cast<std::size_t>(m_LevelsIntegrated) && !levelsPastTheBody)
        return;
    const int kind = m_FileStream->GetKind();
    // Cached files count only once they have moved into the cache.
    if ((kind == kFileStreamCompressedDiskCache || kind == kFileStreamStoredDiskCache) &&
        !finished)
        return;
    m_LevelsIntegrated = static_cast<std::int32_t>(newCount);
    m_AllLevelsReady = static_cast<std::uint32_t>(m_LevelsIntegrated) >= m_Header.requiredLevelCount;
    if (newCount == levelCount || levelsPastTheBody)
        Unregister();
}

void WebStream::WaitAndIntegrate()
{
    ThreadWaitForExit(*m_Thread, 0);
    Integrate();
}

void WebStream::IntegrateAll()
{
    WebStreamRegistry& registry = GetWebStreamRegistry();
    AutoLock lock(registry.mutex);
    // Integrate may unregister the stream it visits.
    const std::vector<WebStream*> streams = registry.streams;
    for (WebStream* stream : streams)
        stream->Integrate();
}

void WebStream::AbortAndJoinAll()
{
    std::vector<WebStream*> streams;
    {
        WebStreamRegistry& registry = GetWebStreamRegistry();
        AutoLock lock(registry.mutex);
        streams.swap(registry.streams);
        // Kept alive while their threads are joined outside the lock.
        for (WebStream* stream : streams)
            ++stream->m_RefCount;
    }
    for (WebStream* stream : streams)
        stream->m_Abort.store(true);
    for (WebStream* stream : streams)
        ThreadWaitForExit(*stream->m_Thread, 0);
    // The engine's file system goes at shut-down: a stream that a request
    // still holds closes its files now, not when the request lets go later.
    {
        AutoLock lock(GetRegistryMutex());
        for (WebStream* stream : streams)
            stream->m_FileStream.reset();
    }
    for (WebStream* stream : streams)
        stream->Release();
}
