/*
 * Collects types, object bytes and references in memory, then lays them out as one serialized
 * file. AddObject derives the type from the object, turns its references into file and path IDs
 * through the mapper and passes the bytes to AddObjectData, which callers with ready-made bytes
 * can use directly. Nothing has a place in the file until WriteToMemory sorts the objects by path
 * ID, assigns their offsets, has WriteMetadata record them and copies everything into the output.
 * Objects that others refer to must be mapped before the referring object is added, because
 * references are resolved at that moment.
 */
#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/ByteSwap.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/Kinds/BinaryWriter.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"

#include <algorithm>
#include <cstring>

namespace
{
// Appends values in the file's byte order.
class MetadataAppender
{
public:
    // Remembers where the metadata begins, so that alignment is counted from there even if the
    // array already holds bytes.
    MetadataAppender(dynamic_array<std::uint8_t>& output, bool swapped)
        : m_Output(output), m_Swapped(swapped), m_Start(output.size())
    {
    }
    // Takes the value by copy, so swapping does not touch the caller's. The size of T is the
    // field's width in the file, which is why callers name T explicitly.
    template <class T> void Put(T value)
    {
        if (m_Swapped)
            SwapEndianBytes(value);
        const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            m_Output.push_back(bytes[i]);
    }
    void PutString(const std::string& text)
    {
        for (char c : text)
            m_Output.push_back(static_cast<std::uint8_t>(c));
        m_Output.push_back(0);
    }
    // Each word is swapped on its own; the order of the four words stays the same in both byte
    // orders.
    void PutHash(const SerializedHash& hash)
    {
        for (std::uint32_t word : hash.words)
            Put(word);
    }
    // Zero bytes up to the next multiple of 4 from the metadata's start.
    void AlignToFour()
    {
        // With 13 bytes written since the start, three zeros bring the count to 16; at 16 nothing
        // is added.
        while (((m_Output.size() - m_Start) & 3) != 0)
            m_Output.push_back(0);
    }

private:
    dynamic_array<std::uint8_t>& m_Output;
    bool m_Swapped;
    std::size_t m_Start;
};

// For header fields, which are big-endian whatever the byte order of the rest: 0x01020304 is
// stored as 01 02 03 04.
void PutBigEndian32(std::uint8_t* destination, std::uint32_t value)
{
    destination[0] = static_cast<std::uint8_t>(value >> 24);
    destination[1] = static_cast<std::uint8_t>(value >> 16);
    destination[2] = static_cast<std::uint8_t>(value >> 8);
    destination[3] = static_cast<std::uint8_t>(value);
}

// RoundUp(13, 8) is (13 + 7) / 8 * 8 = 16, and 16 stays 16. An alignment of 0 or 1 returns the
// value unchanged, which also avoids dividing by zero.
std::uint64_t RoundUp(std::uint64_t value, std::uint64_t alignment)
{
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}
} // namespace

LocalObjectIdentifier
SerializedFileWriter::WriterIDMapper::InstanceIDToLocalFileAndPathID(std::int32_t instanceID)
{
    // An instance ID that was never mapped yields a default identifier, with no error reported.
    const auto found = m_Locations.find(instanceID);
    return found != m_Locations.end() ? found->second : LocalObjectIdentifier();
}

SerializedFileWriter::SerializedFileWriter(const SerializedFileWriterSettings& settings)
    : m_Settings(settings), m_ObjectData(kMemSerialization)
{
}

// Adding a type ID again replaces its hashes and tree. A record left without a tree, because none
// was given or no memory was available, makes WriteMetadata fail when type trees are enabled.
void SerializedFileWriter::AddType(std::int32_t typeID, const TypeTree* tree,
                                   const SerializedHash& typeHash, const SerializedHash& scriptHash)
{
    TypeRecord& record = m_Types[typeID];
    record.typeHash = typeHash;
    record.scriptHash = scriptHash;
    record.tree.reset();
    if (tree != nullptr)
    {
        record.tree = NewTypeTree();
        if (record.tree != nullptr)
            record.tree->Assign(*tree);
    }
}

// Copies the bytes, so the caller may release them on return. They must already be in the file's
// byte order, since they are stored as given.
bool SerializedFileWriter::AddObjectData(std::int64_t pathID, std::uint32_t typeID,
                                         std::int16_t classID, const void* data, std::size_t size,
                                         std::int16_t scriptTypeIndex, std::uint8_t flags)
{
    ORVIX_CHECK(m_PathIDs.insert(pathID).second, false,
                "SerializedFileWriter: path ID %lld is used twice", static_cast<long long>(pathID));
    PendingObject pending;
    pending.info.pathID = pathID;
    pending.info.byteSize = static_cast<std::uint32_t>(size);
    pending.info.typeID = typeID;
    pending.info.classID = classID;
    pending.info.scriptTypeIndex = scriptTypeIndex;
    pending.info.flags = flags;
    // This is the place in m_ObjectData, in order of adding; the place in the file is worked out
    // separately in WriteToMemory.
    pending.dataOffset = m_ObjectData.size();
    pending.dataSize = size;
    if (size != 0)
    {
        const std::size_t needed = pending.dataOffset + size;
        // Growing to at least twice the capacity keeps many small objects from copying the buffer
        // each time. From a capacity of 100, a need of 120 reserves 200 and a need of 500 reserves
        // 500.
        if (m_ObjectData.capacity() < needed)
            m_ObjectData.reserve(
                needed > 2 * m_ObjectData.capacity() ? needed : 2 * m_ObjectData.capacity());
        m_ObjectData.resize(needed);
        std::memcpy(m_ObjectData.data() + pending.dataOffset, data, size);
    }
    m_Objects.push_back(pending);
    return true;
}

bool SerializedFileWriter::AddObject(Object& object, std::int64_t pathID)
{
    ORVIX_CHECK(!m_Settings.bigEndian, false,
                "SerializedFileWriter: objects are written in the device's byte order only; give "
                "a big-endian file its bytes with AddObjectData");
    const int classID = object.GetClassID();
    std::int32_t typeID = classID;
    // From version 13 on, with type trees, each script layout gets a type of its own. Otherwise a
    // script object is filed under its class ID, and the first object of that class supplies the
    // tree.
    if (object.IsScriptObject() && m_Settings.typeTreesEnabled && m_Settings.version >= 13)
        typeID = AddScriptObjectType(object);
    else if (!HasType(classID))
    {
        TypeTree tree;
        GenerateTypeTree(object, tree, kTransferNoFlags);
        AddType(classID, &tree);
    }
    // Mapped before the transfer, so that a reference from the object to itself finds its path ID.
    MapObject(object.GetInstanceID(), pathID);

    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(bytes);
    BinaryWriter writer(kTransferFileReferences, &m_Mapper);
    ORVIX_CHECK(writer.BeginWriting(cache), false,
                "SerializedFileWriter: no memory for object data");
    object.Transfer(writer);
    ORVIX_CHECK(writer.EndWriting(), false, "SerializedFileWriter: object data did not complete");
    return AddObjectData(pathID, static_cast<std::uint32_t>(typeID),
                         static_cast<std::int16_t>(classID), bytes.data(), bytes.size());
}

// Returns the type whose tree equals the object's, adding one if there is none, so scripts with
// the same layout share a type.
std::int32_t SerializedFileWriter::AddScriptObjectType(Object& object)
{
    TypeTree tree;
    GenerateTypeTree(object, tree, kTransferNoFlags);
    // Script types have negative IDs, counting down from -1: a new layout
    // takes the one below the lowest so far.
    std::int32_t next = -1;
    for (const auto& [typeID, record] : m_Types)
    {
        // Relies on m_Types being ordered by ascending ID: the negative script types come first,
        // and the first ID of 0 or more ends the search.
        if (typeID >= 0)
            break;
        if (record.tree != nullptr && AreTypeTreesEqual(record.tree->Root(), tree.Root()))
            return typeID;
        // With -2 and -1 in use, next becomes -3 at the first record and the minimum keeps it
        // there at the second.
        next = std::min(next, typeID - 1);
    }
    AddType(next, &tree);
    return next;
}

// The result counts from 0 and is the value to pass as scriptTypeIndex to AddObjectData.
int SerializedFileWriter::AddScriptTypeReference(std::int32_t fileIndex, std::int64_t pathID)
{
    m_ScriptTypeReferences.push_back({fileIndex, pathID});
    return static_cast<int>(m_ScriptTypeReferences.size()) - 1;
}

// The result counts from 1, because file index 0 means this file. It is the localFileID for
// MapExternalObject.
int SerializedFileWriter::AddExternal(const FileIdentifier& external)
{
    m_Externals.push_back(external);
    return static_cast<int>(m_Externals.size());
}

// Mapping the same instance ID again replaces its earlier location.
void SerializedFileWriter::MapObject(InstanceID instanceID, std::int64_t pathID)
{
    m_Mapper.m_Locations[instanceID] = {0, pathID};
}

void SerializedFileWriter::MapExternalObject(InstanceID instanceID, std::int32_t localFileID,
                                             std::int64_t pathID)
{
    m_Mapper.m_Locations[instanceID] = {localFileID, pathID};
}

// Appends the fields in the order the format version dictates; a reader finds them by position
// alone, so none may be moved or skipped. byteStarts runs parallel to ordered: entry i belongs to
// object i.
bool SerializedFileWriter::WriteMetadata(dynamic_array<std::uint8_t>& output,
                                         const std::vector<const PendingObject*>& ordered,
                                         const std::vector<std::uint32_t>& byteStarts) const
{
    const std::uint32_t version = m_Settings.version;
    const bool swapped = m_Settings.bigEndian;
    // The appender keeps no position of its own but measures the array, so the trees that
    // WriteTypeTree adds directly to output are counted in later alignment.
    MetadataAppender out(output, swapped);
    if (version >= 7)
        out.PutString(m_Settings.engineVersion);
    if (version >= 8)
        out.Put<std::int32_t>(m_Settings.targetPlatform);

    // From version 13 on, types are listed with their hashes even when trees are disabled. Only
    // negative IDs, the script types, have the script hash in front.
    if (version >= 13)
    {
        out.Put<std::uint8_t>(m_Settings.typeTreesEnabled ? 1 : 0);
        out.Put<std::int32_t>(static_cast<std::int32_t>(m_Types.size()));
        for (const auto& [typeID, record] : m_Types)
        {
            out.Put<std::int32_t>(typeID);
            if (typeID < 0)
                out.PutHash(record.scriptHash);
            out.PutHash(record.typeHash);
            if (m_Settings.typeTreesEnabled)
            {
                ORVIX_CHECK(record.tree != nullptr, false,
                            "SerializedFileWriter: type %d has no type tree", typeID);
                WriteTypeTree(*record.tree, output, static_cast<int>(version), swapped);
            }
        }
    }
    else
    {
        // Old files have type trees exactly when they have type records.
        const std::int32_t count =
            m_Settings.typeTreesEnabled ? static_cast<std::int32_t>(m_Types.size()) : 0;
        out.Put<std::int32_t>(count);
        if (count != 0)
        {
            for (const auto& [typeID, record] : m_Types)
            {
                ORVIX_CHECK(record.tree != nullptr, false,
                            "SerializedFileWriter: type %d has no type tree", typeID);
                out.Put<std::int32_t>(typeID);
                WriteTypeTree(*record.tree, output, static_cast<int>(version), swapped);
            }
        }
    }
    // Versions 7 to 13 have one more 32-bit word here; without it the object count and all that
    // follows would be read from the wrong place.
    if (version >= 7 && version <= 13)
        out.Put<std::uint32_t>(0);

    out.Put<std::int32_t>(static_cast<std::int32_t>(ordered.size()));
    for (std::size_t i = 0; i < ordered.size(); ++i)
    {
        const SerializedObjectInfo& info = ordered[i]->info;
        if (version >= 14)
        {
            // A version 15 record is 25 bytes long because of its final flags byte, so the next
            // one needs three bytes of padding before its path ID.
            out.AlignToFour();
            out.Put<std::int64_t>(info.pathID);
        }
        else
        {
            // Older records hold a 32-bit path ID. One such as 3000000000 does not fit, so writing
            // fails instead of storing a different ID.
            ORVIX_CHECK(info.pathID >= INT32_MIN && info.pathID <= INT32_MAX, false,
                        "SerializedFileWriter: path ID %lld needs version 14 or later",
                        static_cast<long long>(info.pathID));
            out.Put<std::int32_t>(static_cast<std::int32_t>(info.pathID));
        }
        out.Put<std::uint32_t>(byteStarts[i]);
        out.Put<std::uint32_t>(info.byteSize);
        out.Put<std::uint32_t>(info.typeID);
        out.Put<std::uint16_t>(static_cast<std::uint16_t>(info.classID));
        // Up to version 10 a zero takes the place of the script type index, which keeps the record
        // the same length.
        if (version <= 10)
            out.Put<std::uint16_t>(0);
        else
            out.Put<std::int16_t>(info.scriptTypeIndex);
        if (version >= 15)
            out.Put<std::uint8_t>(info.flags);
    }

    if (version >= 11)
    {
        out.Put<std::int32_t>(static_cast<std::int32_t>(m_ScriptTypeReferences.size()));
        for (const ScriptTypeReference& reference : m_ScriptTypeReferences)
        {
            out.Put<std::int32_t>(reference.fileIndex);
            if (version >= 14)
            {
                out.AlignToFour();
                out.Put<std::int64_t>(reference.pathID);
            }
            else
            {
                out.Put<std::int32_t>(static_cast<std::int32_t>(reference.pathID));
            }
        }
    }

    out.Put<std::int32_t>(static_cast<std::int32_t>(m_Externals.size()));
    // The order of this list is what file indices refer to, so externals are written just as they
    // were added.
    for (const FileIdentifier& external : m_Externals)
    {
        if (version >= 5)
        {
            if (version >= 6)
                out.PutString(std::string());
            out.PutHash(external.guid);
            out.Put<std::int32_t>(external.type);
        }
        out.PutString(external.path);
    }
    if (version >= 5)
        out.PutString(m_Settings.userInformation);
    return true;
}

// The order of steps matters: object starts come first because the metadata stores them, and the
// data offset comes after because it depends on the metadata's size. Starts are relative to that
// offset, which is how both can be settled in one pass.
bool SerializedFileWriter::WriteToMemory(dynamic_array<std::uint8_t>& output) const
{
    const std::uint32_t version = m_Settings.version;
    ORVIX_CHECK(version >= 2 && version <= kNewestSerializedFileVersion, false,
                "SerializedFileWriter: format version %u is not written", version);

    std::vector<const PendingObject*> ordered;
    for (const PendingObject& pending : m_Objects)
        ordered.push_back(&pending);
    // Only the pointers are sorted; the bytes in m_ObjectData stay in the order they were added.
    std::sort(ordered.begin(), ordered.end(),
              [](const PendingObject* a, const PendingObject* b)
              { return a->info.pathID < b->info.pathID; });

    // Object data: from the data offset (versions 9 and later) or right
    // after the header (older versions, whose offsets count from the start).
    const bool metadataFirst = version >= 9;
    std::uint64_t cursor = metadataFirst ? 0 : kSerializedFileHeaderSize;
    std::vector<std::uint32_t> byteStarts;
    for (const PendingObject* pending : ordered)
    {
        // Each object starts on a multiple of 8. Sizes 5 and 10 give starts 0 and 8 and an end of
        // 18; in an older file, counting from 20, they give 24 and 32 and an end of 42.
        cursor = RoundUp(cursor, 8);
        // The cast cannot spoil a finished file: no start exceeds dataEnd, which is part of the
        // file size checked against 32 bits below.
        byteStarts.push_back(static_cast<std::uint32_t>(cursor));
        cursor += pending->dataSize;
    }
    const std::uint64_t dataEnd = cursor;

    dynamic_array<std::uint8_t> metadata(kMemTempAlloc);
    if (!WriteMetadata(metadata, ordered, byteStarts))
        return false;

    // In older files the endianness byte leads the metadata block and counts as part of it, hence
    // the extra 1.
    const std::uint64_t metadataSize = metadataFirst ? metadata.size() : metadata.size() + 1;
    // With 100 bytes of metadata and an alignment of 16, 20 + 100 = 120 is rounded up to 128.
    // Older files use 0, as their starts already count from the beginning of the file.
    const std::uint64_t dataOffset =
        metadataFirst ? RoundUp(kSerializedFileHeaderSize + metadataSize, m_Settings.dataAlignment)
                      : 0;
    const std::uint64_t fileSize = metadataFirst ? dataOffset + dataEnd : dataEnd + metadataSize;
    ORVIX_CHECK(fileSize <= 0xFFFFFFFFu, false, "SerializedFileWriter: the file exceeds 4 GiB");

    output.clear();
    output.resize(static_cast<std::size_t>(fileSize));
    std::uint8_t* file = output.data();
    PutBigEndian32(file, static_cast<std::uint32_t>(metadataSize));
    PutBigEndian32(file + 4, static_cast<std::uint32_t>(fileSize));
    PutBigEndian32(file + 8, version);
    const std::uint8_t endianness = m_Settings.bigEndian ? 1 : 0;
    if (metadataFirst)
    {
        PutBigEndian32(file + 12, static_cast<std::uint32_t>(dataOffset));
        file[16] = endianness;
        std::memcpy(file + kSerializedFileHeaderSize, metadata.data(), metadata.size());
    }
    else
    {
        std::uint8_t* block = file + dataEnd;
        block[0] = endianness;
        std::memcpy(block + 1, metadata.data(), metadata.size());
    }
    // Brings the two orders together: the target comes from the sorted starts, the source from
    // each object's own place in m_ObjectData.
    for (std::size_t i = 0; i < ordered.size(); ++i)
    {
        if (ordered[i]->dataSize != 0)
            std::memcpy(file + dataOffset + byteStarts[i],
                        m_ObjectData.data() + ordered[i]->dataOffset, ordered[i]->dataSize);
    }
    return true;
}

// The whole file is built in memory first, so when the layout fails, nothing is written at path.
bool SerializedFileWriter::WriteToFile(const char* path) const
{
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    if (!WriteToMemory(bytes))
        return false;
    ORVIX_CHECK(WriteWholeFile(bytes.data(), bytes.size(), path), false,
                "SerializedFileWriter: cannot write '%s'", path);
    return true;
}
