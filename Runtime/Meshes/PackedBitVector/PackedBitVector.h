// Bit-packed vectors: a count, a few parameters and a byte array in which
// every item takes the same number of bits, least significant bit first.
// Compressed meshes and compressed rotation curves store their numbers this
// way. Records read from files may lie about their counts and widths, so
// every unpack first checks that the bytes hold what the record claims.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>

// Quantised floats against a range.
struct PackedFloatVector
{
    std::uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<std::uint8_t> m_Data;
    std::uint8_t m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Unsigned integers with the bit length of the largest one.
struct PackedIntVector
{
    std::uint32_t m_NumItems = 0;
    dynamic_array<std::uint8_t> m_Data;
    std::uint8_t m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Unit quaternions in 32 bits each: a 3-bit tag naming the largest
// component and its sign, then the other three components.
struct PackedQuatVector
{
    std::uint32_t m_NumItems = 0;
    dynamic_array<std::uint8_t> m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

namespace PackedBitVector
{
// Packs chunkCount chunks of itemsPerChunk floats, the chunks chunkStride
// bytes apart. widen adds ceil(log2(range)) to bitSize.
void PackFloats(PackedFloatVector& vector, const float* data, int itemsPerChunk, int chunkStride, int chunkCount,
                int bitSize, bool widen);
// Writes chunkCount chunks (-1: all items) decoded from item firstItem on.
// False, writing nothing, when the record does not hold those items.
bool UnpackFloats(const PackedFloatVector& vector, float* out, int itemsPerChunk, int chunkStride, int firstItem,
                  int chunkCount);

void PackInts(PackedIntVector& vector, const std::uint32_t* values, std::uint32_t count);
void PackInts(PackedIntVector& vector, const std::uint16_t* values, std::uint32_t count);
// Writes m_NumItems values; false, writing nothing, on an inconsistent record.
bool UnpackInts(const PackedIntVector& vector, std::uint32_t* out);
bool UnpackInts(const PackedIntVector& vector, std::uint16_t* out);

// Each quaternion is four floats x, y, z, w.
void PackQuaternions(PackedQuatVector& vector, const float* quaternions, std::uint32_t count);
bool UnpackQuaternions(const PackedQuatVector& vector, float* out);

// Whether the bytes hold m_NumItems items of m_BitSize bits (at most 32).
bool IsConsistent(const PackedFloatVector& vector);
bool IsConsistent(const PackedIntVector& vector);
bool IsConsistent(const PackedQuatVector& vector);
} // namespace PackedBitVector
