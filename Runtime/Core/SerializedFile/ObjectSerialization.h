// Whole-object serialization: a class's type tree from its Transfer routine,
// objects written to and read from memory streams, copying one object's
// serialized state into another, and the set of objects reachable through
// strong references. Main thread (or the loading thread for GenerateTypeTree
// and the reads of AssetFile::ReadObject).
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Transfer/Kinds/GenerateIDFunctor.h"
#include "Runtime/Core/Transfer/TransferFlags.h"
#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>
#include <set>

class Object;
class TypeTree;
class ConvertingReader;
class TypeTreeGenerator;

// The root node every object's tree starts with.
constexpr const char kObjectRootName[] = "Base";

// Resets tree and describes the object: root "Base" of the class's name, then
// Object's TypeTreeGenerator operation. Byte offsets count from the object's
// start over its class's registered size.
void GenerateTypeTree(Object& object, TypeTree& tree, TransferFlags flags);
// The object's ConvertingReader operation inside its root field.
void TransferObjectConverting(Object& object, ConvertingReader& reader);

// Clears the array and writes the object with its BinaryWriter operation.
// "Error while writing serialized data." when the stream cannot complete.
void WriteObjectToMemory(Object& object, dynamic_array<std::uint8_t>& bytes, TransferFlags flags);
// Reads the object with its BinaryReader operation from the array; "Error
// while reading serialized data." when the read went past the array.
void ReadObjectFromMemory(Object& object, const dynamic_array<std::uint8_t>& bytes,
                          TransferFlags flags);
// Copies the source's serialized state into destination (flags 0x4000), then
// calls its OnAfterLoad (4). Different classes, or script objects of
// different layouts, report "Source and Destination Types do not match" and
// change nothing.
void CopySerialized(Object& source, Object& destination);

// Collects, into the caller's set, every object reachable from a reference
// marked kMetaFlagStrongReference or from a script's object field
// (kMetaFlagScriptField), loading objects as needed; the collector
// walks iteratively, so long chains do not deepen the stack.
class IDCollectorFunctor final : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<InstanceID>& collected) : m_Collected(collected) {}
    // The same instance ID, after collecting its object when the reference
    // is strong.
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags metaFlags) override;

private:
    std::set<InstanceID>& m_Collected;
    dynamic_array<Object*> m_Pending{kMemTempAlloc};
    bool m_Walking = false;
};

// The object itself and everything it strongly references, transitively.
void CollectReferencedObjects(Object& object, std::set<InstanceID>& collected);
