/*
 * Keeps a file tree in memory as one ordered table from normalised path keys to nodes, where a
 * node without data is a folder. Open places a MemoryFile in the entry; reads and writes then go
 * through it without the table's lock until Close deletes it. That lock guards the nodes and their
 * open states, while the contents lock themselves. The table holds one reference to a file's data
 * and each open file another, so contents outlive their node while still open.
 */
#include "Runtime/Base/Files/Memory/MemoryFileSystem.h"

#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/Internal/LabelledNew.h"
#include "Runtime/Base/Files/Memory/MemoryFile.h"
#include "Runtime/Base/Files/Memory/MemoryFileData.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"

#include <cstring>

namespace
{
MemoryFile* FileOf(const FileSystemEntry& entry)
{
    return static_cast<MemoryFile*>(entry.File());
}

// The slash test keeps "data2/x" from counting as inside "data". A folder is not its own
// descendant, and the root's empty key contains every other key.
bool IsDescendantKey(const std::string& key, const std::string& folderKey)
{
    if (folderKey.empty())
        return !key.empty();
    return key.size() > folderKey.size() + 1 && key.compare(0, folderKey.size(), folderKey) == 0 &&
           key[folderKey.size()] == '/';
}
} // namespace

MemoryFileSystem::MemoryFileSystem(const char* prefix) : m_Prefix(prefix != nullptr ? prefix : "")
{
    // Stored without the closing slash because Enumerate puts its own between prefix and key.
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
    // The root folder lives under the empty key. Delete and Rename refuse that key, and IsEmpty
    // counts on the node being there.
    m_Nodes.emplace(std::string(), NewWithLabel<Node>(kMemFile));
}

MemoryFileSystem::~MemoryFileSystem()
{
    while (!m_Nodes.empty())
        DestroyNode(m_Nodes.begin());
}

// Drops everything up to the end of the first prefix match, then leading slashes and one closing
// slash, and lowers ASCII letters. With prefix "mem:", the path "mem:/Data/A.txt" becomes
// "data/a.txt". The prefix itself is matched with case, since lowering comes last. The path must
// not be null.
std::string MemoryFileSystem::MakeKey(const char* path) const
{
    const char* start = path;
    if (!m_Prefix.empty())
    {
        if (const char* at = std::strstr(path, m_Prefix.c_str()))
            start = at + m_Prefix.size();
    }
    while (*start == '/')
        ++start;
    std::string key(start);
    if (!key.empty() && key.back() == '/')
        key.pop_back();
    for (char& c : key)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

MemoryFileSystem::Node* MemoryFileSystem::FindNode(const std::string& key)
{
    NodeTable::iterator it = m_Nodes.find(key);
    return it != m_Nodes.end() ? it->second : nullptr;
}

// The caller holds the lock. isFolder matters only for a new node; an existing one is returned
// whatever its kind, so callers that need a file must test its data. Missing parent folders are
// not created.
MemoryFileSystem::Node* MemoryFileSystem::GetOrCreateNode(const std::string& key, bool isFolder)
{
    if (Node* node = FindNode(key))
        return node;
    Node* node = NewWithLabel<Node>(kMemFile);
    if (!isFolder)
        node->data = NewWithLabel<MultiBlocksMemoryFileData>(kMemFile, kMemFile);
    m_Nodes.emplace(key, node);
    return node;
}

// Gives up only the table's reference to the data. The iterator is invalid afterwards, so a loop
// must step past it first.
void MemoryFileSystem::DestroyNode(NodeTable::iterator it)
{
    Node* node = it->second;
    if (node->data != nullptr)
        node->data->Release(kMemFile);
    DeleteWithLabel(node, kMemFile);
    m_Nodes.erase(it);
}

bool MemoryFileSystem::Open(FileSystemEntry& entry, int mode, int)
{
    MemoryFile* file = nullptr;
    {
        AutoLock lock(m_Lock);
        const std::string key = MakeKey(entry.Path());
        if (mode == kFileModeRead)
        {
            Node* node = FindNode(key);
            // Several readers may share a file; one that is open for writing is refused.
            if (node != nullptr && !(node->data != nullptr && node->state == kNodeOpenForWriting))
            {
                node->state = kNodeOpenForReading;
                file = NewWithLabel<MemoryFile>(kMemFile, kMemFile, node->data, mode);
            }
        }
        else if (mode >= kFileModeWrite && mode <= kFileModeAppend)
        {
            // These modes create a missing file. Only folders and files already open for writing
            // are turned away; existing readers do not block a writer, and they see its changes
            // because they share the data.
            Node* node = GetOrCreateNode(key, false);
            if (node->data != nullptr && node->state != kNodeOpenForWriting)
            {
                node->state = kNodeOpenForWriting;
                file = NewWithLabel<MemoryFile>(kMemFile, kMemFile, node->data, mode);
                bool ready = true;
                if (mode == kFileModeWrite)
                    ready = file->SetLength(0);
                else if (mode == kFileModeAppend)
                    ready = file->Seek(0, kSeekEnd);
                // Closing the file marks the failure for the test below, which deletes it and sets
                // the entry's error.
                if (!ready)
                    file->Close();
            }
        }
    }
    if (file == nullptr)
        return false;
    if (!file->IsOpen())
    {
        DeleteWithLabel(file, kMemFile);
        entry.SetError(kFileErrorOther);
        return false;
    }
    entry.SetFile(file);
    entry.SetHandlers(this, this);
    return true;
}

bool MemoryFileSystem::ReadAt(FileSystemEntry& entry, std::uint64_t offset, std::uint64_t count,
                              void* destination, std::uint64_t* outRead)
{
    // No table lock is needed here: the open file has its own reference, so deleting the path
    // meanwhile cannot free the bytes.
    MemoryFile* file = FileOf(entry);
    return file != nullptr && file->ReadAt(offset, count, destination, outRead);
}

bool MemoryFileSystem::Read(FileSystemEntry& entry, std::uint64_t count, void* destination,
                            std::uint64_t* outRead)
{
    MemoryFile* file = FileOf(entry);
    return file != nullptr && file->Read(count, destination, outRead);
}

bool MemoryFileSystem::WriteAt(FileSystemEntry& entry, std::uint64_t offset, std::uint64_t count,
                               const void* source, std::uint64_t* outWritten)
{
    MemoryFile* file = FileOf(entry);
    return file != nullptr && file->WriteAt(offset, count, source, outWritten);
}

bool MemoryFileSystem::Write(FileSystemEntry& entry, std::uint64_t count, const void* source,
                             std::uint64_t* outWritten)
{
    MemoryFile* file = FileOf(entry);
    return file != nullptr && file->Write(count, source, outWritten);
}

bool MemoryFileSystem::Close(FileSystemEntry& entry)
{
    MemoryFile* file = FileOf(entry);
    if (file == nullptr)
        return false;
    // The file must go before the count is tested below, because its destructor drops a reference.
    // A count of 1 is then the table's own; with a second reader still open it is 2 and the state
    // stays.
    DeleteWithLabel(file, kMemFile);
    entry.SetError(kFileErrorNone);
    entry.SetFile(nullptr);
    AutoLock lock(m_Lock);
    // The node is looked up again by path and may be gone if the file was deleted while open; then
    // there is no state to reset.
    Node* node = FindNode(MakeKey(entry.Path()));
    // Back to closed only when no open file refers to the data any more.
    if (node != nullptr && (node->data == nullptr || node->data->GetRefCount() == 1))
        node->state = kNodeClosed;
    return true;
}

bool MemoryFileSystem::Seek(FileSystemEntry& entry, std::int64_t offset, int origin)
{
    MemoryFile* file = FileOf(entry);
    return file != nullptr && file->Seek(offset, origin);
}

std::uint64_t MemoryFileSystem::Position(FileSystemEntry& entry)
{
    MemoryFile* file = FileOf(entry);
    return file != nullptr ? file->Position() : 0;
}

bool MemoryFileSystem::SetLength(FileSystemEntry& entry, std::uint64_t length)
{
    MemoryFile* file = FileOf(entry);
    return file != nullptr && file->SetLength(length);
}

std::uint64_t MemoryFileSystem::Size(FileSystemEntry& entry)
{
    // An open entry answers from its own file, even if the path has been deleted since. Otherwise
    // the path is looked up, and a folder or missing file gives 0.
    if (MemoryFile* file = FileOf(entry))
        return file->Length();
    AutoLock lock(m_Lock);
    Node* node = FindNode(MakeKey(entry.Path()));
    return node != nullptr && node->data != nullptr ? node->data->Length() : 0;
}

bool MemoryFileSystem::CanHandle(const char* path)
{
    // The prefix may stand anywhere in the path, matching MakeKey, whereas IsAbsolutePath wants it
    // at the start.
    return path != nullptr && std::strstr(path, m_Prefix.c_str()) != nullptr;
}

std::string MemoryFileSystem::ToAbsolutePath(const char* path)
{
    return JoinPath(m_Prefix, path != nullptr ? path : "");
}

bool MemoryFileSystem::IsAbsolutePath(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

bool MemoryFileSystem::GetParent(const char* path, std::string& outParent)
{
    // The parent text is filled in even when the answer is false because no such node exists.
    outParent = DeleteLastPathNameComponent(path);
    AutoLock lock(m_Lock);
    return FindNode(MakeKey(outParent.c_str())) != nullptr;
}

bool MemoryFileSystem::IsDirectory(const char* path)
{
    AutoLock lock(m_Lock);
    Node* node = FindNode(MakeKey(path));
    return node != nullptr && node->data == nullptr;
}

FileTime MemoryFileSystem::ModificationTime(const char* path)
{
    AutoLock lock(m_Lock);
    Node* node = FindNode(MakeKey(path));
    return node != nullptr ? node->time : FileTime();
}

bool MemoryFileSystem::IsInUse(const char* path)
{
    AutoLock lock(m_Lock);
    Node* node = FindNode(MakeKey(path));
    // Files open only for reading do not count as in use.
    return node != nullptr && node->data != nullptr && node->state == kNodeOpenForWriting;
}

bool MemoryFileSystem::CreateFile(const char* path)
{
    AutoLock lock(m_Lock);
    const std::string key = MakeKey(path);
    // Files and folders share the same keys, so either kind already there makes the call fail.
    if (FindNode(key) != nullptr)
        return false;
    GetOrCreateNode(key, false);
    return true;
}

bool MemoryFileSystem::MakeDirectory(const char* path)
{
    AutoLock lock(m_Lock);
    const std::string key = MakeKey(path);
    if (FindNode(key) != nullptr)
        return false;
    // Passing true leaves the node without data, which is what makes it a folder.
    GetOrCreateNode(key, true);
    return true;
}

bool MemoryFileSystem::Delete(const char* path, bool recursive)
{
    const std::string key = MakeKey(path);
    if (key.empty())
        return false; // the root stays
    AutoLock lock(m_Lock);
    NodeTable::iterator it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    if (it->second->data == nullptr)
    {
        // Descendants sort right behind "key/" in the ordered table.
        const std::string below = key + "/";
        // Starting at the node itself would not do: '-' and '.' sort before '/', so "a.txt" lies
        // between "a" and "a/b".
        NodeTable::iterator first = m_Nodes.lower_bound(below);
        NodeTable::iterator last = first;
        while (last != m_Nodes.end() && last->first.compare(0, below.size(), below) == 0)
            ++last;
        // Tested before anything is destroyed, so a refused call leaves the folder whole.
        if (first != last && !recursive)
            return false;
        // The step happens before the node is erased; erasing one item leaves the iterators to the
        // others valid.
        while (first != last)
            DestroyNode(first++);
    }
    DestroyNode(m_Nodes.find(key));
    return true;
}

// Renames files only, by moving the data from one node to another. An existing destination file is
// replaced unless it is open for writing.
bool MemoryFileSystem::Rename(FileSystemEntry& source, FileSystemEntry& destination)
{
    AutoLock lock(m_Lock);
    const std::string sourceKey = MakeKey(source.Path());
    if (sourceKey.empty())
        return false;
    NodeTable::iterator sourceIt = m_Nodes.find(sourceKey);
    if (sourceIt == m_Nodes.end() || sourceIt->second->data == nullptr)
        return false;
    Node* sourceNode = sourceIt->second;
    const std::string destinationKey = MakeKey(destination.Path());
    Node* target = FindNode(destinationKey);
    if (target != nullptr)
    {
        // Source and target can be the same node when the names differ only in case. Going on
        // would release the very data that is to be moved.
        if (target->data == nullptr || target->state == kNodeOpenForWriting || target == sourceNode)
            return false;
        target->data->Release(kMemFile);
        target->data = nullptr;
    }
    else
    {
        // Created as a folder to avoid allocating contents; the data assigned below turns it into
        // a file.
        target = GetOrCreateNode(destinationKey, true);
    }
    target->data = sourceNode->data;
    // Cleared because the reference has moved to the target; DestroyNode would otherwise release
    // it.
    sourceNode->data = nullptr;
    DestroyNode(sourceIt);
    return true;
}

bool MemoryFileSystem::Enumerate(const char* path, FolderEntryList& listing, bool recursive,
                                 std::uint64_t*, int skipFlags)
{
    const bool absolute = IsAbsolutePath(path);
    std::string key = MakeKey(path);
    // MakeKey strips one closing slash, so this handles a path that ends in two.
    if (!key.empty() && key.back() == '/')
        key.pop_back();
    AutoLock lock(m_Lock);
    if (FindNode(key) == nullptr)
        return false;
    bool answer = true;
    for (const NodeTable::value_type& item : m_Nodes)
    {
        if (!IsDescendantKey(item.first, key))
            continue;
        // The search for a further slash starts behind the folder's own part. Listing "a", it
        // starts at 2: "a/b" has none and is kept, "a/b/c" has one at 3 and is left out.
        const std::size_t restStart = key.empty() ? 0 : key.size() + 1;
        if (!recursive && item.first.find('/', restStart) != std::string::npos)
            continue;
        // Paths are rebuilt from the keys, so they come back in lower case, with the prefix only
        // if the request began with it.
        const std::string itemPath = absolute ? m_Prefix + "/" + item.first : item.first;
        FolderEntryInfo& record = listing.emplace_back();
        // An item whose path the entry refuses is dropped and the walk goes on; the false answer
        // tells the caller that the listing is incomplete.
        if (!record.entry.SetPathText(itemPath.c_str()))
        {
            listing.pop_back();
            answer = false;
            continue;
        }
        record.isDirectory = item.second->data == nullptr;
        record.modificationTime = item.second->time;
        const char* name = LastPathComponentOf(item.first.c_str());
        // The record is filled in first because the filter takes it as input; a skipped item is
        // then removed without affecting the answer.
        if (IsSkippedByFlags(record, name, skipFlags))
            listing.pop_back();
    }
    return answer;
}

bool MemoryFileSystem::Exists(const char* path)
{
    AutoLock lock(m_Lock);
    return FindNode(MakeKey(path)) != nullptr;
}

bool MemoryFileSystem::SetFileData(const char* path, void* block, std::uint64_t count,
                                   bool takeOwnership)
{
    AutoLock lock(m_Lock);
    // Asking for a folder node avoids creating multi-block contents that would be replaced at
    // once.
    Node* node = GetOrCreateNode(MakeKey(path), true);
    // Files already open keep the old contents through their own references; only later opens see
    // the new block.
    if (node->data != nullptr)
        node->data->Release(kMemFile);
    // Without ownership the block is used in place, so the caller must keep it alive as long as
    // the data refers to it.
    node->data =
        NewWithLabel<SingleBlockMemoryFileData>(kMemFile, kMemFile, block, count, takeOwnership);
    return true;
}

bool MemoryFileSystem::IsEmpty()
{
    AutoLock lock(m_Lock);
    // The one remaining node is the root.
    return m_Nodes.size() == 1;
}
