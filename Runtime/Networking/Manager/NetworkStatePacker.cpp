/*
 * Sender and receiver run the same sequence of Pack calls, and the reading flag picks the
 * direction inside each one. In delta mode a call takes its slot from the previous record and
 * appends the resulting slot to the new one, so positions match only while both sides pack the
 * same types in the same order. A failure does not stop the sequence: it clears the ok flag, which
 * no later call sets again.
 */
#include "Runtime/Networking/Manager/NetworkStatePacker.h"

#include "Platform/RakNet/BitStream.h"

#include <cmath>
#include <cstring>

// Pack copies a view ID into the record as one block of memory, so an added field or padding would
// shift every value behind it.
static_assert(sizeof(NetworkViewID) == 12, "a view ID takes 12 bytes of a state record");

NetworkStatePacker::NetworkStatePacker(RakNet::BitStream& stream,
                                       std::vector<std::uint8_t>* newState,
                                       const std::uint8_t* previousState,
                                       std::size_t previousStateSize, bool reading)
    : m_Stream(stream), m_PreviousState(previousState),
      m_PreviousStateSize(previousState != nullptr ? previousStateSize : 0), m_NewState(newState),
      m_Delta(true), m_Reading(reading)
{
}

NetworkStatePacker::NetworkStatePacker(RakNet::BitStream& stream, bool reading)
    : m_Stream(stream), m_Reading(reading)
{
}

template <class T> T NetworkStatePacker::TakePrevious()
{
    // With a base of 6 bytes, a first integer takes bytes 0 to 3; a second would need 8, so it
    // comes back as 0.
    T value{};
    if (m_ReadPosition + sizeof(T) <= m_PreviousStateSize)
        std::memcpy(&value, m_PreviousState + m_ReadPosition, sizeof(T));
    // Moves on even when the base was too short; otherwise a smaller value packed later would pick
    // up bytes that belong to this one.
    m_ReadPosition += sizeof(T);
    return value;
}

template <class T> void NetworkStatePacker::Append(const T& value)
{
    if (m_NewState == nullptr)
        return;
    const std::size_t at = m_NewState->size();
    m_NewState->resize(at + sizeof(T));
    // Copied bytewise because a slot can start at an unaligned offset, for instance an integer
    // right after a bool's single byte.
    std::memcpy(m_NewState->data() + at, &value, sizeof(T));
}

template <class T, class Same, class WriteValue, class ReadValue>
void NetworkStatePacker::Pack(T& value, Same same, WriteValue write, ReadValue read)
{
    if (!m_Delta)
    {
        if (m_Reading)
        {
            if (!read(value))
            {
                value = T{};
                m_Ok = false;
            }
        }
        else
        {
            // The write stands first so that the value still goes out after an earlier failure,
            // which keeps the sequence of fields intact.
            m_Ok = write(value) && m_Ok;
            m_Changed = true;
        }
        return;
    }
    const T previous = TakePrevious<T>();
    if (m_Reading)
    {
        bool changed = false;
        // Reading goes into a copy, so a failed read leaves both the value and the new record at
        // the previous state.
        T result = previous;
        if (!m_Stream.Read(changed))
            m_Ok = false;
        else if (changed && !read(result))
        {
            result = previous;
            m_Ok = false;
        }
        value = result;
        Append(value);
        return;
    }
    if (same(previous, value))
    {
        m_Stream.Write0();
        // Keeping the old value stops slow drift from going unnoticed. With threshold 0.1 and a
        // base of 1.0, 1.08 is held back, but a later 1.16 is compared with 1.0 and sent.
        Append(previous);
        return;
    }
    m_Stream.Write1();
    m_Ok = write(value) && m_Ok;
    Append(value);
    m_Changed = true;
}

void NetworkStatePacker::PackBool(bool& value)
{
    if (!m_Delta)
    {
        if (m_Reading)
        {
            if (!m_Stream.Read(value))
            {
                value = false;
                m_Ok = false;
            }
        }
        else
        {
            m_Stream.Write(value);
            m_Changed = true;
        }
        return;
    }
    // A changed bit would cost as much as the bool itself, so the value is sent every time and the
    // base only decides whether HasChanged is set.
    const bool previous = TakePrevious<std::uint8_t>() != 0;
    if (m_Reading)
    {
        bool read = previous;
        if (!m_Stream.Read(read))
        {
            read = previous;
            m_Ok = false;
        }
        value = read;
    }
    else
    {
        m_Stream.Write(value);
        if (value != previous)
            m_Changed = true;
    }
    Append<std::uint8_t>(value ? 1 : 0);
}

void NetworkStatePacker::PackByte(std::uint8_t& value)
{
    Pack(
        value, [](std::uint8_t a, std::uint8_t b) { return a == b; },
        [this](std::uint8_t v)
        {
            m_Stream.Write(v);
            return true;
        },
        [this](std::uint8_t& v) { return m_Stream.Read(v); });
}

void NetworkStatePacker::PackInt(std::int32_t& value)
{
    Pack(
        value, [](std::int32_t a, std::int32_t b) { return a == b; },
        [this](std::int32_t v)
        {
            m_Stream.Write(v);
            return true;
        },
        [this](std::int32_t& v) { return m_Stream.Read(v); });
}

void NetworkStatePacker::PackFloat(float& value, float threshold)
{
    // A NaN on either side makes this comparison false, so such a value counts as changed and is
    // sent.
    Pack(
        value, [threshold](float a, float b) { return std::fabs(a - b) <= threshold; },
        [this](float v)
        {
            m_Stream.Write(v);
            return true;
        },
        [this](float& v) { return m_Stream.Read(v); });
}

void NetworkStatePacker::PackVector3(Vector3f& value, float threshold)
{
    // Each component has its own changed bit: in delta mode a move along x alone costs three bits
    // and one float.
    PackFloat(value.x, threshold);
    PackFloat(value.y, threshold);
    PackFloat(value.z, threshold);
}

void NetworkStatePacker::PackQuaternion(Quaternionf& value, float threshold)
{
    PackFloat(value.x, threshold);
    PackFloat(value.y, threshold);
    PackFloat(value.z, threshold);
    PackFloat(value.w, threshold);
}

void NetworkStatePacker::PackViewID(NetworkViewID& value)
{
    Pack(
        value, [](const NetworkViewID& a, const NetworkViewID& b) { return a == b; },
        [this](const NetworkViewID& v) { return v.Write(m_Stream); },
        [this](NetworkViewID& v) { return NetworkViewID::Read(m_Stream, v); });
}

void NetworkStatePacker::PackBytes(std::uint8_t* data, std::uint32_t length)
{
    // The length is not part of the stream, so the reader must know it beforehand. Neither record
    // is touched, and `length` must stay below 536870912 for the bit count to fit 32 bits.
    if (m_Reading)
    {
        if (!m_Stream.ReadBits(data, length * 8, true))
            m_Ok = false;
        return;
    }
    m_Stream.WriteBits(data, length * 8, true);
    m_Changed = true;
}
