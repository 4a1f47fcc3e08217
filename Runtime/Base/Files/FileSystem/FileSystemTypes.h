// Small value types shared by the file system, its handlers and their callers:
// path limits, error codes, open modes, seek origins, enumeration skip flags
// and FileTime.
#pragma once

#include <cstddef>
#include <cstdint>

// A path holds at most 1039 characters; a longer one is refused, never cut
// (a cut path could name another file or folder).
constexpr std::size_t kMaxPathLength = 1039;
constexpr std::size_t kPathBufferSize = kMaxPathLength + 1;

// The last error a handler stored in an entry.
enum FileSystemError : std::int32_t
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 1,     // ENOENT
    kFileErrorAccessDenied = 9, // EPERM, EACCES
    kFileErrorCrossDevice = 10, // EXDEV, or two entries of different handlers
    kFileErrorOther = 14,
};

enum FileOpenMode : int
{
    kFileModeRead = 0,
    kFileModeWrite = 1,     // truncating or creating
    kFileModeReadWrite = 2, // creating the file when it is missing
    kFileModeAppend = 3,    // creating; writes go to the end
};

// Seek origins. From the end, the offset is added to the length (so -4 is
// four bytes before the end) in every handler.
enum FileSeekOrigin : int
{
    kSeekBegin = 1,
    kSeekCurrent = 2,
    kSeekEnd = 3,
};

// Skip flags of Enumerate: a record that matches a set flag is left out.
enum EnumerateSkipFlags : int
{
    kSkipHiddenFiles = 0x02,
    kSkipHiddenDirectories = 0x04,
    kSkipVisibleFiles = 0x08,
    kSkipVisibleDirectories = 0x10,
    kSkipDotNames = 0x20,
};

// File flag bits of SetFlags: bits 0 and 3 both exclude the file from device
// backups; bit 1 has no effect on any handler.
enum FileFlags : std::uint32_t
{
    kFileFlagNoBackup = 1u << 0,
    kFileFlagTemporary = 1u << 1,
    kFileFlagDoNotBackup = 1u << 3,
};

// Seconds since the Unix epoch split into 16 high bits, a 16-bit fraction
// (always 0 here) and 32 low bits. All zero means no time.
struct FileTime
{
    std::uint16_t high = 0;
    std::uint16_t fraction = 0;
    std::uint32_t low = 0;

    static FileTime FromSeconds(std::int64_t seconds)
    {
        FileTime time;
        time.high = static_cast<std::uint16_t>(static_cast<std::uint64_t>(seconds) >> 32);
        time.low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds));
        return time;
    }
    std::int64_t Seconds() const
    {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
    }
    bool IsZero() const { return high == 0 && fraction == 0 && low == 0; }
};
static_assert(sizeof(FileTime) == 8, "FileTime is 8 bytes");
