/*
 * Packs the layer's own messages into byte layouts and unpacks the ones that arrive. Whole-byte
 * integers go through one pair of big-endian helpers, and an encoder and its decoder both spell
 * out the same field offsets, so a layout change must touch both. The handshake, ping and
 * remote-call decoders write the caller's outputs only once the input has passed their checks, so
 * a false result leaves those outputs as they were. Nothing is kept between calls, so they may
 * come in any order.
 */
#include "Platform/RakNet/Internal/WireFormat.h"

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/StringCompressor.h"

#include <cstring>

namespace RakNet::Internal
{
namespace
{
constexpr std::uint8_t kPingMarker[8] = {0xFF, 0xFF, 'O', 'R', 'V', 'P', 'N', 'G'};
constexpr std::uint8_t kPingKindPing = 0;
constexpr std::uint8_t kPingKindPong = 1;

// Fills from the last byte back, shifting the value down 8 bits a step: 0x0102 in 2 bytes puts
// 0x02 in out[1], then 0x01 in out[0]. Bits above the given width are dropped.
void PutBigEndian(std::uint8_t* out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
    {
        out[i] = std::uint8_t(value);
        value >>= 8;
    }
}

std::uint64_t GetBigEndian(const std::uint8_t* in, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | in[i];
    return value;
}

// DecodeHandshakeAnswer accepts just these identifiers, so a new kind of refusal must be added
// here or the connecting side discards the answer.
bool IsHandshakeOutcome(std::uint8_t outcome)
{
    switch (outcome)
    {
    case ID_CONNECTION_REQUEST_ACCEPTED:
    case ID_ALREADY_CONNECTED:
    case ID_NO_FREE_INCOMING_CONNECTIONS:
    case ID_CONNECTION_BANNED:
    case ID_INVALID_PASSWORD:
        return true;
    default:
        return false;
    }
}
} // namespace

std::vector<std::uint8_t> EncodeHandshakeRequest(Guid guid, const std::uint8_t* password,
                                                 std::size_t passwordLength)
{
    std::vector<std::uint8_t> bytes(kHandshakeRequestHeaderBytes + passwordLength);
    bytes[0] = kTagHandshakeRequest;
    PutBigEndian(bytes.data() + 1, guid.g, 8);
    PutBigEndian(bytes.data() + 9, passwordLength, 2);
    // The guard lets password be null when the length is 0, since memcpy requires valid pointers
    // even for no bytes.
    if (passwordLength > 0)
        std::memcpy(bytes.data() + kHandshakeRequestHeaderBytes, password, passwordLength);
    return bytes;
}

bool DecodeHandshakeRequest(const std::uint8_t* data, std::size_t length, Guid& guid,
                            std::vector<std::uint8_t>& password)
{
    if (data == nullptr || length < kHandshakeRequestHeaderBytes || data[0] != kTagHandshakeRequest)
        return false;
    const std::size_t passwordLength = std::size_t(GetBigEndian(data + 9, 2));
    // The size must match exactly: a 5-byte password needs 11 + 5 = 16 bytes, and 15 or 17 are
    // refused.
    if (passwordLength > kMaximumPasswordBytes ||
        length != kHandshakeRequestHeaderBytes + passwordLength)
        return false;
    guid.g = GetBigEndian(data + 1, 8);
    password.assign(data + kHandshakeRequestHeaderBytes, data + length);
    return true;
}

std::array<std::uint8_t, kHandshakeAnswerBytes> EncodeHandshakeAnswer(std::uint8_t outcome,
                                                                      Guid guid)
{
    std::array<std::uint8_t, kHandshakeAnswerBytes> bytes{};
    bytes[0] = kTagHandshakeAnswer;
    bytes[1] = outcome;
    PutBigEndian(bytes.data() + 2, guid.g, 8);
    return bytes;
}

bool DecodeHandshakeAnswer(const std::uint8_t* data, std::size_t length, std::uint8_t& outcome,
                           Guid& guid)
{
    if (data == nullptr || length != kHandshakeAnswerBytes || data[0] != kTagHandshakeAnswer ||
        !IsHandshakeOutcome(data[1]))
        return false;
    outcome = data[1];
    guid.g = GetBigEndian(data + 2, 8);
    return true;
}

bool PasswordsMatch(const std::vector<std::uint8_t>& expected,
                    const std::vector<std::uint8_t>& given)
{
    // Unequal sizes start the result at 1, which no later OR can clear. Without that, {'a'} and
    // {'a', 0} would match, since given bytes past the expected end are compared with 0. The loop
    // has no early exit, so a mismatch does not shorten it.
    std::uint8_t difference = expected.size() == given.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= std::uint8_t(given[i] ^ (i < expected.size() ? expected[i] : 0));
    return difference == 0;
}

std::uint8_t ReadMessageIdentifier(const std::uint8_t* data, std::size_t length)
{
    if (data == nullptr || length == 0)
        return 0;
    // A time-stamped message shorter than 10 bytes has no inner identifier to read, so it falls
    // through and yields ID_TIMESTAMP itself.
    if (data[0] == ID_TIMESTAMP && length >= 10)
        return data[9];
    return data[0];
}

bool IsLayerNoticeIdentifier(std::uint8_t identifier)
{
    // The range takes in whatever is numbered between its two ends, so it depends on the order of
    // that enumeration.
    if (identifier >= ID_CONNECTION_REQUEST_ACCEPTED && identifier <= ID_INVALID_PASSWORD)
        return true;
    switch (identifier)
    {
    case ID_MODIFIED_PACKET:
    case ID_PONG:
    case 69: // the NAT plug-ins' notices
    case 71:
    case 73:
    case 74:
    case 108:
        return true;
    default:
        return false;
    }
}

std::array<std::uint8_t, kPingDatagramBytes> EncodePingDatagram(const PingDatagram& ping)
{
    std::array<std::uint8_t, kPingDatagramBytes> bytes{};
    std::memcpy(bytes.data(), kPingMarker, sizeof(kPingMarker));
    bytes[8] = ping.isPong ? kPingKindPong : kPingKindPing;
    bytes[9] = ping.onlyIfAccepting ? 1 : 0;
    PutBigEndian(bytes.data() + 10, ping.time, 8);
    PutBigEndian(bytes.data() + 18, ping.guid.g, 8);
    return bytes;
}

bool DecodePingDatagram(const std::uint8_t* data, std::size_t length, PingDatagram& ping)
{
    // Both flag bytes must be 0 or 1; other values are refused rather than read as true.
    if (data == nullptr || length != kPingDatagramBytes ||
        std::memcmp(data, kPingMarker, sizeof(kPingMarker)) != 0 || data[8] > kPingKindPong ||
        data[9] > 1)
        return false;
    ping.isPong = data[8] == kPingKindPong;
    ping.onlyIfAccepting = data[9] == 1;
    ping.time = GetBigEndian(data + 10, 8);
    ping.guid.g = GetBigEndian(data + 18, 8);
    return true;
}

bool DecodeRemoteCall(const std::uint8_t* data, std::size_t length, RemoteCall& call)
{
    // The length is capped before it is narrowed to 32 bits for the stream.
    if (data == nullptr || length == 0 || length > kMaximumMessageBytes || data[0] != ID_RPC)
        return false;
    BitStream stream(data, std::uint32_t(length));
    stream.IgnoreBits(8);
    // Fields are read into a local and moved out at the end, so a call cut short halfway does not
    // reach the caller.
    RemoteCall decoded;
    if (!stream.Read(decoded.hasTimestamp))
        return false;
    if (decoded.hasTimestamp && !stream.Read(decoded.timestamp))
        return false;
    // The stated bit count is compared with the bits left before a buffer is sized from it, so a
    // short message cannot ask for a huge allocation.
    if (!StringCompressor::Decode(stream, decoded.name) || !stream.Read(decoded.bitCount) ||
        decoded.bitCount > stream.GetNumberOfUnreadBits())
        return false;
    // Rounds up to whole bytes: 9 bits take (9 + 7) / 8 = 2 bytes, 0 bits take none.
    decoded.parameters.resize((decoded.bitCount + 7) / 8);
    if (!stream.ReadBits(decoded.parameters.data(), decoded.bitCount, false))
        return false;
    call = std::move(decoded);
    return true;
}
} // namespace RakNet::Internal
