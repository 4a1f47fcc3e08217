// One ICMP echo measured on a worker thread, the device's IPv4 interface
// addresses, and the resolution of service endpoints' host names. The
// network manager owns the ping queue and the ping thread and calls in here;
// a PingTime is shared between the requester (main thread) and the ping
// thread through its reference count and its lock.
#pragma once

#include "Runtime/Base/Sync/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace RakNet
{
struct SystemAddress;
}

// One measurement. time, isDone and ip are read and written under `lock`,
// one field per locked section.
struct PingTime
{
    // Round trip in milliseconds; -1 while not measured or when no answer came.
    std::int32_t time = -1;
    bool isDone = false;
    // The target's IPv4 address in dotted text.
    std::string ip;
    // Changed only by RetainPing and ReleasePing; at 0 the object is freed.
    std::atomic<std::int32_t> referenceCount{1};
    Mutex lock;
};

// A ping for `ip` holding one reference (the requester's).
PingTime* CreatePingTime(const char* ip);
// Adds a reference (the queue's, which passes to the ping thread).
void RetainPing(PingTime* ping);
// Drops one reference; the last frees the object with its lock and text.
void ReleasePing(PingTime* ping);
// A copy of ip, taken under the lock.
std::string GetPingIP(PingTime* ping);
// The requester's polls, each one field under the lock.
bool IsPingDone(PingTime* ping);
std::int32_t GetPingResult(PingTime* ping);

// The ping thread's routine (an engine thread entry): measures one echo and
// releases the thread's reference. Every path ends with isDone true; time
// stays -1 on every failure. Returns null.
void* PingThreadMain(void* ping);

// The echo request: type 8, code 0, the Internet checksum, identifier 0,
// sequence 0, 56 bytes of 'X'.
constexpr std::size_t kEchoRequestBytes = 64;
void BuildEchoRequest(std::uint8_t (&request)[kEchoRequestBytes]);

// Ten slots of 16 characters, each a NUL-terminated dotted IPv4 address.
constexpr std::size_t kLocalAddressSlots = 10;
constexpr std::size_t kLocalAddressSlotBytes = 16;
constexpr std::size_t kLocalAddressBufferBytes = kLocalAddressSlots * kLocalAddressSlotBytes;
// Fills the buffer with the IPv4 addresses of the interfaces that are up
// ("127.0.0.1" is not counted: the next address overwrites it) and returns
// how many it holds (0 to 10).
int GetLocalAddresses(char (&buffer)[kLocalAddressBufferBytes]);

// When the address's IPv4 part is 0, resolves `host` to its first IPv4
// address; a failure reports `errorText` as an error. A set address is left
// alone. `alternativeHost` is not consulted. True when the address is set.
bool ResolveEndpoint(RakNet::SystemAddress& address, const char* host, const char* alternativeHost,
                     const char* errorText);
