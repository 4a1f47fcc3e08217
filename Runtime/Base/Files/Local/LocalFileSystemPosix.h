// The local disk handler: serves every path that no mounted handler claims,
// over the C library's streams and the POSIX file calls. Paths go to the
// system unchanged (relative ones resolve against the process's working
// folder); only ToAbsolutePath applies the engine's current folder.
//
// Threads: no lock; each stream is used by the thread that owns its entry.
// The home folder is read once, at construction.
#pragma once

#include "Runtime/Base/Files/FileSystem/FileSystemHandler.h"

#include <string>

// The local handlers' platform folders, after the handler interface.
class LocalFileSystemHandler : public FileSystemHandler
{
public:
    virtual std::string BundlePath() = 0;
    virtual std::string ApplicationRoot() = 0;
    virtual std::string ManagedFolder() = 0;
    virtual std::string DataFolder() = 0;
    virtual std::string CachesFolder() = 0;
    virtual std::string ConfigFolder() = 0;
    virtual std::string UserConfigFolder() = 0;
    virtual std::string LastErrorText() = 0;
};

class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    LocalFileSystemPosix();

    bool Open(FileSystemEntry& entry, int mode, int word) override;
    bool ReadAt(FileSystemEntry& entry, std::uint64_t offset, std::uint64_t count,
                void* destination, std::uint64_t* outRead) override;
    bool Read(FileSystemEntry& entry, std::uint64_t count, void* destination,
              std::uint64_t* outRead) override;
    bool WriteAt(FileSystemEntry& entry, std::uint64_t offset, std::uint64_t count,
                 const void* source, std::uint64_t* outWritten) override;
    bool Write(FileSystemEntry& entry, std::uint64_t count, const void* source,
               std::uint64_t* outWritten) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, std::int64_t offset, int origin) override;
    std::uint64_t Position(FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry& entry, std::uint64_t length) override;
    std::uint64_t Size(FileSystemEntry& entry) override;

    bool CanHandle(const char* path) override;
    std::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* Name() override { return "Local"; }
    bool GetParent(const char* path, std::string& outParent) override;
    bool IsDirectory(const char* path) override;
    bool IsLink(const char* path) override;
    FileTime ModificationTime(const char* path) override;
    // A file is in use while another party holds an exclusive advisory lock
    // on it (or it cannot be opened); a folder while any file in it is.
    bool IsInUse(const char* path) override;
    bool SetFlags(const char* path, std::uint32_t mask, std::uint32_t values) override;
    bool CreateFile(const char* path) override;
    bool MakeDirectory(const char* path) override;
    // A link to a folder is unlinked; its target is left alone.
    bool Delete(const char* path, bool recursive) override;
    bool ResolveLink(const char* path, FileSystemEntry& outEntry) override;
    bool CopyFile(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool Rename(FileSystemEntry& source, FileSystemEntry& destination) override;
    // Items whose full path would exceed kMaxPathLength are reported and left
    // out, and the answer is false. A recursive listing never enters a folder
    // that is already on the way down (a link cycle).
    bool Enumerate(const char* path, FolderEntryList& listing, bool recursive, std::uint64_t* word,
                   int skipFlags) override;
    bool Exists(const char* path) override;

    std::string BundlePath() override;
    std::string ApplicationRoot() override;
    std::string ManagedFolder() override;
    std::string DataFolder() override;
    std::string CachesFolder() override;
    std::string ConfigFolder() override;
    // $HOME/.config/orvix3d, created (mode 0700) when missing; empty without HOME.
    std::string UserConfigFolder() override;
    std::string LastErrorText() override;

    const std::string& HomeFolder() const { return m_HomeFolder; }

private:
    std::string m_HomeFolder;
};

// System error number to entry error code.
int FileErrorFromErrno(int error);
