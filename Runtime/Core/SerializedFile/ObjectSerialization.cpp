/*
 * Runs an object's own Transfer routine with different transfer objects, so one description of its
 * fields yields a type tree, a byte stream, a read or a walk over references. CopySerialized joins
 * these: it compares layouts where the class alone does not settle them, writes the source to a
 * temporary array and reads that back into the destination. CollectReferencedObjects starts
 * IDCollectorFunctor on one object, and the functor then feeds itself through the references each
 * Transfer reports.
 */
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"

namespace
{
} // namespace

void GenerateTypeTree(Object& object, TypeTree& tree, TransferFlags flags)
{
    tree.Reset();
    TypeTreeGenerator generator(tree, flags);
    const int classID = object.GetClassID();
    const ClassInfo* info = FindClassInfo(classID);
    // A class that is not registered gets a range of size 0.
    generator.SetObjectRange(&object, info != nullptr ? info->size : 0);
    // A script component's managed instance is the second range, which the
    // component sets when it has one.
    if (classID == kScriptComponentClassID)
        generator.SetSecondRange(nullptr, 0);
    generator.TypeTreeAddNode(kObjectRootName, ClassIDToString(classID), &object, kMetaFlagNone);
    object.Transfer(generator);
    generator.TypeTreeEndNode();
}

// Enters the same root field that GenerateTypeTree puts around an object, so the object's own
// fields are looked up beneath it.
void TransferObjectConverting(Object& object, ConvertingReader& reader)
{
    reader.ConvertingReadField(kObjectRootName, ClassIDToString(object.GetClassID()), nullptr, 0);
    object.Transfer(reader);
    reader.ConvertingReadEndField();
}

void WriteObjectToMemory(Object& object, dynamic_array<std::uint8_t>& bytes, TransferFlags flags)
{
    bytes.clear();
    MemoryCacheWriter cache(bytes);
    BinaryWriter writer(flags);
    writer.SetTargetPlatform(-2);
    bool ok = writer.BeginWriting(cache);
    std::size_t written = 0;
    if (ok)
    {
        object.Transfer(writer);
        // Completing the window resets its position: read it first.
        written = writer.GetPosition();
        ok = writer.EndWriting();
    }
    // The writer's position must equal the array's length; a difference means bytes were lost or
    // left over even if the stream ended well.
    if (!ok || written != bytes.size())
        ReportLogMessage("Error while writing serialized data.", 0, "", __LINE__, kLogModeError, 0);
}

void ReadObjectFromMemory(Object& object, const dynamic_array<std::uint8_t>& bytes,
                          TransferFlags flags)
{
    MemoryCacheReader cache(bytes);
    BinaryReader reader(flags, object.GetMemoryLabel());
    reader.BeginReading(cache, 0, bytes.size());
    object.Transfer(reader);
    const std::size_t end = reader.EndReading();
    if (end > bytes.size() || reader.GetWindow().IsOutOfBounds())
        ReportLogMessage("Error while reading serialized data.", 0, "", __LINE__, kLogModeError, 0);
}

void CopySerialized(Object& source, Object& destination)
{
    bool matches = source.GetClassID() == destination.GetClassID();
    // Script objects share a class ID while their fields depend on the script, so equal class IDs
    // are not enough and the full trees are compared.
    if (matches && source.IsScriptObject())
    {
        TypeTree sourceTree;
        TypeTree destinationTree;
        GenerateTypeTree(source, sourceTree, kTransferCopySerialized);
        GenerateTypeTree(destination, destinationTree, kTransferCopySerialized);
        matches = AreTypeTreesEqual(sourceTree.Root(), destinationTree.Root());
    }
    if (!matches)
    {
        ReportLogMessage("Source and Destination Types do not match", 0, "", __LINE__,
                         kLogModeError, 0);
        return;
    }
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(source, bytes, kTransferCopySerialized);
    // The bytes carry no field names, so this read relies on the layout check above: both sides
    // must transfer the same fields in the same order.
    ReadObjectFromMemory(destination, bytes, kTransferCopySerialized);
    destination.OnAfterLoad(kAfterLoadCreatedAtRuntime);
}

std::int32_t IDCollectorFunctor::GenerateInstanceID(std::int32_t instanceID,
                                                    TransferMetaFlags metaFlags)
{
    // A script's object fields keep their targets as a native strong
    // reference does: they carry the script-field flag instead.
    if ((metaFlags & (kMetaFlagStrongReference | kMetaFlagScriptField)) == 0)
        return instanceID;
    Object* object = DereferencePPtr(instanceID);
    if (object == nullptr)
        return instanceID;
    // Entering the ID before the walk ends cycles: if A refers to B and B to A, the second visit
    // to A finds its ID and stops. An ID already in the caller's set is likewise not walked.
    if (!m_Collected.insert(instanceID).second)
        return instanceID;
    m_Pending.push_back(object);
    // The outermost call walks everything found on the way; nested calls
    // (from inside a walk) only queue.
    if (m_Walking)
        return instanceID;
    m_Walking = true;
    while (!m_Pending.empty())
    {
        Object* next = m_Pending.back();
        // Removed before the transfer, because references found in it are pushed onto the same
        // array.
        m_Pending.pop_back();
        PPtrRemapper remapper(kTransferNoFlags, *this, false);
        next->Transfer(remapper);
    }
    m_Walking = false;
    return instanceID;
}

void CollectReferencedObjects(Object& object, std::set<InstanceID>& collected)
{
    IDCollectorFunctor functor(collected);
    // The strong flag gets the starting object past the filter, so it is collected like everything
    // it refers to.
    functor.GenerateInstanceID(object.GetInstanceID(), kMetaFlagStrongReference);
}
