// Reads or writes the values of one network message, one at a time. Without
// a previous state the values go plainly; with one (delta mode) every value
// but a bool travels as a changed bit followed by the value only when it
// changed, and the packer builds the state after this message. A state
// record holds the values as they lie in memory, one after the other: bool
// and byte 1 byte, integer and float 4, vector 12, quaternion 16, view ID
// 12 (level prefix, id, type). Main thread.
#pragma once

#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Networking/Manager/NetworkViewID.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RakNet
{
class BitStream;
}

class NetworkStatePacker
{
public:
    // Delta mode: `previousState` (may be empty) is the base, `newState` (may
    // be null) receives the state after this message. A base shorter than a
    // value counts as 0 for it.
    NetworkStatePacker(RakNet::BitStream& stream, std::vector<std::uint8_t>* newState,
                       const std::uint8_t* previousState, std::size_t previousStateSize,
                       bool reading);
    // No delta: values are read or written plainly.
    NetworkStatePacker(RakNet::BitStream& stream, bool reading);

    void PackBool(bool& value);
    void PackByte(std::uint8_t& value);
    void PackInt(std::int32_t& value);
    // Unchanged while within `threshold` of the previous value; the previous
    // value, not the new one, then stays in the state.
    void PackFloat(float& value, float threshold);
    void PackVector3(Vector3f& value, float threshold);
    void PackQuaternion(Quaternionf& value, float threshold);
    // A view ID that no compressed form holds fails the write (not ok).
    void PackViewID(NetworkViewID& value);
    // A block of bytes, never delta-coded.
    void PackBytes(std::uint8_t* data, std::uint32_t length);

    bool IsReading() const { return m_Reading; }
    // Writing: some value went out that the receiver did not have.
    bool HasChanged() const { return m_Changed; }
    // Cleared when a read ran past the stream's end or a write failed.
    bool IsOk() const { return m_Ok; }

private:
    template <class T, class Same, class WriteValue, class ReadValue>
    void Pack(T& value, Same same, WriteValue write, ReadValue read);
    template <class T> T TakePrevious();
    template <class T> void Append(const T& value);

    RakNet::BitStream& m_Stream;
    std::size_t m_ReadPosition = 0;
    const std::uint8_t* m_PreviousState = nullptr;
    std::size_t m_PreviousStateSize = 0;
    std::vector<std::uint8_t>* m_NewState = nullptr;
    bool m_Delta = false;
    bool m_Changed = false;
    bool m_Reading = false;
    bool m_Ok = true;
};
