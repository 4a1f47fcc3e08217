// The shell's system-version flags and feature switches. This platform
// reports itself as the newest system the shell knows (9.1), so every
// version flag is true unless a test sets an older version. Main thread.
#pragma once

extern bool ios7OrNewer;
extern bool ios8OrNewer;
extern bool ios81OrNewer;
extern bool ios82OrNewer;
extern bool ios9OrNewer;
extern bool ios91OrNewer;
extern bool gyroscopeFeature;
extern bool stylusTouchFeature;

// Each flag is true unless the version orders numerically before its
// literal ("7.0", "8.0", "8.1", "8.2", "9.0", "9.1").
void SetSystemVersionFlags(const char* version);
// Both feature switches off.
void RegisterShellFeatures();
