// Opening a serialized file: the header, the metadata of every version, the
// script references of old files, the class ID replacements, and the queries
// of the object table.
#include "Runtime/Core/SerializedFile/AssetFile.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/SerializedFile/FileCacherRead.h"
#include "Runtime/Core/Transfer/ByteSwap.h"
#include "Runtime/Core/Transfer/TransferFlags.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Counts only together with the default resources file: the same path ID in another external file
// is not replaced.
constexpr std::int64_t kBuiltinScriptPathID = 12000;
constexpr int kBuiltinScriptReplacementClassID = 218;
constexpr const char kDefaultResourcesPath[] = "library/orvix default resources";

// Bounded reads from the metadata block in the file's byte order. Any read
// past the block's end fails and leaves the reader failed.
template <bool kSwapped> class MetadataReader
{
public:
    // The reader does not own the block, which must outlive it.
    MetadataReader(const std::uint8_t* begin, std::size_t size)
        : m_Begin(begin), m_Position(begin), m_End(begin + size)
    {
    }

    template <class T> bool Read(T& value)
    {
        // The bytes left are compared with the size before the position moves, so no pointer
        // beyond the block is formed. The copy with memcpy is needed because values in the block
        // may be unaligned.
        if (static_cast<std::size_t>(m_End - m_Position) < sizeof(T))
            return false;
        std::memcpy(&value, m_Position, sizeof(T));
        m_Position += sizeof(T);
        if constexpr (kSwapped)
            SwapEndianBytes(value);
        return true;
    }
    // Read word by word, so that each word is swapped on its own when the byte order differs.
    bool ReadHash(SerializedHash& hash)
    {
        for (std::uint32_t& word : hash.words)
        {
            if (!Read(word))
                return false;
        }
        return true;
    }
    // A run of bytes ended by a zero byte or by the end of the block.
    void ReadString(std::string& text)
    {
        // This cannot fail. At the end of the block it gives an empty string, and a missing zero
        // byte gives the remaining bytes, after which the next Read fails.
        const std::size_t available = Remaining();
        const std::size_t length = strnlen(reinterpret_cast<const char*>(m_Position), available);
        text.assign(reinterpret_cast<const char*>(m_Position), length);
        m_Position += length < available ? length + 1 : length;
    }
    bool Skip(std::size_t size)
    {
        if (Remaining() < size)
            return false;
        m_Position += size;
        return true;
    }
    // To the next multiple of 4 from the block's start.
    bool AlignToFour()
    {
        // From offset 5 this skips 3 bytes to 8; from offset 8 it skips none.
        const std::size_t offset = static_cast<std::size_t>(m_Position - m_Begin);
        return Skip(((offset + 3) & ~static_cast<std::size_t>(3)) - offset);
    }
    std::size_t Remaining() const { return static_cast<std::size_t>(m_End - m_Position); }
    // Returned by reference so that ReadTypeTree can move the reader past the tree it has read.
    const std::uint8_t*& Position() { return m_Position; }
    const std::uint8_t* End() const { return m_End; }

private:
    const std::uint8_t* m_Begin;
    const std::uint8_t* m_Position;
    const std::uint8_t* m_End;
};

// The header words are big-endian whatever the endianness byte says. Putting them together byte by
// byte works on any host, and the casts keep the shift by 24 out of the sign bit of an int.
std::uint32_t ReadBigEndian32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

void ReportScriptExtractionFailure()
{
    ReportLogMessage("Script extraction failure", 0, "", __LINE__, kLogModeError, 0);
}

// Owns a metadata buffer (label Serialization).
struct MetadataBuffer
{
    // The size comes from the file, so a failed allocation is an ordinary outcome: data is then
    // null and the caller must check it.
    explicit MetadataBuffer(std::size_t size)
        : data(static_cast<std::uint8_t*>(MemoryAllocateWithOptions(
              size, 16, kMemSerialization, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__)))
    {
    }
    ~MetadataBuffer()
    {
        if (data != nullptr)
            MemoryFree(data, kMemSerialization);
    }
    MetadataBuffer(const MetadataBuffer&) = delete;
    MetadataBuffer& operator=(const MetadataBuffer&) = delete;
    std::uint8_t* data;
};
} // namespace

// --- life cycle ---------------------------------------------------------------

AssetFile::AssetFile() : m_Objects(kMemSerialization), m_ScriptTypeReferences(kMemSerialization) {}

AssetFile::~AssetFile() = default;

// The object sits in labelled memory, so it must be given back through Release and not with
// delete.
AssetFile* AssetFile::Create()
{
    void* memory =
        MemoryAllocate(sizeof(AssetFile), kMemSerialization, alignof(AssetFile), "", __LINE__);
    if (memory == nullptr)
        return nullptr;
    return ::new (memory) AssetFile();
}

// fetch_sub returns the count before the subtraction, so 1 marks the last reference. The
// destructor is called by hand because the memory came from placement new.
void AssetFile::Release()
{
    if (m_RefCount.fetch_sub(1) != 1)
        return;
    this->~AssetFile();
    MemoryFree(this, kMemSerialization);
}

const char* AssetFile::GetPathName() const
{
    return m_CacheReader != nullptr ? m_CacheReader->GetPathName() : "";
}

int AssetFile::InitializeRead(const char* path, ResourceImageSet&& images,
                              std::size_t cacheBlockSize, std::uint32_t options,
                              std::uint32_t startOffset, std::uint32_t readEnd)
{
    // The reader object itself is small; its blocks carry the label File.
    return InitializeRead(std::make_unique<FileCacherRead>(path, cacheBlockSize), std::move(images),
                          options, startOffset, readEnd);
}

// Takes ownership of the reader and the images, settles the readable range and then parses. The
// return value is one of the kAssetFile codes.
int AssetFile::InitializeRead(std::unique_ptr<CacheReaderBase> cacheReader,
                              ResourceImageSet&& images, std::uint32_t options,
                              std::uint32_t startOffset, std::uint32_t readEnd)
{
    m_CacheReader = std::move(cacheReader);
    if (m_CacheReader == nullptr)
        return kAssetFileInvalid;
    const std::size_t length = m_CacheReader->GetFileLength();
    // A read end past the stream would let the checks below accept bytes
    // that are not there: it is cut to the stream's length.
    const std::uint64_t streamEnd = length < 0xFFFFFFFFu ? length : 0xFFFFFFFFu;
    // 0xFFFFFFFF asks for everything up to the end of the stream. Offsets are held in 32 bits, so
    // a longer stream is readable only up to that limit.
    m_ReadEnd = readEnd == 0xFFFFFFFFu || readEnd > streamEnd
                    ? static_cast<std::uint32_t>(streamEnd)
                    : readEnd;
    m_StartOffset = startOffset;
    m_Options = options | kAssetFileAlwaysSet;
    // Provisional: ReadHeader replaces it with the byte order that the file itself states.
    m_Swapped = (options & kAssetFileSwapHint) != 0;
    for (int i = 0; i < kResourceImageCount; ++i)
        m_ResourceImages.images[i] = std::move(images.images[i]);
    return ReadHeader();
}

// Checks the header, locates the metadata for the given version, loads it in one piece and parses
// it. The steps after parsing work on the finished tables.
int AssetFile::ReadHeader()
{
    // The sum is taken in 64 bits, since a start offset near the 32-bit limit would wrap and pass
    // the check.
    if (m_ReadEnd < kSerializedFileHeaderSize ||
        static_cast<std::uint64_t>(m_StartOffset) + kSerializedFileHeaderSize > m_ReadEnd)
        return kAssetFileInvalid;
    std::uint8_t header[kSerializedFileHeaderSize];
    ReadThroughCache(*m_CacheReader, header, m_StartOffset, sizeof(header));
    const std::uint32_t metadataSize = ReadBigEndian32(header);
    const std::uint32_t fileSize = ReadBigEndian32(header + 4);
    const std::uint32_t version = ReadBigEndian32(header + 8);
    std::uint32_t dataOffset = ReadBigEndian32(header + 12);

    if (metadataSize == 0xFFFFFFFFu || version == 1)
        return kAssetFileInvalid;
    if (version > kNewestSerializedFileVersion)
        return kAssetFileTooNew;

    const std::uint64_t fileEnd = static_cast<std::uint64_t>(m_StartOffset) + fileSize;
    std::uint64_t metadataStart = 0;
    std::uint32_t metadataLength = 0;
    std::uint64_t objectLimit = 0;
    std::uint8_t endianness = 0;
    // Before version 9 the metadata lies at the end of the file and begins with the endianness
    // byte. With a file size of 1000 and a metadata size of 200, that byte is at 800, the metadata
    // is the 199 bytes from 801, and objects must end by 800.
    if (version < 9)
    {
        if (metadataSize == 0 || metadataSize > fileSize || fileEnd > m_ReadEnd)
            return kAssetFileInvalid;
        const std::uint32_t metadataOffset = fileSize - metadataSize;
        ReadThroughCache(*m_CacheReader, &endianness, m_StartOffset + metadataOffset, 1);
        // Object offsets in these versions count from the start of the file, so the header word is
        // not used.
        dataOffset = 0;
        objectLimit = metadataOffset;
        metadataStart = static_cast<std::uint64_t>(m_StartOffset) + metadataOffset + 1;
        metadataLength = metadataSize - 1;
    }
    else
    {
        // The metadata must lie inside the file too (checked here so that it
        // is never read from outside the stream).
        if (fileSize < dataOffset || fileEnd > m_ReadEnd ||
            static_cast<std::uint64_t>(kSerializedFileHeaderSize) + metadataSize > fileSize)
            return kAssetFileInvalid;
        // From version 9 on, the endianness byte is part of the header and the metadata follows
        // the header directly.
        endianness = header[16];
        metadataStart = static_cast<std::uint64_t>(m_StartOffset) + kSerializedFileHeaderSize;
        metadataLength = metadataSize;
        objectLimit = fileSize;
    }
    // Only 0 and 1 are valid byte orders.
    if (endianness >= 2)
        return kAssetFileInvalid;
    m_Swapped = endianness != 0;
    m_Version = version;

    MetadataBuffer buffer(metadataLength);
    if (buffer.data == nullptr)
        return kAssetFileInvalid;
    ReadThroughCache(*m_CacheReader, buffer.data, static_cast<std::size_t>(metadataStart),
                     metadataLength);
    // The byte order is fixed once as a template argument, so the single reads need no test for
    // it.
    const bool parsed =
        m_Swapped
            ? ReadMetadata<true>(version, dataOffset, buffer.data, metadataLength, objectLimit)
            : ReadMetadata<false>(version, dataOffset, buffer.data, metadataLength, objectLimit);
    if (!parsed)
        return kAssetFileInvalid;
    // Files up to version 10 have no table of script references, so it is rebuilt from the object
    // data. This must come before the class ID replacements, which look scripts up in that table.
    if (version <= 10 && !ExtractScriptReferences())
        return kAssetFileInvalid;
    ApplyClassIDReplacements();
    return kAssetFileOpened;
}

// Reads the block strictly in file order. Fields that are not kept must still be read or skipped,
// because the next field is found by position alone. A false return can leave the tables partly
// filled, so the file must not be used then. The limit counts from the start of the serialized
// file.
template <bool kSwapped>
bool AssetFile::ReadMetadata(std::uint32_t version, std::uint32_t dataOffset,
                             const std::uint8_t* buffer, std::size_t size, std::uint64_t limit)
{
    MetadataReader<kSwapped> reader(buffer, size);
    if (version >= 7)
        reader.ReadString(m_EngineVersion);
    if (version >= 8)
    {
        if (!reader.Read(m_TargetPlatform))
            return false;
        if (m_TargetPlatform != kSerializedFileTargetPlatform)
        {
            const std::string message = FormatString(
                "The file can not be loaded because it was created for another build target that "
                "is not compatible with this platform.\nPlease make sure to build AssetBundles "
                "using the build target platform that it is used by.\nFile's Build target is: "
                "%d\n",
                m_TargetPlatform);
            ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, 0);
            return false;
        }
    }

    // Type records.
    std::int32_t typeCount = 0;
    // From version 13 on a flag says whether type trees are present, and type records exist either
    // way. Before that each type record carries a tree, so a count above zero means trees are
    // enabled.
    if (version >= 13)
    {
        std::uint8_t enabled = 0;
        if (!reader.Read(enabled) || !reader.Read(typeCount) || typeCount < 0)
            return false;
        m_TypeTreesEnabled = enabled != 0;
        for (std::int32_t i = 0; i < typeCount; ++i)
        {
            std::int32_t classID = 0;
            if (!reader.Read(classID))
                return false;
            // A repeated class ID reuses the same entry, and the later record overwrites it.
            SerializedType& type = m_Types[classID];
            // Negative class IDs carry an extra script hash in front of the type hash. Leaving it
            // out would shift all later reads.
            if (classID < 0 && !reader.ReadHash(type.scriptHash))
                return false;
            if (!reader.ReadHash(type.typeHash))
                return false;
            if (m_TypeTreesEnabled)
            {
                TypeTreeOwner tree = NewTypeTree();
                if (tree == nullptr ||
                    !ReadTypeTree(*tree, reader.Position(), reader.End(), version, kSwapped))
                    return false;
                type.typeTree = std::move(tree);
            }
        }
    }
    else
    {
        if (!reader.Read(typeCount) || typeCount < 0)
            return false;
        m_TypeTreesEnabled = typeCount > 0;
        for (std::int32_t i = 0; i < typeCount; ++i)
        {
            std::int32_t classID = 0;
            if (!reader.Read(classID))
                return false;
            TypeTreeOwner tree = NewTypeTree();
            if (tree == nullptr ||
                !ReadTypeTree(*tree, reader.Position(), reader.End(), version, kSwapped))
                return false;
            m_Types[classID].typeTree = std::move(tree);
        }
    }
    // These versions hold four more bytes in front of the object count.
    if (version >= 7 && version <= 13 && !reader.Skip(4))
        return false;

    // The object table. Each record has a minimum size: a count the block
    // cannot hold fails before anything is reserved.
    std::int32_t objectCount = 0;
    if (!reader.Read(objectCount) || objectCount < 0)
        return false;
    // Version 14 needs 8 bytes for the path ID, 4 each for start, size and type ID, and 2 each for
    // class ID and script index, which makes 24. Version 15 adds a flag byte, and a 4-byte path ID
    // brings older records to 20. Alignment bytes are not counted.
    const std::size_t minimumRecord = version >= 14 ? (version >= 15 ? 25 : 24) : 20;
    if (static_cast<std::uint64_t>(objectCount) * minimumRecord > reader.Remaining())
        return false;
    m_Objects.reserve(static_cast<std::size_t>(objectCount));
    for (std::int32_t i = 0; i < objectCount; ++i)
    {
        SerializedObjectInfo info;
        if (version >= 14)
        {
            // The 25-byte records of version 15 end off a 4-byte boundary, so the padding must be
            // skipped before the next path ID.
            if (!reader.AlignToFour() || !reader.Read(info.pathID))
                return false;
        }
        else
        {
            // Older path IDs have 32 bits and are sign-extended, so negative ones stay negative.
            std::int32_t pathID = 0;
            if (!reader.Read(pathID))
                return false;
            info.pathID = pathID;
        }
        std::uint16_t classID = 0;
        if (!reader.Read(info.byteStart) || !reader.Read(info.byteSize) ||
            !reader.Read(info.typeID) || !reader.Read(classID))
            return false;
        info.classID = static_cast<std::int16_t>(classID);
        // Old records have two bytes here that are not used. The index stays at -1 until
        // ExtractScriptReferences sets it.
        if (version <= 10)
        {
            if (!reader.Skip(2))
                return false;
            info.scriptTypeIndex = -1;
        }
        else if (!reader.Read(info.scriptTypeIndex))
        {
            return false;
        }
        if (version >= 15 && !reader.Read(info.flags))
            return false;
        // From here on byteStart counts from the start of the serialized file, not from the data
        // section. The sums use 64 bits, so a wrapped value cannot slip under the limit, and the
        // check makes the cast back to 32 bits exact.
        const std::uint64_t start = static_cast<std::uint64_t>(info.byteStart) + dataOffset;
        const std::uint64_t end = start + info.byteSize;
        if (end > 0xFFFFFFFFu || end > limit)
            return false;
        info.byteStart = static_cast<std::uint32_t>(start);
        m_Objects.push_back(info);
    }

    // Without type trees the stored layout cannot be compared with the current one, so the engine
    // version has to match. Built-in resources and files without objects are exempt.
    if (!m_Objects.empty() && !m_TypeTreesEnabled && (m_Options & kAssetFileBuiltinResources) == 0)
    {
        const std::size_t lineFeed = m_EngineVersion.find('\n');
        // If the version string has a line feed, only the text after it counts and must be exactly
        // "2". Otherwise the whole string must match.
        const bool matches =
            lineFeed != std::string::npos
                ? m_EngineVersion.compare(lineFeed + 1, std::string::npos, "2") == 0
                : m_EngineVersion == kSerializedFileEngineVersion;
        if (!matches)
        {
            const std::string message =
                FormatString("Invalid serialized file version. File: \"%s\". Expected version: "
                             "7.4.2p3. Actual version: %s.",
                             GetPathName(), m_EngineVersion.c_str());
            ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, 0);
            return false;
        }
    }

    if (version >= 11)
    {
        std::int32_t count = 0;
        // A reference takes at least 8 bytes, 4 for the file index and 4 for the path ID, so an
        // impossible count fails before memory is reserved.
        if (!reader.Read(count) || count < 0 ||
            static_cast<std::uint64_t>(count) * 8 > reader.Remaining())
            return false;
        m_ScriptTypeReferences.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i)
        {
            ScriptTypeReference reference;
            if (!reader.Read(reference.fileIndex))
                return false;
            if (version >= 14)
            {
                if (!reader.AlignToFour() || !reader.Read(reference.pathID))
                    return false;
            }
            else
            {
                std::int32_t pathID = 0;
                if (!reader.Read(pathID))
                    return false;
                reference.pathID = pathID;
            }
            m_ScriptTypeReferences.push_back(reference);
        }
        // Every object's script type index must name a reference.
        for (const SerializedObjectInfo& info : m_Objects)
        {
            // -1 stands for an object without a script. The check has to wait until both tables
            // are read, since the objects come first in the file.
            if (info.scriptTypeIndex < -1 ||
                info.scriptTypeIndex >= static_cast<std::int32_t>(m_ScriptTypeReferences.size()))
                return false;
        }
    }

    std::int32_t externalCount = 0;
    // The count is held against the bytes left, so a damaged one fails before anything is
    // reserved.
    if (!reader.Read(externalCount) || externalCount < 0 ||
        static_cast<std::uint64_t>(externalCount) > reader.Remaining())
        return false;
    m_Externals.reserve(static_cast<std::size_t>(externalCount));
    for (std::int32_t i = 0; i < externalCount; ++i)
    {
        FileIdentifier external;
        if (version >= 5)
        {
            // The asset path is read just to get past it.
            std::string assetPath;
            if (version >= 6)
                reader.ReadString(assetPath);
            if (!reader.ReadHash(external.guid) || !reader.Read(external.type))
                return false;
        }
        reader.ReadString(external.path);
        m_Externals.push_back(std::move(external));
    }
    if (version >= 5)
    {
        // Read and dropped; nothing after it is needed.
        std::string userInformation;
        reader.ReadString(userInformation);
    }
    return true;
}

// Finds the script reference of each script object by adding up the sizes of the fields in front
// of "m_Script" in its type tree, then reads it from the object's data. One object that cannot be
// resolved fails the whole file.
bool AssetFile::ExtractScriptReferences()
{
    for (SerializedObjectInfo& info : m_Objects)
    {
        if (info.classID != kScriptComponentClassID)
            continue;
        const auto type = m_Types.find(static_cast<std::int32_t>(info.typeID));
        if (type == m_Types.end() || type->second.typeTree == nullptr)
        {
            ReportScriptExtractionFailure();
            return false;
        }
        std::uint64_t offset = 0;
        bool found = false;
        for (TypeTreeCursor child = type->second.typeTree->Root().Children(); child;
             child = child.Next())
        {
            if (std::strcmp(child.Name(), "m_Script") == 0)
            {
                found = true;
                break;
            }
            const TypeTreeNode& node = child.GetNode();
            // A field with a negative size has no fixed length, so the offset of what follows
            // cannot be worked out from the tree.
            if (node.m_ByteSize < 0)
            {
                ReportScriptExtractionFailure();
                return false;
            }
            offset += static_cast<std::uint32_t>(node.m_ByteSize);
            // Alignment applies after the field: a 1-byte field at offset 12 ends at 13, and the
            // next one starts at 16.
            if ((node.m_MetaFlag & kMetaFlagAlignBytes) != 0)
                offset = (offset + 3) & ~static_cast<std::uint64_t>(3);
        }
        // The reference must lie inside the object's own bytes.
        if (!found || offset + 8 > info.byteSize)
        {
            ReportScriptExtractionFailure();
            return false;
        }
        std::uint32_t words[2];
        // The 32-bit sum of start offset and byteStart cannot wrap: the object ends inside the
        // file, and ReadHeader made sure that the file ends within the 32-bit read end.
        ReadThroughCache(*m_CacheReader, words,
                         static_cast<std::size_t>(m_StartOffset + info.byteStart + offset), 8);
        if (m_Swapped)
        {
            words[0] = SwapBytes32(words[0]);
            words[1] = SwapBytes32(words[1]);
        }
        // The stored path ID has 32 bits and is sign-extended, as in the object table.
        const ScriptTypeReference reference = {
            static_cast<std::int32_t>(words[0]),
            static_cast<std::int64_t>(static_cast<std::int32_t>(words[1]))};
        // Objects with the same script share one entry and thus one index.
        auto existing =
            std::find(m_ScriptTypeReferences.begin(), m_ScriptTypeReferences.end(), reference);
        if (existing == m_ScriptTypeReferences.end())
        {
            // Indices are stored in 16 signed bits. With at most 0x7FFF entries the highest index
            // is 0x7FFE, which fits.
            if (m_ScriptTypeReferences.size() >= 0x7FFF)
            {
                ReportScriptExtractionFailure();
                return false;
            }
            m_ScriptTypeReferences.push_back(reference);
            // push_back may move the array, so the iterator is taken anew.
            existing = m_ScriptTypeReferences.end() - 1;
        }
        info.scriptTypeIndex = static_cast<std::int16_t>(existing - m_ScriptTypeReferences.begin());
    }
    return true;
}

// Changes the class ID in the object table and leaves typeID alone, so the type records can still
// be found under the ID in the file.
void AssetFile::ApplyClassIDReplacements()
{
    for (SerializedObjectInfo& info : m_Objects)
    {
        switch (info.classID)
        {
        case kScriptComponentClassID:
        {
            if (info.scriptTypeIndex < 0 ||
                info.scriptTypeIndex >= static_cast<std::int32_t>(m_ScriptTypeReferences.size()))
                break;
            const ScriptTypeReference& reference = m_ScriptTypeReferences[info.scriptTypeIndex];
            // File indices count externals from 1, so index 1 is m_Externals[0]. An index of 0
            // names no external file and leaves the object unchanged.
            if (reference.fileIndex < 1 ||
                reference.fileIndex > static_cast<std::int32_t>(m_Externals.size()))
                break;
            const FileIdentifier& external = m_Externals[reference.fileIndex - 1];
            const SerializedHash builtinGuid = {{0, 0, 14, 0}};
            // Either the path or the GUID is enough to recognize the default resources file.
            if (reference.pathID == kBuiltinScriptPathID &&
                (external.path == kDefaultResourcesPath || external.guid == builtinGuid))
            {
                info.classID = kBuiltinScriptReplacementClassID;
                // The object no longer counts as a script, so GetObjectInfo reports no script
                // reference for it.
                info.scriptTypeIndex = -1;
            }
            break;
        }
        // None of the four new numbers here is itself one of the four replaced, so one pass is
        // enough.
        case 241:
            info.classID = 240;
            break;
        case 243:
            info.classID = 273;
            break;
        case 245:
            info.classID = 272;
            break;
        case 1012:
            info.classID = 1011;
            break;
        default:
            break;
        }
    }
}

// --- queries ------------------------------------------------------------------

const SerializedObjectInfo* AssetFile::FindObject(std::int64_t pathID) const
{
    // The binary search needs path IDs in ascending order. The table keeps the order of the file
    // and is not sorted on loading, so the file must list its objects that way. The returned
    // pointer is good as long as m_Objects does not change.
    const auto found = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID,
                                        [](const SerializedObjectInfo& info, std::int64_t id)
                                        { return info.pathID < id; });
    return found != m_Objects.end() && found->pathID == pathID ? &*found : nullptr;
}

// Gives the class ID after replacement, or -1 for an unknown path ID.
int AssetFile::GetClassID(std::int64_t pathID) const
{
    const SerializedObjectInfo* info = FindObject(pathID);
    return info != nullptr ? info->classID : -1;
}

// On false the outputs are left untouched. An object without a script gets the reference {-1, 0},
// and each object gets the same default label.
bool AssetFile::GetObjectInfo(std::int64_t pathID, int& classID, ScriptTypeReference& script,
                              MemoryLabel& label) const
{
    const SerializedObjectInfo* info = FindObject(pathID);
    if (info == nullptr)
        return false;
    classID = info->classID;
    if (info->scriptTypeIndex >= 0 &&
        info->scriptTypeIndex < static_cast<std::int32_t>(m_ScriptTypeReferences.size()))
        script = m_ScriptTypeReferences[info->scriptTypeIndex];
    else
        script = {-1, 0};
    label = m_DefaultObjectLabel;
    return true;
}

std::int64_t AssetFile::GetHighestPathID() const
{
    // The last object has the highest path ID because of the ascending order that FindObject also
    // needs. An empty table gives 0.
    return m_Objects.empty() ? 0 : m_Objects.back().pathID;
}

// Appends to what the array already holds. Objects whose class is not registered are left out, so
// the reserved size is an upper bound.
void AssetFile::GetAllObjectPathIDs(dynamic_array<std::int64_t>& pathIDs) const
{
    pathIDs.reserve(pathIDs.size() + m_Objects.size());
    for (const SerializedObjectInfo& info : m_Objects)
    {
        if (FindClassInfo(info.classID) != nullptr)
            pathIDs.push_back(info.pathID);
    }
}
