/*
 * Serves an asset bundle request from the download cache and falls back to a download when the
 * cache cannot supply it. An AsyncCachedOrvixWebStream does the cache part: its Perform opens the
 * entry's files, reads the AssetBundle object and registers it, and IntegrateMainThread then
 * confirms the object. WWWCached holds either such an operation or a download, and polling
 * IsDownloadDone moves it from one to the next: cache load, download into the cache, second cache
 * load, and if need be a download kept in memory. Results pass from the operation to the request
 * through its bundle ID, error text and blocked flag, which are read once the operation is done.
 */
#include "Runtime/Services/AssetBundles/WWWCached.h"

#include "Runtime/Base/Files/Accessor/File.h"
#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleArchivePaths.h"
#include "Runtime/Services/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Services/AssetBundles/AssetBundleManager.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/DownloadCache/CacheInfoFiles.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"
#include "Runtime/Services/DownloadCache/FileStream.h"
#include "Runtime/Services/DownloadCache/WebStream.h"
#include "Runtime/Services/Preload/PreloadManager.h"

#include <memory>
#include <vector>

namespace
{
constexpr std::uint32_t kCachedStreamLoadOptions = 256;
// When the first object of the main file has this class, the AssetBundle object is looked for at
// path ID 2 instead of 1.
constexpr int kPreloadDataClassID = 150;
constexpr double kCachedWaitStepSeconds = 0.05;
constexpr std::size_t kCrcBlockBytes = 65536;

void ReportCachedError(const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
}

// CRC-32 over the entry's files in info order; files that do not open are
// skipped, as the download that wrote them computed it.
std::uint32_t EntryCrc(const std::string& folder, const std::vector<std::string>& names)
{
    // The state runs on across blocks and files, so the result is that of all the bytes laid end
    // to end: the order of the names matters, the block size does not.
    std::uint32_t state = CRC32Begin();
    std::vector<std::uint8_t> block(kCrcBlockBytes);
    for (const std::string& name : names)
    {
        File file;
        if (!file.Open(JoinPath(folder, name).c_str(), kFileModeRead, kFileOpenNoRetry))
            continue;
        for (;;)
        {
            const std::uint64_t count = file.Read(block.data(), block.size());
            if (count == 0)
                break;
            state = CRC32Update(state, block.data(), static_cast<std::size_t>(count));
        }
        file.Close();
    }
    return CRC32Finish(state);
}
} // namespace

AsyncCachedOrvixWebStream::AsyncCachedOrvixWebStream(std::string url, const Hash128& hash, std::uint32_t crc)
    : m_Url(std::move(url)), m_Hash(hash), m_Crc(crc)
{
}

// The caller holds the returned operation and must give it up with Release, as WWWCached does when
// it moves on or is destroyed.
AsyncCachedOrvixWebStream* StartCachedLoad(const std::string& url, const Hash128& hash, std::uint32_t crc)
{
    auto* operation = new AsyncCachedOrvixWebStream(url, hash, crc);
    GetPreloadManager().AddOperation(*operation);
    return operation;
}

// Progress reaches 1 on failure as well; LoadEntry's return value is not used here, and a failure
// shows as a bundle ID that was never set.
void AsyncCachedOrvixWebStream::Perform()
{
    LoadEntry();
    SetProgress(1.0f);
}

// Checks the entry, opens its serialized files, then finds and registers the bundle. The bundle ID
// is set only after all checks have passed, and a failure after streams were opened closes those
// this call opened. Only a clash with an open stream sets m_Blocked, which tells WWWCached not to
// try a download instead.
bool AsyncCachedOrvixWebStream::LoadEntry()
{
    const std::string folder = GetEntryFolder(m_Url, m_Hash);
    if (folder.empty())
    {
        m_Error = "Cannot find cache folder for " + m_Url;
        return false;
    }
    // The names come from a file on disk: ParseEntryInfo admits only names
    // that could have been downloaded, so none leaves the entry folder.
    std::vector<std::string> names;
    // An empty list counts as unreadable because the first name is used below for the archive
    // prefix and the main file.
    if (!ReadEntryInfo(folder, nullptr, &names) || names.empty())
    {
        m_Error = "Could not read __info file.";
        return false;
    }
    // One time value goes to both the info file and the cache index, so the two agree on when the
    // entry was last used.
    const std::int64_t now = GetWallClockSeconds();
    WriteEntryInfo(folder, names, now);
    DownloadCache* cache = GetCachingManager().GetCache();
    if (cache != nullptr)
        cache->TouchEntry(folder, now);

    // A checksum of 0 means that the caller gave none, and the files are not read for it.
    if (m_Crc != 0)
    {
        const std::uint32_t calculated = EntryCrc(folder, names);
        if (calculated != m_Crc)
        {
            // The mismatching entry is removed from disk. As m_Blocked stays unset, the request
            // goes on to a download.
            GetFileSystem()->DeleteFileOrDirectory(folder.c_str());
            m_Error = FormatString("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not "
                                   "load cached AssetBundle",
                                   m_Crc, calculated);
            return false;
        }
    }

    PersistentManager& persistent = GetPersistentManager();
    const std::string prefix = GetArchivePathPrefix(names.front());
    std::vector<std::string> loaded;
    // The lock is held across the loop so that no other thread can open a stream of the same name
    // between the IsStreamOpen test and LoadStream. It is taken by hand, so any new way out of the
    // loop has to unlock first.
    persistent.Lock();
    for (const std::string& name : names)
    {
        // Other files, such as resource data, are not opened as streams here; registering the
        // bundle maps them to their archive paths.
        if (!IsSerializedFileName(name))
            continue;
        const std::string streamName = prefix + name;
        if (persistent.IsStreamOpen(streamName.c_str()))
        {
            m_Error = "Cannot load cached AssetBundle. A file of the same name is already loaded from another "
                      "AssetBundle.";
            m_Blocked = true;
            persistent.Unlock();
            UnloadLoadedStreams(loaded);
            return false;
        }
        if (!persistent.LoadStream(streamName.c_str(), JoinPath(folder, name).c_str(), kCachedStreamLoadOptions,
                                   0, 0xFFFFFFFFu))
        {
            m_Error = "Cannot load cached AssetBundle.";
            persistent.Unlock();
            UnloadLoadedStreams(loaded);
            return false;
        }
        // Recorded before the compatibility check, so that a file failing that check is closed
        // along with the earlier ones.
        loaded.push_back(streamName);
        if (!CheckTypeCompatibility(streamName, m_Url.c_str(), m_Error))
        {
            persistent.Unlock();
            UnloadLoadedStreams(loaded);
            return false;
        }
    }
    persistent.Unlock();

    const std::string mainPath = prefix + names.front();
    // If path ID 1 holds an object of class 150, the bundle is expected at 2; otherwise at 1. The
    // class is then checked at the chosen ID before anything is read from the file.
    const std::int64_t pathID =
        persistent.GetSerializedClassIDOfPath(mainPath.c_str(), 1) == kPreloadDataClassID ? 2 : 1;
    if (persistent.GetSerializedClassIDOfPath(mainPath.c_str(), pathID) != AssetBundle::kClassID)
    {
        m_Error = "Cannot load cached AssetBundle. Cached file does not contain AssetBundle data.";
        UnloadLoadedStreams(loaded);
        return false;
    }
    const InstanceID instanceID = persistent.PathAndPathIDToInstanceID(mainPath.c_str(), pathID);
    Object* object = nullptr;
    {
        ObjectCreationAutoLock creation;
        // An object already in memory under this ID is used as it is; the file is read only when
        // there is none of the right class.
        object = FindObjectInInstanceIDMap(instanceID);
    }
    // Read outside the creation lock: reading takes the persistent manager's
    // lock and then the creation lock, and the main thread does the same, so
    // holding the creation lock here could deadlock against it.
    if (object == nullptr || !object->IsDerivedFrom(AssetBundle::kClassID))
        object = persistent.LoadFromFile(instanceID);
    AssetBundle* bundle = object != nullptr && object->IsDerivedFrom(AssetBundle::kClassID)
                              ? static_cast<AssetBundle*>(object)
                              : nullptr;
    if (bundle == nullptr)
    {
        m_Error = "Cannot load cached AssetBundle. Unable to read AssetBundle object.";
        UnloadLoadedStreams(loaded);
        return false;
    }
    m_AssetBundleID = bundle->GetInstanceID();
    // The bundle takes ownership of the lock on its cache entry. This has to come before
    // RegisterAssetBundle, which lists the bundle's files from that entry to map them.
    bundle->SetCachedEntry(std::make_unique<CachedBundleLock>(m_Hash, names, folder));
    if (cache != nullptr)
        cache->MarkInUse(folder);
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    return true;
}

void AsyncCachedOrvixWebStream::IntegrateMainThread()
{
    // An ID of 0 means LoadEntry failed and has already set its error, which is left alone.
    if (m_AssetBundleID == 0)
        return;
    Object* object = DereferencePPtr(m_AssetBundleID);
    if (object == nullptr || !object->IsDerivedFrom(AssetBundle::kClassID))
        m_Error = "Cannot load cached AssetBundle. Unable to integrate AssetBundle object.";
}

// The cache load is queued at once; a download starts only from IsDownloadDone, so a request that
// is not polled goes no further than this. A null URL is treated as an empty one.
WWWCached::WWWCached(const char* url, std::uint64_t hashLow, std::uint64_t hashHigh, std::uint32_t crc)
    : WWW(false, hashLow, hashHigh, crc), m_Url(url != nullptr ? url : "")
{
    GetCachingManager();
    m_CacheLoad = StartCachedLoad(m_Url, Hash128FromWords(hashLow, hashHigh), crc);
}

// Gives up the references only: unlike Cancel, it does not itself wait for a running load or
// unload a bundle that was loaded.
WWWCached::~WWWCached()
{
    if (m_CacheLoad != nullptr)
        m_CacheLoad->Release();
    if (m_Download != nullptr)
        m_Download->Release();
}

namespace
{
constexpr const char kCachedDataRefused[] = "WWWCached data can only be accessed using the assetBundle property!";
} // namespace

// This and the three accessors below log an error and return null or 0 whatever the state, even
// while an in-memory download is held.
const std::uint8_t* WWWCached::GetData()
{
    ReportCachedError(kCachedDataRefused);
    return nullptr;
}

const std::uint8_t* WWWCached::GetPartialData()
{
    ReportCachedError(kCachedDataRefused);
    return nullptr;
}

std::int32_t WWWCached::GetSize()
{
    ReportCachedError(kCachedDataRefused);
    return 0;
}

std::int32_t WWWCached::GetPartialSize()
{
    ReportCachedError(kCachedDataRefused);
    return 0;
}

// Becomes true as soon as a download has been stored, before the second cache load finishes, so
// progress stays at 1 instead of dropping to 0 once the download is released.
bool WWWCached::HasCachedResult() const
{
    return m_LoadedAfterDownload ||
           (m_CacheLoad != nullptr && m_CacheLoad->IsDone() && m_CacheLoad->GetAssetBundleID() != 0);
}

double WWWCached::GetETA()
{
    if (HasCachedResult())
        return 0.0;
    return m_Download != nullptr ? m_Download->GetETA() : 0.0;
}

float WWWCached::GetProgress()
{
    if (HasCachedResult())
        return 1.0f;
    return m_Download != nullptr ? m_Download->GetProgress() : 0.0f;
}

// The request's own error comes before the download's. The error of a failed cache load is not
// reported here, since a download normally follows; IsDownloadDone copies it over in the blocked
// case, where none does.
const char* WWWCached::GetError()
{
    if (!m_Error.empty())
        return m_Error.c_str();
    return m_Download != nullptr ? m_Download->GetError() : nullptr;
}

bool WWWCached::HasDownloadedData()
{
    if (const char* error = GetError())
    {
        ReportCachedError(FormatString("You are trying to load data from a www stream which had the following "
                                       "error when downloading.\n%s",
                                       error)
                              .c_str());
        return false;
    }
    return m_Download != nullptr ? m_Download->HasDownloadedData() : true;
}

void WWWCached::SetThreadPriority(std::int32_t priority)
{
    if (m_Download != nullptr)
        m_Download->SetThreadPriority(priority);
}

// Replaces the current download, if there is one. CreateWWW may return null; with no cache load
// left either, the next IsDownloadDone then ends the request with an error.
void WWWCached::StartDownload(bool cacheFlag)
{
    if (m_Download != nullptr)
        m_Download->Release();
    // The URL may carry a user name and password: they stay out of the log.
    ConsolePrint("starting www download: %s\n", UrlWithoutCredentials(m_Url).c_str());
    m_Download = CreateWWW(m_Url.c_str(), nullptr, -1, WWWHeaders(), cacheFlag, m_Hash[0], m_Hash[1], m_CRC);
    if (m_Download != nullptr)
        m_Download->SetThreadPriority(m_ThreadPriority);
}

// Advances the request by at most one step per call and returns true once it has ended. Steps that
// end it with an error set m_Done and return false, so the caller sees the end on the next call.
// While m_Download is null the cache load decides; otherwise the download does.
bool WWWCached::IsDownloadDone()
{
    if (m_Done)
        return true;
    if (m_Download == nullptr)
    {
        if (m_CacheLoad == nullptr || !m_CacheLoad->IsDone())
        {
            // No leg left (CreateWWW refused the URL): the request has ended.
            if (m_CacheLoad == nullptr)
            {
                if (m_Error.empty())
                    SetError("The download could not be started.");
                m_Done = true;
                return true;
            }
            return false;
        }
        // A bundle was loaded. Success leaves m_Done unset, so later calls come through here and
        // check the bundle again.
        if (m_CacheLoad->GetAssetBundleID() != 0)
        {
            Object* object = DereferencePPtr(m_CacheLoad->GetAssetBundleID());
            if (object == nullptr || !object->IsDerivedFrom(AssetBundle::kClassID))
                return true;
            if (!CheckRuntimeCompatibility(*static_cast<AssetBundle*>(object), m_Url.c_str(), m_Error))
            {
                m_Done = true;
                return false;
            }
            return true;
        }
        // Another open bundle uses the same file name, and a downloaded copy would meet the same
        // clash, so the request ends here.
        if (m_CacheLoad->IsBlocked())
        {
            SetError(m_CacheLoad->GetError());
            m_Done = true;
        }
        else
        {
            const DownloadCache* cache = GetCachingManager().GetCache();
            // A first cache miss with a ready index downloads into the cache. If the entry just
            // downloaded also failed to load, m_LoadedAfterDownload makes the flag false and the
            // data stays in memory, which prevents an endless round of storing and failing.
            StartDownload(!m_LoadedAfterDownload && cache != nullptr && cache->IsIndexReady());
        }
        m_CacheLoad->Release();
        m_CacheLoad = nullptr;
        return false;
    }
    if (!m_Download->IsDone())
        return false;
    const char* downloadError = m_Download->GetError();
    if (!m_Download->IsCacheEnabled())
    {
        // The finished in-memory download is kept, because GetAssetBundle builds the bundle from
        // it.
        if (downloadError == nullptr)
            return true;
        SetError(downloadError);
        m_Done = true;
    }
    else if (downloadError != nullptr)
    {
        // An error on the web stream itself is told apart from a failed transfer, which is final.
        // The retry has caching off, so a further failure takes the branch above and cannot lead
        // back here.
        WebStream* stream = m_Download->GetWebStream();
        if (stream != nullptr && !stream->GetError().empty())
        {
            // Storing the download failed: once more, kept in memory.
            StartDownload(false);
            return false;
        }
        SetError(downloadError);
        m_Done = true;
    }
    else
    {
        m_LoadedAfterDownload = true;
        ConsolePrint("loading from cache: %s\n", UrlWithoutCredentials(m_Url).c_str());
        m_CacheLoad = StartCachedLoad(m_Url, Hash128FromWords(m_Hash[0], m_Hash[1]), m_CRC);
    }
    // Released only now because downloadError was obtained from the download and had to reach
    // SetError first.
    m_Download->Release();
    m_Download = nullptr;
    return false;
}

// Each pass waits for one leg only: after a cache miss the loop goes through the download and then
// the second cache load, with IsDone making the switch between them.
void WWWCached::BlockUntilDone()
{
    while (!IsDone())
    {
        if (m_Download != nullptr)
            m_Download->BlockUntilDone();
        // This thread is held in the loop, so the preload manager has to be updated from here for
        // the cache load to be completed.
        if (m_CacheLoad != nullptr)
            PreloadManagerUpdate();
        if (IsDone())
            break;
        ThreadSleep(kCachedWaitStepSeconds);
    }
}

// A cache load cannot just be dropped, since it may still register a bundle that no one would
// unload. It is therefore run to its end, and a resulting bundle is unloaded with its objects
// unless GetAssetBundle has already handed it out.
void WWWCached::Cancel()
{
    if (m_Download != nullptr)
        m_Download->Cancel();
    if (m_CacheLoad != nullptr && !m_BundleTaken)
    {
        while (!m_CacheLoad->IsDone())
        {
            PreloadManagerUpdate();
            if (!m_CacheLoad->IsDone())
                ThreadSleep(kCachedWaitStepSeconds);
        }
        if (m_CacheLoad->GetAssetBundleID() != 0)
        {
            Object* object = DereferencePPtr(m_CacheLoad->GetAssetBundleID());
            // Set before unloading, so that a second Cancel does not try to unload the bundle
            // again.
            m_BundleTaken = true;
            if (object != nullptr && object->IsDerivedFrom(AssetBundle::kClassID))
                AssetBundle::Unload(*static_cast<AssetBundle*>(object), true);
        }
    }
    // Keeps a later IsDownloadDone from answering the cancelled cache load with a new download.
    m_Done = true;
}

// Blocks until the request has ended, then takes the bundle from the in-memory download or from
// the cache load. Null means that the request failed or was cancelled before a bundle was there,
// or that the bundle object no longer exists.
AssetBundle* WWWCached::GetAssetBundle()
{
    BlockUntilDone();
    if (m_Download != nullptr && !m_Download->IsCacheEnabled())
        return ::GetAssetBundle(*m_Download);
    if (m_CacheLoad == nullptr)
        return nullptr;
    // From here on the bundle is the caller's to unload; Cancel leaves it open.
    m_BundleTaken = true;
    Object* object = DereferencePPtr(m_CacheLoad->GetAssetBundleID());
    return object != nullptr && object->IsDerivedFrom(AssetBundle::kClassID) ? static_cast<AssetBundle*>(object)
                                                                             : nullptr;
}
