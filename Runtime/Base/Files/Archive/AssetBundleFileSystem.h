// The "archive:/" handler. It stores no files: it maps archive paths (the
// files inside asset bundles) to where their bytes really are, and when an
// entry is set to an archive path it rewrites the entry to the target and
// hands it to the handler that serves the target. It mounts itself with the
// first redirect.
//
// Threads: the asset-bundle code adds and removes redirects while loading
// threads set entries, so the table, the mounted flag and the archive-backed
// handler pointer are guarded by one lock.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Files/FileSystem/FileSystemHandler.h"
#include "Runtime/Base/Files/Internal/LabelledNew.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <string>
#include <unordered_map>

class ArchiveBackedHandler;
class BundleArchive;

class AssetBundleFileSystem : public FileSystemHandler
{
public:
    explicit AssetBundleFileSystem(const char* prefix = "archive:/");
    // Leaves the mounted list first, so that no path resolves to a dead handler.
    ~AssetBundleFileSystem() override;
    AssetBundleFileSystem(const AssetBundleFileSystem&) = delete;
    AssetBundleFileSystem& operator=(const AssetBundleFileSystem&) = delete;

    // Mounts, then maps the archive path's key to the target (replacing an
    // earlier target). Refused with a report: keys that are empty or "<>"
    // (reserved by the table), and names that would leave the archive folder
    // (not under the prefix, or with a ".." component).
    bool AddRedirect(const char* archivePath, const char* targetPath);
    // Unmaps the key, then UnmountIfIdle.
    void RemoveRedirect(const char* archivePath);
    void Mount();
    // Unmounts only when no redirect is left and an archive-backed handler
    // exists and holds no archive.
    void UnmountIfIdle();
    // Called by the asset-bundle code before it destroys an archive.
    void RemoveArchive(BundleArchive* archive);
    // Takes ownership. The asset-bundle loader installs its archive-backed
    // handler here; this system installs none.
    void SetArchiveBackedHandler(ArchiveBackedHandler* handler);
    bool IsMountedInFileSystem();

    bool CanHandle(const char* path) override;
    std::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    // The redirect. A chain of redirects is followed to its end; a chain that
    // comes back to a key already on it, or a key that would leave the archive
    // folder, is reported and leaves the entry without a handler.
    void Attach(FileSystemEntry& entry) override;
    const char* Name() override { return "ArchiveRedirect"; }
    const char* LastComponent(const char* path) override;

    // The key of an archive path: without the prefix, without leading '/'.
    // Keys keep their case.
    std::string MakeKey(const char* path) const;

private:
    // Binds an archive path that has no redirect.
    void AttachUnmapped(FileSystemEntry& entry);

    Mutex m_Lock;
    std::unordered_map<std::string, std::string> m_Redirects;
    LabelledPtr<ArchiveBackedHandler, kMemFile> m_ArchiveBacked;
    std::string m_Prefix;
    bool m_Mounted;
};

// The process-wide handler, created on first use; a shut-down callback of the
// registrar deletes it.
AssetBundleFileSystem* GetAssetBundleFileSystem();
