// Stored script-component data as older files hold it: a record written by
// the core writer under a type tree made from it, then read into a script
// instance's fields through the converting reader, the way a script
// component's stored fields are read.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/Kinds/BinaryWriter.h"
#include "Runtime/Core/Transfer/Kinds/Converters.h"
#include "Runtime/Core/Transfer/Kinds/ConvertingReader.h"
#include "Runtime/Core/Transfer/Kinds/TypeTreeGenerator.h"
#include "Runtime/Core/Transfer/PersistentIDMapper.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/ConvertingReadCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/TypeTreeCommands.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace UIStoredRecords
{
// A selectable's stored fields (TypeTreeListing.h) with every former name,
// which the stored trees of the controls begin with.
inline constexpr const char* kStoredSelectableTree = R"(
m_Navigation|navigation NavigationSettings 52 0x800
  m_Mode|mode int 4 0x800
  m_SelectOnUp|selectOnUp PPtr<$Selectable> 12 0x800
    m_FileID int 4 0x801
    m_PathID SInt64 8 0x801
  m_SelectOnDown|selectOnDown PPtr<$Selectable> 12 0x800
    m_FileID int 4 0x801
    m_PathID SInt64 8 0x801
  m_SelectOnLeft|selectOnLeft PPtr<$Selectable> 12 0x800
    m_FileID int 4 0x801
    m_PathID SInt64 8 0x801
  m_SelectOnRight|selectOnRight PPtr<$Selectable> 12 0x800
    m_FileID int 4 0x801
    m_PathID SInt64 8 0x801
m_Transition|transition int 4 0x800
m_Colors|colors TransitionColors 72 0x800
  m_NormalColor|normalColor ColorRGBA 16 0x200800
    r float 4 0x200801
    g float 4 0x200801
    b float 4 0x200801
    a float 4 0x200801
  m_HighlightedColor|m_SelectedColor|highlightedColor ColorRGBA 16 0x200800
    r float 4 0x200801
    g float 4 0x200801
    b float 4 0x200801
    a float 4 0x200801
  m_PressedColor|pressedColor ColorRGBA 16 0x200800
    r float 4 0x200801
    g float 4 0x200801
    b float 4 0x200801
    a float 4 0x200801
  m_DisabledColor|disabledColor ColorRGBA 16 0x200800
    r float 4 0x200801
    g float 4 0x200801
    b float 4 0x200801
    a float 4 0x200801
  m_TintMultiplier float 4 0x800
  m_FadeDuration|fadeDuration float 4 0x800
m_SpriteState|spriteState TransitionSprites 36 0x800
  m_HighlightedSprite|m_SelectedSprite|highlightedSprite PPtr<$Sprite> 12 0x800
    m_FileID int 4 0x801
    m_PathID SInt64 8 0x801
  m_PressedSprite|pressedSprite PPtr<$Sprite> 12 0x800
    m_FileID int 4 0x801
    m_PathID SInt64 8 0x801
  m_DisabledSprite|disabledSprite PPtr<$Sprite> 12 0x800
    m_FileID int 4 0x801
    m_PathID SInt64 8 0x801
m_AnimationTriggers|animationTriggers TransitionTriggers -1 0x8800
  m_NormalTrigger|normalTrigger string -1 0x8800
    Array Array -1 0x4801 array
      size int 4 0x801
      data char 1 0x801
  m_HighlightedTrigger|m_SelectedTrigger|highlightedTrigger string -1 0x8800
    Array Array -1 0x4801 array
      size int 4 0x801
      data char 1 0x801
  m_PressedTrigger|pressedTrigger string -1 0x8800
    Array Array -1 0x4801 array
      size int 4 0x801
      data char 1 0x801
  m_DisabledTrigger|disabledTrigger string -1 0x8800
    Array Array -1 0x4801 array
      size int 4 0x801
      data char 1 0x801
m_Interactable UInt8 1 0x4900
m_TargetGraphic|highlightGraphic|m_HighlightGraphic PPtr<$Graphic> 12 0x800
  m_FileID int 4 0x801
  m_PathID SInt64 8 0x801
)";

// What a stored event holds below its own node: the saved calls with every
// former name, and its type name.
inline constexpr const char* kStoredEventBody = R"(
  m_SavedGroup|m_PersistentListeners SavedListenerGroup -1 0x8800
    m_Calls|m_Listeners SavedListenerCall -1 0x8800
      Array Array -1 0x8800 array
        size int 4 0x800
        data Generic Mono -1 0x8800
          m_Target|instance PPtr<$Object> 12 0x800
            m_FileID int 4 0x801
            m_PathID SInt64 8 0x801
          m_MethodName|methodName string -1 0x8800
            Array Array -1 0x4801 array
              size int 4 0x801
              data char 1 0x801
          m_Mode|mode int 4 0x800
          m_Arguments|arguments ListenerArguments -1 0x8800
            m_ObjectArgument|objectArgument PPtr<$Object> 12 0x800
              m_FileID int 4 0x801
              m_PathID SInt64 8 0x801
            m_ObjectArgumentTypeName|objectArgumentAssemblyTypeName string -1 0x8800
              Array Array -1 0x4801 array
                size int 4 0x801
                data char 1 0x801
            m_IntArgument|intArgument int 4 0x800
            m_FloatArgument|floatArgument float 4 0x800
            m_StringArgument|stringArgument string -1 0x8800
              Array Array -1 0x4801 array
                size int 4 0x801
                data char 1 0x801
            m_BoolArgument UInt8 1 0x4900
          m_CallState|m_Enabled|enabled int 4 0x800
  m_TypeName string -1 0x8800
    Array Array -1 0x4801 array
      size int 4 0x801
      data char 1 0x801
)";

// The converters the reader needs, registered once.
inline void RegisterConverters()
{
    if (GetConverterCount() == 0)
        RegisterDefaultConverters();
}

// Reads a script component's stored bytes under the stored tree into the
// instance's script fields; how far the reader got.
inline std::size_t ReadScriptFields(dynamic_array<std::uint8_t>& bytes, const TypeTree& tree,
                                    TransferFlags flags, PersistentIDMapper* mapper,
                                    System::Object* instance, ScriptClass* klass)
{
    MemoryCacheReader cacheReader(bytes);
    ConvertingReader reader(flags, kMemTempAlloc, mapper);
    reader.BeginReading(cacheReader, tree.Root(), 0, bytes.size());
    reader.ConvertingReadField("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptFields(reader, instance, klass, nullptr);
    reader.ConvertingReadEndField();
    return reader.EndReading();
}

// A fixture's bytes read that way, file references through the mapper.
inline std::size_t ReadStoredBytes(const std::vector<std::uint8_t>& bytes, const TypeTree& tree,
                                   PersistentIDMapper& mapper, System::Object* instance,
                                   ScriptClass* klass)
{
    dynamic_array<std::uint8_t> stream(kMemTempAlloc);
    stream.assign(bytes.data(), bytes.data() + bytes.size());
    return ReadScriptFields(stream, tree, kTransferFileReferences, &mapper, instance, klass);
}

// The tree the instance's script fields are stored under, inside a "Base"
// node.
inline TypeTree GeneratedScriptTree(System::Object* instance, ScriptClass* klass)
{
    TypeTree tree;
    TypeTreeGenerator generator(tree, kTransferNoFlags);
    generator.TypeTreeAddNode("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
    TransferScriptFields(generator, instance, klass, nullptr);
    generator.TypeTreeEndNode();
    return tree;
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

    ReadScriptFields(bytes, tree, kTransferNoFlags, nullptr, instance, klass);
}

template <class Stored, class Target> void ReadStoredRecord(Stored& stored, Target* instance)
{
    ReadStoredRecordAs(stored, instance, ScriptClassOf<Target>());
}

// File 1: path 2 + i is the i-th object.
class ListedObjectIDMapper : public PersistentIDMapper
{
public:
    explicit ListedObjectIDMapper(std::vector<InstanceID> objects) : m_Objects(std::move(objects))
    {
    }
    std::int32_t LocalFileAndPathIDToInstanceID(std::int32_t fileID, std::int64_t pathID) override
    {
        const std::int64_t index = pathID - 2;
        if (fileID != 1 || index < 0 || index >= static_cast<std::int64_t>(m_Objects.size()))
            return kInstanceIDNone;
        return m_Objects[static_cast<std::size_t>(index)];
    }
    LocalObjectIdentifier InstanceIDToLocalFileAndPathID(std::int32_t instanceID) override
    {
        for (std::size_t i = 0; i < m_Objects.size(); ++i)
        {
            if (m_Objects[i] == instanceID)
                return {1, static_cast<std::int64_t>(i) + 2};
        }
        return LocalObjectIdentifier();
    }

private:
    std::vector<InstanceID> m_Objects;
};

template <class T> InstanceID NativeID(T* object)
{
    return static_cast<::Object*>(object->GetCachedPtr())->GetInstanceID();
}
} // namespace UIStoredRecords
