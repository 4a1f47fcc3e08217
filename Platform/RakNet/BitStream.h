// A growable bit stream: bits are written and read most significant first,
// numbers travel in network byte order (big-endian), floats as the IEEE bits
// of a 32-bit number, a bool as one bit. Reads never pass the written bits: a
// read that would returns false and leaves its output as it was. One stream
// belongs to one thread at a time.
#pragma once

#include "Platform/RakNet/Types.h"

#include <cstdint>
#include <vector>

namespace RakNet
{
class BitStream
{
public:
    BitStream() = default;
    // A stream holding a copy of `length` bytes, all of them unread.
    BitStream(const std::uint8_t* data, std::uint32_t length);

    void Write(bool value) { WriteValue(value ? 1u : 0u, 1); }
    void Write(std::uint8_t value) { WriteValue(value, 8); }
    void Write(std::int8_t value) { WriteValue(std::uint8_t(value), 8); }
    void Write(std::uint16_t value) { WriteValue(value, 16); }
    void Write(std::int16_t value) { WriteValue(std::uint16_t(value), 16); }
    void Write(std::uint32_t value) { WriteValue(value, 32); }
    void Write(std::int32_t value) { WriteValue(std::uint32_t(value), 32); }
    void Write(std::uint64_t value) { WriteValue(value, 64); }
    void Write(std::int64_t value) { WriteValue(std::uint64_t(value), 64); }
    void Write(float value);
    // Wire form: the four address bytes with every bit inverted, then the port.
    void Write(const SystemAddress& address);
    void Write0() { WriteValue(0, 1); }
    void Write1() { WriteValue(1, 1); }

    // Writes `bitCount` bits of `data`: its whole bytes as 8 bits each, then
    // the remaining bits of the next byte, its low bits when `rightAligned`,
    // its high bits otherwise (the form a stream's own last byte has).
    void WriteBits(const std::uint8_t* data, std::uint32_t bitCount, bool rightAligned = true);
    // Pads to the next byte boundary with zero bits, then copies the bytes.
    void WriteAlignedBytes(const std::uint8_t* data, std::uint32_t length);
    // Appends every written bit of `other`.
    void Write(const BitStream& other);

    bool Read(bool& value);
    bool Read(std::uint8_t& value) { return ReadInto(value); }
    bool Read(std::int8_t& value) { return ReadInto(value); }
    bool Read(std::uint16_t& value) { return ReadInto(value); }
    bool Read(std::int16_t& value) { return ReadInto(value); }
    bool Read(std::uint32_t& value) { return ReadInto(value); }
    bool Read(std::int32_t& value) { return ReadInto(value); }
    bool Read(std::uint64_t& value) { return ReadInto(value); }
    bool Read(std::int64_t& value) { return ReadInto(value); }
    bool Read(float& value);
    bool Read(SystemAddress& address);
    // The inverse of WriteBits: `bitCount` bits into whole bytes, then the
    // rest into the next byte, right-aligned or at its top. `data` needs
    // (bitCount + 7) / 8 bytes; the bytes it gets are overwritten.
    bool ReadBits(std::uint8_t* data, std::uint32_t bitCount, bool rightAligned = true);
    bool ReadAlignedBytes(std::uint8_t* data, std::uint32_t length);

    std::uint32_t GetNumberOfBitsUsed() const { return m_WriteBits; }
    std::uint32_t GetNumberOfBytesUsed() const { return (m_WriteBits + 7) / 8; }
    std::uint32_t GetNumberOfUnreadBits() const { return m_WriteBits - m_ReadBits; }
    std::uint32_t GetReadOffset() const { return m_ReadBits; }
    // Moves the read position; false beyond the written bits.
    bool SetReadOffset(std::uint32_t bitOffset);
    // Skips bits; false (position unchanged) beyond the written bits.
    bool IgnoreBits(std::uint32_t bitCount);
    void AlignWriteToByteBoundary();
    void AlignReadToByteBoundary();
    void ResetReadPointer() { m_ReadBits = 0; }
    void ResetWritePointer() { m_WriteBits = 0; }
    // Empties the stream.
    void Reset();

    // The written bytes; the last one may be partly used (its high bits).
    const std::uint8_t* GetData() const { return m_Data.data(); }
    // A copy of the used bytes.
    std::vector<std::uint8_t> CopyData() const;

private:
    // Writes the low `bitCount` bits of value (bitCount up to 64).
    void WriteValue(std::uint64_t value, std::uint32_t bitCount);
    // Reads `bitCount` bits (up to 64) into the low bits of value; the
    // caller has checked that they exist.
    std::uint64_t TakeValue(std::uint32_t bitCount);
    template <typename T> bool ReadInto(T& value)
    {
        if (GetNumberOfUnreadBits() < sizeof(T) * 8)
            return false;
        value = T(TakeValue(sizeof(T) * 8));
        return true;
    }

    std::vector<std::uint8_t> m_Data;
    std::uint32_t m_WriteBits = 0;
    std::uint32_t m_ReadBits = 0;
};
} // namespace RakNet
