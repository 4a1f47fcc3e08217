/*
 * Packs floats, unsigned integers and unit quaternions into tight bit streams and unpacks them
 * again. Each pack function picks a bit width, sizes and zeroes the byte array, then appends codes
 * through BitWriter. Each unpack function first asks IsConsistent whether the bytes suffice, then
 * reads the codes back through BitReader in the same order with the same widths. Pack and unpack
 * are therefore pairs: a change to a width, an order or a rounding rule on one side needs its
 * match on the other.
 */
#include "Runtime/Meshes/PackedBitVector/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Appends items of up to 32 bits to a zeroed byte array, at most 8 bits a step.
class BitWriter
{
public:
    explicit BitWriter(std::uint8_t* data) : m_Data(data) {}
    // Fills the current byte from its lowest free bit and carries the rest into the next. With 6
    // bits already used, writing 22 (10110) in 5 bits puts the low 10 on top of byte 0 and the
    // remaining 101 at the bottom of byte 1. Bits are OR-ed in, which is why the array must start
    // zeroed.
    void Write(std::uint32_t value, int bits)
    {
        while (bits > 0)
        {
            const int inByte = static_cast<int>(m_Bit & 7);
            const int take = std::min(8 - inByte, bits);
            const std::uint32_t part = value & ((1u << take) - 1u);
            m_Data[m_Bit >> 3] |= static_cast<std::uint8_t>(part << inByte);
            value = take < 32 ? value >> take : 0;
            bits -= take;
            m_Bit += static_cast<std::uint64_t>(take);
        }
    }

private:
    std::uint8_t* m_Data;
    std::uint64_t m_Bit = 0;
};

class BitReader
{
public:
    BitReader(const std::uint8_t* data, std::uint64_t firstBit) : m_Data(data), m_Bit(firstBit) {}
    // Mirrors BitWriter::Write: in the same example it takes 2 from byte 0, then 5 from byte 1
    // shifted up by 2, giving 2 + 20 = 22. It has no bounds check; callers test the record
    // beforehand.
    std::uint32_t Read(int bits)
    {
        std::uint32_t value = 0;
        int done = 0;
        while (done < bits)
        {
            const int inByte = static_cast<int>(m_Bit & 7);
            const int take = std::min(8 - inByte, bits - done);
            const std::uint32_t part = (static_cast<std::uint32_t>(m_Data[m_Bit >> 3]) >> inByte) & ((1u << take) - 1u);
            value |= part << done;
            done += take;
            m_Bit += static_cast<std::uint64_t>(take);
        }
        return value;
    }

private:
    const std::uint8_t* m_Data;
    std::uint64_t m_Bit;
};

// Rounds up to whole bytes: 10 items of 3 bits are 30 bits, so 4 bytes. The 64-bit product can't
// overflow for a 32-bit count and a width up to 32.
std::uint64_t ByteCount(std::uint64_t count, int bits)
{
    return (count * static_cast<std::uint64_t>(bits) + 7) / 8;
}

// Extra bytes are accepted; too few, or a width above 32, are not.
bool HoldsItems(const dynamic_array<std::uint8_t>& data, std::uint64_t items, int bits)
{
    return bits >= 0 && bits <= 32 && ByteCount(items, bits) <= data.size();
}

// Largest code of b bits as a double (2^32 - 1 for 32 bits).
double MaxCode(int bits)
{
    // The 64-bit shift is needed because shifting a 32-bit 1 by 32 is undefined.
    return static_cast<double>((std::uint64_t(1) << bits) - 1);
}

template <class T> void PackIntegers(PackedIntVector& vector, const T* values, std::uint32_t count)
{
    std::uint32_t largest = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        largest = std::max<std::uint32_t>(largest, values[i]);
    int bits = 0;
    // Finds the bit length of the largest value: 5 gives 3, since 5 >> 3 is the first shift to
    // reach zero. If all values are 0, the width is 0 and the record holds a count but no bytes.
    while (bits < 32 && (largest >> bits) != 0)
        ++bits;
    vector.m_NumItems = count;
    vector.m_BitSize = static_cast<std::uint8_t>(bits);
    vector.m_Data.clear();
    vector.m_Data.resize(static_cast<std::size_t>(ByteCount(count, bits)), 0);
    if (bits == 0)
        return;
    BitWriter writer(vector.m_Data.data());
    for (std::uint32_t i = 0; i < count; ++i)
        writer.Write(values[i], bits);
}

template <class T> bool UnpackIntegers(const PackedIntVector& vector, T* out)
{
    if (!PackedBitVector::IsConsistent(vector))
        return false;
    const int bits = vector.m_BitSize;
    const std::uint64_t mask = (std::uint64_t(1) << bits) - 1;
    BitReader reader(vector.m_Data.data(), 0);
    for (std::uint32_t i = 0; i < vector.m_NumItems; ++i)
        out[i] = static_cast<T>(bits == 0 ? 0 : reader.Read(bits) & mask);
    return true;
}

// Three tag bits leave 29 for three components, so one gets 9 bits and the others 10. The short
// one follows the dropped component, wrapping round: tag 3 shortens component 0. Adding 4 for the
// sign doesn't change this, so tag 5 shortens component 2, as tag 1 does.
int QuaternionWidth(int component, int tag)
{
    return component == ((tag + 1) & 3) ? 9 : 10;
}
} // namespace

namespace PackedBitVector
{
void PackFloats(PackedFloatVector& vector, const float* data, int itemsPerChunk, int chunkStride, int chunkCount,
                int bitSize, bool widen)
{
    const std::uint32_t chunks = static_cast<std::uint32_t>(std::max(chunkCount, 0));
    const std::uint32_t perChunk = static_cast<std::uint32_t>(std::max(itemsPerChunk, 0));
    auto valueAt = [&](std::uint32_t chunk, std::uint32_t item) {
        // The stride counts bytes, so three floats can be picked out of a larger vertex. memcpy
        // reads them without needing float alignment.
        const std::uint8_t* base = reinterpret_cast<const std::uint8_t*>(data) + std::size_t(chunk) * chunkStride;
        float value;
        std::memcpy(&value, base + std::size_t(item) * sizeof(float), sizeof(float));
        return value;
    };

    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (std::uint32_t c = 0; c < chunks; ++c)
        for (std::uint32_t i = 0; i < perChunk; ++i)
        {
            const float value = valueAt(c, i);
            minimum = value < minimum ? value : minimum;
            maximum = value > maximum ? value : maximum;
        }

    vector.m_Range = maximum - minimum;
    int bits = bitSize;
    // Widening keeps the step size roughly steady. With bitSize 8, a range of 10 gives ceil(3.32)
    // = 4 more bits, 12 in total; a range of 0.1 gives -3, leaving 5.
    if (vector.m_Range > 0.0f && widen)
        bits += static_cast<int>(std::ceil(std::log2(vector.m_Range)));
    // A small range can widen the width below zero; no bits then, not a
    // negative byte count.
    bits = std::clamp(bits, 0, 32);
    // Equal values need no codes, because m_Start alone restores them.
    if (minimum == maximum)
        bits = 0;

    const std::uint32_t count = chunks * perChunk;
    vector.m_Start = minimum;
    vector.m_NumItems = count;
    vector.m_BitSize = static_cast<std::uint8_t>(bits);
    vector.m_Data.clear();
    vector.m_Data.resize(static_cast<std::size_t>(ByteCount(count, bits)), 0);
    if (bits == 0)
        return;

    const float scale = vector.m_Range > 0.0f ? 1.0f / vector.m_Range : 0.0f;
    const float maxCode = static_cast<float>(MaxCode(bits));
    BitWriter writer(vector.m_Data.data());
    for (std::uint32_t c = 0; c < chunks; ++c)
        for (std::uint32_t i = 0; i < perChunk; ++i)
        {
            // Maps the value to 0..1 across the range; the clamp absorbs rounding just outside it.
            // Adding 0.5 below makes the cast round to nearest. With 8 bits and a range of -1 to
            // 1, the value 0 gives 127.5 + 0.5 = 128, which unpacks to about 0.004.
            const float t = std::clamp(scale * (valueAt(c, i) - vector.m_Start), 0.0f, 1.0f);
            const float scaled = maxCode * t + 0.5f;
            // 2^32 - 1 rounds up to 2^32 in float; saturate instead of overflowing.
            const std::uint32_t code = scaled >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<std::uint32_t>(scaled);
            writer.Write(code, bits);
        }
}

bool UnpackFloats(const PackedFloatVector& vector, float* out, int itemsPerChunk, int chunkStride, int firstItem,
                  int chunkCount)
{
    if (itemsPerChunk < 0 || firstItem < 0 || !IsConsistent(vector))
        return false;
    const std::uint64_t perChunk = static_cast<std::uint64_t>(itemsPerChunk);
    std::uint64_t chunks;
    // Takes whole chunks of the entire record, not of what follows firstItem. With 10 items in
    // chunks of 3 this is 3 chunks, so firstItem 1 still fits (1 + 9 = 10) and firstItem 2 is
    // refused below.
    if (chunkCount == -1)
        chunks = perChunk == 0 ? 0 : vector.m_NumItems / perChunk;
    else if (chunkCount < 0)
        return false;
    else
        chunks = static_cast<std::uint64_t>(chunkCount);
    // Done in 64 bits, where two 31-bit factors and a 31-bit offset can't wrap. It must come
    // before the first write to keep a failed call free of output.
    if (static_cast<std::uint64_t>(firstItem) + chunks * perChunk > vector.m_NumItems)
        return false;

    const int bits = vector.m_BitSize;
    const double step = bits == 0 ? static_cast<double>(vector.m_Range) : vector.m_Range / MaxCode(bits);
    // Since each item has the same width, item firstItem starts at bit firstItem * bits; nothing
    // before it has to be decoded.
    BitReader reader(vector.m_Data.data(), static_cast<std::uint64_t>(firstItem) * bits);
    std::uint8_t* base = reinterpret_cast<std::uint8_t*>(out);
    for (std::uint64_t c = 0; c < chunks; ++c)
        for (std::uint64_t i = 0; i < perChunk; ++i)
        {
            const std::uint32_t code = bits == 0 ? 0 : reader.Read(bits);
            const float value = static_cast<float>(step * code + vector.m_Start);
            std::memcpy(base + c * chunkStride + i * sizeof(float), &value, sizeof(float));
        }
    return true;
}

// The overloads wrap one private template, so both element widths produce the same record for the
// same values.
void PackInts(PackedIntVector& vector, const std::uint32_t* values, std::uint32_t count)
{
    PackIntegers(vector, values, count);
}

void PackInts(PackedIntVector& vector, const std::uint16_t* values, std::uint32_t count)
{
    PackIntegers(vector, values, count);
}

bool UnpackInts(const PackedIntVector& vector, std::uint32_t* out)
{
    return UnpackIntegers(vector, out);
}

bool UnpackInts(const PackedIntVector& vector, std::uint16_t* out)
{
    return UnpackIntegers(vector, out);
}

void PackQuaternions(PackedQuatVector& vector, const float* quaternions, std::uint32_t count)
{
    vector.m_NumItems = count;
    vector.m_Data.clear();
    vector.m_Data.resize(std::size_t(count) * 4, 0);
    BitWriter writer(vector.m_Data.data());
    for (std::uint32_t q = 0; q < count; ++q)
    {
        const float* c = quaternions + std::size_t(q) * 4;
        // The tag is the index of the component with the largest magnitude, plus 4 if it is
        // negative. On a tie the earlier one stays, because the comparison below is strict.
        int tag = c[0] < 0.0f ? 4 : 0;
        float best = std::fabs(c[0]);
        for (int j = 1; j < 4; ++j)
            if (std::fabs(c[j]) > best)
            {
                best = std::fabs(c[j]);
                tag = j + (c[j] < 0.0f ? 4 : 0);
            }
        writer.Write(static_cast<std::uint32_t>(tag), 3);
        for (int j = 0; j < 4; ++j)
        {
            // The largest component is left out because unit length gives back its magnitude; the
            // tag keeps the sign that a square root would lose.
            if (j == (tag & 3))
                continue;
            const int width = QuaternionWidth(j, tag);
            // Maps -1..1 to 0..1, then truncates to the width. A component of 0 in 10 bits becomes
            // 511.5, stored as 511, and unpacks to about -0.001.
            const float t = std::clamp((c[j] + 1.0f) * 0.5f, 0.0f, 1.0f);
            writer.Write(static_cast<std::uint32_t>(t * static_cast<float>((1u << width) - 1u)), width);
        }
    }
}

bool UnpackQuaternions(const PackedQuatVector& vector, float* out)
{
    if (!IsConsistent(vector))
        return false;
    BitReader reader(vector.m_Data.data(), 0);
    for (std::uint32_t q = 0; q < vector.m_NumItems; ++q)
    {
        float* c = out + std::size_t(q) * 4;
        // The tag comes first because the widths of the three codes after it depend on it.
        const int tag = static_cast<int>(reader.Read(3));
        float sum = 0.0f;
        for (int j = 0; j < 4; ++j)
        {
            if (j == (tag & 3))
                continue;
            const int width = QuaternionWidth(j, tag);
            const std::uint32_t code = reader.Read(width);
            c[j] = static_cast<float>(code / (static_cast<double>((1u << width) - 1u) * 0.5) - 1.0);
            sum += c[j] * c[j];
        }
        // Truncated components can square-sum just past 1: a zero component
        // then, not the root of a negative number.
        const float largest = std::sqrt(1.0f - std::min(sum, 1.0f));
        c[tag & 3] = (tag & 4) != 0 ? -largest : largest;
    }
    return true;
}

bool IsConsistent(const PackedFloatVector& vector)
{
    return HoldsItems(vector.m_Data, vector.m_NumItems, vector.m_BitSize);
}

bool IsConsistent(const PackedIntVector& vector)
{
    return HoldsItems(vector.m_Data, vector.m_NumItems, vector.m_BitSize);
}

// Tag and components always fill 32 bits, so the width is a constant here, not a field.
bool IsConsistent(const PackedQuatVector& vector)
{
    return HoldsItems(vector.m_Data, vector.m_NumItems, 32);
}
} // namespace PackedBitVector
