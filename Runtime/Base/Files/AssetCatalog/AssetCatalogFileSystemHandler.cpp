/*
 * Serves "res:" paths read-only from regular files below a root folder. AssetFilePath turns a path
 * into a file path, or an empty string if it is not acceptable, and Open, Size and Exists build on
 * that. Open hangs a small record with descriptor, size and position on the entry; the read, seek
 * and close calls work on that record until Close frees it. The lock guards the root folder alone,
 * not open files.
 */
#include "Runtime/Base/Files/AssetCatalog/AssetCatalogFileSystemHandler.h"

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/Paths/ContainedPath.h"
#include "Runtime/Base/Files/Internal/LabelledNew.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
// The array includes the terminating zero, so its size is 5 and the prefix length used below is
// sizeof minus 1, which is 4.
const char kPrefix[] = "res:";

// An open data asset: its descriptor, size and read position.
struct OpenAsset
{
    int descriptor;
    std::uint64_t size;
    std::uint64_t position;
};

// Null as long as the entry has no open file, which the callers test for.
OpenAsset* AssetOf(const FileSystemEntry& entry)
{
    return static_cast<OpenAsset*>(entry.File());
}

// An empty path, a folder or a device gives false, and the size is then left unwritten. Links are
// followed, since stat is used.
bool IsRegularFile(const std::string& path, std::uint64_t* outSize)
{
    struct stat status;
    if (path.empty() || stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (outSize != nullptr)
        *outSize = static_cast<std::uint64_t>(status.st_size);
    return true;
}
} // namespace

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* rootFolder)
    : m_RootFolder(rootFolder != nullptr ? rootFolder : "")
{
}

void AssetCatalogFileSystemHandler::SetRootFolder(const char* rootFolder)
{
    AutoLock lock(m_Lock);
    m_RootFolder = rootFolder != nullptr ? rootFolder : "";
}

// Returns a copy made under the lock, so a later SetRootFolder does not affect the caller's
// string.
std::string AssetCatalogFileSystemHandler::GetRootFolder()
{
    AutoLock lock(m_Lock);
    return m_RootFolder;
}

std::string AssetCatalogFileSystemHandler::AssetFilePath(const char* path)
{
    if (!CanHandle(path))
        return std::string();
    const char* name = SkipPathPrefix(path, kPrefix, sizeof(kPrefix) - 1, true);
    // A name that is empty, absolute or has a ".." component would not denote a file below the
    // root.
    if (name[0] == '\0' || !IsContainedRelativePath(name))
        return std::string();
    return JoinPath(GetRootFolder(), name);
}

bool AssetCatalogFileSystemHandler::Open(FileSystemEntry& entry, int mode, int)
{
    if (mode != kFileModeRead)
        return false;
    const std::string file = AssetFilePath(entry.Path());
    std::uint64_t size = 0;
    if (!IsRegularFile(file, &size))
    {
        entry.SetError(kFileErrorNotFound);
        return false;
    }
    // The descriptor is closed on exec, so child programs do not inherit it.
    const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
    {
        // errno is examined straight after open, before another call can change it.
        entry.SetError(errno == EACCES || errno == EPERM ? kFileErrorAccessDenied
                                                         : kFileErrorOther);
        return false;
    }
    // The size is the one measured before opening; Seek and Size use it until the entry is closed,
    // even if the file changes.
    entry.SetFile(NewWithLabel<OpenAsset>(kMemFile, OpenAsset{descriptor, size, 0}));
    entry.SetHandlers(this, this);
    entry.SetError(kFileErrorNone);
    return true;
}

// Reaching the end early is not an error: for a 10-byte file, offset 8 and count 4 deliver 2
// bytes, return true and leave the position at 10. Callers have to look at the delivered count.
bool AssetCatalogFileSystemHandler::ReadAt(FileSystemEntry& entry, std::uint64_t offset,
                                           std::uint64_t count, void* destination,
                                           std::uint64_t* outRead)
{
    OpenAsset* asset = AssetOf(entry);
    if (asset == nullptr)
        return false;
    std::uint64_t total = 0;
    char* out = static_cast<char*>(destination);
    while (total < count)
    {
        // pread takes the offset as an argument and does not move the descriptor's own one, so the
        // record's position is the one that counts. It may deliver less than asked, hence the
        // loop.
        const ssize_t n = pread(asset->descriptor, out + total, count - total,
                                static_cast<off_t>(offset + total));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a real error both stop here, keeping the bytes read so far.
        if (n <= 0)
            break;
        total += static_cast<std::uint64_t>(n);
    }
    if (outRead != nullptr)
        *outRead = total;
    asset->position = offset + total;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(FileSystemEntry& entry, std::uint64_t count,
                                         void* destination, std::uint64_t* outRead)
{
    OpenAsset* asset = AssetOf(entry);
    if (asset == nullptr)
        return false;
    std::uint64_t read = 0;
    ReadAt(entry, asset->position, count, destination, &read);
    if (outRead != nullptr)
        *outRead = read;
    // Unlike ReadAt, reading nothing is false, so a loop over Read ends at the end of the file.
    return read > 0;
}

bool AssetCatalogFileSystemHandler::Close(FileSystemEntry& entry)
{
    OpenAsset* asset = AssetOf(entry);
    // Closing an entry that is not open succeeds, so a second Close is harmless.
    if (asset == nullptr)
        return true;
    close(asset->descriptor);
    DeleteWithLabel(asset, kMemFile);
    entry.SetFile(nullptr);
    entry.SetError(kFileErrorNone);
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileSystemEntry& entry, std::int64_t offset, int origin)
{
    OpenAsset* asset = AssetOf(entry);
    if (asset == nullptr)
        return false;
    std::int64_t target = offset;
    if (origin == kSeekCurrent)
        target = static_cast<std::int64_t>(asset->position) + offset;
    else if (origin == kSeekEnd)
        target = static_cast<std::int64_t>(asset->size) + offset;
    // In a 100-byte file, -10 from the end gives 90. Position 100 is allowed, 101 is refused, and
    // a refusal leaves the position as it was. An unknown origin counts from the start.
    if (target < 0 || target > static_cast<std::int64_t>(asset->size))
        return false;
    asset->position = static_cast<std::uint64_t>(target);
    return true;
}

std::uint64_t AssetCatalogFileSystemHandler::Position(FileSystemEntry& entry)
{
    OpenAsset* asset = AssetOf(entry);
    return asset != nullptr ? asset->position : 0;
}

std::uint64_t AssetCatalogFileSystemHandler::Size(FileSystemEntry& entry)
{
    if (OpenAsset* asset = AssetOf(entry))
        return asset->size;
    // A closed entry is looked up on disk; 0 stands for a missing file as well as an empty one.
    std::uint64_t size = 0;
    return IsRegularFile(AssetFilePath(entry.Path()), &size) ? size : 0;
}

bool AssetCatalogFileSystemHandler::CanHandle(const char* path)
{
    return IsAbsolutePath(path);
}

bool AssetCatalogFileSystemHandler::IsAbsolutePath(const char* path)
{
    return path != nullptr && std::strncmp(path, kPrefix, sizeof(kPrefix) - 1) == 0;
}

bool AssetCatalogFileSystemHandler::Exists(const char* path)
{
    return IsRegularFile(AssetFilePath(path), nullptr);
}
