// The forms of the messages exchanged with the connection proxy (132, 135,
// 136) and the connection tester (253), and the tester's NAT type table.
// Readers take outside bytes: each fails at the end of its input.
#pragma once

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/Types.h"

#include <cstdint>
#include <string>

namespace Orvix::Nat
{
constexpr std::uint8_t kProxyClientInit = 132;
constexpr std::uint8_t kProxyState = 133;
constexpr std::uint8_t kProxyRelayRequest = 134;
constexpr std::uint8_t kProxyRelayedMessage = 135;
constexpr std::uint8_t kProxyInit = 136;
constexpr std::uint8_t kConnectionTestRequest = 253;
constexpr std::uint8_t kConnectionTestAnswer = 254;
// The client's message starts this many bytes into a relayed message.
constexpr std::uint32_t kRelayedInnerOffset = 1 + RakNet::kSystemAddressWireBytes;

// 136 and the 32-bit 1 (server to proxy).
void WriteRelayRequest(RakNet::BitStream& stream);
// 136, the proxy's version, the relay port (proxy to server).
void WriteRelayAnswer(RakNet::BitStream& stream, std::int32_t version, std::uint16_t port);
bool ReadRelayAnswer(const std::uint8_t* data, std::uint32_t length, std::int32_t& version,
                     std::uint16_t& port);

struct ProxiedClientInit
{
    RakNet::SystemAddress server;
    bool hasPassword = false;
    std::string password;
    bool useNat = false;
};
// 132: 32-bit 1, the server, a bit and the password (64-bit length and its
// bytes) when not empty, a bit for useNat, 32-bit 1.
void WriteProxiedClientInit(RakNet::BitStream& stream, const ProxiedClientInit& init);
// A password longer than the rest of the message is a failed read.
bool ReadProxiedClientInit(const std::uint8_t* data, std::uint32_t length, ProxiedClientInit& init);

struct RelayedMessage
{
    RakNet::SystemAddress client;
    // Where the client's message starts and its identifier (the byte after
    // the 8-byte time when it starts with the time stamp marker).
    std::uint32_t innerOffset = kRelayedInnerOffset;
    std::uint8_t innerIdentifier = 0;
};
// 135 and the client's address, then the client's message.
void WriteRelayedMessageHeader(RakNet::BitStream& stream, const RakNet::SystemAddress& client);
// False for a message shorter than 8 bytes, or a time-stamped one without
// its inner identifier.
bool ReadRelayedMessage(const std::uint8_t* data, std::uint32_t length, RelayedMessage& message);

// 253 and the port as a 32-bit signed number.
void WriteConnectionTestRequest(RakNet::BitStream& stream, std::int32_t port);
bool ReadConnectionTestRequest(const std::uint8_t* data, std::uint32_t length, std::int32_t& port);

// The connection test results.
enum ConnectionTestResult : std::int32_t
{
    kTestFailed = -2,
    kTestUndetermined = -1,
    kPublicIPIsConnectable = 2,
    kPublicIPPortBlocked = 3,
    kPortRestrictedCone = 5,
    kSymmetric = 6,
    kFullCone = 7,
    kAddressRestrictedCone = 8,
};
// NAT types 0-4 give 2, 7, 8, 5, 6; any other -2.
std::int32_t ResultFromNatType(std::uint8_t natType);
} // namespace Orvix::Nat
