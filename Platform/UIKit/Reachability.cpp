/*
 * Reports a local network at the first interface other than loopback that is up and running,
 * unless an installed source answers instead.
 */
#include "Platform/UIKit/Reachability.h"

#include "Platform/UIKit/ReachabilitySource.h"

#include <atomic>

#include <ifaddrs.h>
#include <net/if.h>

int InternetReachabilityOfInterfaces(const ifaddrs* interfaces)
{
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next)
    {
        const unsigned flags = entry->ifa_flags;
        if ((flags & IFF_LOOPBACK) != 0)
            continue;
        // Both flags are needed: an interface can be switched on (up) without being operational
        // (running).
        if ((flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0)
            return kReachableViaLocalAreaNetwork;
    }
    return kNotReachable;
}

namespace
{
std::atomic<InternetReachabilitySource> s_Source{nullptr};
}

void SetInternetReachabilitySource(InternetReachabilitySource source)
{
    s_Source.store(source);
}

int GetInternetReachability()
{
    // Loaded once into a local, so the pointer tested is the one called even if another thread
    // swaps it meanwhile.
    if (InternetReachabilitySource source = s_Source.load())
        return source();
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return kNotReachable;
    const int reachability = InternetReachabilityOfInterfaces(interfaces);
    freeifaddrs(interfaces);
    return reachability;
}
