// Test-side tools over the transfer kinds: write an object's fields, read them
// back with each reader, and generate its type tree.
#pragma once

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "tests/Runtime/Core/Support/SerializationTestSupport.h"

#include <algorithm>
#include <cstring>

// The bytes BinaryWriter produces for an object's fields.
inline std::vector<std::uint8_t> WriteObject(Object& object, TransferFlags flags = kTransferNoFlags)
{
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(bytes);
    BinaryWriter writer(flags);
    EXPECT_TRUE(writer.BeginWriting(cache));
    object.Transfer(writer);
    EXPECT_TRUE(writer.EndWriting());
    return ToVector(bytes);
}

// Reads an object's fields with a native or swapped reader; the window's
// final position.
template <class Reader>
std::size_t ReadObject(Object& object, const std::vector<std::uint8_t>& stored,
                       TransferFlags flags = kTransferNoFlags)
{
    const dynamic_array<std::uint8_t> bytes = ToByteArray(stored);
    MemoryCacheReader cache(bytes);
    Reader reader(flags, kMemTempAlloc);
    reader.BeginReading(cache, 0, bytes.size());
    object.Transfer(reader);
    return reader.EndReading();
}

// The bytes BinaryWriter produces for value (as the field "Base").
template <class T>
std::vector<std::uint8_t> WriteValue(T& value, TransferFlags flags = kTransferNoFlags,
                                     PersistentIDMapper* mapper = nullptr)
{
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(bytes);
    BinaryWriter writer(flags, mapper);
    EXPECT_TRUE(writer.BeginWriting(cache));
    writer.Transfer(value, "Base");
    EXPECT_TRUE(writer.EndWriting());
    return ToVector(bytes);
}

// Reads value with a native or swapped reader; the window's final position.
template <class Reader, class T>
std::size_t ReadValue(const std::vector<std::uint8_t>& stored, T& value,
                      TransferFlags flags = kTransferNoFlags, PersistentIDMapper* mapper = nullptr)
{
    const dynamic_array<std::uint8_t> bytes = ToByteArray(stored);
    MemoryCacheReader cache(bytes);
    Reader reader(flags, kMemTempAlloc, mapper);
    reader.BeginReading(cache, 0, bytes.size());
    reader.Transfer(value, "Base");
    return reader.EndReading();
}

// Reads value through the converting reader against a stored tree.
template <class T>
std::size_t ReadConverting(const std::vector<std::uint8_t>& stored, const TypeTree& storedTree,
                           T& value, TransferFlags flags = kTransferNoFlags,
                           PersistentIDMapper* mapper = nullptr)
{
    const dynamic_array<std::uint8_t> bytes = ToByteArray(stored);
    MemoryCacheReader cache(bytes);
    ConvertingReader reader(flags, kMemTempAlloc, mapper);
    reader.BeginReading(cache, storedTree.Root(), 0, bytes.size());
    reader.Transfer(value, "Base");
    return reader.EndReading();
}

template <class T> TypeTree GenerateTree(T& value, TransferFlags flags = kTransferNoFlags)
{
    TypeTree tree;
    TypeTreeGenerator generator(tree, flags);
    generator.Transfer(value, "Base");
    return tree;
}

// Reverses every stored value of 2, 4 or 8 bytes as the stored tree lays
// them out: an independent model of a big-endian writer, to check the
// swapping readers against. A packed colour ("rgba") is four bytes, not a
// number: it keeps its byte order.
// A lone packed colour keeps its byte order; a gradient's key words swap
// like every other word.
inline std::size_t SwapStoredBytes(TypeTreeCursor node, std::vector<std::uint8_t>& bytes,
                                   std::size_t position, bool insideGradient = false)
{
    const TypeTreeNode& stored = node.GetNode();
    insideGradient = insideGradient || std::strcmp(node.Type(), "GradientNEW") == 0;
    if (stored.m_IsArray != 0)
    {
        std::uint32_t count = 0;
        std::memcpy(&count, bytes.data() + position, 4);
        std::reverse(bytes.begin() + position, bytes.begin() + position + 4);
        position += 4;
        const TypeTreeCursor element = node.Children().Next();
        for (std::uint32_t i = 0; i < count; ++i)
            position = SwapStoredBytes(element, bytes, position, insideGradient);
    }
    else if (node.Children().IsNull())
    {
        const std::size_t size = static_cast<std::size_t>(stored.m_ByteSize);
        const bool packedColor = std::strcmp(node.Name(), "rgba") == 0 && !insideGradient;
        if ((size == 2 || size == 4 || size == 8) && !packedColor)
            std::reverse(bytes.begin() + position, bytes.begin() + position + size);
        position += size;
    }
    else
    {
        for (TypeTreeCursor child = node.Children(); child; child = child.Next())
            position = SwapStoredBytes(child, bytes, position, insideGradient);
    }
    if ((stored.m_MetaFlag & kMetaFlagAlignBytes) != 0)
        position = (position + 3) & ~std::size_t(3);
    return position;
}

inline std::vector<std::uint8_t> SwappedCopy(const TypeTree& tree, std::vector<std::uint8_t> bytes)
{
    EXPECT_EQ(bytes.size(), SwapStoredBytes(tree.Root(), bytes, 0));
    return bytes;
}
