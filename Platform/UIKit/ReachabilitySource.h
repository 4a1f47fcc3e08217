// For tests: replaces the interface listing behind GetInternetReachability
// with a function of the test's, so a change of network can be played
// without touching the machine's interfaces. Null restores the listing.
#pragma once

using InternetReachabilitySource = int (*)();

void SetInternetReachabilitySource(InternetReachabilitySource source);
