// Value types of the networking layer: addresses, GUIDs, priorities,
// reliabilities, the message identifiers the layer posts, and its clock.
// Plain values; any thread may use them.
#pragma once

#include <cstdint>
#include <string>

namespace RakNet
{
// An IPv4 endpoint. `binaryAddress` holds the address in network byte order,
// `port` in host order. `systemIndex` is the slot the peer gave the
// connection; it takes no part in equality.
struct SystemAddress
{
    std::uint32_t binaryAddress = 0xFFFFFFFFu;
    std::uint16_t port = 0xFFFF;
    std::uint16_t systemIndex = 0xFFFF;

    // "a.b.c.d:port" with the port, "a.b.c.d" without.
    std::string ToString(bool writePort = true) const;
    // Dotted IPv4 text; false (the address unchanged) for any other text.
    bool SetBinaryAddress(const char* dotted);
    bool FromStringAndPort(const char* dotted, std::uint16_t newPort);

    bool operator==(const SystemAddress& other) const
    {
        return binaryAddress == other.binaryAddress && port == other.port;
    }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
};

// Wire form of a system address: 4 address bytes, every bit inverted, then
// the port as 16 bits big-endian.
constexpr int kSystemAddressWireBytes = 6;

struct Guid
{
    std::uint64_t g = ~std::uint64_t(0);

    // Unsigned decimal digits.
    std::string ToString() const;
    bool operator==(const Guid& other) const { return g == other.g; }
    bool operator!=(const Guid& other) const { return g != other.g; }
};

// Set before any start-up code runs (constant initialisation).
inline constexpr SystemAddress UNASSIGNED_SYSTEM_ADDRESS{};
inline constexpr Guid UNASSIGNED_RAKNET_GUID{};

// Accepted and not modelled: messages leave in call order.
enum PacketPriority : int
{
    IMMEDIATE_PRIORITY = 0,
    HIGH_PRIORITY = 1,
    MEDIUM_PRIORITY = 2,
    LOW_PRIORITY = 3,
};

enum PacketReliability : int
{
    UNRELIABLE = 0,
    UNRELIABLE_SEQUENCED = 1,
    RELIABLE = 2,
    RELIABLE_ORDERED = 3,
    RELIABLE_SEQUENCED = 4,
};

// Message identifiers: the first byte of a packet.
enum MessageIdentifier : std::uint8_t
{
    ID_RPC = 11,
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    ID_ALREADY_CONNECTED = 16,
    ID_NEW_INCOMING_CONNECTION = 17,
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,
    ID_DISCONNECTION_NOTIFICATION = 19,
    ID_CONNECTION_LOST = 20,
    ID_RSA_PUBLIC_KEY_MISMATCH = 21,
    ID_CONNECTION_BANNED = 22,
    ID_INVALID_PASSWORD = 23,
    ID_MODIFIED_PACKET = 26,
    ID_TIMESTAMP = 27,
    ID_PONG = 28,
};

// Ordering channels a caller may use.
constexpr int kNumberOfOrderingChannels = 32;
// The largest message a peer sends or accepts.
constexpr std::uint32_t kMaximumMessageBytes = 1u << 20;

// Milliseconds on the system's monotonic clock; every process of one machine
// reads the same clock, so time stamps of local peers compare directly.
std::uint64_t GetTime();
// Sleeps for the given milliseconds; 0 yields the processor.
void Sleep(std::uint32_t milliseconds);
} // namespace RakNet
