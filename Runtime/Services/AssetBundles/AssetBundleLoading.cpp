/*
 * Opens a bundle from a finished download. The request's web stream yields a file list, each
 * serialized file in it is loaded as a stream of the persistent manager under an archive path, and
 * the AssetBundle object is then taken from the first file, or made empty, tied to its stream and
 * registered. The persistent manager's lock is held from the test for open streams to the end of
 * the type check, and is released before errors are reported or streams unloaded. A failure while
 * loading streams or checking types unloads the streams loaded so far.
 */
#include "Runtime/Services/AssetBundles/AssetBundleLoading.h"

#include "Runtime/Base/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Base/Files/Archive/BundleArchive.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/Hash128.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Core/SerializedFile/AssetFile.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleArchivePaths.h"
#include "Runtime/Services/AssetBundles/AssetBundleManager.h"
#include "Runtime/Services/DownloadCache/FileStream.h"
#include "Runtime/Services/DownloadCache/WebStream.h"
#include "Runtime/Services/Settings/BuildSettings.h"
#include "Runtime/Services/WWW/WWW.h"

#include <cstring>

namespace
{
constexpr std::uint32_t kBundleStreamLoadOptions = 256;

void ReportBundleError(const std::string& message)
{
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
}

std::string LastNameComponent(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Searches only the last component of a name, and the text may stand anywhere in it: a first file
// "x/CAB-1" passes, "CAB/x" does not. The second file counts only for "BuildPlayer-". An empty
// list fails, so files[0] may be used once this returns true.
bool HasValidBundleFileNames(const std::vector<FileEntry>& files)
{
    if (files.empty())
        return false;
    const std::string first = LastNameComponent(files[0].name);
    if (first.find("BuildPlayer-") != std::string::npos)
        return true;
    if (files.size() >= 2 &&
        LastNameComponent(files[1].name).find("BuildPlayer-") != std::string::npos)
        return true;
    return first.find("CustomAssetBundle") != std::string::npos ||
           first.find("CAB") != std::string::npos;
}

// The persistent manager's main lock, released at most once, early or at
// the end of the scope.
class PersistentManagerLockScope
{
public:
    explicit PersistentManagerLockScope(PersistentManager& manager) : m_Manager(&manager)
    {
        m_Manager->Lock();
    }
    ~PersistentManagerLockScope() { Release(); }
    PersistentManagerLockScope(const PersistentManagerLockScope&) = delete;
    PersistentManagerLockScope& operator=(const PersistentManagerLockScope&) = delete;
    void Release()
    {
        if (m_Manager != nullptr)
            m_Manager->Unlock();
        m_Manager = nullptr;
    }

private:
    PersistentManager* m_Manager;
};

Hash128 ToHash128(const SerializedHash& hash)
{
    Hash128 result;
    static_assert(sizeof(result.bytes) == sizeof(hash.words), "both hashes are 16 bytes");
    std::memcpy(result.bytes, hash.words, sizeof(result.bytes));
    return result;
}
} // namespace

AssetBundle* GetAssetBundle(WWW& request)
{
    if (!request.HasDownloadedData())
        return nullptr;
    // A request that failed (a refused status among them) may carry a body
    // that looks like a stream; it never becomes a bundle.
    if (request.GetError() != nullptr)
        return nullptr;
    request.BlockUntilDone();
    // Finishing the stream may have failed it (a CRC or length mismatch).
    if (request.GetError() != nullptr)
        return nullptr;
    if (request.GetType() == kWWWTypeCached)
    {
        ReportBundleError(FormatString("The AssetBundle of the cached download '%s' is not "
                                       "available: cached downloads are not built in this runtime.",
                                       request.GetUrl()));
        return nullptr;
    }
    return LoadAssetBundleFromWebStream(request.GetWebStream(), request.GetUrl(), true);
}

AssetBundle* LoadAssetBundleFromWebStream(WebStream* stream, const char* displayName,
                                          bool checkCompatibility)
{
    if (stream == nullptr)
        return nullptr;
    std::vector<FileEntry> files;
    {
        // The list is copied under the registry mutex, so the steps below run without it and never
        // take the persistent manager's lock or the bundle manager's mutex inside it.
        AutoLock lock(WebStream::GetRegistryMutex());
        const FileStream* fileStream = stream->GetFileStream();
        if (fileStream == nullptr)
            return nullptr;
        files = fileStream->GetFiles();
    }
    if (displayName == nullptr)
        displayName = "";

    // The stream remembers the bundle made from it. An ID whose object is gone, or is no
    // AssetBundle, falls through and the files are opened afresh.
    if (!files.empty() && stream->GetAssetBundleID() != 0)
    {
        Object* existing = DereferencePPtr(stream->GetAssetBundleID());
        if (existing != nullptr && existing->IsDerivedFrom(AssetBundle::kClassID))
            return static_cast<AssetBundle*>(existing);
    }

    if (!HasValidBundleFileNames(files))
    {
        ReportBundleError("The orvix3d file is not a valid AssetBundle.");
        return nullptr;
    }

    PersistentManager& persistent = GetPersistentManager();
    // Held across the check and the loads, so that no other thread holding this lock can open one
    // of these paths in between.
    PersistentManagerLockScope lock(persistent);
    const std::string prefix = GetArchivePathPrefix(files[0].name);
    // Every file is tested before the first is loaded, those that get no stream included, so a
    // clash leaves nothing to undo.
    for (const FileEntry& file : files)
    {
        if (persistent.IsStreamOpen((prefix + file.name).c_str()))
        {
            lock.Release();
            ReportBundleError(FormatString("The AssetBundle '%s' can't be loaded because another "
                                           "AssetBundle with the same files are already loaded",
                                           displayName));
            return nullptr;
        }
    }

    std::vector<std::string> loaded;
    for (const FileEntry& file : files)
    {
        // Other files get no stream here; their data is reached through the archive file system.
        if (!IsSerializedFileName(file.name))
            continue;
        // With the prefix "archive:/CAB-1/", the entry "CAB-1" is loaded as
        // "archive:/CAB-1/CAB-1", while its data is read from file.path.
        const std::string path = prefix + file.name;
        if (!persistent.LoadStream(path.c_str(), file.path.c_str(), kBundleStreamLoadOptions, 0,
                                   0xFFFFFFFFu))
        {
            lock.Release();
            ReportBundleError(FormatString("The AssetBundle '%s' can't be loaded because it was "
                                           "not built with the right version or build target.",
                                           displayName));
            UnloadLoadedStreams(loaded);
            return nullptr;
        }
        // Recorded only after success, so the clean-up unloads just the streams this call opened.
        loaded.push_back(path);
    }

    if (checkCompatibility)
    {
        for (const std::string& path : loaded)
        {
            std::string error;
            // Takes the persistent manager's lock again while it is held here, so that lock has to
            // allow re-entry.
            if (!CheckTypeCompatibility(path, displayName, error))
            {
                lock.Release();
                ReportBundleError(error);
                UnloadLoadedStreams(loaded);
                return nullptr;
            }
        }
    }
    lock.Release();
    return CreateAssetBundleForFiles(displayName, prefix + files[0].name, nullptr, stream,
                                     checkCompatibility);
}

AssetBundle* CreateAssetBundleForFiles(const char* displayName, const std::string& firstFilePath,
                                       std::unique_ptr<BundleArchive> archive, WebStream* stream,
                                       bool checkCompatibility)
{
    if (displayName == nullptr)
        displayName = "";
    PersistentManager& persistent = GetPersistentManager();
    AssetBundle* bundle = nullptr;
    // The stored class ID is read first, so an object of another class at path ID 1 is not loaded
    // just to look at it. The first match ends the search even when its object cannot be had, and
    // the empty bundle below is used instead.
    for (const std::int64_t pathID : {std::int64_t{1}, std::int64_t{2}})
    {
        if (persistent.GetSerializedClassIDOfPath(firstFilePath.c_str(), pathID) !=
            AssetBundle::kClassID)
            continue;
        const InstanceID instanceID =
            persistent.PathAndPathIDToInstanceID(firstFilePath.c_str(), pathID);
        Object* object = DereferencePPtr(instanceID);
        if (object != nullptr && object->IsDerivedFrom(AssetBundle::kClassID))
            bundle = static_cast<AssetBundle*>(object);
        break;
    }
    if (bundle == nullptr)
    {
        // Without a table of contents the bundle is empty and was not built
        // for this runtime: it survives only when checks are off.
        Object* created = Object::CreateByClassID(AssetBundle::kClassID, kInstanceIDNone,
                                                  kMemBaseObject, kCreateObjectDefault);
        if (created == nullptr)
        {
            ReportBundleError(FormatString("The AssetBundle '%s' could not be created.", displayName));
            return nullptr;
        }
        bundle = static_cast<AssetBundle*>(created);
        // A bundle made here has no stored data, so it is reset and given its after-load call by
        // hand, marked as created at run time.
        bundle->Reset();
        bundle->OnAfterLoad(kAfterLoadCreatedAtRuntime);
        bundle->m_RuntimeCompatibility = 0;
    }

    // A bundle that already had an archive gives it up: the archive leaves the file system while
    // it is still alive, and is destroyed with previous at the end of this statement.
    if (std::unique_ptr<BundleArchive> previous = bundle->TakeMemoryArchive())
        GetAssetBundleFileSystem()->RemoveArchive(previous.get());
    bundle->SetMemoryArchive(std::move(archive));

    if (stream != nullptr)
    {
        // Linked both ways: the bundle reaches its files through the stream, and the stream's
        // bundle ID lets a second open return this same bundle.
        bundle->AttachWebStream(stream);
        stream->SetAssetBundleID(bundle->GetInstanceID());
    }

    std::string error;
    if (checkCompatibility && !CheckRuntimeCompatibility(*bundle, displayName, error))
    {
        ReportBundleError(error);
        AssetBundle::Unload(*bundle, true);
        return nullptr;
    }
    // Comes after the check, so that a bundle rejected above is not entered here for name and
    // scene lookups.
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    return bundle;
}

bool CheckRuntimeCompatibility(const AssetBundle& bundle, const char* displayName,
                               std::string& error)
{
    error.clear();
    // Any non-zero value passes; it is not compared with a version number.
    if (bundle.m_RuntimeCompatibility != 0)
        return true;
    error = FormatString("The AssetBundle '%s' could not be loaded because it is not compatible "
                         "with this newer version of the Orvix runtime. Rebuild the AssetBundle to "
                         "fix this error.",
                         displayName != nullptr ? displayName : "");
    return false;
}

bool CheckTypeCompatibility(const std::string& path, const char* displayName, std::string& error)
{
    error.clear();
    PersistentManager& persistent = GetPersistentManager();
    // Held until return, since file and its type list are read throughout the loop.
    PersistentManagerLockScope lock(persistent);
    const AssetFile* file = persistent.GetAssetFile(path.c_str());
    // Nothing loaded there: the stream load already reported it.
    if (file == nullptr || file->HasTypeTrees())
        return true;
    const BuildSettings* settings = GetBuildSettingsIfExists();
    // A negative class ID marks a script type, whose expected hash is looked up by script hash;
    // other types are looked up by class ID. Without build settings expected keeps its default
    // value, and only a type hash equal to that passes. The first mismatch ends the check.
    for (const auto& [classID, type] : file->GetTypes())
    {
        const bool isScript = classID < 0;
        Hash128 expected;
        if (settings != nullptr)
            expected = isScript ? settings->FindScriptHash(ToHash128(type.scriptHash))
                                : settings->FindClassHash(classID);
        if (expected == ToHash128(type.typeHash))
            continue;
        error = FormatString(
            isScript
                ? "The AssetBundle '%s' could not be loaded because it references scripts that "
                  "are not compatible with the currently loaded ones. Rebuild the AssetBundle to "
                  "fix this error."
                : "The AssetBundle '%s' could not be loaded because it contains run-time classes "
                  "of incompatible version. Rebuild the AssetBundle to fix this error.",
            displayName != nullptr ? displayName : "");
        return false;
    }
    return true;
}

// An empty list does nothing. LoadAssetBundleFromWebStream lets go of its hold on the persistent
// manager's lock before calling this.
void UnloadLoadedStreams(const std::vector<std::string>& paths)
{
    PersistentManager& persistent = GetPersistentManager();
    for (const std::string& path : paths)
        persistent.UnloadStream(path.c_str(), true);
}
