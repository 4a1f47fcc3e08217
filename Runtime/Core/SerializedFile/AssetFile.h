// AssetFile: one opened serialized file (main data, scenes, shared assets,
// built-in resources, asset-bundle entries): its parsed metadata (engine
// version, target platform, type records with optional type trees, the object
// table, script type references, external files), its resource images and
// the cache reader over its stream. Objects are read out of it on demand.
//
// Files come from outside, downloaded bundles included: every count, offset
// and size read from one is checked against the bytes that are there, and a
// malformed file fails to open (InitializeRead answers -1) without reading
// outside its stream.
//
// Reference-counted: created with a count of 1, destroyed by the last
// Release. Opened once, then queried and read by the thread that holds the
// persistent manager's lock; only the type records' layout states change
// after opening.
#pragma once

#include "Runtime/Base/Memory/StlAllocator.h"
#include "Runtime/Core/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Core/Transfer/Cache/CacheReader.h"
#include "Runtime/Core/Transfer/ResourceImage.h"
#include "Runtime/Base/Containers/dynamic_array.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Object;

// InitializeRead and ReadHeader results.
enum : int
{
    kAssetFileInvalid = -1,
    kAssetFileOpened = 0,
    kAssetFileTooNew = 1,
};

class AssetFile
{
public:
    typedef std::map<std::int32_t, SerializedType, std::less<std::int32_t>,
                     StlAllocator<std::pair<const std::int32_t, SerializedType>, kMemSerialization>>
        TypeMap;
    typedef std::vector<FileIdentifier, StlAllocator<FileIdentifier, kMemSerialization>>
        ExternalList;

    // A new unopened file (label Serialization) with a count of 1; null when
    // the memory layer refused.
    static AssetFile* Create();
    void AddRef() { m_RefCount.fetch_add(1); }
    // At zero the file is destroyed: cache reader, records, images.
    void Release();

    // Opens the file at path with a FileCacherRead of cacheBlockSize bytes
    // (the persistent manager passes 7168). readEnd (-1: the stream's length)
    // is where the file's bytes must end in the stream.
    int InitializeRead(const char* path, ResourceImageSet&& images, std::size_t cacheBlockSize,
                       std::uint32_t options, std::uint32_t startOffset, std::uint32_t readEnd);
    // The same over any stream (memory streams, bundle storage); takes it.
    int InitializeRead(std::unique_ptr<CacheReaderBase> cacheReader, ResourceImageSet&& images,
                       std::uint32_t options, std::uint32_t startOffset, std::uint32_t readEnd);

    // Queries of the object table (sorted by path ID).
    bool HasObject(std::int64_t pathID) const { return FindObject(pathID) != nullptr; }
    // -1 for a path ID the file does not hold.
    int GetClassID(std::int64_t pathID) const;
    // False when absent. The script reference is {-1, 0} without a script.
    bool GetObjectInfo(std::int64_t pathID, int& classID, ScriptTypeReference& script,
                       MemoryLabel& label) const;
    std::int64_t GetHighestPathID() const;
    // Appends, in table order, the path IDs of objects whose class is
    // registered in the class registry.
    void GetAllObjectPathIDs(dynamic_array<std::int64_t>& pathIDs) const;
    const SerializedObjectInfo* FindObject(std::int64_t pathID) const;

    // Reads the object stored under pathID into object: natively, byte-swapped
    // or, when the stored type tree differs from the class's own, through the
    // converting reader (after Object::Reset). Nothing happens when the file
    // does not hold pathID. mode 1 marks a read on the loading thread.
    void ReadObject(std::int64_t pathID, int mode, bool persistent, const TypeTree** storedTree,
                    bool* converted, Object& object);

    std::uint32_t GetVersion() const { return m_Version; }
    const std::string& GetEngineVersion() const { return m_EngineVersion; }
    std::int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    bool IsSwapped() const { return m_Swapped; }
    bool HasTypeTrees() const { return m_TypeTreesEnabled; }
    std::uint32_t GetOptions() const { return m_Options; }
    std::uint32_t GetStartOffset() const { return m_StartOffset; }
    const TypeMap& GetTypes() const { return m_Types; }
    const dynamic_array<SerializedObjectInfo>& GetObjects() const { return m_Objects; }
    const dynamic_array<ScriptTypeReference>& GetScriptTypeReferences() const
    {
        return m_ScriptTypeReferences;
    }
    const ExternalList& GetExternals() const { return m_Externals; }
    const ResourceImageSet& GetResourceImages() const { return m_ResourceImages; }
    CacheReaderBase* GetCacheReader() const { return m_CacheReader.get(); }
    const char* GetPathName() const;
    MemoryLabel GetDefaultObjectLabel() const { return m_DefaultObjectLabel; }

    // Two bytes of the persistent manager's own bookkeeping.
    std::uint8_t m_ManagerFlags[2] = {0, 0};

private:
    AssetFile();
    ~AssetFile();
    AssetFile(const AssetFile&) = delete;
    AssetFile& operator=(const AssetFile&) = delete;

    int ReadHeader();
    template <bool kSwapped>
    bool ReadMetadata(std::uint32_t version, std::uint32_t dataOffset, const std::uint8_t* buffer,
                      std::size_t size, std::uint64_t limit);
    bool ExtractScriptReferences();
    void ApplyClassIDReplacements();

    TypeMap m_Types;
    dynamic_array<SerializedObjectInfo> m_Objects;
    dynamic_array<ScriptTypeReference> m_ScriptTypeReferences;
    ExternalList m_Externals;
    std::uint32_t m_StartOffset = 0;
    std::uint32_t m_ReadEnd = 0;
    bool m_Swapped = false;
    std::uint32_t m_Options = 0;
    bool m_TypeTreesEnabled = false;
    std::int32_t m_TargetPlatform = -2;
    MemoryLabel m_DefaultObjectLabel = kSerializedObjectLabel;
    ResourceImageSet m_ResourceImages;
    std::unique_ptr<CacheReaderBase> m_CacheReader;
    std::atomic<int> m_RefCount{1};
    std::uint32_t m_Version = 0;
    std::string m_EngineVersion;
};

// RAII holder of one reference.
struct AssetFileReleaser
{
    void operator()(AssetFile* file) const
    {
        if (file != nullptr)
            file->Release();
    }
};
typedef std::unique_ptr<AssetFile, AssetFileReleaser> AssetFileRef;

// "Mismatched serialization in the builtin class '%s'. (Read %d bytes but
// expected %d bytes)", or for a script component (class 114) the script
// behaviour message naming its script when it can be resolved.
void ReportSerializationLayoutMismatch(int classID, int expectedBytes, int bytesRead,
                                       Object& object);
