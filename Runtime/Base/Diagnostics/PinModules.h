// AddressSanitizer builds: drivers a platform library loaded stay mapped to
// the end of the process. The leak check at exit names an allocation's frames
// by their module; a driver unloaded early leaves its own allocations
// nameless, so suppressions could not tell them from the engine's.
#pragma once

// Keeps every loaded module whose path contains the fragment loaded until
// exit. Does nothing outside AddressSanitizer builds.
void PinLoadedModules(const char* pathFragment);
