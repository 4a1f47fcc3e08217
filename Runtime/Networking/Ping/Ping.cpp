/*
 * Times one ICMP echo on a worker thread, lists the device's IPv4 addresses and resolves host
 * names. For a ping, the requester creates a PingTime and a second reference is taken for
 * PingThreadMain, which copies the target, runs MeasureEcho without holding the lock, stores the
 * time, then the done flag, and drops its reference. The requester polls IsPingDone and reads
 * GetPingResult after it turns true. The lock guards single fields, so the order of those two
 * stores matters.
 */
#include "Runtime/Networking/Ping/Ping.h"

#include "Platform/RakNet/Types.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace
{
void ReportAlwaysError(const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
}

// The console line perror would write: the text, then the system's
// description of errno.
void PrintSystemError(const char* text)
{
    const int error = errno;
    ConsolePrint("%s: %s\n", text, std::strerror(error));
}

void SetPingTime(PingTime* ping, std::int32_t time)
{
    AutoLock guard(ping->lock);
    ping->time = time;
}

void SetPingDone(PingTime* ping, bool done)
{
    AutoLock guard(ping->lock);
    ping->isDone = done;
}

// Closes the socket on every path once it is open.
struct SocketCloser
{
    int descriptor = -1;
    ~SocketCloser()
    {
        if (descriptor >= 0 && close(descriptor) != 0)
            PrintSystemError("Ping: Error closing socket");
    }
};

// Sends the request and waits for the answer; the round trip in
// milliseconds, or -1.
std::int32_t MeasureEcho(const std::string& ip)
{
    SocketCloser socketHandle;
    socketHandle.descriptor = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (socketHandle.descriptor < 0)
    {
        PrintSystemError("Ping: Error creating socket");
        return -1;
    }
    // Bounds the wait in recv to one second; without it a lost answer would block the ping thread.
    timeval timeout{};
    timeout.tv_sec = 1;
    if (setsockopt(socketHandle.descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) !=
        0)
    {
        PrintSystemError("Ping: Error setting socket options");
        return -1;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    int connected = -1;
    // inet_pton returns 0 for malformed text without setting errno, so EINVAL is set by hand for
    // the message below. connect sends nothing on a datagram socket; it fixes where send goes.
    if (inet_pton(AF_INET, ip.c_str(), &target.sin_addr) == 1)
        connected =
            connect(socketHandle.descriptor, reinterpret_cast<sockaddr*>(&target), sizeof(target));
    else
        errno = EINVAL;
    if (connected != 0)
    {
        PrintSystemError("Ping: Error during connect");
        return -1;
    }
    std::uint8_t request[kEchoRequestBytes];
    BuildEchoRequest(request);
    const std::uint64_t sentAt = RakNet::GetTime();
    // The cast keeps the comparison signed: against an unsigned 64, a result of -1 would turn into
    // a huge number and pass as success.
    if (send(socketHandle.descriptor, request, sizeof(request), 0) < ssize_t(sizeof(request)))
    {
        PrintSystemError("Ping: Error sending ICMP packet");
        return -1;
    }
    std::uint8_t answer[kEchoRequestBytes];
    const ssize_t received = recv(socketHandle.descriptor, answer, sizeof(answer), 0);
    if (received < 0)
    {
        PrintSystemError("Ping: Error receiving ICMP packet response. Possibly a timeout.");
        return -1;
    }
    if (received == 0)
    {
        ConsolePrint("Ping: Nothing to receive\n");
        return -1;
    }
    return std::int32_t(RakNet::GetTime() - sentAt);
}
} // namespace

PingTime* CreatePingTime(const char* ip)
{
    auto ping = std::make_unique<PingTime>();
    ping->ip = ip != nullptr ? ip : "";
    return ping.release();
}

void RetainPing(PingTime* ping)
{
    ping->referenceCount.fetch_add(1, std::memory_order_seq_cst);
}

void ReleasePing(PingTime* ping)
{
    // fetch_add returns the count before the change, so 1 means this call dropped the last
    // reference, and just one caller can see it. The unique_ptr deletes the object as it leaves
    // scope.
    if (ping->referenceCount.fetch_add(-1, std::memory_order_seq_cst) == 1)
        std::unique_ptr<PingTime> owned(ping);
}

std::string GetPingIP(PingTime* ping)
{
    AutoLock guard(ping->lock);
    return ping->ip;
}

bool IsPingDone(PingTime* ping)
{
    AutoLock guard(ping->lock);
    return ping->isDone;
}

std::int32_t GetPingResult(PingTime* ping)
{
    AutoLock guard(ping->lock);
    return ping->time;
}

void* PingThreadMain(void* argument)
{
    PingTime* ping = static_cast<PingTime*>(argument);
    SetPingTime(ping, -1);
    SetPingDone(ping, false);
    const std::string ip = GetPingIP(ping);
    std::int32_t result = -1;
    if (ip.empty())
        ReportAlwaysError("No IP present in PingTime structure.");
    else
        result = MeasureEcho(ip);
    // Every path ends done, so a requester that waits for isDone never
    // waits for ever; a failure leaves the time at -1.
    SetPingTime(ping, result);
    // Done goes last: set before the time, it would let a requester read -1 as the result of a
    // ping that succeeded.
    SetPingDone(ping, true);
    ReleasePing(ping);
    return nullptr;
}

void BuildEchoRequest(std::uint8_t (&request)[kEchoRequestBytes])
{
    std::memset(request, 'X', sizeof(request));
    request[0] = 8;
    for (int i = 1; i < 8; ++i)
        request[i] = 0;
    // RFC 1071: one's complement of the one's complement sum of the 16-bit
    // big-endian words, with the checksum field 0.
    std::uint32_t sum = 0;
    // The words 0x0800, three zeros and 28 times 0x5858 add up to 0x9B1A0. Folding the carry gives
    // 0xB1A0 + 9 = 0xB1A9, and its complement 0x4E56 is stored high byte first. Pairing i with i +
    // 1 needs an even request size.
    for (std::size_t i = 0; i < sizeof(request); i += 2)
        sum += std::uint32_t(request[i] << 8 | request[i + 1]);
    while ((sum >> 16) != 0)
        sum = (sum & 0xFFFF) + (sum >> 16);
    const std::uint16_t checksum = std::uint16_t(~sum);
    request[2] = std::uint8_t(checksum >> 8);
    request[3] = std::uint8_t(checksum);
}

int GetLocalAddresses(char (&buffer)[kLocalAddressBufferBytes])
{
    std::memset(buffer, 0, sizeof(buffer));
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        PrintSystemError("Error getting interface addresses");
        return 0;
    }
    int count = 0;
    for (ifaddrs* entry = list; entry != nullptr && count < int(kLocalAddressSlots);
         entry = entry->ifa_next)
    {
        // ifa_addr can be null for an interface without an address, so it is tested before
        // sa_family is read.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 ||
            entry->ifa_addr->sa_family != AF_INET)
            continue;
        char* slot = buffer + count * kLocalAddressSlotBytes;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, slot, kLocalAddressSlotBytes) == nullptr)
        {
            ConsolePrint("%s: inet_ntop failed!\n", entry->ifa_name);
            continue;
        }
        // A loopback address listed last stays in the buffer beyond the counted slots, so callers
        // must go by the returned count, not by the first empty slot.
        if (std::strcmp(slot, "127.0.0.1") != 0)
            ++count;
    }
    freeifaddrs(list);
    return count;
}

bool ResolveEndpoint(RakNet::SystemAddress& address, const char* host, const char*,
                     const char* errorText)
{
    if (address.binaryAddress != 0)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    bool resolved = false;
    if (host != nullptr && host[0] != '\0' && getaddrinfo(host, nullptr, &hints, &results) == 0)
    {
        for (addrinfo* entry = results; entry != nullptr && !resolved; entry = entry->ai_next)
        {
            if (entry->ai_family != AF_INET)
                continue;
            char dotted[INET_ADDRSTRLEN] = {};
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            // SetBinaryAddress takes text, hence the detour through dotted form; an entry it
            // refuses leaves resolved false and the loop tries the next.
            resolved = inet_ntop(AF_INET, &ipv4->sin_addr, dotted, sizeof(dotted)) != nullptr &&
                       address.SetBinaryAddress(dotted);
        }
        freeaddrinfo(results);
    }
    if (!resolved)
        ReportAlwaysError(errorText != nullptr ? errorText : "");
    return resolved;
}
