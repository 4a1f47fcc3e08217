// Moving constant blobs through each transfer kind in the animation tests:
// the body transfers its fields into the given kind, whose blob allocator is
// the test's chained allocator; the converting reader opens a root node
// first, as the serialization system does for an object.
#pragma once

#include "Runtime/Animation/Kinevra/ChainedAllocator.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

inline dynamic_array<std::uint8_t> ToByteArray(const std::vector<std::uint8_t>& bytes)
{
    dynamic_array<std::uint8_t> array;
    array.assign(bytes.data(), bytes.data() + bytes.size());
    return array;
}

template <class Body> std::vector<std::uint8_t> WriteBlob(kinevra::memory::ChainedAllocator& allocator, Body&& body)
{
    dynamic_array<std::uint8_t> bytes;
    MemoryCacheWriter cache(bytes);
    BinaryWriter writer(kTransferNoFlags);
    writer.SetBlobAllocator(&allocator);
    EXPECT_TRUE(writer.BeginWriting(cache));
    body(writer);
    EXPECT_TRUE(writer.EndWriting());
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// False when the reader ran past the bytes, reported a read error, or left
// some unread.
template <class Reader, class Body>
bool ReadBlob(const std::vector<std::uint8_t>& bytes, kinevra::memory::ChainedAllocator& allocator, Body&& body)
{
    const dynamic_array<std::uint8_t> array = ToByteArray(bytes);
    MemoryCacheReader cache(array);
    Reader reader(Reader::IsSwapped() ? kTransferSwapEndianness : kTransferNoFlags, kMemDefault);
    reader.SetBlobAllocator(&allocator);
    reader.BeginReading(cache, 0, array.size());
    body(reader);
    const std::size_t end = reader.EndReading();
    return end == array.size() && !reader.GetWindow().IsOutOfBounds();
}

// The tree of the body's fields under a root "Base" of type "Holder".
template <class Body> TypeTree GenerateBlobTree(Body&& body)
{
    TypeTree tree;
    TypeTreeGenerator generator(tree, kTransferNoFlags);
    generator.TypeTreeAddNode("Base", "Holder", nullptr, kMetaFlagNone);
    body(generator);
    generator.TypeTreeEndNode();
    return tree;
}

// False when the reader reported a read error.
template <class Body>
bool ReadBlobConverting(const TypeTree& stored, const std::vector<std::uint8_t>& bytes,
                        kinevra::memory::ChainedAllocator& allocator, Body&& body, TransferFlags flags = kTransferNoFlags)
{
    const dynamic_array<std::uint8_t> array = ToByteArray(bytes);
    MemoryCacheReader cache(array);
    ConvertingReader reader(flags, kMemDefault);
    reader.SetBlobAllocator(&allocator);
    reader.BeginReading(cache, stored.Root(), 0, array.size());
    reader.ConvertingReadField("Base", "Holder", nullptr, 0);
    body(reader);
    reader.ConvertingReadEndField();
    reader.EndReading();
    return !reader.GetWindow().IsOutOfBounds();
}
