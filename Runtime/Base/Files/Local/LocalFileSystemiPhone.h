// The phone's local handler: the POSIX handler with the platform's answers for
// file flags and the bundle, root and caches folders (Platform/PlatformFolders.h
// maps them to Linux folders).
#pragma once

#include "Runtime/Base/Files/Local/LocalFileSystemPosix.h"

class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    // Runs the POSIX answer, then sets or clears the no-backup attribute when
    // the mask selects bit 0 or 3.
    bool SetFlags(const char* path, std::uint32_t mask, std::uint32_t values) override;
    std::string BundlePath() override;
    std::string ApplicationRoot() override;
    std::string CachesFolder() override;
};
