/*
 * Supplies the fallback behaviour of both handler interfaces, so a concrete handler overrides only
 * what it serves and must itself provide Name. Most defaults refuse by answering false, 0 or an
 * empty value without touching the entry or the out arguments. A few do real work: Attach binds an
 * entry, DeleteTree forwards to the virtual Delete, and LastComponent forwards to the free path
 * helper. The skip-flag test at the end holds no state and is shared by code that builds folder
 * listings.
 */
#include "Runtime/Base/Files/FileSystem/FileSystemHandler.h"

#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"

#include <cstring>

// Defaults: a handler that does not serve an operation fails it.

bool FileAccessorHandler::Open(FileSystemEntry&, int, int)
{
    return false;
}
bool FileAccessorHandler::ReadAt(FileSystemEntry&, std::uint64_t, std::uint64_t, void*,
                                 std::uint64_t*)
{
    return false;
}
bool FileAccessorHandler::Read(FileSystemEntry&, std::uint64_t, void*, std::uint64_t*)
{
    return false;
}
bool FileAccessorHandler::WriteAt(FileSystemEntry&, std::uint64_t, std::uint64_t, const void*,
                                  std::uint64_t*)
{
    return false;
}
bool FileAccessorHandler::Write(FileSystemEntry&, std::uint64_t, const void*, std::uint64_t*)
{
    return false;
}
bool FileAccessorHandler::Close(FileSystemEntry&)
{
    return false;
}
bool FileAccessorHandler::Seek(FileSystemEntry&, std::int64_t, int)
{
    return false;
}
std::uint64_t FileAccessorHandler::Position(FileSystemEntry&)
{
    return 0;
}
bool FileAccessorHandler::SetLength(FileSystemEntry&, std::uint64_t)
{
    return false;
}
std::uint64_t FileAccessorHandler::Size(FileSystemEntry&)
{
    return 0;
}

bool FileSystemHandler::CanHandle(const char*)
{
    return false;
}
std::string FileSystemHandler::ToAbsolutePath(const char* path)
{
    // A null path becomes an empty string, because constructing std::string from null is
    // undefined.
    return path != nullptr ? std::string(path) : std::string();
}
bool FileSystemHandler::IsAbsolutePath(const char*)
{
    return false;
}
void FileSystemHandler::Attach(FileSystemEntry& entry)
{
    // A FileSystemHandler is also a FileAccessorHandler, so one object can fill both roles.
    entry.SetHandlers(this, this);
}
void FileSystemHandler::Detach(FileSystemEntry&) {}
bool FileSystemHandler::GetParent(const char*, std::string&)
{
    return false;
}
const char* FileSystemHandler::LastComponent(const char* path)
{
    return LastPathComponentOf(path);
}
bool FileSystemHandler::IsDirectory(const char*)
{
    return false;
}
bool FileSystemHandler::IsLink(const char*)
{
    return false;
}
FileTime FileSystemHandler::ModificationTime(const char*)
{
    return FileTime();
}
bool FileSystemHandler::IsInUse(const char*)
{
    return false;
}
bool FileSystemHandler::SetFlags(const char*, std::uint32_t, std::uint32_t)
{
    return false;
}
bool FileSystemHandler::CreateFile(const char*)
{
    return false;
}
bool FileSystemHandler::MakeDirectory(const char*)
{
    return false;
}
bool FileSystemHandler::Delete(const char*, bool)
{
    return false;
}
bool FileSystemHandler::DeleteTree(const char* path)
{
    // The call is virtual, so an overriding Delete does the work; its result is dropped.
    Delete(path, true);
    return true;
}
bool FileSystemHandler::ResolveLink(const char*, FileSystemEntry&)
{
    return false;
}
bool FileSystemHandler::CopyFile(FileSystemEntry&, FileSystemEntry&)
{
    return false;
}
bool FileSystemHandler::Rename(FileSystemEntry&, FileSystemEntry&)
{
    return false;
}
bool FileSystemHandler::Enumerate(const char*, FolderEntryList&, bool, std::uint64_t*, int)
{
    return false;
}
bool FileSystemHandler::Exists(const char*)
{
    return false;
}

// The answer points into the caller's text and lives only as long as it does. A '/' wins even when
// a '\' comes later: "a/b\c" gives "b\c", while "a\b" gives "b". A trailing slash, as in "dir/",
// gives an empty string.
const char* LastPathComponentOf(const char* path)
{
    if (path == nullptr)
        return nullptr;
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

bool IsSkippedByFlags(const FolderEntryInfo& info, const char* name, int skipFlags)
{
    if (skipFlags == 0)
        return false;
    // Tested before the kind of item, so with 0x20 alone ".git" is left out whether it is a file
    // or a folder.
    if ((skipFlags & kSkipDotNames) && name != nullptr && name[0] == '.')
        return true;
    if (info.isDirectory)
    {
        // Each record answers to exactly one of the four kind flags. With 0x14 (0x04 and 0x10)
        // folders are left out, hidden or not, and files stay.
        if (info.isHidden)
            return (skipFlags & kSkipHiddenDirectories) != 0;
        return (skipFlags & kSkipVisibleDirectories) != 0;
    }
    if (info.isHidden)
        return (skipFlags & kSkipHiddenFiles) != 0;
    return (skipFlags & kSkipVisibleFiles) != 0;
}
