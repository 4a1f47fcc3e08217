// The application bundle's identifier. On the phone the build writes it into
// the bundle's description; here the shell reads it from the player settings
// once the main data is loaded and hands it over with SetMainBundleIdentifier.
// Until then the bundle has no identifier: GetMainBundleIdentifier answers ""
// and says so once. Main thread.
#pragma once

#include <string>

void SetMainBundleIdentifier(const char* identifier);
// The identifier as the bundle reports it now ("" while unknown).
std::string GetMainBundleIdentifier();

// A copy of the cached identifier, filled from the bundle on the first call
// that finds it empty, so later calls keep the text read then. The cache
// lives from the engine's start-up callbacks to its shut-down ones; outside
// that span the bundle is asked directly.
std::string GetBundleIdentifier();
