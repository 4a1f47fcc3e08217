/*
 * Resolves archive paths to the places their bytes come from. AddRedirect checks a path, mounts
 * the handler and fills the table; Attach follows the table to a final path and passes the entry
 * to the handler for it, or to AttachUnmapped if the path remains an archive path. Removing
 * redirects or archives ends in UnmountIfIdle. The process-wide instance is created on demand and
 * deleted by the shut-down callback, both under a separate lock.
 */
#include "Runtime/Base/Files/Archive/AssetBundleFileSystem.h"

#include "Runtime/Base/Files/Archive/ArchiveBackedHandler.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/Paths/ContainedPath.h"
#include "Runtime/Base/Files/Local/LocalFileSystemiPhone.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Strings/StringFormat.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace
{
// Atomic, so that GetAssetBundleFileSystem can skip the lock once the instance exists.
std::atomic<AssetBundleFileSystem*> s_AssetBundleFileSystem{nullptr};

// A function-local static is constructed on first use, so the lock is ready even if it is needed
// during static initialisation of another source file.
Mutex& SingletonLock()
{
    static Mutex lock;
    return lock;
}

// The pointer is cleared before the object is deleted, so no later call can pick up the dying
// instance. The destructor unregisters the handler if it is still mounted.
void DestroyAssetBundleFileSystem(void*)
{
    AutoLock lock(SingletonLock());
    DeleteWithLabel(s_AssetBundleFileSystem.exchange(nullptr), kMemFile);
}

StartupShutdownRegistrar s_AssetBundleFileSystemCleanup(nullptr, DestroyAssetBundleFileSystem);

void ReportError(const std::string& message)
{
    ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, 0);
}
} // namespace

AssetBundleFileSystem* GetAssetBundleFileSystem()
{
    if (AssetBundleFileSystem* existing = s_AssetBundleFileSystem.load())
        return existing;
    AutoLock lock(SingletonLock());
    // Checked again under the lock: another thread may have created the instance since the first
    // look.
    if (s_AssetBundleFileSystem.load() == nullptr)
        s_AssetBundleFileSystem.store(NewWithLabel<AssetBundleFileSystem>(kMemFile, "archive:/"));
    return s_AssetBundleFileSystem.load();
}

AssetBundleFileSystem::AssetBundleFileSystem(const char* prefix)
    : m_Prefix(prefix != nullptr ? prefix : ""), m_Mounted(false)
{
}

AssetBundleFileSystem::~AssetBundleFileSystem()
{
    if (m_Mounted)
        UnregisterFileSystemHandler(this);
}

std::string AssetBundleFileSystem::MakeKey(const char* path) const
{
    const char* start = path;
    if (std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0)
        start += m_Prefix.size();
    while (*start == '/')
        ++start;
    return start;
}

bool AssetBundleFileSystem::AddRedirect(const char* archivePath, const char* targetPath)
{
    if (archivePath == nullptr || targetPath == nullptr)
        return false;
    const std::string key = MakeKey(archivePath);
    if (key.empty() || key == "<>")
    {
        ReportError(FormatString("Cannot redirect '%s': the name is reserved", archivePath));
        return false;
    }
    // The prefix needs its own test, because MakeKey accepts paths without it and would turn "/a"
    // into the harmless-looking key "a".
    if (!IsAbsolutePath(archivePath) || !IsContainedRelativePath(key))
    {
        ReportError(FormatString("Cannot redirect '%s': the name leaves the archive folder '%s'",
                                 archivePath, m_Prefix.c_str()));
        return false;
    }
    // Comes after the checks, so a refused redirect does not mount the handler. If there is no
    // file system yet, the redirect is stored all the same.
    Mount();
    AutoLock lock(m_Lock);
    m_Redirects[key] = targetPath;
    return true;
}

void AssetBundleFileSystem::RemoveRedirect(const char* archivePath)
{
    if (archivePath != nullptr)
    {
        AutoLock lock(m_Lock);
        m_Redirects.erase(MakeKey(archivePath));
    }
    UnmountIfIdle();
}

void AssetBundleFileSystem::Mount()
{
    AutoLock lock(m_Lock);
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return;
    // A file system made after this handler was mounted in an earlier one
    // does not know it yet.
    if (m_Mounted && fileSystem->IsMounted(this))
        return;
    RegisterFileSystemHandler(this);
    m_Mounted = true;
}

void AssetBundleFileSystem::UnmountIfIdle()
{
    AutoLock lock(m_Lock);
    // Without an archive-backed handler this condition is never met, so the handler then stays
    // mounted even with an empty table.
    if (m_Mounted && m_Redirects.empty() && m_ArchiveBacked && !m_ArchiveBacked->HasArchives())
    {
        UnregisterFileSystemHandler(this);
        m_Mounted = false;
    }
}

void AssetBundleFileSystem::RemoveArchive(BundleArchive* archive)
{
    {
        AutoLock lock(m_Lock);
        if (!m_ArchiveBacked)
            return;
        m_ArchiveBacked->RemoveArchive(archive);
    }
    UnmountIfIdle();
}

void AssetBundleFileSystem::SetArchiveBackedHandler(ArchiveBackedHandler* handler)
{
    AutoLock lock(m_Lock);
    m_ArchiveBacked.reset(handler);
}

bool AssetBundleFileSystem::IsMountedInFileSystem()
{
    AutoLock lock(m_Lock);
    return m_Mounted;
}

bool AssetBundleFileSystem::CanHandle(const char* path)
{
    return IsAbsolutePath(path);
}

std::string AssetBundleFileSystem::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return path;
    return JoinPath(m_Prefix, path != nullptr ? path : "");
}

bool AssetBundleFileSystem::IsAbsolutePath(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

const char* AssetBundleFileSystem::LastComponent(const char*)
{
    return nullptr;
}

void AssetBundleFileSystem::AttachUnmapped(FileSystemEntry& entry)
{
    {
        // Held during the call, so SetArchiveBackedHandler cannot replace and delete the handler
        // while it is attaching the entry.
        AutoLock lock(m_Lock);
        if (m_ArchiveBacked)
        {
            m_ArchiveBacked->Attach(entry);
            return;
        }
    }
    // No such file there: every operation fails with "not found".
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->GetLocalHandler()->Attach(entry);
}

// With "a" redirected to "archive:/b" and "b" to "/data/b.bin", an entry for "archive:/a" ends up
// with the path "/data/b.bin". The table is walked under the lock; the final handler is looked up
// and called after it is released.
void AssetBundleFileSystem::Attach(FileSystemEntry& entry)
{
    std::string current = entry.Path();
    bool mapped = false;
    {
        AutoLock lock(m_Lock);
        std::vector<std::string> chain;
        while (IsAbsolutePath(current.c_str()))
        {
            std::string key = MakeKey(current.c_str());
            // Repeated for each link, because AddRedirect checks the archive path but not the
            // target, which may itself be an archive path.
            if (!IsContainedRelativePath(key))
            {
                ReportError(FormatString("'%s' leaves the archive folder '%s'", current.c_str(),
                                         m_Prefix.c_str()));
                entry.SetError(kFileErrorOther);
                return;
            }
            std::unordered_map<std::string, std::string>::const_iterator it = m_Redirects.find(key);
            if (it == m_Redirects.end())
                break;
            // For "a" to "b" and back to "a", the chain holds both keys when "a" turns up again,
            // and the walk stops instead of running forever.
            if (std::find(chain.begin(), chain.end(), key) != chain.end())
            {
                ReportError(FormatString("Redirect of '%s' loops back to '%s'", entry.Path(),
                                         current.c_str()));
                entry.SetError(kFileErrorOther);
                return;
            }
            chain.push_back(std::move(key));
            current = it->second;
            mapped = true;
        }
    }
    // An entry that was not redirected keeps its text; one whose new path is refused gets an error
    // and no handler.
    if (mapped && !entry.SetPathText(current.c_str()))
    {
        entry.SetError(kFileErrorOther);
        return;
    }
    if (IsAbsolutePath(current.c_str()))
    {
        AttachUnmapped(entry); // the entry keeps the archive path
        return;
    }
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return;
    FileSystemHandler* handler = fileSystem->FindHandler(current.c_str());
    // If the lookup leads back to this handler, calling its Attach would recurse without end.
    if (handler == this)
        AttachUnmapped(entry);
    else
        handler->Attach(entry);
}
