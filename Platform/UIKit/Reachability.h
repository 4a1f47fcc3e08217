// Whether the internet can be reached, as the phone's reachability flags
// tell it: 0 not reachable, 1 through the carrier's data network, 2 through a
// local network. Linux has no carrier network, so 1 never occurs: a network
// interface other than loopback that is up and running counts as a local
// network. Any thread.
#pragma once

struct ifaddrs;

enum InternetReachability : int
{
    kNotReachable = 0,
    kReachableViaCarrierDataNetwork = 1,
    kReachableViaLocalAreaNetwork = 2,
};

// From the interfaces the C library lists now (getifaddrs); 0 when they
// cannot be listed.
int GetInternetReachability();
// The same over a given interface list (null is an empty list).
int InternetReachabilityOfInterfaces(const ifaddrs* interfaces);
