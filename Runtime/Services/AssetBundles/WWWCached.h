// Cached downloads: a request for an asset bundle by URL and version hash
// that is first looked for in the download cache (loaded on the loading
// thread), downloaded with caching on a miss and then loaded from the new
// cache entry. Any failure on the caching path falls back to a plain
// download whose bundle is made in memory. The result is only a bundle: the
// raw-data accessors refuse.
//
// The request runs on the main thread (its state moves only in IsDone,
// BlockUntilDone, GetAssetBundle and Cancel); the cache load runs on the
// loading thread.
#pragma once

#include "Runtime/Base/Strings/Hash128.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Services/Preload/AsyncOperation.h"
#include "Runtime/Services/WWW/WWW.h"

#include <cstdint>
#include <string>

class AssetBundle;

// Loads the cache entry of (url, hash) as a registered bundle: the entry's
// "__info" names its files, its CRC is checked when one is given (a mismatch
// deletes the entry), its serialized files become streams under the bundle's
// archive paths.
class AsyncCachedOrvixWebStream : public PreloadManagerOperation
{
public:
    AsyncCachedOrvixWebStream(std::string url, const Hash128& hash, std::uint32_t crc);

    void Perform() override;
    void IntegrateMainThread() override;

    // Valid once done.
    InstanceID GetAssetBundleID() const { return m_AssetBundleID; }
    const std::string& GetError() const { return m_Error; }
    // A file of the same name is loaded already: no download is tried.
    bool IsBlocked() const { return m_Blocked; }

private:
    bool LoadEntry();

    InstanceID m_AssetBundleID = 0;
    std::string m_Url;
    std::string m_Error;
    Hash128 m_Hash;
    std::uint32_t m_Crc;
    bool m_Blocked = false;
};

// Queues a cache load; the caller holds the one reference.
AsyncCachedOrvixWebStream* StartCachedLoad(const std::string& url, const Hash128& hash, std::uint32_t crc);

class WWWCached : public WWW
{
public:
    // Starts the cache load at once (the caching manager is made on first use).
    WWWCached(const char* url, std::uint64_t hashLow, std::uint64_t hashHigh, std::uint32_t crc);
    ~WWWCached() override;

    const std::uint8_t* GetData() override;
    const std::uint8_t* GetPartialData() override;
    std::int32_t GetSize() override;
    std::int32_t GetPartialSize() override;
    double GetETA() override;
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override;
    float GetProgress() override;
    float GetUploadProgress() override { return 0.0f; }
    const char* GetError() override;
    const char* GetUrl() override { return m_Url.c_str(); }
    bool HasDownloadedData() override;
    void BlockUntilDone() override;
    std::int32_t GetType() override { return kWWWTypeCached; }
    void SetThreadPriority(std::int32_t priority) override;
    bool IsDownloadDone() override;

    // The bundle of the finished request, or null; waits for the request.
    AssetBundle* GetAssetBundle();

private:
    // The cache leg has produced a bundle (or the second cache load ran).
    bool HasCachedResult() const;
    void StartDownload(bool cacheFlag);

    std::string m_Url;
    bool m_Done = false;
    bool m_LoadedAfterDownload = false;
    bool m_BundleTaken = false;
    WWW* m_Download = nullptr;
    AsyncCachedOrvixWebStream* m_CacheLoad = nullptr;
};
