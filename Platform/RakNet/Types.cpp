/*
 * Converts addresses between dotted text and network byte order, prints GUIDs, and wraps the
 * engine's clock and sleep in milliseconds.
 */
#include "Platform/RakNet/Types.h"

#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Base/Threads/Thread.h"

#include <arpa/inet.h>

#include <cstdio>
#include <thread>

namespace RakNet
{
std::string SystemAddress::ToString(bool writePort) const
{
    char text[INET_ADDRSTRLEN + 8] = {};
    in_addr address{};
    address.s_addr = binaryAddress;
    inet_ntop(AF_INET, &address, text, INET_ADDRSTRLEN);
    if (writePort)
    {
        const std::size_t used = std::char_traits<char>::length(text);
        std::snprintf(text + used, sizeof(text) - used, ":%u", unsigned(port));
    }
    return text;
}

bool SystemAddress::SetBinaryAddress(const char* dotted)
{
    in_addr address{};
    if (dotted == nullptr || inet_pton(AF_INET, dotted, &address) != 1)
        return false;
    binaryAddress = address.s_addr;
    return true;
}

bool SystemAddress::FromStringAndPort(const char* dotted, std::uint16_t newPort)
{
    // The port changes only once the address has parsed, so a failure leaves both untouched.
    if (!SetBinaryAddress(dotted))
        return false;
    port = newPort;
    return true;
}

std::string Guid::ToString() const
{
    return std::to_string(g);
}

std::uint64_t GetTime()
{
    // Whole milliseconds, rounded down: 1,999,999 ns gives 1.
    return GetMonotonicNanoseconds() / 1000000u;
}

void Sleep(std::uint32_t milliseconds)
{
    // ThreadSleep takes seconds, so 250 becomes 0.25.
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        ThreadSleep(milliseconds / 1000.0);
}
} // namespace RakNet
