/*
 * Keeps open bundles findable, by bundle name in a sorted vector and by scene name in a map, both
 * guarded by m_Mutex. Registering a bundle can also redirect the archive paths of its files to
 * where the data lies, and a scene lookup turns a scene name into such a path for the scene
 * manager's hook. ListBundleSourceFiles supplies the file names for both. The single manager is
 * made at startup or on first use; shutdown clears the hook first, then the pointer, then the
 * object.
 */
#include "Runtime/Services/AssetBundles/AssetBundleManager.h"

#include "Runtime/Base/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Base/Files/Archive/BundleArchive.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleArchivePaths.h"
#include "Runtime/Services/AssetBundles/Internal/BundleSourceFiles.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"
#include "Runtime/Services/DownloadCache/FileStream.h"
#include "Runtime/Services/DownloadCache/WebStream.h"
#include "Runtime/Services/SceneManager/LoadSceneOperation.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace
{
std::atomic<AssetBundleManager*> s_AssetBundleManager{nullptr};
// Owns what s_AssetBundleManager points to; changed under the slot lock.
std::unique_ptr<AssetBundleManager> s_AssetBundleManagerOwner;

Mutex& AssetBundleManagerSlotLock()
{
    static Mutex lock;
    return lock;
}

// An unknown scene and a manager that is gone both come back as false with an empty path.
bool ScenePathInBundleHook(const std::string& name, std::string& path)
{
    AssetBundleManager* manager = GetAssetBundleManagerPtr();
    path = manager != nullptr ? manager->GetScenePathInBundle(name) : std::string();
    return !path.empty();
}

void StartAssetBundleManager(void*)
{
    GetAssetBundleManager();
    GetSceneManagerHooks().getScenePathInBundle = &ScenePathInBundleHook;
}

void StopAssetBundleManager(void*)
{
    GetSceneManagerHooks().getScenePathInBundle = nullptr;
    AutoLock lock(AssetBundleManagerSlotLock());
    // The pointer goes to null before the object is destroyed, so later callers of
    // GetAssetBundleManagerPtr get null and not a manager being torn down.
    s_AssetBundleManager.store(nullptr);
    s_AssetBundleManagerOwner.reset();
}

const StartupShutdownRegistrar s_AssetBundleManagerRegistration(&StartAssetBundleManager,
                                                                &StopAssetBundleManager);

// The byte order of strcmp is the order the vector is kept in, and each lower_bound here relies on
// it. The view is copied because it need not end in a null character.
bool NameLess(const std::pair<ConstantString, AssetBundle*>& entry, std::string_view name)
{
    return std::strcmp(entry.first.c_str(), std::string(name).c_str()) < 0;
}

bool IsMemoryKind(int kind)
{
    return kind == kFileStreamCompressedMemory || kind == kFileStreamStoredMemory;
}
} // namespace

// Tries the sources in a fixed order and stops at the first that fits. A web stream counts only
// when its file stream is of a memory kind; otherwise the cached entry and then the archive are
// tried. A kind other than kNone can come with an empty list.
BundleSourceKind ListBundleSourceFiles(const AssetBundle& bundle,
                                       std::vector<BundleSourceFile>& files)
{
    files.clear();
    if (WebStream* stream = bundle.GetWebStream())
    {
        AutoLock lock(WebStream::GetRegistryMutex());
        const FileStream* fileStream = stream->GetFileStream();
        if (fileStream != nullptr && IsMemoryKind(fileStream->GetKind()))
        {
            for (const FileEntry& entry : fileStream->GetFiles())
                files.push_back(BundleSourceFile{entry.name, entry.path});
            return BundleSourceKind::kWebStream;
        }
    }
    if (const CachedBundleLock* entry = bundle.GetCachedEntry())
    {
        for (const std::string& name : entry->GetNames())
            files.push_back(BundleSourceFile{name, JoinPath(entry->GetFolder(), name)});
        return BundleSourceKind::kCachedEntry;
    }
    if (const BundleArchive* archive = bundle.GetMemoryArchive())
    {
        FolderEntryList listing(kMemTempAlloc);
        archive->ListNodes("", &listing, 0);
        for (const FolderEntryInfo& info : listing)
        {
            // Node paths lose the archive's name and any leading slashes: in an archive named "a",
            // "a/CAB-1" becomes "CAB-1". The target stays empty, and RegisterAssetBundle adds no
            // redirects for this kind.
            std::string name = info.entry.Path();
            if (!archive->m_Name.empty() && name.compare(0, archive->m_Name.size(), archive->m_Name) == 0)
                name.erase(0, archive->m_Name.size());
            while (!name.empty() && name.front() == '/')
                name.erase(0, 1);
            files.push_back(BundleSourceFile{name, std::string()});
        }
        return BundleSourceKind::kMemoryArchive;
    }
    return BundleSourceKind::kNone;
}

AssetBundleManager* GetAssetBundleManagerPtr()
{
    return s_AssetBundleManager.load();
}

AssetBundleManager& GetAssetBundleManager()
{
    // Once the manager exists no lock is needed: the atomic pointer is set only after the object
    // is complete.
    if (AssetBundleManager* existing = s_AssetBundleManager.load())
        return *existing;
    AutoLock lock(AssetBundleManagerSlotLock());
    // Tested again under the lock, since another thread may have made the manager in the meantime.
    if (s_AssetBundleManager.load() == nullptr)
    {
        s_AssetBundleManagerOwner = std::make_unique<AssetBundleManager>();
        s_AssetBundleManager.store(s_AssetBundleManagerOwner.get());
    }
    return *s_AssetBundleManager.load();
}

void AssetBundleManager::RegisterAssetBundle(AssetBundle& bundle)
{
    AutoLock lock(m_Mutex);
    if (!bundle.m_AssetBundleName.empty())
    {
        const std::string_view name = bundle.m_AssetBundleName.view();
        auto found = std::lower_bound(m_BundlesByName.begin(), m_BundlesByName.end(), name, &NameLess);
        // A later bundle of the same name takes over the entry, whereas a scene below stays with
        // the bundle that had it first.
        if (found != m_BundlesByName.end() && found->first.view() == name)
            found->second = &bundle;
        else
            m_BundlesByName.insert(found, std::make_pair(bundle.m_AssetBundleName, &bundle));
    }

    std::vector<BundleSourceFile> files;
    // May take the web stream registry mutex while m_Mutex is held, so code must not take the two
    // in the opposite order.
    const BundleSourceKind kind = ListBundleSourceFiles(bundle, files);
    if ((kind == BundleSourceKind::kWebStream || kind == BundleSourceKind::kCachedEntry) &&
        !files.empty())
    {
        // All files share the folder of the first: after "CAB-1", a file "CAB-1.res" is redirected
        // from "archive:/CAB-1/CAB-1.res".
        const std::string prefix = GetArchivePathPrefix(files.front().name);
        AssetBundleFileSystem* archiveFiles = GetAssetBundleFileSystem();
        for (const BundleSourceFile& file : files)
            archiveFiles->AddRedirect((prefix + file.name).c_str(), file.target.c_str());
    }

    for (const std::string& scene : bundle.GetSceneNames())
    {
        // emplace leaves an existing entry alone, so a second bundle with the scene gets only a
        // warning; registering the same bundle again stays silent.
        const auto inserted = m_BundlesByScene.emplace(scene, &bundle);
        if (!inserted.second && inserted.first->second != &bundle)
        {
            ReportLogMessage(
                FormatString("Level '%s' is already registered with another AssetBundle", scene.c_str())
                    .c_str(),
                0, __FILE__, __LINE__, kLogModeWarning, 0);
        }
    }
}

void AssetBundleManager::UnregisterAssetBundle(AssetBundle& bundle)
{
    AutoLock lock(m_Mutex);
    if (!bundle.m_AssetBundleName.empty())
    {
        const std::string_view name = bundle.m_AssetBundleName.view();
        auto found = std::lower_bound(m_BundlesByName.begin(), m_BundlesByName.end(), name, &NameLess);
        if (found != m_BundlesByName.end() && found->first.view() == name)
            m_BundlesByName.erase(found);
    }
    for (const std::string& scene : bundle.GetSceneNames())
    {
        auto found = m_BundlesByScene.find(scene);
        // A scene entry that belongs to another bundle stays.
        if (found != m_BundlesByScene.end() && found->second == &bundle)
            m_BundlesByScene.erase(found);
    }
}

// Compares addresses and reads nothing from the bundle, so entries go even when its name or scene
// list has changed since it was registered.
void AssetBundleManager::ForgetBundle(const AssetBundle& bundle)
{
    AutoLock lock(m_Mutex);
    std::erase_if(m_BundlesByName, [&](const auto& entry) { return entry.second == &bundle; });
    std::erase_if(m_BundlesByScene, [&](const auto& entry) { return entry.second == &bundle; });
}

// The mutex is released on return, so the pointer is good only as long as the caller knows the
// bundle stays alive.
AssetBundle* AssetBundleManager::FindAssetBundleByName(std::string_view name)
{
    AutoLock lock(m_Mutex);
    auto found = std::lower_bound(m_BundlesByName.begin(), m_BundlesByName.end(), name, &NameLess);
    if (found != m_BundlesByName.end() && found->first.view() == name)
        return found->second;
    return nullptr;
}

std::string AssetBundleManager::GetScenePathInBundle(const std::string& sceneName)
{
    AutoLock lock(m_Mutex);
    const auto found = m_BundlesByScene.find(sceneName);
    if (found == m_BundlesByScene.end())
        return std::string();
    std::vector<BundleSourceFile> files;
    const BundleSourceKind kind = ListBundleSourceFiles(*found->second, files);
    // A source without files has no first name to take the folder from.
    if (kind != BundleSourceKind::kNone && files.empty())
        return std::string();
    // With kNone the name is empty, and the path is built on the bare "archive:/" root.
    const std::string baseName = files.empty() ? std::string() : files.front().name;
    // For scene "Level1" in a bundle whose first file is "CAB-1", this names "BuildPlayer-Level1"
    // in the folder "archive:/CAB-1/".
    return JoinPath(GetArchivePathPrefix(baseName), "BuildPlayer-" + sceneName);
}

std::size_t AssetBundleManager::GetNameCount()
{
    AutoLock lock(m_Mutex);
    return m_BundlesByName.size();
}

std::size_t AssetBundleManager::GetSceneCount()
{
    AutoLock lock(m_Mutex);
    return m_BundlesByScene.size();
}
