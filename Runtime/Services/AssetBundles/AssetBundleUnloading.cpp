// Unloading an open bundle: out of the registry, its objects destroyed or cut
// off from their files, its archive paths dropped, the AssetBundle destroyed
// and its serialized files closed. Main thread.
#include "Runtime/Services/AssetBundles/AssetBundle.h"

#include "Runtime/Base/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Base/Files/Archive/BundleArchive.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Services/AssetBundles/AssetBundleArchivePaths.h"
#include "Runtime/Services/AssetBundles/AssetBundleManager.h"
#include "Runtime/Services/AssetBundles/Internal/BundleSourceFiles.h"

#include <set>

void UnloadAllObjectsOfFile(const std::string& path)
{
    PersistentManager& persistent = GetPersistentManager();
    std::set<InstanceID> instanceIDs;
    persistent.CollectLoadedObjectsOfFile(path.c_str(), instanceIDs);
    {
        ObjectCreationAutoLock lock;
        for (const InstanceID instanceID : instanceIDs)
        {
            // An earlier deletion may have taken this one with it.
            if (Object* object = FindObjectInInstanceIDMap(instanceID))
                Object::DeleteObject(object);
        }
    }
    persistent.RemoveFileMappings(path.c_str());
}

void AssetBundle::Unload(AssetBundle& bundle, bool unloadAllLoadedObjects)
{
    GetAssetBundleManager().UnregisterAssetBundle(bundle);

    std::vector<BundleSourceFile> files;
    const BundleSourceKind kind = ListBundleSourceFiles(bundle, files);
    if (kind == BundleSourceKind::kNone)
    {
        ReportLogMessage("Resource file has already been unloaded.", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
        return;
    }
    // With every object of its files destroyed the bundle itself may be gone
    // after the next step: keep what is needed of it.
    const InstanceID bundleID = bundle.GetInstanceID();
    std::unique_ptr<BundleArchive> archive;
    if (kind == BundleSourceKind::kMemoryArchive)
        archive = bundle.TakeMemoryArchive();

    const std::string prefix = files.empty() ? std::string() : GetArchivePathPrefix(files.front().name);
    PersistentManager& persistent = GetPersistentManager();
    AssetBundleFileSystem* archiveFiles = GetAssetBundleFileSystem();
    for (const BundleSourceFile& file : files)
    {
        const std::string path = prefix + file.name;
        if (unloadAllLoadedObjects)
            UnloadAllObjectsOfFile(path);
        else
            persistent.RemoveFileMappings(path.c_str());
        if (kind != BundleSourceKind::kMemoryArchive)
            archiveFiles->RemoveRedirect(path.c_str());
    }

    UnloadObjectByInstanceID(bundleID);

    for (const BundleSourceFile& file : files)
    {
        if (IsSerializedFileName(file.name))
            persistent.UnloadStream((prefix + file.name).c_str(), true);
    }
    if (archive)
    {
        archiveFiles->RemoveArchive(archive.get());
        archive.reset();
    }
}
