// Stored script-component data as older files hold it: a record written by
// the core writer under a type tree made from it, then read into a script
// instance's fields through the converting reader, the way a script
// component's stored fields are read.
#pragma once

#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/Kinds/BinaryWriter.h"
#include "Runtime/Core/Transfer/Kinds/Converters.h"
#include "Runtime/Core/Transfer/Kinds/ConvertingReader.h"
#include "Runtime/Core/Transfer/Kinds/TypeTreeGenerator.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/ConvertingReadCommands.h"

#include <gtest/gtest.h>

namespace UIStoredRecords
{
// The converters the reader needs, registered once.
inline void RegisterConverters()
{
    if (GetConverterCount() == 0)
        RegisterDefaultConverters();
}

// Writes the record inside a "Base" node, as a script component's data is
// stored, and reads it back into the instance's script fields as the class
// has them (a boxed value record is read as its value type).
template <class Stored>
void ReadStoredRecordAs(Stored& stored, System::Object* instance, ScriptClass* klass)
{
    TypeTree tree;
    TypeTreeGenerator generator(tree, kTransferNoFlags);
    generator.TypeTreeAddNode("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
    stored.Transfer(generator);
    generator.TypeTreeEndNode();

    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacheWriter(bytes);
    BinaryWriter writer(kTransferNoFlags);
    ASSERT_TRUE(writer.BeginWriting(cacheWriter));
    stored.Transfer(writer);
    ASSERT_TRUE(writer.EndWriting());

    MemoryCacheReader cacheReader(bytes);
    ConvertingReader reader(kTransferNoFlags, kMemTempAlloc);
    reader.BeginReading(cacheReader, tree.Root(), 0, bytes.size());
    reader.ConvertingReadField("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptFields(reader, instance, klass, nullptr);
    reader.ConvertingReadEndField();
    reader.EndReading();
}

template <class Stored, class Target> void ReadStoredRecord(Stored& stored, Target* instance)
{
    ReadStoredRecordAs(stored, instance, ScriptClassOf<Target>());
}
} // namespace UIStoredRecords
