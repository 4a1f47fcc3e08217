// The block-based storage of a loaded asset bundle. The asset-bundle loader
// builds and fills it; what sits here with the file system is its teardown
// (the destructor releases everything it owns, in a fixed order) and the
// listing of its files.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FolderEntryInfo.h"
#include "Runtime/Base/Files/Internal/LabelledNew.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <cstdint>
#include <string>
#include <vector>

// Base of the objects an archive owns (its block processor and helpers):
// deleted through the virtual destructor and freed with label File.
class BundleArchiveOwnedObject
{
public:
    virtual ~BundleArchiveOwnedObject() = default;
};

struct BundleArchiveNode
{
    std::string path; // relative to the archive; from downloaded data
};

// One block as stored in the archive file.
struct BundleArchiveBlockRecord
{
    std::uint32_t uncompressedSize;
    std::uint32_t compressedSize;
    std::uint16_t flags;
    std::uint16_t reserved;
};
static_assert(sizeof(BundleArchiveBlockRecord) == 12, "block records are 12 bytes");

// A decompressed block kept for reuse.
struct BundleArchiveCachedBlock
{
    dynamic_array<std::uint8_t> compressed{kMemFile};
    dynamic_array<std::uint8_t> uncompressed{kMemFile};
};

class BundleArchive
{
public:
    static constexpr int kOwnedObjectCount = 5;

    BundleArchive() = default;
    // Releases, in this order: the processing object, the five owned objects,
    // the cached blocks and their table, the two locks, the archive file's
    // accessor (closing the file), the arrays with the node paths, the texts.
    ~BundleArchive();
    BundleArchive(const BundleArchive&) = delete;
    BundleArchive& operator=(const BundleArchive&) = delete;

    // Appends a record per node whose path begins with the prefix (the
    // matching nodes form one run in path order; an empty prefix lists all).
    // Node paths that would leave the archive (absolute, or with a ".."
    // component) are reported and left out. False only without a listing.
    bool ListNodes(const char* prefix, FolderEntryList* listing, int skipFlags) const;

    // Filled by the asset-bundle loader. Declared so that what the destructor
    // does not release itself goes in the order above: members are destroyed
    // last to first.
    std::string m_Name; // prefix of the full paths of the archive's files
    std::string m_SourcePath;
    std::vector<BundleArchiveNode> m_Nodes; // in path order
    dynamic_array<BundleArchiveBlockRecord> m_Blocks{kMemFile};
    dynamic_array<std::uint64_t> m_BlockOffsets{kMemFile};
    dynamic_array<std::uint32_t> m_NodeFlags{kMemFile};
    LabelledPtr<FileAccessor, kMemFile> m_File;
    Mutex m_BlockLock;
    Mutex m_FileLock;
    std::vector<LabelledPtr<BundleArchiveCachedBlock, kMemFile>> m_CachedBlocks;
    LabelledPtr<BundleArchiveOwnedObject, kMemFile> m_OwnedObjects[kOwnedObjectCount];
    LabelledPtr<BundleArchiveOwnedObject, kMemFile> m_Processor;
};
