// The in-memory handler for paths under "mem:/". Files and folders live in one
// node table keyed by the lower-cased path after the prefix; the root folder
// (empty key) always exists. Parent folders are not needed for a file.
//
// Threads: one recursive lock guards the node table and the node records;
// file contents lock themselves (MemoryFileData). Open files belong to the
// thread that owns their entry.
#pragma once

#include "Runtime/Base/Files/FileSystem/FileSystemHandler.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <cstdint>
#include <map>
#include <string>

class MemoryFileData;

class MemoryFileSystem : public FileSystemHandler
{
public:
    // The prefix is kept without one trailing '/': "mem:/" gives "mem:".
    explicit MemoryFileSystem(const char* prefix);
    ~MemoryFileSystem() override;
    MemoryFileSystem(const MemoryFileSystem&) = delete;
    MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

    // Read opens fail while a writer holds the file; a second writer fails too.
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

    // Any path that contains the prefix.
    bool CanHandle(const char* path) override;
    std::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* Name() override { return "Memory"; }
    bool GetParent(const char* path, std::string& outParent) override;
    bool IsDirectory(const char* path) override;
    FileTime ModificationTime(const char* path) override;
    bool IsInUse(const char* path) override;
    bool CreateFile(const char* path) override;
    bool MakeDirectory(const char* path) override;
    bool Delete(const char* path, bool recursive) override;
    bool Rename(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool Enumerate(const char* path, FolderEntryList& listing, bool recursive, std::uint64_t* word,
                   int skipFlags) override;
    bool Exists(const char* path) override;

    // Gives the node (a folder node when new) single-block data over the
    // caller's block (see SingleBlockMemoryFileData); a null block with a
    // count gives empty data with that capacity. Files open on the old data
    // keep it until they close.
    bool SetFileData(const char* path, void* block, std::uint64_t count, bool takeOwnership);
    // Only the root is left.
    bool IsEmpty();

    // The node key of a path: after the first prefix, without leading '/',
    // without one trailing '/', ASCII lower-cased.
    std::string MakeKey(const char* path) const;

private:
    enum NodeState : std::int32_t
    {
        kNodeOpenForReading = 1,
        kNodeOpenForWriting = 2,
        kNodeClosed = 8,
    };

    struct Node
    {
        MemoryFileData* data = nullptr; // one reference; null for a folder
        FileTime time;
        std::int32_t state = kNodeClosed;
    };
    typedef std::map<std::string, Node*> NodeTable;

    // The caller holds the lock.
    Node* FindNode(const std::string& key);
    Node* GetOrCreateNode(const std::string& key, bool isFolder);
    void DestroyNode(NodeTable::iterator it);

    NodeTable m_Nodes;
    Mutex m_Lock;
    std::string m_Prefix;
};
