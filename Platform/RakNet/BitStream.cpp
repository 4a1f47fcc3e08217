/*
 * Packs values into a byte buffer at bit granularity and takes them out again, filling each byte
 * from its highest bit down and sending the most significant bit of a value first. Writes append
 * at m_WriteBits and reads advance m_ReadBits, so both ends share one buffer and must use the same
 * order and widths. Single values pass through WriteValue and TakeValue, while the aligned byte
 * calls skip to a byte boundary and copy whole blocks. Reads that would run past m_WriteBits
 * return false and leave the read position where it was.
 */
#include "Platform/RakNet/BitStream.h"

#include <algorithm>
#include <cstring>

namespace RakNet
{
// Copies the bytes and counts all of them as written, so they can be read at once and later writes
// append after them.
BitStream::BitStream(const std::uint8_t* data, std::uint32_t length)
{
    if (data != nullptr && length > 0)
    {
        m_Data.assign(data, data + length);
        m_WriteBits = length * 8;
    }
}

void BitStream::WriteValue(std::uint64_t value, std::uint32_t bitCount)
{
    const std::uint32_t endBits = m_WriteBits + bitCount;
    // At least doubling keeps repeated small writes cheap, so m_Data.size() may exceed the bytes
    // in use: needing 3 bytes while holding 2 gives 4.
    if (m_Data.size() * 8 < endBits)
        m_Data.resize(std::max<std::size_t>((endBits + 7) / 8, m_Data.size() * 2));
    const std::uint32_t bitInByte = m_WriteBits & 7;
    // The limit is 56 because up to 7 bits may already be used in the first byte, and 7 + 56 still
    // fits the 64-bit window.
    if (bitCount > 0 && bitCount <= 56)
    {
        // Up to 7 bytes at once: the bits placed below the used high bits of
        // the current byte in a 64-bit big-endian window.
        const std::uint64_t bits = value & ((std::uint64_t(1) << bitCount) - 1);
        // With 3 bits used and 7 to write, the shift is 54 and two bytes are touched; the mask
        // below keeps the top 3 bits (0xE0) of the first.
        const std::uint64_t window = bits << (64 - bitInByte - bitCount);
        std::uint8_t* out = m_Data.data() + (m_WriteBits >> 3);
        const std::uint32_t byteCount = (bitInByte + bitCount + 7) / 8;
        const std::uint8_t kept =
            bitInByte == 0 ? 0 : std::uint8_t(out[0] & (0xFF00u >> bitInByte));
        out[0] = std::uint8_t(kept | std::uint8_t(window >> 56));
        for (std::uint32_t i = 1; i < byteCount; ++i)
            out[i] = std::uint8_t(window >> (56 - 8 * i));
        m_WriteBits = endBits;
        return;
    }
    // Reached for 57 to 64 bits, taking the highest remaining bits first; a count of 0 writes
    // nothing.
    while (bitCount > 0)
    {
        const std::uint32_t inByte = m_WriteBits & 7;
        const std::uint32_t room = 8 - inByte;
        const std::uint32_t take = bitCount < room ? bitCount : room;
        const std::uint32_t chunk = std::uint32_t(value >> (bitCount - take)) & ((1u << take) - 1);
        std::uint8_t& target = m_Data[m_WriteBits >> 3];
        // The byte may hold old data after Reset, which the OR below would otherwise mix in.
        if (inByte == 0)
            target = 0;
        target = std::uint8_t(target | (chunk << (room - take)));
        m_WriteBits += take;
        bitCount -= take;
    }
}

// Does no bounds check, so callers must first make sure that bitCount bits are unread.
std::uint64_t BitStream::TakeValue(std::uint32_t bitCount)
{
    std::uint64_t value = 0;
    while (bitCount > 0)
    {
        const std::uint32_t bitInByte = m_ReadBits & 7;
        const std::uint32_t room = 8 - bitInByte;
        const std::uint32_t take = bitCount < room ? bitCount : room;
        const std::uint32_t chunk = (m_Data[m_ReadBits >> 3] >> (room - take)) & ((1u << take) - 1);
        value = (value << take) | chunk;
        m_ReadBits += take;
        bitCount -= take;
    }
    return value;
}

void BitStream::Write(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    WriteValue(bits, 32);
}

void BitStream::Write(const SystemAddress& address)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address.binaryAddress);
    // The address bytes go out inverted, in memory order; the matching Read inverts them back.
    for (int i = 0; i < 4; ++i)
        WriteValue(std::uint8_t(~bytes[i]), 8);
    WriteValue(address.port, 16);
}

void BitStream::WriteBits(const std::uint8_t* data, std::uint32_t bitCount, bool rightAligned)
{
    if (data == nullptr || bitCount == 0)
        return;
    const std::uint32_t wholeBytes = bitCount / 8;
    for (std::uint32_t i = 0; i < wholeBytes; ++i)
        WriteValue(data[i], 8);
    const std::uint32_t rest = bitCount & 7;
    if (rest != 0)
    {
        const std::uint8_t last = data[wholeBytes];
        // A partial last byte holds its bits at the low end if right-aligned, else at the high
        // end: 3 bits of 0xA0 become 0xA0 >> 5 = 5.
        WriteValue(rightAligned ? last : std::uint32_t(last) >> (8 - rest), rest);
    }
}

void BitStream::WriteAlignedBytes(const std::uint8_t* data, std::uint32_t length)
{
    // Padding is written even when there are no bytes to copy, which keeps the position in step
    // with a reader that aligns.
    AlignWriteToByteBoundary();
    if (data == nullptr || length == 0)
        return;
    const std::uint32_t start = m_WriteBits / 8;
    if (m_Data.size() < start + length)
        m_Data.resize(std::max<std::size_t>(start + length, m_Data.size() * 2));
    std::memcpy(m_Data.data() + start, data, length);
    m_WriteBits += length * 8;
}

void BitStream::Write(const BitStream& other)
{
    // Left-aligned because a stream fills its last byte from the high bit down.
    WriteBits(other.GetData(), other.GetNumberOfBitsUsed(), false);
}

bool BitStream::Read(bool& value)
{
    if (GetNumberOfUnreadBits() < 1)
        return false;
    value = TakeValue(1) != 0;
    return true;
}

bool BitStream::Read(float& value)
{
    std::uint32_t bits = 0;
    if (!Read(bits))
        return false;
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

bool BitStream::Read(SystemAddress& address)
{
    if (GetNumberOfUnreadBits() < kSystemAddressWireBytes * 8)
        return false;
    std::uint8_t bytes[4];
    for (std::uint8_t& byte : bytes)
        byte = std::uint8_t(~TakeValue(8));
    std::memcpy(&address.binaryAddress, bytes, sizeof(bytes));
    address.port = std::uint16_t(TakeValue(16));
    return true;
}

bool BitStream::ReadBits(std::uint8_t* data, std::uint32_t bitCount, bool rightAligned)
{
    if (bitCount == 0)
        return true;
    if (data == nullptr || GetNumberOfUnreadBits() < bitCount)
        return false;
    const std::uint32_t wholeBytes = bitCount / 8;
    for (std::uint32_t i = 0; i < wholeBytes; ++i)
        data[i] = std::uint8_t(TakeValue(8));
    const std::uint32_t rest = bitCount & 7;
    if (rest != 0)
    {
        const std::uint32_t bits = std::uint32_t(TakeValue(rest));
        data[wholeBytes] = std::uint8_t(rightAligned ? bits : bits << (8 - rest));
    }
    return true;
}

bool BitStream::ReadAlignedBytes(std::uint8_t* data, std::uint32_t length)
{
    const std::uint32_t start = (m_ReadBits + 7) & ~7u;
    // Checking start first keeps the unsigned subtraction from wrapping, and dividing the
    // remainder avoids overflow in length * 8.
    if (data == nullptr || start > m_WriteBits || (m_WriteBits - start) / 8 < length)
        return false;
    m_ReadBits = start;
    if (length > 0)
        std::memcpy(data, m_Data.data() + start / 8, length);
    m_ReadBits += length * 8;
    return true;
}

bool BitStream::SetReadOffset(std::uint32_t bitOffset)
{
    if (bitOffset > m_WriteBits)
        return false;
    m_ReadBits = bitOffset;
    return true;
}

bool BitStream::IgnoreBits(std::uint32_t bitCount)
{
    if (GetNumberOfUnreadBits() < bitCount)
        return false;
    m_ReadBits += bitCount;
    return true;
}

void BitStream::AlignWriteToByteBoundary()
{
    const std::uint32_t rest = m_WriteBits & 7;
    if (rest != 0)
        WriteValue(0, 8 - rest);
}

void BitStream::AlignReadToByteBoundary()
{
    const std::uint32_t aligned = (m_ReadBits + 7) & ~7u;
    // Clamped so that the read position can't pass the written end when the last byte is partial.
    m_ReadBits = aligned < m_WriteBits ? aligned : m_WriteBits;
}

void BitStream::Reset()
{
    // The buffer keeps its size and old bytes for reuse; later writes overwrite them.
    m_WriteBits = 0;
    m_ReadBits = 0;
}

std::vector<std::uint8_t> BitStream::CopyData() const
{
    // Trims the spare capacity left by growth.
    return std::vector<std::uint8_t>(m_Data.begin(), m_Data.begin() + GetNumberOfBytesUsed());
}
} // namespace RakNet
