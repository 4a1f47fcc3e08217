// The download cache: entry folders of downloaded web streams under the
// caches folder ("OrvixCache/Shared/<key>"), downloads in progress under
// "OrvixCache/Temp/<uuid>", an index of entries by last use read in the
// background on "ReadCacheIndex", least-recently-used eviction and expiry.
//
// Threads: the index, the in-use set and the used byte count are guarded by
// one mutex; the index reader, the decompression threads, the loading thread
// and the main thread all call in.
#pragma once

#include "Runtime/Base/Strings/Hash128.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class File;

// "OrvixCache" under the caches folder; empty when there is no caches folder.
std::string GetCacheRoot();
// The root when relative is empty and create is false, else root/relative;
// with create the folders are made first and a failure answers empty.
std::string GetCachePath(std::string_view relative, bool create);
// root/Shared/<GetEntryKey>; empty when there is no root or no key.
std::string GetEntryFolder(std::string_view url, const Hash128& hash);

// Renames (or copies) the folder into place, keeping a backup of whatever is
// there until the move has succeeded; clears the no-backup bit of the result.
bool MoveEntryIntoPlace(const std::string& from, const std::string& to);
// A new folder "Temp/<32 hex digits>" under the root, created; empty on failure.
std::string NewTempFolder();
// Deletes every folder under "Temp" unless it holds a "__lock" and some file
// in it is locked by another holder (a writer in another process).
void CleanTempFolder();
// The bytes of every file below the folder; 0 when it does not exist.
std::uint64_t DirectorySize(const std::string& folder);

struct CacheEntry
{
    std::string path;
    std::uint64_t size = 0;
    // The number after the last "@" of the folder name; kept, not used.
    std::int32_t version = 0;
    std::int64_t lastUsed = 0;
};

class DownloadCache
{
public:
    // 150 days.
    static constexpr std::int32_t kExpirationDelaySeconds = 12960000;

    // Reads the expiration from the cache folder's info file (now plus the
    // delay when it has none) and starts reading the index on "ReadCacheIndex".
    static std::unique_ptr<DownloadCache> Open(const char* name, std::uint64_t maxBytes,
                                               bool perApplication);
    // Stops a running index reader and joins it.
    ~DownloadCache();
    DownloadCache(const DownloadCache&) = delete;
    DownloadCache& operator=(const DownloadCache&) = delete;

    std::string GetFolderPath(std::string_view relative, bool create) const;

    // Indexes an entry folder, or deletes it when its last use is older than
    // the expiration delay (an unreadable "__info" counts as time 0: kept).
    void AddEntryToIndex(const std::string& folder, std::uint64_t size);
    void TouchEntry(const std::string& folder, std::int64_t time);
    // Deletes least recently used entries until bytes fit. Skips entries whose
    // folder is missing, holds a file another holder locks, or is in use.
    bool MakeRoom(std::uint64_t bytes);
    void MarkInUse(const std::string& folder);
    void UnmarkInUse(const std::string& folder);
    // Writes the cache info file when the cache folder exists.
    void WriteCacheInfo(bool refreshExpiration);

    bool IsIndexReady() const { return m_IndexReady.load(); }
    // Blocks until the index reader has ended (tests, shut-down).
    void WaitForIndex();
    std::uint64_t GetUsedBytes() const { return m_UsedBytes.load(); }
    std::uint64_t GetMaxBytes() const { return m_MaxBytes; }
    std::uint64_t GetFreeBytes() const;
    std::uint64_t GetExpiration() const;
    // A copy of the index, oldest first.
    std::vector<CacheEntry> GetIndex() const;

private:
    DownloadCache();
    struct State;
    static void* ReadIndexThread(void* cache);

    std::unique_ptr<State> m_State;
    std::string m_Path;
    std::uint64_t m_MaxBytes;
    std::atomic<std::uint64_t> m_UsedBytes;
    std::atomic<bool> m_IndexReady;
    bool m_PerApplication;
};

// One per process; the cache "Shared" with no size limit.
class CachingManager
{
public:
    bool IsReady() const { return m_Ready; }
    DownloadCache* GetCache() const { return m_Cache.get(); }
    // Replaces any cache, opens "Shared", cleans "Temp".
    void Init();

private:
    std::unique_ptr<DownloadCache> m_Cache;
    bool m_Ready = false;
};

// Created and initialised on first use.
CachingManager& GetCachingManager();
// Stops the index reader and drops the manager (shut-down, tests).
void DestroyCachingManager();

// Held by a bundle loaded from the cache: "__lock" in its entry folder,
// created when missing and kept open; deleted on destruction.
class CachedBundleLock
{
public:
    CachedBundleLock(const Hash128& hash, std::vector<std::string> names, std::string folder);
    ~CachedBundleLock();
    CachedBundleLock(const CachedBundleLock&) = delete;
    CachedBundleLock& operator=(const CachedBundleLock&) = delete;

    const std::string& GetFolder() const { return m_Folder; }
    const std::vector<std::string>& GetNames() const { return m_Names; }

private:
    Hash128 m_Hash;
    std::vector<std::string> m_Names;
    std::string m_Folder;
    std::unique_ptr<File> m_LockFile;
};
