// The layer's own messages on the wire: the connection handshake on the
// internal channel, the unconnected ping datagram, and the remote call.
// Decoders take outside bytes: they check every length and never read past
// the end. No ENet here, so the fuzz target reaches them alone.
#pragma once

#include "Platform/RakNet/Types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace RakNet::Internal
{
// ENet channels 0-31 are the ordering channels; channel 32 carries the
// handshake and the plain reliable messages, each behind a tag byte.
constexpr std::uint8_t kInternalChannel = kNumberOfOrderingChannels;
constexpr std::size_t kChannelCount = kNumberOfOrderingChannels + 1;

enum InternalTag : std::uint8_t
{
    kTagHandshakeRequest = 1,
    kTagHandshakeAnswer = 2,
    kTagData = 3,
};

// The value an ENet disconnection carries: a notice, or a refusal whose
// answer went before it. A lost connection carries 0.
enum DisconnectReason : std::uint32_t
{
    kDisconnectLost = 0,
    kDisconnectNotice = 1,
    kDisconnectRefused = 2,
};

constexpr std::size_t kMaximumPasswordBytes = 256;

// Request: tag, the connecting peer's GUID (64 bits big-endian), the
// password's length (16 bits big-endian), the password.
constexpr std::size_t kHandshakeRequestHeaderBytes = 1 + 8 + 2;
std::vector<std::uint8_t> EncodeHandshakeRequest(Guid guid, const std::uint8_t* password,
                                                 std::size_t passwordLength);
// False unless the size is exactly header plus the stated length (at most
// kMaximumPasswordBytes).
bool DecodeHandshakeRequest(const std::uint8_t* data, std::size_t length, Guid& guid,
                            std::vector<std::uint8_t>& password);

// Answer: tag, the outcome (ID_CONNECTION_REQUEST_ACCEPTED or one of the
// refusals), the answering peer's GUID.
constexpr std::size_t kHandshakeAnswerBytes = 1 + 1 + 8;
std::array<std::uint8_t, kHandshakeAnswerBytes> EncodeHandshakeAnswer(std::uint8_t outcome,
                                                                      Guid guid);
// False unless the size is exact and the outcome is acceptance or a refusal.
bool DecodeHandshakeAnswer(const std::uint8_t* data, std::size_t length, std::uint8_t& outcome,
                           Guid& guid);

// Compares in time independent of where the bytes differ.
bool PasswordsMatch(const std::vector<std::uint8_t>& expected,
                    const std::vector<std::uint8_t>& given);

// The message's identifier as the engine reads it: the first byte, or the
// tenth after ID_TIMESTAMP and 8 time bytes.
std::uint8_t ReadMessageIdentifier(const std::uint8_t* data, std::size_t length);
// Identifiers only the layer and its plug-ins post; from a peer they are
// forgeries.
bool IsLayerNoticeIdentifier(std::uint8_t identifier);

// Unconnected ping: a marker no ENet datagram starts with, the kind, the
// reply condition, the ping's time and the sender's GUID.
constexpr std::size_t kPingDatagramBytes = 8 + 1 + 1 + 8 + 8;
struct PingDatagram
{
    bool isPong = false;
    bool onlyIfAccepting = false;
    std::uint64_t time = 0;
    Guid guid;
};
std::array<std::uint8_t, kPingDatagramBytes> EncodePingDatagram(const PingDatagram& ping);
bool DecodePingDatagram(const std::uint8_t* data, std::size_t length, PingDatagram& ping);

// A remote call: ID_RPC, a time-stamp bit and the 64-bit time when set, the
// name through the string compressor, the 32-bit parameter bit count, the
// parameter bits.
struct RemoteCall
{
    bool hasTimestamp = false;
    std::uint64_t timestamp = 0;
    std::string name;
    std::uint32_t bitCount = 0;
    std::vector<std::uint8_t> parameters;
};
bool DecodeRemoteCall(const std::uint8_t* data, std::size_t length, RemoteCall& call);
} // namespace RakNet::Internal
