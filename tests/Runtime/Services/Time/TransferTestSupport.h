// Reading and writing a manager through each transfer kind, for the tests of
// the time and input managers' serialized forms.
#pragma once

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

inline dynamic_array<std::uint8_t> ToArray(const std::vector<std::uint8_t>& bytes)
{
    dynamic_array<std::uint8_t> array;
    array.assign(bytes.data(), bytes.data() + bytes.size());
    return array;
}

inline std::vector<std::uint8_t> Written(Object& object)
{
    dynamic_array<std::uint8_t> bytes;
    WriteObjectToMemory(object, bytes, kTransferNoFlags);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Reads with the plain reader; false when it ran past the bytes.
inline bool ReadPlain(Object& object, const std::vector<std::uint8_t>& bytes)
{
    const dynamic_array<std::uint8_t> array = ToArray(bytes);
    MemoryCacheReader cache(array);
    BinaryReader reader(kTransferNoFlags, object.GetMemoryLabel());
    reader.BeginReading(cache, 0, array.size());
    object.Transfer(reader);
    const std::size_t end = reader.EndReading();
    return end == array.size() && !reader.GetWindow().IsOutOfBounds();
}

inline bool ReadSwapped(Object& object, const std::vector<std::uint8_t>& bytes)
{
    const dynamic_array<std::uint8_t> array = ToArray(bytes);
    MemoryCacheReader cache(array);
    SwappedBinaryReader reader(kTransferSwapEndianness, object.GetMemoryLabel());
    reader.BeginReading(cache, 0, array.size());
    object.Transfer(reader);
    const std::size_t end = reader.EndReading();
    return end == array.size() && !reader.GetWindow().IsOutOfBounds();
}

// Reads against a stored type tree that may differ from the class's own
// (kTransferSwapEndianness in flags for data in the other byte order).
inline void ReadConverting(Object& object, const TypeTree& storedTree,
                           const std::vector<std::uint8_t>& bytes,
                           TransferFlags flags = kTransferNoFlags)
{
    const dynamic_array<std::uint8_t> array = ToArray(bytes);
    MemoryCacheReader cache(array);
    ConvertingReader reader(flags, object.GetMemoryLabel());
    reader.BeginReading(cache, storedTree.Root(), 0, array.size());
    TransferObjectConverting(object, reader);
    reader.EndReading();
}

// After a read, as the loader does.
inline void FinishLoad(Object& object)
{
    object.CheckConsistency();
    object.OnAfterLoad(kAfterLoadDefault);
}
