/*
 * Turns the proxy and connection-tester messages into bytes and back. A writer puts the identifier
 * byte first and the fields after it in a fixed order; the reader of the same message has OpenBody
 * check that byte, then takes the fields in that order. Readers fill locals and assign the
 * caller's outputs after the last read has succeeded, so a failed read leaves the outputs as they
 * were. No state is kept between calls.
 */
#include "Runtime/Networking/Nat/NatMessages.h"

namespace Orvix::Nat
{
namespace
{
// A stream over the bytes after the identifier, or false when the first
// byte is not `identifier`.
bool OpenBody(const std::uint8_t* data, std::uint32_t length, std::uint8_t identifier,
              RakNet::BitStream& body)
{
    if (data == nullptr || length == 0 || data[0] != identifier)
        return false;
    // A length of 1 gives an empty body, so a message that is just its identifier passes here and
    // fails at the caller's first Read.
    body = RakNet::BitStream(data + 1, length - 1);
    return true;
}
} // namespace

void WriteRelayRequest(RakNet::BitStream& stream)
{
    stream.Write(kProxyInit);
    stream.Write(std::int32_t(1));
}

void WriteRelayAnswer(RakNet::BitStream& stream, std::int32_t version, std::uint16_t port)
{
    stream.Write(kProxyInit);
    stream.Write(version);
    stream.Write(port);
}

bool ReadRelayAnswer(const std::uint8_t* data, std::uint32_t length, std::int32_t& version,
                     std::uint16_t& port)
{
    RakNet::BitStream body;
    std::int32_t readVersion = 0;
    std::uint16_t readPort = 0;
    if (!OpenBody(data, length, kProxyInit, body) || !body.Read(readVersion) ||
        !body.Read(readPort))
        return false;
    version = readVersion;
    port = readPort;
    return true;
}

void WriteProxiedClientInit(RakNet::BitStream& stream, const ProxiedClientInit& init)
{
    stream.Write(kProxyClientInit);
    stream.Write(std::int32_t(1));
    stream.Write(init.server);
    stream.Write(init.hasPassword);
    // The flag decides, not the text: set with an empty password it writes a 64-bit 0, which the
    // reader accepts.
    if (init.hasPassword)
    {
        stream.Write(std::uint64_t(init.password.size()));
        stream.WriteBits(reinterpret_cast<const std::uint8_t*>(init.password.data()),
                         std::uint32_t(init.password.size() * 8), true);
    }
    stream.Write(init.useNat);
    stream.Write(std::int32_t(1));
}

bool ReadProxiedClientInit(const std::uint8_t* data, std::uint32_t length, ProxiedClientInit& init)
{
    RakNet::BitStream body;
    std::int32_t leading = 0;
    ProxiedClientInit read;
    if (!OpenBody(data, length, kProxyClientInit, body) || !body.Read(leading) ||
        !body.Read(read.server) || !body.Read(read.hasPassword))
        return false;
    if (read.hasPassword)
    {
        std::uint64_t size = 0;
        // Checked before resize, so the claimed size cannot ask for more memory than the message
        // has bytes. Dividing the unread bits instead of multiplying size keeps a huge size from
        // wrapping: 40 unread bits allow at most 5.
        if (!body.Read(size) || size > body.GetNumberOfUnreadBits() / 8)
            return false;
        read.password.resize(std::size_t(size));
        if (size > 0 && !body.ReadBits(reinterpret_cast<std::uint8_t*>(read.password.data()),
                                       std::uint32_t(size * 8), true))
            return false;
    }
    // The two 32-bit numbers must be present, but their values are not compared with 1.
    std::int32_t trailing = 0;
    if (!body.Read(read.useNat) || !body.Read(trailing))
        return false;
    init = read;
    return true;
}

void WriteRelayedMessageHeader(RakNet::BitStream& stream, const RakNet::SystemAddress& client)
{
    stream.Write(kProxyRelayedMessage);
    stream.Write(client);
}

bool ReadRelayedMessage(const std::uint8_t* data, std::uint32_t length, RelayedMessage& message)
{
    RakNet::BitStream body;
    RelayedMessage read;
    if (length < kRelayedInnerOffset + 1 || !OpenBody(data, length, kProxyRelayedMessage, body) ||
        !body.Read(read.client))
        return false;
    read.innerIdentifier = data[kRelayedInnerOffset];
    if (read.innerIdentifier == RakNet::ID_TIMESTAMP)
    {
        // With an offset of 7, the marker is byte 7, the time is bytes 8 to 15 and the inner
        // identifier is byte 16, so at least 17 bytes are needed. innerOffset still points at the
        // marker.
        const std::uint32_t afterTime = kRelayedInnerOffset + 1 + 8;
        if (length < afterTime + 1)
            return false;
        read.innerIdentifier = data[afterTime];
    }
    message = read;
    return true;
}

void WriteConnectionTestRequest(RakNet::BitStream& stream, std::int32_t port)
{
    stream.Write(kConnectionTestRequest);
    stream.Write(port);
}

bool ReadConnectionTestRequest(const std::uint8_t* data, std::uint32_t length, std::int32_t& port)
{
    RakNet::BitStream body;
    std::int32_t read = 0;
    if (!OpenBody(data, length, kConnectionTestRequest, body) || !body.Read(read))
        return false;
    port = read;
    return true;
}

std::int32_t ResultFromNatType(std::uint8_t natType)
{
    static const std::int32_t kResults[] = {
        kPublicIPIsConnectable, kFullCone, kAddressRestrictedCone, kPortRestrictedCone, kSymmetric};
    // natType is unsigned, so the upper bound is the whole range check.
    return natType < 5 ? kResults[natType] : kTestFailed;
}
} // namespace Orvix::Nat
