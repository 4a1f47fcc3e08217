/*
 * Serves paths of the local disk through stdio streams and POSIX calls. Open stores a FILE* in the
 * entry, the transfer methods work on that stream and record their outcome as the entry's error
 * code, and Close releases it. The path operations need no open entry and ask the system afresh on
 * each call. Listing and deletion walk folders, taking care not to follow links into loops or into
 * foreign trees. The last group derives application and user folders from one another, creating
 * the user ones on demand. The home folder read in the constructor is the state that path
 * expansion relies on.
 */
#include "Runtime/Base/Files/Local/LocalFileSystemPosix.h"

#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/Internal/CopyContents.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace
{
// Null means the entry is not open; callers check for it before any stdio call.
FILE* StreamOf(const FileSystemEntry& entry)
{
    return static_cast<FILE*>(entry.File());
}

// Stores the stream's error in the entry (0 when there is none).
// Positions the stream for ReadAt/WriteAt. An offset the stream cannot reach
// (2^63 and above, or refused by the system) fails the call: reading or
// writing at the current position instead would touch the wrong bytes.
bool SeekForTransfer(FileSystemEntry& entry, FILE* stream, std::uint64_t offset)
{
    errno = 0;
    // Compared before the cast, since a larger value would turn negative as an off_t.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        errno = EINVAL;
    else if (fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0)
        return true;
    // The EINVAL fallback keeps a failed seek from being stored as error 0, which would read as
    // success.
    const int savedErrno = errno != 0 ? errno : EINVAL;
    entry.SetError(FileErrorFromErrno(savedErrno));
    return false;
}

// The caller saves errno right after the transfer, before another call can change it. Reaching the
// end of the file does not set ferror, so a short read there counts as no error. A real error is
// cleared from the stream once stored, so it does not taint the next transfer.
void StoreStreamError(FileSystemEntry& entry, FILE* stream, int savedErrno)
{
    if (std::ferror(stream))
    {
        entry.SetError(FileErrorFromErrno(savedErrno));
        std::clearerr(stream);
    }
    else
    {
        entry.SetError(kFileErrorNone);
    }
}

const char* StreamModeText(int mode)
{
    switch (mode)
    {
    case kFileModeRead:
        return "rb";
    case kFileModeWrite:
        return "wb";
    // Keeps existing contents but fails on a missing file; Open handles that case with a second
    // attempt.
    case kFileModeReadWrite:
        return "r+b";
    case kFileModeAppend:
        return "ab";
    default:
        return nullptr;
    }
}

// Device and inode together identify a folder however its path is spelled; an inode number is
// unique only within one device.
typedef std::pair<dev_t, ino_t> FolderIdentity;

// Walks depth first, so a folder's record comes before those of its contents. A subfolder that
// cannot be opened ends the whole walk with false, while an over-long path only turns the answer
// false and the walk goes on. Either way, records already appended stay in the listing.
bool EnumerateFolder(const char* path, FolderEntryList& listing, bool recursive,
                     std::uint64_t* word, int skipFlags, std::vector<FolderIdentity>& descent)
{
    DIR* folder = opendir(path);
    if (folder == nullptr)
        return false;
    struct stat folderStatus;
    if (fstat(dirfd(folder), &folderStatus) == 0)
        descent.emplace_back(folderStatus.st_dev, folderStatus.st_ino);

    // Joins without doubling the slash: "/a" becomes "/a/", while "/" stays "/".
    std::string prefix(path);
    if (prefix.empty() || prefix.back() != '/')
        prefix.push_back('/');

    bool answer = true;
    while (const dirent* item = readdir(folder))
    {
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const std::string itemPath = prefix + name;
        // This reference holds only until the listing grows. The recursion below appends to the
        // same listing, so the record must not be used after it.
        FolderEntryInfo& record = listing.emplace_back();
        if (!record.entry.SetPathText(itemPath.c_str()))
        {
            // Cutting the path would name another item; leave it out.
            listing.pop_back();
            answer = false;
            continue;
        }
        struct stat status;
        // stat follows links, so a link to a folder counts as a directory. A dangling link has no
        // status and is listed as a non-directory with zero time, yet still marked as a link by
        // the lstat below.
        const bool hasStatus = stat(itemPath.c_str(), &status) == 0;
        record.isDirectory = hasStatus && S_ISDIR(status.st_mode);
        record.modificationTime = hasStatus ? FileTime::FromSeconds(status.st_mtime) : FileTime();
        struct stat linkStatus;
        record.isLink = lstat(itemPath.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode);
        record.isHidden = name[0] == '.';
        if (IsSkippedByFlags(record, name, skipFlags))
        {
            // Leaving out a folder also leaves out its contents, because the descent below is
            // never reached.
            listing.pop_back();
            continue;
        }
        if (recursive && record.isDirectory)
        {
            // The status is filled here, since isDirectory is true only after a successful stat.
            const FolderIdentity identity(status.st_dev, status.st_ino);
            bool onTheWayDown = false;
            // Only folders on the current path are compared, not every folder seen. If /a/b/up
            // links to /a, "up" is listed but not entered; a folder reached through two separate
            // branches is listed in both.
            for (const FolderIdentity& ancestor : descent)
                onTheWayDown = onTheWayDown || ancestor == identity;
            if (onTheWayDown)
                continue; // a link back up: listing it again would never end
            if (!EnumerateFolder(itemPath.c_str(), listing, recursive, word, skipFlags, descent))
            {
                closedir(folder);
                return false;
            }
        }
    }
    if (!descent.empty())
        descent.pop_back();
    closedir(folder);
    return answer;
}
} // namespace

// Folds system errors into the few codes callers act on; anything unlisted, such as ENOSPC,
// becomes kFileErrorOther. Pass errno as saved right after the failing call.
int FileErrorFromErrno(int error)
{
    switch (error)
    {
    case 0:
        return kFileErrorNone;
    case EPERM:
    case EACCES:
        return kFileErrorAccessDenied;
    case ENOENT:
        return kFileErrorNotFound;
    case EXDEV:
        return kFileErrorCrossDevice;
    default:
        return kFileErrorOther;
    }
}

LocalFileSystemPosix::LocalFileSystemPosix()
{
    // Read once here, before the handler is shared between threads.
    if (const char* home = std::getenv("HOME"))
    {
        m_HomeFolder = home;
    }
    else if (const passwd* user = getpwuid(getuid()))
    {
        // The record belongs to the C library and a later lookup may overwrite it, so the text is
        // copied.
        if (user->pw_dir != nullptr)
            m_HomeFolder = user->pw_dir;
    }
}

// Binds the entry before trying the file, so a failed open also leaves it bound to this handler,
// with a null file and the error code set.
bool LocalFileSystemPosix::Open(FileSystemEntry& entry, int mode, int)
{
    entry.SetHandlers(this, this);
    const char* modeText = StreamModeText(mode);
    if (modeText == nullptr)
    {
        entry.SetFile(nullptr);
        entry.SetError(kFileErrorOther);
        return false;
    }
    FILE* stream = std::fopen(entry.Path(), modeText);
    // "w+b" would empty an existing file, so it is tried only after "r+b" has failed.
    if (stream == nullptr && mode == kFileModeReadWrite)
        stream = std::fopen(entry.Path(), "w+b");
    // Saved before the seek below can change it.
    const int savedErrno = errno;
    // Where an append stream starts is up to the C library; the seek makes Position begin at the
    // file's length.
    if (stream != nullptr && mode == kFileModeAppend)
        fseeko(stream, 0, SEEK_END);
    entry.SetFile(stream);
    entry.SetError(stream != nullptr ? kFileErrorNone : FileErrorFromErrno(savedErrno));
    return stream != nullptr;
}

// Moves the stream's position, so a following Read continues behind this block. Unlike Read, it
// answers true when the offset is at or past the end and no byte was read; check outRead for the
// count.
bool LocalFileSystemPosix::ReadAt(FileSystemEntry& entry, std::uint64_t offset, std::uint64_t count,
                                  void* destination, std::uint64_t* outRead)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    if (!SeekForTransfer(entry, stream, offset))
    {
        if (outRead != nullptr)
            *outRead = 0;
        return false;
    }
    const std::size_t read = std::fread(destination, 1, static_cast<std::size_t>(count), stream);
    const int savedErrno = errno;
    if (outRead != nullptr)
        *outRead = read;
    StoreStreamError(entry, stream, savedErrno);
    return entry.Error() == kFileErrorNone;
}

bool LocalFileSystemPosix::Read(FileSystemEntry& entry, std::uint64_t count, void* destination,
                                std::uint64_t* outRead)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    const std::size_t read = std::fread(destination, 1, static_cast<std::size_t>(count), stream);
    const int savedErrno = errno;
    if (outRead != nullptr)
        *outRead = read;
    StoreStreamError(entry, stream, savedErrno);
    // Getting no bytes is a failure here, which lets a loop stop on false: a 10-byte file read in
    // fours gives 4, 4 and 2 with true, then 0 with false. A count of 0 also answers false.
    return entry.Error() == kFileErrorNone && read > 0;
}

bool LocalFileSystemPosix::WriteAt(FileSystemEntry& entry, std::uint64_t offset,
                                   std::uint64_t count, const void* source,
                                   std::uint64_t* outWritten)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    if (!SeekForTransfer(entry, stream, offset))
    {
        if (outWritten != nullptr)
            *outWritten = 0;
        return false;
    }
    // On a stream opened for appending, the bytes still go to the end of the file, whatever the
    // offset.
    return Write(entry, count, source, outWritten);
}

bool LocalFileSystemPosix::Write(FileSystemEntry& entry, std::uint64_t count, const void* source,
                                 std::uint64_t* outWritten)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    // The stream buffers, so success may only mean that the bytes reached the buffer; a full disk
    // can first show up in Close.
    const std::size_t written = std::fwrite(source, 1, static_cast<std::size_t>(count), stream);
    const int savedErrno = errno;
    if (outWritten != nullptr)
        *outWritten = written;
    StoreStreamError(entry, stream, savedErrno);
    return entry.Error() == kFileErrorNone;
}

// Closing an entry that is not open succeeds, so a repeated Close is harmless.
bool LocalFileSystemPosix::Close(FileSystemEntry& entry)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return true;
    entry.SetError(kFileErrorNone);
    // Cleared before fclose, which ends the stream even when it fails; the pointer must not be
    // used again.
    entry.SetFile(nullptr);
    // Flushes buffered writes, so a false answer can mean that earlier writes were lost.
    if (std::fclose(stream) != 0)
    {
        entry.SetError(FileErrorFromErrno(errno));
        return false;
    }
    return true;
}

bool LocalFileSystemPosix::Seek(FileSystemEntry& entry, std::int64_t offset, int origin)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    // Any origin other than current or end counts from the beginning. On a 100-byte file, -4 from
    // the end lands at 96. A refused seek answers false without storing an error in the entry.
    int whence = SEEK_SET;
    if (origin == kSeekCurrent)
        whence = SEEK_CUR;
    else if (origin == kSeekEnd)
        whence = SEEK_END;
    return fseeko(stream, static_cast<off_t>(offset), whence) == 0;
}

std::uint64_t LocalFileSystemPosix::Position(FileSystemEntry& entry)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return 0;
    const off_t position = ftello(stream);
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

// Works on the path, not the stream: the file must exist, but the entry need not be open.
// Shortening drops the tail, lengthening adds zero bytes, and the position of an open stream does
// not move.
bool LocalFileSystemPosix::SetLength(FileSystemEntry& entry, std::uint64_t length)
{
    return truncate(entry.Path(), static_cast<off_t>(length)) == 0;
}

// Also asks by path, so it works on a closed entry. Bytes still waiting in a stream's buffer are
// not counted until they are flushed.
std::uint64_t LocalFileSystemPosix::Size(FileSystemEntry& entry)
{
    struct stat status;
    if (stat(entry.Path(), &status) != 0)
        return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

// Accepts any path, so whoever asks handlers in turn must ask this one last for the others to get
// a chance.
bool LocalFileSystemPosix::CanHandle(const char*)
{
    return true;
}

std::string LocalFileSystemPosix::ToAbsolutePath(const char* path)
{
    if (path == nullptr)
        return std::string();
    if (IsAbsolutePath(path))
        return path;
    // Only the '~' is dropped: with home "/home/u", "~/a" becomes "/home/u/a".
    if (path[0] == '~')
        return m_HomeFolder + (path + 1);
    // The result depends on the current folder at the time of the call.
    return JoinPath(GetCurrentFolder(), path);
}

bool LocalFileSystemPosix::IsAbsolutePath(const char* path)
{
    return path != nullptr && path[0] == '/';
}

// The path must not be null. "/a/b/" gives "/a", and "/a" gives an empty parent with true. "a" and
// "/" answer false and leave outParent alone, since no slash remains after the trailing ones are
// removed.
bool LocalFileSystemPosix::GetParent(const char* path, std::string& outParent)
{
    std::string text(path);
    for (char& c : text)
    {
        if (c == '\\')
            c = '/';
    }
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        return false;
    outParent = text.substr(0, slash);
    return true;
}

// Follows links, so a link to a folder answers true here and in IsLink; Delete depends on telling
// the two apart.
bool LocalFileSystemPosix::IsDirectory(const char* path)
{
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool LocalFileSystemPosix::IsLink(const char* path)
{
    struct stat status;
    return lstat(path, &status) == 0 && S_ISLNK(status.st_mode);
}

FileTime LocalFileSystemPosix::ModificationTime(const char* path)
{
    struct stat status;
    if (stat(path, &status) != 0)
        return FileTime();
    return FileTime::FromSeconds(status.st_mtime);
}

// A folder is in use when any item listed for it is. A missing file is not in use, while one that
// exists but cannot be opened is taken as in use.
bool LocalFileSystemPosix::IsInUse(const char* path)
{
    if (IsDirectoryCreated(path))
    {
        std::set<std::string> items;
        ListFolderEntries(path, items);
        for (const std::string& item : items)
        {
            if (IsFileInUse(item.c_str()))
                return true;
        }
        return false;
    }
    if (!IsFileCreated(path))
        return false;
    FileSystemEntry entry;
    // Sets the text without looking up a handler, because Open is called directly on this one.
    entry.SetPathText(path);
    if (!Open(entry, kFileModeRead, 0))
        return true;
    FILE* stream = StreamOf(entry);
    // LOCK_NB makes the call refuse instead of wait. The lock is advisory, so only holders that
    // use flock themselves are noticed; one held through another open of the file in this same
    // process counts too.
    const bool refused = flock(fileno(stream), LOCK_EX | LOCK_NB) != 0;
    if (!refused)
        flock(fileno(stream), LOCK_UN);
    Close(entry);
    entry.SetHandlers(nullptr, nullptr);
    return refused;
}

// Changes nothing, but answers true so that callers do not take it for a failure.
bool LocalFileSystemPosix::SetFlags(const char*, std::uint32_t, std::uint32_t)
{
    return true;
}

bool LocalFileSystemPosix::CreateFile(const char* path)
{
    // Mode "w" also empties a file that already exists.
    FILE* stream = std::fopen(path, "w");
    if (stream == nullptr)
        return false;
    std::fclose(stream);
    return true;
}

bool LocalFileSystemPosix::MakeDirectory(const char* path)
{
    // Makes one level only: the parent must exist, and a folder already there answers false. The
    // process umask may take bits away from 0755.
    return mkdir(path, 0755) == 0;
}

// A link to a folder is removed as a link, leaving the target and its contents alone. Without the
// recursive flag, a folder that still holds items is refused by rmdir.
bool LocalFileSystemPosix::Delete(const char* path, bool recursive)
{
    if (IsDirectory(path))
    {
        const bool isLink = IsLink(path);
        if (recursive && !isLink)
        {
            FolderEntryList listing;
            std::uint64_t word = 0;
            // Lists one level, since each child folder empties itself in its own call. The listing
            // is complete before the first deletion, so the folder is not changed while being
            // read.
            Enumerate(path, listing, false, &word, 0);
            for (const FolderEntryInfo& record : listing)
            {
                // Each child is bound by its own path, so it is deleted by whichever handler
                // serves it. Failures are not collected here; an item left behind makes the rmdir
                // below fail.
                FileSystemEntry child(record.entry.Path());
                if (child.Handler() != nullptr)
                    child.Handler()->Delete(child.Path(), true);
            }
        }
        if (!isLink)
            return rmdir(path) == 0;
    }
    return unlink(path) == 0;
}

bool LocalFileSystemPosix::ResolveLink(const char* path, FileSystemEntry& outEntry)
{
    if (IsLink(path))
    {
        char target[1024];
        const ssize_t length = readlink(path, target, sizeof(target));
        // readlink adds no terminator and cuts silently, so 1023 bytes is the most that fits with
        // the zero. A length of 1024 may be a cut target and is refused.
        if (length < 0 || length > 1023)
            return false;
        target[length] = '\0';
        outEntry.Set(target);
        return true;
    }
    outEntry.Set(path);
    return true;
}

bool LocalFileSystemPosix::CopyFile(FileSystemEntry& source, FileSystemEntry& destination)
{
    FileAccessor reader;
    FileAccessor writer;
    if (!reader.Open(source.Path(), kFileModeRead) ||
        !writer.Open(destination.Path(), kFileModeWrite))
        return false;
    const std::uint64_t size = reader.Size();
    // Opening the writer has already created or emptied the destination, so an empty source needs
    // no copying.
    if (size == 0)
        return true;
    const CopyContentsResult result = CopyOpenFileContents(reader, writer, size);
    if (result == kCopyContentsWriteFailed)
        return false;
    // Closed explicitly because the last buffered bytes are written here; leaving it to the
    // destructor would lose a failure.
    const bool closed = writer.Close();
    return result == kCopyContentsDone && closed;
}

// Replaces an existing destination file. A move between devices is not attempted as a copy: it
// fails with kFileErrorCrossDevice in the source entry, so the caller can tell that case apart.
bool LocalFileSystemPosix::Rename(FileSystemEntry& source, FileSystemEntry& destination)
{
    const std::string from = ToAbsolutePath(source.Path());
    const std::string to = ToAbsolutePath(destination.Path());
    const int result = std::rename(from.c_str(), to.c_str());
    source.SetError(result == 0 ? kFileErrorNone : FileErrorFromErrno(errno));
    return source.Error() == kFileErrorNone;
}

bool LocalFileSystemPosix::Enumerate(const char* path, FolderEntryList& listing, bool recursive,
                                     std::uint64_t* word, int skipFlags)
{
    // Each listing starts its own ancestor stack, so concurrent calls share nothing here.
    std::vector<FolderIdentity> descent;
    return EnumerateFolder(path, listing, recursive, word, skipFlags, descent);
}

bool LocalFileSystemPosix::Exists(const char* path)
{
    // Follows links, so a dangling link does not exist by this test although IsLink answers true.
    return access(path, F_OK) == 0;
}

std::string LocalFileSystemPosix::BundlePath()
{
    // Nothing fills the bundle path of the plain POSIX handler.
    return std::string();
}

// DataFolder builds on this and ManagedFolder on DataFolder, so a change to the bundle path moves
// all three.
std::string LocalFileSystemPosix::ApplicationRoot()
{
    return DeleteLastPathNameComponent(BundlePath());
}

std::string LocalFileSystemPosix::ManagedFolder()
{
    return JoinPath(DataFolder(), "Managed");
}

std::string LocalFileSystemPosix::DataFolder()
{
    return JoinPath(ApplicationRoot(), "Data");
}

std::string LocalFileSystemPosix::CachesFolder()
{
    std::string caches = ConfigFolder();
    // Without a config folder the empty text is passed on, so that no "Caches" folder is made
    // relative to the current folder.
    if (caches.empty())
        return caches;
    caches = JoinPath(caches, "Caches");
    CreateDirectory(caches.c_str());
    return caches;
}

std::string LocalFileSystemPosix::ConfigFolder()
{
    return UserConfigFolder();
}

// Reads HOME on each call and, unlike the constructor, does not fall back to the user database; an
// unset or empty HOME gives an empty answer and creates nothing. Otherwise the folder is made on
// first use.
std::string LocalFileSystemPosix::UserConfigFolder()
{
    const char* home = std::getenv("HOME");
    std::string folder = home != nullptr ? home : "";
    if (folder.empty())
        return folder;
    folder = JoinPath(folder, ".config/orvix3d");
    if (!IsDirectoryCreated(folder.c_str()))
    {
        ConsolePrint("Creating user config folder: %s\n", folder.c_str());
        // A fresh home may lack ".config" too; without it the folder could
        // never be made.
        const std::string parent = DeleteLastPathNameComponent(folder);
        // mkdir makes a single level, so the parent comes first. Mode 0700 keeps both folders
        // private to the user.
        if (!IsDirectoryCreated(parent.c_str()))
            mkdir(parent.c_str(), 0700);
        mkdir(folder.c_str(), 0700);
    }
    return folder;
}

std::string LocalFileSystemPosix::LastErrorText()
{
    // No error text is kept; failures of entry operations are told by the code in the entry.
    return std::string();
}
