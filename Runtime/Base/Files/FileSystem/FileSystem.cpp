/*
 * Routes each path to the handler that serves it and builds the path-level helpers on top.
 * FindHandler asks the mounted handlers and falls back to the local one; many helpers create a
 * short-lived FileSystemEntry, whose constructor does that lookup, and run one operation on it.
 * The global object must exist before handlers are registered, since an entry made without it has
 * no handler and its operations fail. The current folder lives apart from that object, under its
 * own lock.
 */
#include "Runtime/Base/Files/FileSystem/FileSystem.h"

#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/FileSystem/FileSystemHandler.h"
#include "Runtime/Base/Files/Internal/LabelledNew.h"
#include "Runtime/Base/Files/Local/LocalFileSystemiPhone.h"
#include "Runtime/Base/Files/Memory/MemoryFileSystem.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/MemoryLabel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
std::atomic<FileSystem*> s_FileSystem{nullptr};

// The process-wide current folder; read by loading threads, so it is guarded.
struct CurrentFolder
{
    Mutex lock;
    std::string text;
};

// Built on first use, so the folder can be read or set before CreateFileSystem and after
// DestroyFileSystem.
CurrentFolder& GetCurrentFolderState()
{
    static CurrentFolder state;
    return state;
}
} // namespace

FileSystem::FileSystem()
    : m_LocalHandler(NewWithLabel<LocalFileSystemiPhone>(kMemFile)),
      m_MemoryHandler(NewWithLabel<MemoryFileSystem>(kMemFile, "mem:/"))
{
}

FileSystem::~FileSystem()
{
    DeleteWithLabel(m_MemoryHandler, kMemFile);
    DeleteWithLabel(m_LocalHandler, kMemFile);
}

void FileSystem::Register(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return;
    AutoLock lock(m_MountLock);
    m_Mounted.push_back(handler);
}

// Entries already attached to the handler keep their pointer to it, so they must be gone before
// the owner deletes it. A handler that is not mounted changes nothing.
void FileSystem::Unregister(FileSystemHandler* handler)
{
    AutoLock lock(m_MountLock);
    m_Mounted.erase(std::remove(m_Mounted.begin(), m_Mounted.end(), handler), m_Mounted.end());
}

bool FileSystem::IsMounted(FileSystemHandler* handler)
{
    AutoLock lock(m_MountLock);
    return std::find(m_Mounted.begin(), m_Mounted.end(), handler) != m_Mounted.end();
}

void FileSystem::MountMemoryFileSystem()
{
    AutoLock lock(m_MountLock);
    // The look and the append share one hold of the lock; IsMounted followed by Register would let
    // two threads both add the handler.
    if (std::find(m_Mounted.begin(), m_Mounted.end(), m_MemoryHandler) == m_Mounted.end())
        m_Mounted.push_back(m_MemoryHandler);
}

FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    if (path == nullptr)
        return m_LocalHandler;
    {
        AutoLock lock(m_MountLock);
        // With A mounted before B and both claiming the path, B is returned. CanHandle runs under
        // the mount lock while the list is being walked, so a handler must not mount or unmount
        // from inside it.
        for (auto it = m_Mounted.rbegin(); it != m_Mounted.rend(); ++it)
        {
            if ((*it)->CanHandle(path))
                return *it;
        }
    }
    // Needs no lock: the local handler is set in the constructor and stays the same until
    // destruction.
    return m_LocalHandler;
}

bool FileSystem::IsAbsolutePath(const char* path)
{
    if (path == nullptr)
        return false;
    {
        AutoLock lock(m_MountLock);
        for (FileSystemHandler* handler : m_Mounted)
        {
            if (handler->IsAbsolutePath(path))
                return true;
        }
    }
    return m_LocalHandler->IsAbsolutePath(path);
}

// A path that any mounted handler calls absolute comes back unchanged; the local handler resolves
// the others.
std::string FileSystem::ToAbsolutePath(const char* path)
{
    if (path == nullptr)
        return std::string();
    {
        AutoLock lock(m_MountLock);
        for (FileSystemHandler* handler : m_Mounted)
        {
            if (handler->IsAbsolutePath(path))
                return std::string(path);
        }
    }
    return m_LocalHandler->ToAbsolutePath(path);
}

std::string FileSystem::GetApplicationRoot()
{
    return m_LocalHandler->ApplicationRoot();
}

std::string FileSystem::GetLastErrorText()
{
    return m_LocalHandler->LastErrorText();
}

// Goes through the entry rather than the handler, because the entry's Delete also unmounts the
// memory handler once that is empty.
bool FileSystem::DeleteFileOrDirectory(const char* path)
{
    FileSystemEntry entry(path);
    return entry.Delete();
}

bool FileSystem::Enumerate(const char* path, FolderEntryList& listing, bool recursive,
                           int skipFlags)
{
    FileSystemHandler* handler = FindHandler(path);
    FileSystemEntry entry;
    // SetPathText stores the text as given, whereas Set would turn backslashes into slashes and
    // look up the handler a second time.
    if (path == nullptr || !entry.SetPathText(path))
        return false;
    handler->Attach(entry);
    // Attach decides whether the entry gets a handler, so the result is checked on the entry and
    // not on the pointer found above.
    if (entry.Handler() == nullptr)
        return false;
    std::uint64_t word = 0;
    return entry.Handler()->Enumerate(entry.Path(), listing, recursive, &word, skipFlags);
}

void CreateFileSystem()
{
    if (s_FileSystem.load() != nullptr)
    {
        ReportLogMessage("The file system exists already", 0, "", __LINE__, kLogModeError, 0);
        return;
    }
    // The check above and this store are separate steps, so creation belongs on a single thread.
    s_FileSystem.store(NewWithLabel<FileSystem>(kMemFile));
}

void DestroyFileSystem()
{
    // The global is cleared before the delete, so new callers see null. A pointer fetched earlier
    // is not protected: other threads must have stopped using the file system by now.
    FileSystem* fileSystem = s_FileSystem.exchange(nullptr);
    DeleteWithLabel(fileSystem, kMemFile);
}

FileSystem* GetFileSystem()
{
    // Acquire pairs with the store in CreateFileSystem: a thread that sees the pointer also sees
    // the finished object.
    return s_FileSystem.load(std::memory_order_acquire);
}

void RegisterFileSystemHandler(FileSystemHandler* handler)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
    {
        ReportLogMessage("Cannot register a file system handler before the file system exists", 0,
                         "", __LINE__, kLogModeError, 0);
        return;
    }
    fileSystem->Register(handler);
}

void UnregisterFileSystemHandler(FileSystemHandler* handler)
{
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->Unregister(handler);
}

bool PathIsAbsolute(const char* path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->IsAbsolutePath(path);
}

std::string PathToAbsolutePath(const char* path)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return path != nullptr ? std::string(path) : std::string();
    return fileSystem->ToAbsolutePath(path);
}

std::string GetCurrentFolder()
{
    CurrentFolder& state = GetCurrentFolderState();
    AutoLock lock(state.lock);
    return state.text;
}

// Null clears the folder, and a text of exactly kMaxPathLength characters is still accepted. The
// old text is copied under the same lock that covers the change, so the answer is the value that
// was replaced.
std::string SetCurrentFolder(const char* path)
{
    CurrentFolder& state = GetCurrentFolderState();
    AutoLock lock(state.lock);
    std::string previous = state.text;
    const char* text = path != nullptr ? path : "";
    const std::size_t length = std::strlen(text);
    if (length > kMaxPathLength)
    {
        char message[256];
        std::snprintf(message, sizeof(message),
                      "Current folder of %zu characters is longer than the limit of %zu: "
                      "'%.64s...'",
                      length, kMaxPathLength, text);
        ReportLogMessage(message, 0, "", __LINE__, kLogModeError, 0);
        return previous;
    }
    state.text.assign(text, length);
    return previous;
}

bool IsDirectoryCreated(const char* path)
{
    // The current folder is applied during this conversion, so a relative path has to be resolved
    // before the entry is built.
    const std::string absolute = PathToAbsolutePath(path);
    FileSystemEntry entry(absolute.c_str());
    return entry.IsDirectory() && entry.Exists();
}

bool IsFileCreated(const char* path)
{
    const std::string absolute = PathToAbsolutePath(path);
    FileSystemEntry entry(absolute.c_str());
    return entry.Exists() && !entry.IsDirectory();
}

// The path is used as given, without the conversion that IsFileCreated does. The answer is 0 both
// for an empty file and when no handler serves the path, so 0 does not prove that the file exists.
std::uint64_t GetFileLength(const char* path)
{
    FileSystemEntry entry(path);
    return entry.Size();
}

bool SetFileFlags(const char* path, std::uint32_t mask, std::uint32_t values)
{
    FileSystemEntry entry(path);
    return entry.SetFlags(mask, values);
}

bool IsFileInUse(const char* path)
{
    FileSystemEntry entry(path);
    return entry.IsInUse();
}

bool CreateDirectory(const char* path)
{
    const std::string absolute = PathToAbsolutePath(path);
    FileSystemEntry entry(absolute.c_str());
    // Something that exists settles the answer: true for a folder, and false for a file, without
    // the printed message.
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.MakeDirectory())
        return true;
    // Another thread (two cached downloads at once) may have made it between
    // the look and the attempt.
    if (entry.Exists() && entry.IsDirectory())
        return true;
    FileSystem* fileSystem = GetFileSystem();
    ConsolePrint("CreateDirectory '%s' failed: %s\n", absolute.c_str(),
                 fileSystem != nullptr ? fileSystem->GetLastErrorText().c_str() : "");
    return false;
}

bool CreateDirectoryTree(const char* path)
{
    if (path == nullptr)
        return true;
    std::vector<std::string> components = SplitPathComponents(path, std::strlen(path), '/');
    if (components.empty())
        return true;
    if (PathIsAbsolute(path))
    {
        // When the parents exist this single call is enough; otherwise the path is built up from
        // the root.
        FileSystemEntry whole(path);
        if (whole.MakeDirectory())
            return true;
        components.insert(components.begin(), "/");
    }
    std::string text;
    // For an absolute path with components a and b this tries "/", "/a" and "/a/b". The test for a
    // trailing slash keeps the root from giving "//a". Parents come first because each folder
    // needs the one above it, and a refusal is ignored since the folder may simply exist already.
    for (const std::string& component : components)
    {
        if (!text.empty() && text.back() != '/')
            text.push_back('/');
        text.append(component);
        FileSystemEntry entry(text.c_str());
        entry.MakeDirectory();
    }
    return true;
}

// Adds to what the set already holds. The answer of Enumerate is dropped, so a folder that cannot
// be listed looks the same as an empty one.
bool ListFolderEntries(const char* path, std::set<std::string>& outPaths)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return true;
    FolderEntryList listing;
    fileSystem->Enumerate(path, listing, false, 0);
    for (const FolderEntryInfo& info : listing)
        outPaths.insert(info.entry.Path());
    return true;
}
