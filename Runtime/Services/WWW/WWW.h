// The engine's download request: what every request shares (cache
// parameters, error text, reference count, decompression priority, the
// streaming audio clip), the operations scripts, the asset-bundle loader,
// audio streaming and coroutines call, the factory that builds every network
// request, and the web-stream detection each request runs on its data.
//
// The platform's request class derives from WWW and is built by the factory
// the shell installs at start-up (SetWWWFactory). AddRef and Release may be
// called on any thread; everything else runs on the main thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class AudioClip;
class WebStream;

// Request header names to values, ordered byte by byte.
typedef std::map<std::string, std::string> WWWHeaders;

enum WWWType : int
{
    kWWWTypePlatform = 1,
    kWWWTypeCached = 2,
};

// The header every "http..." request carries, with the engine's version.
constexpr const char kWWWVersionHeaderName[] = "X-Orvix-Version";

class WWW
{
public:
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    // All bytes received; readable once HasDownloadedData.
    virtual const std::uint8_t* GetData() = 0;
    // The bytes received so far, stable between LockPartialData and
    // UnlockPartialData.
    virtual const std::uint8_t* GetPartialData() = 0;
    virtual std::int32_t GetSize() = 0;
    virtual std::int32_t GetPartialSize() = 0;
    // Estimated seconds until the download ends.
    virtual double GetETA() = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    virtual void Cancel() = 0;
    virtual bool IsDone();
    // Download progress 0 to 1.
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // The error text, or null when there is none.
    virtual const char* GetError();
    virtual void SetError(const std::string& error);
    // The requested URL (never with a user name or password).
    virtual const char* GetUrl() = 0;
    virtual std::string GetResponseHeaders();
    virtual bool HasDownloadedData() = 0;
    virtual void BlockUntilDone() = 0;
    // 1: scripts may read the data.
    virtual std::int32_t GetSecurityPolicy();
    virtual std::int32_t GetType() = 0;
    // The web stream the data became; null for a plain download.
    virtual WebStream* GetWebStream();
    virtual bool IsCacheEnabled();
    virtual std::int32_t GetThreadPriority();
    virtual void SetThreadPriority(std::int32_t priority);
    virtual AudioClip* GetAudioClip();
    virtual void SetAudioClip(AudioClip* clip);
    // The transfer itself has ended (finished, failed or refused by status).
    virtual bool IsDownloadDone() = 0;
    virtual ~WWW();

    // Full barrier; any thread.
    void AddRef();
    // The last reference destroys the request; any thread.
    void Release();
    std::int32_t GetRefCount() const { return m_RefCount.load(); }

    // Web-stream detection over the data received so far; platform requests
    // call it after each piece of data and once more with finished when the
    // transfer ends.
    void FeedWebStream(bool finished);
    // Detection has reached its decision and does not run again.
    bool IsStreamChecked() const { return m_StreamChecked; }
    // With a web stream whose last data was fed: waits for its decompression
    // thread to end and integrates its files (the platform's BlockUntilDone).
    // Does nothing before the last data was fed. Main thread.
    void WaitForWebStream();

protected:
    WWW(bool cacheFlag, std::uint64_t hashLow, std::uint64_t hashHigh, std::uint32_t crc);

    // Null until the web-stream reader turns detected data into a stream.
    WebStream* m_WebStream = nullptr;
    // Received bytes already handed to the web stream.
    std::int32_t m_FedBytes = 0;
    // Set and cleared only by the audio subsystem.
    AudioClip* m_AudioClip = nullptr;
    std::string m_Error;
    // A detected web stream goes to the download cache.
    bool m_CacheFlag;
    // The cache entry's 128-bit version hash; 0 for plain requests.
    std::uint64_t m_Hash[2];
    // Expected CRC-32 of the stream's files; 0: no check.
    std::uint32_t m_CRC;
    // Priority of the stream's decompression thread.
    std::int32_t m_ThreadPriority = 2;
    std::string m_ResponseHeaders;

private:
    WebStream* ReaderStream() const;

    std::atomic<std::int32_t> m_RefCount{1};
    bool m_StreamChecked = false;
    // The web stream has been told that no more data comes.
    bool m_WebStreamFedLast = false;
};

// What a request asks of its web stream. The web-stream reader builds on
// this library and installs the table at start-up; without it a detected web
// stream is reported once and its bytes stay plain data.
struct WebStreamOperations
{
    // A stream reading the download on its own thread, with one reference
    // held for the caller. cacheUrl is null when its files stay in memory.
    WebStream* (*create)(const char* cacheUrl, std::uint64_t hashLow, std::uint64_t hashHigh,
                         std::uint32_t crc);
    void (*release)(WebStream& stream);
    void (*feed)(WebStream& stream, const std::uint8_t* bytes, std::size_t length, bool finished);
    void (*setThreadPriority)(WebStream& stream, std::int32_t priority);
    bool (*isDone)(WebStream& stream);
    // The error text once the stream has failed; null before.
    const char* (*failedError)(WebStream& stream);
    // Its files go to the download cache (it was given a cache URL).
    bool (*writesToCache)(WebStream& stream);
    void (*waitAndIntegrate)(WebStream& stream);
};
// Installs the table (null removes it). Main thread, at start-up.
void SetWebStreamOperations(const WebStreamOperations* operations);

// Builds the platform's request; the header map already holds the version
// header where it belongs. Installed by the shell at start-up.
typedef WWW* (*WWWFactoryFunction)(const char* url, const void* postData, std::int32_t postLength,
                                   const WWWHeaders& headers, bool cacheFlag,
                                   std::uint64_t hashLow, std::uint64_t hashHigh,
                                   std::uint32_t crc);
// Installs the factory (null removes it); answers the one it replaces.
WWWFactoryFunction SetWWWFactory(WWWFactoryFunction factory);

// Every network request is made here: a request with reference count 1, or
// null (reported) when the URL is missing or no factory is installed.
// postLength is -1 without POST data. A URL whose first four bytes are "http"
// gets "X-Orvix-Version" with the engine version, replacing a caller's value
// of that exact name.
WWW* CreateWWW(const char* url, const void* postData, std::int32_t postLength,
               const WWWHeaders& headers, bool cacheFlag, std::uint64_t hashLow,
               std::uint64_t hashHigh, std::uint32_t crc);
