/*
 * Forwards the phone's file flags and folder lookups to the platform helpers, leaving everything
 * else to the POSIX handler.
 */
#include "Runtime/Base/Files/Local/LocalFileSystemiPhone.h"

#include "Runtime/Base/Files/Platform/PlatformFolders.h"

bool LocalFileSystemiPhone::SetFlags(const char* path, std::uint32_t mask, std::uint32_t values)
{
    // The POSIX answer is dropped; the caller gets the platform call's result.
    LocalFileSystemPosix::SetFlags(path, mask, values);
    return SetPlatformFileFlags(path, mask, values);
}

std::string LocalFileSystemiPhone::BundlePath()
{
    return GetBundlePath();
}

std::string LocalFileSystemiPhone::ApplicationRoot()
{
    return BundlePath();
}

std::string LocalFileSystemiPhone::CachesFolder()
{
    return GetCachesPath();
}
