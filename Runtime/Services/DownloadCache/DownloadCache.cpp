/*
 * Keeps downloaded entries as folders on disk and an in-memory index of them sorted by last use.
 * Open takes the expiration from the info file and starts a thread that measures each folder and
 * adds it to the index; until that thread ends, the index and the used byte count are partial.
 * Finished downloads enter through the same AddEntryToIndex, and MakeRoom deletes from the old end
 * of the index when space runs short. The single manager is created under its own mutex, and
 * destroying it joins the reader before the shared state goes.
 */
#include "Runtime/Services/DownloadCache/DownloadCache.h"

#include "Runtime/Base/Files/Accessor/File.h"
#include "Runtime/Base/Files/Accessor/FileMove.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/DownloadCache/CacheInfoFiles.h"

#include <uuid/uuid.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <set>

namespace
{
constexpr char kCacheRootName[] = "OrvixCache";
constexpr char kSharedCacheName[] = "Shared";
constexpr char kTempFolderName[] = "Temp";
constexpr char kCacheLockFileName[] = "__lock";

// Full paths of the items of a folder (files and folders), sorted.
std::set<std::string> ListCacheFolder(const std::string& folder)
{
    std::set<std::string> items;
    if (!folder.empty() && IsDirectoryCreated(folder.c_str()))
        ListFolderEntries(folder.c_str(), items);
    return items;
}

// A folder named "abc@12" gives 12. A name without "@", or with no number after the last one,
// gives 0.
std::int32_t VersionOfEntryFolder(const std::string& folder)
{
    const std::string name = GetLastPathNameComponent(folder);
    const std::size_t at = name.rfind('@');
    return at == std::string::npos ? 0 : std::atoi(name.c_str() + at + 1);
}
} // namespace

std::string GetCacheRoot()
{
    // The phone keeps this under its Library folder; here the player's caches
    // folder is that place, and it is left out of backups the same way.
    const std::string caches = GetCachesPath();
    return caches.empty() ? std::string() : JoinPath(caches, kCacheRootName);
}

std::string GetCachePath(std::string_view relative, bool create)
{
    const std::string root = GetCacheRoot();
    if (root.empty())
        return std::string();
    // The plain root is answered without touching the disk; with create set, even an empty
    // relative path goes on and makes the root folder.
    if (relative.empty() && !create)
        return root;
    std::string path = relative.empty() ? root : JoinPath(root, relative);
    if (create && !CreateDirectoryRecursive(path))
        return std::string();
    return path;
}

std::string GetEntryFolder(std::string_view url, const Hash128& hash)
{
    const std::string root = GetCacheRoot();
    const std::string key = root.empty() ? std::string() : GetEntryKey(url, hash);
    if (key.empty())
        return std::string();
    return JoinPath(JoinPath(root, kSharedCacheName), key);
}

bool MoveEntryIntoPlace(const std::string& from, const std::string& to)
{
    FileSystemEntry source(from.c_str());
    FileSystemEntry destination(to.c_str());
    if (!MoveEntryWithBackup(source, destination, kMoveKeepBackup))
        return false;
    SetFileFlags(to.c_str(), kFileFlagNoBackup, 0);
    return true;
}

std::string NewTempFolder()
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    EngineGUID guid = {};
    // Packs the 16 random bytes into four 32-bit words, lowest byte first: byte 5 lands in word 1,
    // shifted left by 8. The words must start at zero because the bytes are OR-ed in.
    for (int i = 0; i < 16; ++i)
        guid.words[i / 4] |= static_cast<std::uint32_t>(uuid[i]) << (8 * (i % 4));
    return GetCachePath(JoinPath(kTempFolderName, GUIDToString(guid)), true);
}

void CleanTempFolder()
{
    const std::string temp = GetCachePath(kTempFolderName, false);
    if (temp.empty())
        return;
    for (const std::string& item : ListCacheFolder(temp))
    {
        // A lock file alone does not keep a folder: something in it must also be in use, so what
        // an ended download left behind is removed.
        const bool locked = IsFileCreated(JoinPath(item, kCacheLockFileName).c_str()) &&
                            IsFileInUse(item.c_str());
        if (!locked)
            GetFileSystem()->DeleteFileOrDirectory(item.c_str());
    }
}

std::uint64_t DirectorySize(const std::string& folder)
{
    if (folder.empty() || !IsDirectoryCreated(folder.c_str()))
        return 0;
    FolderEntryList listing;
    if (!GetFileSystem()->Enumerate(folder.c_str(), listing, true, 0))
        return 0;
    std::uint64_t size = 0;
    for (const FolderEntryInfo& info : listing)
    {
        if (!info.isDirectory)
            size += GetFileLength(info.entry.Path());
    }
    return size;
}

struct DownloadCache::State
{
    mutable Mutex mutex;
    Thread indexThread;
    // Oldest first; equal times keep insertion order (multimap inserts after
    // equal keys).
    std::multimap<std::int64_t, CacheEntry> index;
    std::set<std::string> inUse;
    // Holds only until Open sets the real value, before the reader thread starts.
    std::uint64_t expiration = INT_MAX;
    std::int32_t expirationDelay = kExpirationDelaySeconds;
};

DownloadCache::DownloadCache()
    : m_State(std::make_unique<State>()), m_MaxBytes(0), m_UsedBytes(0), m_IndexReady(false),
      m_PerApplication(true)
{
}

DownloadCache::~DownloadCache()
{
    // A running reader stops at its next entry.
    m_IndexReady.store(true);
    // The state is destroyed after this body, and the reader uses its mutex and index, so the
    // thread must have ended by then.
    ThreadWaitForExit(m_State->indexThread);
}

std::unique_ptr<DownloadCache> DownloadCache::Open(const char* name, std::uint64_t maxBytes,
                                                   bool perApplication)
{
    std::unique_ptr<DownloadCache> cache(new DownloadCache());
    cache->m_MaxBytes = maxBytes;
    cache->m_PerApplication = perApplication;
    cache->m_Path = name != nullptr ? name : "";
    State& state = *cache->m_State;
    // The default comes first and the info file overrides it below. At clock 1000000000 the
    // default is 1012960000.
    state.expiration =
        static_cast<std::uint64_t>(GetWallClockSeconds() + state.expirationDelay);
    std::uint64_t expiration = 0;
    std::uint64_t oldest = 0;
    const std::string folder = cache->GetFolderPath("", false);
    if (!folder.empty() && ReadCacheInfo(folder, expiration, oldest))
        state.expiration = expiration;
    {
        AutoLock lock(state.mutex);
        state.index.clear();
        cache->m_UsedBytes.store(0);
    }
    state.indexThread.m_Name = "ReadCacheIndex";
    // Without a thread nobody else would set the flag, so the cache counts as ready with an empty
    // index.
    if (!ThreadRun(state.indexThread, &DownloadCache::ReadIndexThread, cache.get()))
        cache->m_IndexReady.store(true);
    return cache;
}

void* DownloadCache::ReadIndexThread(void* userData)
{
    DownloadCache& cache = *static_cast<DownloadCache*>(userData);
    for (const std::string& item : ListCacheFolder(cache.GetFolderPath("", false)))
    {
        // Checked between entries only, so the measuring of one large folder runs to its end
        // before a stop takes effect.
        if (cache.m_IndexReady.load() || cache.m_State->indexThread.IsQuitSignaled())
            break;
        if (IsDirectoryCreated(item.c_str()))
            cache.AddEntryToIndex(item, DirectorySize(item));
    }
    // The info file is written before the flag is set, and the lock keeps the index unchanged in
    // between. A reader stopped early writes the oldest time of the part it has indexed. The
    // expiration read by Open is kept.
    AutoLock lock(cache.m_State->mutex);
    cache.WriteCacheInfo(false);
    cache.m_IndexReady.store(true);
    return nullptr;
}

void DownloadCache::WaitForIndex()
{
    ThreadWaitForExit(m_State->indexThread, 0);
}

std::string DownloadCache::GetFolderPath(std::string_view relative, bool create) const
{
    return GetCachePath(relative.empty() ? m_Path : JoinPath(m_Path, relative), create);
}

void DownloadCache::AddEntryToIndex(const std::string& folder, std::uint64_t size)
{
    std::int64_t lastUsed = 0;
    if (!ReadEntryInfo(folder, &lastUsed, nullptr))
        lastUsed = 0;
    // At clock 1700000000 the limit is 1687040000: an entry last used before that is deleted, one
    // used exactly then is kept. Time 0 must be tested apart, since it would otherwise look like
    // the oldest entry of all.
    if (lastUsed > 0 && lastUsed < GetWallClockSeconds() - m_State->expirationDelay)
    {
        GetFileSystem()->DeleteFileOrDirectory(folder.c_str());
        return;
    }
    CacheEntry entry;
    entry.path = folder;
    entry.size = size;
    entry.version = VersionOfEntryFolder(folder);
    entry.lastUsed = lastUsed;
    // Taken only now, so that reading the info file and deleting a folder do not hold up other
    // threads. The byte count and the index change under one lock and stay in step.
    AutoLock lock(m_State->mutex);
    m_UsedBytes.fetch_add(size);
    m_State->index.emplace(lastUsed, std::move(entry));
}

void DownloadCache::TouchEntry(const std::string& folder, std::int64_t time)
{
    AutoLock lock(m_State->mutex);
    for (auto it = m_State->index.begin(); it != m_State->index.end(); ++it)
    {
        if (it->second.path != folder)
            continue;
        // The time is the map's key and cannot be changed in place, so the entry is taken out and
        // inserted again. The iterator is invalid after the erase, which is why the method returns
        // at once. A folder that is not indexed changes nothing.
        CacheEntry entry = std::move(it->second);
        m_State->index.erase(it);
        entry.lastUsed = time;
        m_State->index.emplace(time, std::move(entry));
        return;
    }
}

std::uint64_t DownloadCache::GetFreeBytes() const
{
    const std::uint64_t used = m_UsedBytes.load();
    // The counts are unsigned: a plain subtraction would wrap to a huge value if more than the
    // limit is used.
    return used >= m_MaxBytes ? 0 : m_MaxBytes - used;
}

bool DownloadCache::MakeRoom(std::uint64_t bytes)
{
    AutoLock lock(m_State->mutex);
    // Starts at the least recently used entry and checks the free space again after each deletion.
    // With a limit of 100, 90 used and 30 wanted, deleting entries of 15 and 10 bytes raises the
    // free space from 10 to 25 and then 35, and the loop stops.
    auto it = m_State->index.begin();
    while (GetFreeBytes() < bytes && it != m_State->index.end())
    {
        const CacheEntry& entry = it->second;
        const char* path = entry.path.c_str();
        // The deletion stands last, so it runs only when the other tests have passed. An entry
        // that fails stays in the index and its bytes still count as used.
        const bool deletable = IsDirectoryCreated(path) && !IsFileInUse(path) &&
                               m_State->inUse.count(entry.path) == 0 &&
                               GetFileSystem()->DeleteFileOrDirectory(path);
        if (!deletable)
        {
            ++it;
            continue;
        }
        // The size must be read before the erase, which destroys the entry that the reference
        // names.
        m_UsedBytes.fetch_sub(entry.size);
        it = m_State->index.erase(it);
    }
    // A false answer does not mean nothing was deleted: entries removed on the way are gone.
    return GetFreeBytes() >= bytes;
}

void DownloadCache::MarkInUse(const std::string& folder)
{
    AutoLock lock(m_State->mutex);
    m_State->inUse.insert(folder);
}

void DownloadCache::UnmarkInUse(const std::string& folder)
{
    AutoLock lock(m_State->mutex);
    m_State->inUse.erase(folder);
}

void DownloadCache::WriteCacheInfo(bool refreshExpiration)
{
    const std::string folder = GetFolderPath("", false);
    if (folder.empty() || !IsDirectoryCreated(folder.c_str()))
        return;
    // Other threads index entries meanwhile (the mutex is recursive: the
    // index reader calls in holding it).
    AutoLock lock(m_State->mutex);
    if (refreshExpiration)
        m_State->expiration =
            static_cast<std::uint64_t>(GetWallClockSeconds() + m_State->expirationDelay);
    // The map is sorted by time, so its first key is the oldest. An entry whose info file could
    // not be read has key 0 and makes this 0, as an empty index does.
    const std::int64_t oldest = m_State->index.empty() ? 0 : m_State->index.begin()->first;
    WriteCacheInfoFile(folder, m_State->expiration, static_cast<std::uint64_t>(oldest));
}

std::uint64_t DownloadCache::GetExpiration() const
{
    AutoLock lock(m_State->mutex);
    return m_State->expiration;
}

std::vector<CacheEntry> DownloadCache::GetIndex() const
{
    AutoLock lock(m_State->mutex);
    std::vector<CacheEntry> entries;
    for (const auto& item : m_State->index)
        entries.push_back(item.second);
    return entries;
}

void CachingManager::Init()
{
    // Dropping the old cache first joins its index reader before a new one starts on the same
    // folder.
    m_Cache.reset();
    m_Cache = DownloadCache::Open(kSharedCacheName, 9223372036854775807ull, false);
    CleanTempFolder();
    m_Ready = true;
}

namespace
{
std::unique_ptr<CachingManager>& CachingManagerSlot()
{
    static std::unique_ptr<CachingManager> s_Manager;
    return s_Manager;
}

// The first use may come from two decompression threads at once.
Mutex& CachingManagerMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}
} // namespace

CachingManager& GetCachingManager()
{
    // Held through Init, so a second thread waits and gets a fully opened cache. The returned
    // reference outlives the lock and is valid only until DestroyCachingManager.
    AutoLock lock(CachingManagerMutex());
    std::unique_ptr<CachingManager>& slot = CachingManagerSlot();
    if (!slot)
    {
        slot = std::make_unique<CachingManager>();
        slot->Init();
    }
    return *slot;
}

void DestroyCachingManager()
{
    AutoLock lock(CachingManagerMutex());
    // This joins the index reader while the mutex is held, so code run by the reader must not call
    // GetCachingManager.
    CachingManagerSlot().reset();
}

namespace
{
// The cache's index reader is joined before the engine's last clean-up
// takes down the memory it frees into as it exits.
void DestroyCachingManagerAtShutdown(void*)
{
    DestroyCachingManager();
}

StartupShutdownRegistrar s_CachingManagerShutdown(nullptr, &DestroyCachingManagerAtShutdown);
} // namespace

CachedBundleLock::CachedBundleLock(const Hash128& hash, std::vector<std::string> names,
                                   std::string folder)
    : m_Hash(hash), m_Names(std::move(names)), m_Folder(std::move(folder)),
      m_LockFile(std::make_unique<File>())
{
    // Built from the member, since the folder argument has already been moved from.
    const std::string path = JoinPath(m_Folder, kCacheLockFileName);
    if (!IsFileCreated(path.c_str()))
    {
        FileSystemEntry entry(path.c_str());
        entry.CreateFile();
    }
    m_LockFile->Open(path.c_str(), kFileModeRead, kFileOpenNoRetry);
}

CachedBundleLock::~CachedBundleLock()
{
    // Closed before the deletion, so this object no longer holds the file it removes.
    m_LockFile->Close();
    GetFileSystem()->DeleteFileOrDirectory(JoinPath(m_Folder, kCacheLockFileName).c_str());
}
