// SerializedFileWriter: builds a serialized file (any format version from 2
// to 15, either byte order) from type records, object data, script type
// references and external file references, in the layout AssetFile reads.
// Used by the data-building tools and by tests. Objects are listed in
// ascending path ID order whatever order they were added in; their data is
// placed in that order, each record aligned to 8 bytes.
//
// AddObject writes a live object with its BinaryWriter operation and, with
// type trees on, records its class's generated tree; object references go
// through the writer's mapper (MapObject / MapExternalObject) as (local file
// ID, path ID). One thread.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Core/Transfer/PersistentIDMapper.h"
#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class Object;

struct SerializedFileWriterSettings
{
    std::uint32_t version = kNewestSerializedFileVersion;
    bool bigEndian = false;
    bool typeTreesEnabled = true;
    std::int32_t targetPlatform = kSerializedFileTargetPlatform;
    std::string engineVersion = kSerializedFileEngineVersion;
    std::string userInformation;
    // Where object data begins (versions 9 and later) is rounded up to this.
    std::uint32_t dataAlignment = 16;
};

class SerializedFileWriter
{
public:
    explicit SerializedFileWriter(const SerializedFileWriterSettings& settings);

    const SerializedFileWriterSettings& GetSettings() const { return m_Settings; }

    // A type record (replacing one of the same type ID). The tree is copied;
    // it is written only with type trees on.
    void AddType(std::int32_t typeID, const TypeTree* tree, const SerializedHash& typeHash = {},
                 const SerializedHash& scriptHash = {});
    bool HasType(std::int32_t typeID) const { return m_Types.count(typeID) != 0; }
    // Stored bytes of one object, in the file's byte order. False (reported)
    // for a path ID that is already used.
    bool AddObjectData(std::int64_t pathID, std::uint32_t typeID, std::int16_t classID,
                       const void* data, std::size_t size, std::int16_t scriptTypeIndex = -1,
                       std::uint8_t flags = 0);
    // Writes the object natively (little-endian files only) under pathID, its
    // class's tree recorded once per class. A script object's tree holds its
    // script's fields, so with type trees (versions 13 and later) each
    // distinct tree gets a type of its own with a negative ID. False
    // (reported) otherwise.
    bool AddObject(Object& object, std::int64_t pathID);
    // The index to use as an object's script type index.
    int AddScriptTypeReference(std::int32_t fileIndex, std::int64_t pathID);
    // The local file ID (1 for the first external) of the reference.
    int AddExternal(const FileIdentifier& external);

    // How AddObject stores references: an instance ID living in this file
    // under pathID, or in external n (1-based) under pathID.
    void MapObject(InstanceID instanceID, std::int64_t pathID);
    void MapExternalObject(InstanceID instanceID, std::int32_t localFileID, std::int64_t pathID);
    PersistentIDMapper& GetIDMapper() { return m_Mapper; }

    // The whole file. False (reported) when a value does not fit the chosen
    // version (a path ID beyond 32 bits below version 14, a missing type tree
    // with type trees on, a file beyond 4 GiB).
    bool WriteToMemory(dynamic_array<std::uint8_t>& output) const;
    bool WriteToFile(const char* path) const;

private:
    struct PendingObject
    {
        SerializedObjectInfo info;
        std::size_t dataOffset;
        std::size_t dataSize;
    };
    struct TypeRecord
    {
        TypeTreeOwner tree;
        SerializedHash typeHash;
        SerializedHash scriptHash;
    };
    class WriterIDMapper final : public PersistentIDMapper
    {
    public:
        std::int32_t LocalFileAndPathIDToInstanceID(std::int32_t, std::int64_t) override
        {
            return 0;
        }
        LocalObjectIdentifier InstanceIDToLocalFileAndPathID(std::int32_t instanceID) override;
        std::map<InstanceID, LocalObjectIdentifier> m_Locations;
    };

    std::int32_t AddScriptObjectType(Object& object);
    bool WriteMetadata(dynamic_array<std::uint8_t>& output,
                       const std::vector<const PendingObject*>& ordered,
                       const std::vector<std::uint32_t>& byteStarts) const;

    SerializedFileWriterSettings m_Settings;
    std::map<std::int32_t, TypeRecord> m_Types;
    std::vector<PendingObject> m_Objects;
    std::set<std::int64_t> m_PathIDs;
    dynamic_array<std::uint8_t> m_ObjectData;
    std::vector<ScriptTypeReference> m_ScriptTypeReferences;
    std::vector<FileIdentifier> m_Externals;
    WriterIDMapper m_Mapper;
};
