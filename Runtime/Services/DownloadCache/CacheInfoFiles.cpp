/*
 * Names cache entries and reads and writes the two kinds of "__info" text file: one in an entry's
 * folder, one for the cache as a whole. The Format and Parse functions work on text alone, and the
 * Read and Write functions add the file access around them. Both kinds share a file name and are
 * split into lines the same way, but an entry's file must begin with a negative number, while the
 * cache's begins with its expiration. Each Format function and its Parse partner must change
 * together, since the fields are known only by line position.
 */
#include "Runtime/Services/DownloadCache/CacheInfoFiles.h"

#include "Runtime/Base/Files/Accessor/File.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Base/Files/Paths/ContainedPath.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Services/CommandLine/MessageDigest.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"


#include <cstdlib>

namespace
{
constexpr char kCacheInfoFileName[] = "__info";
// File flags of both info files: bit 1 (temporary) and bit 3 (no backup).
constexpr std::uint32_t kInfoFileFlags = 10;

// Empty lines are dropped, so positions count non-empty lines only and a final line break adds
// nothing. The views point into the given text, which must outlive them. A carriage return stays
// in its line: numbers still parse, but a name that carries one is refused.
std::vector<std::string_view> SplitInfoLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Leading decimal as the C library reads it (0 when there is none).
std::int64_t InfoLineNumber(std::string_view line)
{
    // strtoll needs a terminated string, which a view into the middle of the text is not.
    const std::string copy(line);
    return std::strtoll(copy.c_str(), nullptr, 10);
}

bool WriteInfoText(const std::string& path, const std::string& text)
{
    File file;
    if (!file.Open(path.c_str(), kFileModeWrite, kFileOpenNoRetry))
        return false;
    SetFileFlags(path.c_str(), kInfoFileFlags, kInfoFileFlags);
    const bool written = file.Write(text.data(), text.size());
    // Close comes first so that it runs even after a failed write; an error from either makes the
    // result false.
    return file.Close() && written;
}
} // namespace

// The key depends only on the last path part without its query, plus the hash: "a/b.bundle?v=2"
// contributes "b.bundle". The same file name and hash under two different folders or hosts
// therefore share one entry. A zero hash adds nothing, so the name alone decides. The result is 40
// hexadecimal digits, or empty when no digest can be made.
std::string GetEntryKey(std::string_view url, const Hash128& hash)
{
    const std::size_t slash = url.rfind('/');
    std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
    name = name.substr(0, name.find('?'));
    std::string text(name);
    if (!hash.IsZero())
        text += Hash128ToString(hash);

    std::uint8_t digest[kSHA1DigestBytes];
    // Without a digest there is no key: entries must never share one.
    if (!ComputeSHA1Digest(text.data(), text.size(), digest))
        return std::string();
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string key(2 * kSHA1DigestBytes, '0');
    for (std::size_t i = 0; i < kSHA1DigestBytes; ++i)
    {
        key[2 * i] = kDigits[digest[i] >> 4];
        key[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    return key;
}

bool IsSafeEntryName(std::string_view name)
{
    // Beyond the file layer's rule (relative, no ".."): a name must name
    // something, must not carry a line break (it would also split "__info"),
    // and must not carry a handler prefix ("mem:", "archive:") that would send
    // the joined path to another file system.
    return !name.empty() && name.find_first_of("\r\n:") == std::string_view::npos &&
           IsContainedRelativePath(name);
}

// Names a and b with time 100 give the lines -1, 100, 2, a, b. Each name must pass
// IsSafeEntryName, or ParseEntryInfo will refuse the whole text.
std::string FormatEntryInfo(const std::vector<std::string>& names, std::int64_t lastUsed)
{
    std::string text = FormatString("-1\n%lld\n%d\n", static_cast<long long>(lastUsed),
                                    static_cast<int>(names.size()));
    for (const std::string& name : names)
    {
        text += name;
        text += '\n';
    }
    return text;
}

bool ParseEntryInfo(std::string_view text, std::int64_t* lastUsed,
                    std::vector<std::string>* names)
{
    const std::vector<std::string_view> lines = SplitInfoLines(text);
    if (lines.size() < 3 || InfoLineNumber(lines[0]) >= 0)
        return false;
    // The count and names are checked only when the caller asks for them, so a call for the time
    // alone accepts an entry that lists no files.
    if (names != nullptr)
    {
        const std::int64_t count = InfoLineNumber(lines[2]);
        // At least three lines exist here, so the subtraction cannot wrap. Five lines allow a
        // count of at most 2, which also bounds the reserve below by the size of the text; surplus
        // lines are ignored.
        if (count <= 0 || static_cast<std::uint64_t>(count) > lines.size() - 3)
            return false;
        // Names are gathered locally and the time is stored last, so a refused text leaves both
        // outputs unchanged.
        std::vector<std::string> read;
        read.reserve(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i)
        {
            const std::string_view name = lines[3 + static_cast<std::size_t>(i)];
            if (!IsSafeEntryName(name))
                return false;
            read.emplace_back(name);
        }
        *names = std::move(read);
    }
    if (lastUsed != nullptr)
        *lastUsed = InfoLineNumber(lines[1]);
    return true;
}

std::string FormatCacheInfo(std::uint64_t expiration, std::uint64_t oldestLastUsed)
{
    return FormatString("%llu\n%d\n%llu\n", static_cast<unsigned long long>(expiration), 1,
                        static_cast<unsigned long long>(oldestLastUsed));
}

bool ParseCacheInfo(std::string_view text, std::uint64_t& expiration,
                    std::uint64_t& oldestLastUsed)
{
    const std::vector<std::string_view> lines = SplitInfoLines(text);
    if (lines.empty())
        return false;
    // Numbers are read as signed, so a value above 9223372036854775807 comes back as that maximum.
    expiration = static_cast<std::uint64_t>(InfoLineNumber(lines[0]));
    // A text with only the expiration is still valid and reports 0 here.
    oldestLastUsed = 0;
    if (lines.size() >= 3 && InfoLineNumber(lines[1]) > 0)
        oldestLastUsed = static_cast<std::uint64_t>(InfoLineNumber(lines[2]));
    return true;
}

// False covers both a file that cannot be read and one whose contents are refused.
bool ReadEntryInfo(const std::string& folder, std::int64_t* lastUsed,
                   std::vector<std::string>* names)
{
    std::string text;
    if (!ReadWholeFile(text, JoinPath(folder, kCacheInfoFileName).c_str()))
        return false;
    return ParseEntryInfo(text, lastUsed, names);
}

// Returns the size written in bytes. The text has at least its three number lines, so 0 can only
// mean failure.
std::size_t WriteEntryInfo(const std::string& folder, const std::vector<std::string>& names,
                           std::int64_t time)
{
    const std::string text = FormatEntryInfo(names, time);
    return WriteInfoText(JoinPath(folder, kCacheInfoFileName), text) ? text.size() : 0;
}

std::size_t WriteEntryInfoNow(const std::string& folder, const std::vector<std::string>& names)
{
    return WriteEntryInfo(folder, names, GetWallClockSeconds());
}

bool ReadCacheInfo(const std::string& folder, std::uint64_t& expiration,
                   std::uint64_t& oldestLastUsed)
{
    std::string text;
    if (!ReadWholeFile(text, JoinPath(folder, kCacheInfoFileName).c_str()))
        return false;
    return ParseCacheInfo(text, expiration, oldestLastUsed);
}

bool WriteCacheInfoFile(const std::string& folder, std::uint64_t expiration,
                        std::uint64_t oldestLastUsed)
{
    return WriteInfoText(JoinPath(folder, kCacheInfoFileName),
                         FormatCacheInfo(expiration, oldestLastUsed));
}

std::int64_t GetWallClockSeconds()
{
    // The division drops the fraction: 1999999999 nanoseconds count as 1 second.
    return GetRealTimeNanoseconds() / 1000000000;
}
