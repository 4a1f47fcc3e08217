// The process-wide FileSystem: owns the local and in-memory handlers, keeps the
// ordered list of mounted handlers and finds the handler of every path. Also
// the path-level operations that callers use without an entry.
//
// Threads: the mounted list and the current folder are read by loading and
// reading threads while other threads mount and unmount, so both are guarded.
#pragma once

#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Base/Files/FileSystem/FolderEntryInfo.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class FileSystemHandler;
class LocalFileSystemiPhone;
class MemoryFileSystem;

class FileSystem
{
public:
    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    LocalFileSystemiPhone* GetLocalHandler() const { return m_LocalHandler; }
    MemoryFileSystem* GetMemoryHandler() const { return m_MemoryHandler; }

    // Appends a non-null handler (no duplicate check); newest mounted wins.
    void Register(FileSystemHandler* handler);
    // Removes every occurrence, keeping the order of the rest.
    void Unregister(FileSystemHandler* handler);
    bool IsMounted(FileSystemHandler* handler);
    // Mounts the memory handler unless it is mounted already.
    void MountMemoryFileSystem();

    // Mounted handlers newest first; the first that claims the path serves it,
    // else the local handler.
    FileSystemHandler* FindHandler(const char* path);

    bool IsAbsolutePath(const char* path);
    std::string ToAbsolutePath(const char* path);
    std::string GetApplicationRoot();
    std::string GetLastErrorText();

    bool DeleteFileOrDirectory(const char* path);
    bool Enumerate(const char* path, FolderEntryList& listing, bool recursive, int skipFlags);

private:
    LocalFileSystemiPhone* m_LocalHandler;
    MemoryFileSystem* m_MemoryHandler;
    Mutex m_MountLock; // guards m_Mounted
    std::vector<FileSystemHandler*> m_Mounted;
};

// Life cycle of the global FileSystem.
void CreateFileSystem();
// Deletes the local and memory handlers; mounted handlers belong to their owners.
void DestroyFileSystem();
// Null before creation and after destruction.
FileSystem* GetFileSystem();

void RegisterFileSystemHandler(FileSystemHandler* handler);
void UnregisterFileSystemHandler(FileSystemHandler* handler);

bool PathIsAbsolute(const char* path);
std::string PathToAbsolutePath(const char* path);

// The folder relative paths resolve against (ToAbsolutePath only).
std::string GetCurrentFolder();
// Returns the previous text. A text longer than kMaxPathLength is reported and
// refused (the folder is left as it was).
std::string SetCurrentFolder(const char* path);

bool IsDirectoryCreated(const char* path);
bool IsFileCreated(const char* path);
std::uint64_t GetFileLength(const char* path);
bool SetFileFlags(const char* path, std::uint32_t mask, std::uint32_t values);
bool IsFileInUse(const char* path);
// One folder; prints "CreateDirectory '%s' failed: %s" when it cannot be made.
bool CreateDirectory(const char* path);
// Every folder of the path, answers ignored; always true.
bool CreateDirectoryTree(const char* path);
// Inserts the full path of every item of the folder; always true.
bool ListFolderEntries(const char* path, std::set<std::string>& outPaths);
