// The handler interfaces. FileAccessorHandler reads and writes the contents of
// an open entry; FileSystemHandler adds the path operations. Every operation
// takes the entry (or its path text) first. The defaults answer false, 0 or
// an empty result: a handler overrides what it serves.
//
// Handlers are shared by every thread; each guards its own shared state.
#pragma once

#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Base/Files/FileSystem/FolderEntryInfo.h"

#include <cstdint>
#include <string>

class FileSystemEntry;

class FileAccessorHandler
{
public:
    virtual ~FileAccessorHandler() = default;

    // On success the handler stores its file handle in the entry and sets both
    // handler pointers to itself. `word` is read by no handler.
    virtual bool Open(FileSystemEntry& entry, int mode, int word);
    virtual bool ReadAt(FileSystemEntry& entry, std::uint64_t offset, std::uint64_t count,
                        void* destination, std::uint64_t* outRead);
    virtual bool Read(FileSystemEntry& entry, std::uint64_t count, void* destination,
                      std::uint64_t* outRead);
    virtual bool WriteAt(FileSystemEntry& entry, std::uint64_t offset, std::uint64_t count,
                         const void* source, std::uint64_t* outWritten);
    virtual bool Write(FileSystemEntry& entry, std::uint64_t count, const void* source,
                       std::uint64_t* outWritten);
    // Clears the file handle and the error.
    virtual bool Close(FileSystemEntry& entry);
    virtual bool Seek(FileSystemEntry& entry, std::int64_t offset, int origin);
    virtual std::uint64_t Position(FileSystemEntry& entry);
    virtual bool SetLength(FileSystemEntry& entry, std::uint64_t length);
    // 0 when the size cannot be told.
    virtual std::uint64_t Size(FileSystemEntry& entry);
};

class FileSystemHandler : public FileAccessorHandler
{
public:
    // Asked only of mounted handlers.
    virtual bool CanHandle(const char* path);
    virtual std::string ToAbsolutePath(const char* path);
    virtual bool IsAbsolutePath(const char* path);
    // Binds a freshly set entry (normally: both handler pointers become this).
    virtual void Attach(FileSystemEntry& entry);
    virtual void Detach(FileSystemEntry& entry);
    virtual const char* Name() = 0;
    virtual bool GetParent(const char* path, std::string& outParent);
    virtual const char* LastComponent(const char* path);
    virtual bool IsDirectory(const char* path);
    virtual bool IsLink(const char* path);
    virtual FileTime ModificationTime(const char* path);
    // True while another party holds the file.
    virtual bool IsInUse(const char* path);
    virtual bool SetFlags(const char* path, std::uint32_t mask, std::uint32_t values);
    virtual bool CreateFile(const char* path);
    virtual bool MakeDirectory(const char* path);
    virtual bool Delete(const char* path, bool recursive);
    // Delete with the recursive flag; answers true whatever it returned.
    virtual bool DeleteTree(const char* path);
    // The out entry is set to the link's target, or to the path itself.
    virtual bool ResolveLink(const char* path, FileSystemEntry& outEntry);
    // A copy inside this handler.
    virtual bool CopyFile(FileSystemEntry& source, FileSystemEntry& destination);
    // A move inside this handler; stores the error code in the source entry.
    virtual bool Rename(FileSystemEntry& source, FileSystemEntry& destination);
    // Appends records. `word` is passed unchanged down the recursion.
    virtual bool Enumerate(const char* path, FolderEntryList& listing, bool recursive,
                           std::uint64_t* word, int skipFlags);
    virtual bool Exists(const char* path);
};

// Text after the last '/', else after the last '\', else the whole path.
const char* LastPathComponentOf(const char* path);
