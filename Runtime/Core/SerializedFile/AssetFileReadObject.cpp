// Reading one object out of an opened serialized file: the transfer kind is
// chosen from the file's byte order and from whether the stored type tree
// equals the class's own; the bytes consumed are checked against the stored
// size.
#include "Runtime/Core/SerializedFile/AssetFile.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/SerializedFile/LoadedObjectHooks.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

namespace
{
// 0x3F sets the low six bits; ReadObject applies it to objects from built-in resource files.
constexpr int kAllHideFlags = 0x3F;
constexpr int kThreadedLoadMode = 1;
} // namespace

// Settles the type's layout state if it is still open, then reads the bytes with exactly one of
// three readers: converting, swapped or native. An absent pathID or a missing cache reader returns
// early with *converted false, *storedTree untouched and the object unchanged.
void AssetFile::ReadObject(std::int64_t pathID, int mode, bool persistent,
                           const TypeTree** storedTree, bool* converted, Object& object)
{
    if (converted != nullptr)
        *converted = false;
    const SerializedObjectInfo* info = FindObject(pathID);
    if (info == nullptr || m_CacheReader == nullptr)
        return;
    // Taken by reference because the layoutState written below has to stay in the map for later
    // objects of the type.
    SerializedType& type = m_Types[static_cast<std::int32_t>(info->typeID)];

    // The first object of a type decides for every later one.
    if (m_TypeTreesEnabled && object.GetClassID() == static_cast<std::int32_t>(info->typeID) &&
        type.layoutState == kLayoutNotCompared)
    {
        // A type without a stored tree is marked as differing, yet still takes a plain reader
        // below, because conversion also requires the tree itself.
        TypeTree generated;
        GenerateTypeTree(object, generated, m_Options | kTransferCompareLayout);
        type.layoutState =
            type.typeTree != nullptr && AreTypeTreesEqual(type.typeTree->Root(), generated.Root())
                ? kLayoutEqual
                : kLayoutDiffers;
    }

    object.SetPersistent(persistent);
    // The caller's swap hint is not the file's byte order: only the file's
    // endianness byte decides whether stored values are swapped.
    TransferFlags flags = (m_Options & ~kTransferSwapEndianness) | kTransferFileReferences;
    if (m_Swapped)
        flags |= kTransferSwapEndianness;
    if (mode == kThreadedLoadMode)
        flags |= kTransferThreadedLoad;
    // byteStart counts from the file's own start, not the stream's: with m_StartOffset 4096 and
    // byteStart 256, reading begins at 4352.
    const std::size_t start = static_cast<std::size_t>(m_StartOffset) + info->byteStart;
    const std::size_t size = info->byteSize;
    const int classID = object.GetClassID();

    // A layout that was not compared, for example because the object's class differs from typeID,
    // also converts when a stored tree exists. Only a proven match allows the direct read.
    if (type.typeTree != nullptr && type.layoutState != kLayoutEqual)
    {
        ConvertingReader reader(flags, object.GetMemoryLabel());
        reader.BeginReading(*m_CacheReader, type.typeTree->Root(), start, size);
        // A differing stored tree may not supply every field of the class, so the object starts
        // from its reset state. The direct readers below do without this.
        object.Reset();
        TransferObjectConverting(object, reader);
        const std::size_t consumed = reader.EndReading() - start;
        // Only an overrun is reported here: for a size of 120, consuming 112 passes and 124 is
        // reported. The direct readers demand an exact match.
        if (consumed > size)
            ReportSerializationLayoutMismatch(classID, static_cast<int>(size),
                                              static_cast<int>(consumed), object);
        if (converted != nullptr)
            *converted = true;
    }
    else if (m_Swapped)
    {
        // Reached with an equal layout or with no stored tree at all; in the second case the size
        // check is the only layout check made here.
        SwappedBinaryReader reader(flags, object.GetMemoryLabel());
        reader.BeginReading(*m_CacheReader, start, size);
        object.Transfer(reader);
        const std::size_t consumed = reader.EndReading() - start;
        if (consumed != size)
            ReportSerializationLayoutMismatch(classID, static_cast<int>(size),
                                              static_cast<int>(consumed), object);
    }
    else
    {
        BinaryReader reader(flags, object.GetMemoryLabel());
        // Of the three readers only this one is given the file's resource images, as a pointer to
        // the member.
        reader.SetResourceImages(&m_ResourceImages);
        reader.BeginReading(*m_CacheReader, start, size);
        object.Transfer(reader);
        const std::size_t consumed = reader.EndReading() - start;
        // A mismatch is only reported; the object keeps what was read and the method carries on.
        if (consumed != size)
            ReportSerializationLayoutMismatch(classID, static_cast<int>(size),
                                              static_cast<int>(consumed), object);
    }

    // The type record keeps ownership of the tree; the caller gets null when the type has none.
    if (storedTree != nullptr)
        *storedTree = type.typeTree.get();
    // Done after the transfer, so nothing the read stores can replace these flags.
    if ((m_Options & kAssetFileBuiltinResources) != 0)
        object.SetHideFlags(kAllHideFlags);
}

void ReportSerializationLayoutMismatch(int classID, int expectedBytes, int bytesRead,
                                       Object& object)
{
    std::string message;
    if (classID == kScriptComponentClassID)
    {
        // This text stays when no name hook is installed or the hook returns false.
        std::string name = "script unknown or not yet loaded";
        char scriptName[512];
        const LoadedObjectHooks& hooks = GetLoadedObjectHooks();
        if (hooks.scriptClassName != nullptr &&
            hooks.scriptClassName(object, scriptName, sizeof(scriptName)))
            name = FormatString("probably %s?", scriptName);
        message = FormatString(
            "A script behaviour (%s) has a different serialization layout when loading. (Read %d "
            "bytes but expected %d bytes)\nDid you #ifdef ORVIX_EDITOR a section of your "
            "serialized properties in any of your scripts?",
            name.c_str(), bytesRead, expectedBytes);
    }
    else
    {
        message = FormatString(
            "Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d "
            "bytes)",
            ClassIDToString(classID), bytesRead, expectedBytes);
    }
    ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, 0);
}
