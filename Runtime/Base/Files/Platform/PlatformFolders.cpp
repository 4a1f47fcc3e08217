/*
 * Works out the application's folders from text set by the program, then environment variables
 * and, for the bundle, the place of the running executable. The two overrides sit in one
 * lock-guarded object that the setters write and the getters copy from. The documents, caches and
 * temporary getters add their part to the root through UnderRoot. Separately, two functions set or
 * remove an extended attribute on a path.
 */
#include "Runtime/Base/Files/Platform/PlatformFolders.h"

#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace
{
// Linux keeps user attributes in the "user." namespace.
const char kNoBackupAttribute[] = "user.com.apple.MobileBackup";

struct FolderOverrides
{
    Mutex lock;
    std::string root;
    std::string bundle;
};

FolderOverrides& Overrides()
{
    // Built on the first call, which C++ makes thread-safe, so a setter can run during start-up
    // whatever the order of other globals.
    static FolderOverrides overrides;
    return overrides;
}

std::string EnvironmentText(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable and an empty one look the same to callers, so both fall through to the
    // next choice.
    return value != nullptr ? value : "";
}

std::string RunningProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return std::string();
    // readlink writes no terminator; the size passed above leaves one byte free for it.
    path[length] = '\0';
    return DeleteLastPathNameComponent(path);
}
} // namespace

void SetPlatformFolderRoot(const char* root)
{
    FolderOverrides& overrides = Overrides();
    AutoLock lock(overrides.lock);
    overrides.root = root != nullptr ? root : "";
}

std::string GetPlatformFolderRoot()
{
    {
        FolderOverrides& overrides = Overrides();
        AutoLock lock(overrides.lock);
        if (!overrides.root.empty())
            return overrides.root;
    }
    std::string root = EnvironmentText("ORVIX_PLATFORM_ROOT");
    if (!root.empty())
        return root;
    root = EnvironmentText("XDG_DATA_HOME");
    if (!root.empty())
        return JoinPath(root, "orvix3d");
    root = EnvironmentText("HOME");
    if (!root.empty())
        return JoinPath(root, ".local/share/orvix3d");
    return std::string();
}

void SetBundlePath(const char* path)
{
    FolderOverrides& overrides = Overrides();
    AutoLock lock(overrides.lock);
    overrides.bundle = path != nullptr ? path : "";
}

std::string GetBundlePath()
{
    {
        FolderOverrides& overrides = Overrides();
        AutoLock lock(overrides.lock);
        if (!overrides.bundle.empty())
            return overrides.bundle;
    }
    std::string bundle = EnvironmentText("ORVIX_BUNDLE_PATH");
    if (!bundle.empty())
        return bundle;
    return RunningProgramFolder();
}

namespace
{
std::string UnderRoot(const char* folder)
{
    // An empty root must stay empty: JoinPath would turn it into a relative path such as
    // "Documents".
    const std::string root = GetPlatformFolderRoot();
    return root.empty() ? root : JoinPath(root, folder);
}
} // namespace

std::string GetDocumentsPath()
{
    return UnderRoot("Documents");
}

std::string GetCachesPath()
{
    return UnderRoot("Library/Caches");
}

std::string GetTemporaryPath()
{
    return UnderRoot("tmp");
}

bool SetPathNoBackupFlag(const char* path, int flag)
{
    if (flag == 1)
    {
        const unsigned char value = 1;
        return setxattr(path, kNoBackupAttribute, &value, 1, 0) == 0;
    }
    // Every flag other than 1 comes here. Removing an attribute that is not there fails, so the
    // answer is then false.
    return removexattr(path, kNoBackupAttribute) == 0;
}

bool SetPlatformFileFlags(const char* path, std::uint32_t mask, std::uint32_t values)
{
    // The two bits make 9. A mask of 6 selects neither, while a mask of 12 selects bit 3.
    const std::uint32_t kNoBackupBits = (1u << 0) | (1u << 3);
    if ((mask & kNoBackupBits) == 0)
        return true;
    return SetPathNoBackupFlag(path, (values & kNoBackupBits) != 0 ? 1 : 0);
}
