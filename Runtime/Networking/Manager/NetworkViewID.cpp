/*
 * Packs a view ID into one of four forms that the leading bits tell apart: 00 is a short scene ID,
 * 01 a short allocated ID, 100 a long scene ID and 101 a long allocated ID. Write takes the short
 * form whenever the numbers fit, and Read follows the same bits back. The field widths and their
 * order therefore have to be changed in both methods together.
 */
#include "Runtime/Networking/Manager/NetworkViewID.h"

#include "Platform/RakNet/BitStream.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <cstdio>

namespace
{
// A field goes as the value's bytes lie in a little-endian 32-bit word,
// right-aligned: whole low bytes first, then the rest of the next byte.
void WriteField(RakNet::BitStream& stream, std::uint32_t value, std::uint32_t bits)
{
    const std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8),
                                   std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
    // For 1000 in 10 bits the bytes are E8 and 03: E8 goes whole, then the two low bits of 03.
    stream.WriteBits(bytes, bits, true);
}

bool ReadField(RakNet::BitStream& stream, std::uint32_t bits, std::uint32_t& value)
{
    // Zeroed because a field narrower than 32 bits leaves the upper bytes unwritten, and all four
    // are combined below.
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    if (!stream.ReadBits(bytes, bits, true))
        return false;
    value = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
            std::uint32_t(bytes[3]) << 24;
    return true;
}
} // namespace

std::string NetworkViewID::ToString() const
{
    char text[128];
    if (type == kScene)
        std::snprintf(text, sizeof(text), "SceneID: %u Level Prefix: %u", id, levelPrefix);
    else
        std::snprintf(text, sizeof(text), "AllocatedID: %u", id);
    return text;
}

bool NetworkViewID::Write(RakNet::BitStream& stream) const
{
    if (type == kScene)
    {
        // The limits are those of 4 and 10 bits. Scene ID 1023 with prefix 15 still takes 16 bits;
        // ID 1024 or prefix 16 needs the long form.
        if (id < 1024 && levelPrefix <= 15)
        {
            stream.Write0();
            stream.Write0();
            WriteField(stream, levelPrefix, 4);
            WriteField(stream, id, 10);
            return true;
        }
        if (id <= kMaxSceneViewID && levelPrefix <= kMaxViewIDLevelPrefix)
        {
            stream.Write1();
            stream.Write0();
            stream.Write0();
            WriteField(stream, levelPrefix, 15);
            WriteField(stream, id, 14);
            return true;
        }
    }
    else
    {
        if (id <= 16383)
        {
            stream.Write0();
            stream.Write1();
            WriteField(stream, id, 14);
            return true;
        }
        if (id <= kMaxAllocatedViewID)
        {
            stream.Write1();
            stream.Write0();
            stream.Write1();
            WriteField(stream, id, 29);
            return true;
        }
    }
    const std::string text = "View ID too large to be sent: " + ToString();
    ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
    return false;
}

bool NetworkViewID::Read(RakNet::BitStream& stream, NetworkViewID& result)
{
    result = NetworkViewID();
    // 16 bits is the shortest form, so the flag reads below need no checks of their own.
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    bool longForm = false;
    stream.Read(longForm);
    if (longForm)
    {
        bool wide = false;
        stream.Read(wide);
        // Two of the long form's 32 bits are consumed here, which leaves the allocated flag and 29
        // bits of fields.
        if (wide || stream.GetNumberOfUnreadBits() < 30)
            return false;
    }
    bool allocated = false;
    stream.Read(allocated);
    // Filled apart from `result`, so a prefix read before a failing ID never reaches the caller.
    NetworkViewID read;
    read.type = allocated ? kAllocated : kScene;
    bool ok = true;
    if (allocated)
        ok = ReadField(stream, longForm ? 29 : 14, read.id);
    else if (longForm)
        ok = ReadField(stream, 15, read.levelPrefix) && ReadField(stream, 14, read.id);
    else
        ok = ReadField(stream, 4, read.levelPrefix) && ReadField(stream, 10, read.id);
    if (!ok)
        return false;
    result = read;
    return true;
}
