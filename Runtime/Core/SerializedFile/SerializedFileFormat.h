// The records of the serialized file format shared by the reader (AssetFile)
// and the writer (SerializedFileWriter).
//
// Layout: a 20-byte big-endian header at the file's start offset (metadata
// size, file size, format version, data offset, endianness byte, 3 reserved
// bytes). Versions 9 to 15 put the metadata right after the header; older
// versions put it at the end of the file, led by the endianness byte. The
// metadata and the object data are in the file's byte order.
#pragma once

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"

#include <cstdint>
#include <memory>
#include <string>

constexpr std::uint32_t kSerializedFileHeaderSize = 20;
// Versions this engine reads; 1 is never valid.
constexpr std::uint32_t kNewestSerializedFileVersion = 15;
// Target platform number of the files this engine loads.
constexpr std::int32_t kSerializedFileTargetPlatform = 9;
// The engine version files without type trees must carry.
constexpr const char kSerializedFileEngineVersion[] = "7.4.2p3";
// Default memory label of objects created from a file.
constexpr MemoryLabel kSerializedObjectLabel = kMemBaseObject;

// AssetFile::InitializeRead options seen by the file itself.
enum : std::uint32_t
{
    kAssetFileAlwaysSet = 0x100,
    kAssetFileSwapHint = 0x200,
    kAssetFileBuiltinResources = 0x1000000,
};

// A 16-byte hash or GUID as four 32-bit words, each in the file's order.
struct SerializedHash
{
    std::uint32_t words[4] = {0, 0, 0, 0};
    bool operator==(const SerializedHash&) const = default;
};

struct TypeTreeDeleter
{
    void operator()(TypeTree* tree) const;
};
typedef std::unique_ptr<TypeTree, TypeTreeDeleter> TypeTreeOwner;
// A new tree (label TypeTree); null when the memory layer refused.
TypeTreeOwner NewTypeTree();

// Layout states of a type record.
enum : int
{
    kLayoutNotCompared = -1,
    kLayoutEqual = 0,
    kLayoutDiffers = 1,
};

struct SerializedType
{
    SerializedHash scriptHash;
    SerializedHash typeHash;
    TypeTreeOwner typeTree;
    int layoutState = kLayoutNotCompared;
};

struct SerializedObjectInfo
{
    std::int64_t pathID = 0;
    // From the file's start offset (the data offset already added).
    std::uint32_t byteStart = 0;
    std::uint32_t byteSize = 0;
    std::uint32_t typeID = 0;
    std::int16_t classID = 0;
    std::int16_t scriptTypeIndex = -1;
    std::uint8_t flags = 0;
};

struct ScriptTypeReference
{
    // 0 this file, n the n-th external file.
    std::int32_t fileIndex = -1;
    std::int64_t pathID = 0;
    bool operator==(const ScriptTypeReference&) const = default;
};

struct FileIdentifier
{
    std::string path;
    std::int32_t type = 0;
    SerializedHash guid;
};
