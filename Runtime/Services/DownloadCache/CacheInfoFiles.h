// The download cache's names and small text files: the entry key of a URL and
// version hash, the entry and cache "__info" files, and the check that keeps
// names from downloads inside their folder. Any thread (no shared state).
#pragma once

#include "Runtime/Base/Strings/Hash128.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// SHA-1 of the URL's last path component (query cut off), followed by the
// hash's 32 digits when the hash is not zero; 40 lower-case digits, or
// empty (reported) when no digest can be made.
std::string GetEntryKey(std::string_view url, const Hash128& hash);

// A name from downloaded data (a directory entry, a line of "__info") that
// may become a path below a cache or memory folder: not empty, not absolute,
// no ".." component, no CR or LF (a line break would also split "__info").
bool IsSafeEntryName(std::string_view name);

// The entry info text: "-1", the last-use time, the name count and the
// names, each line ending in "\n". Times are 64-bit: an earlier time keeps
// its text, a later one no longer wraps.
std::string FormatEntryInfo(const std::vector<std::string>& names, std::int64_t lastUsed);
// Accepts the text when line 1 is negative (a cache info file starts with a
// positive time) and lines 2 and 3 exist; when names are wanted, at least as
// many name lines as line 3 gives (so 0 names is refused), and each of them
// must pass IsSafeEntryName. Surplus lines are ignored. Empty lines are dropped.
bool ParseEntryInfo(std::string_view text, std::int64_t* lastUsed,
                    std::vector<std::string>* names);

// The cache info text "%llu\n%d\n%llu\n": expiration, 1, oldest last-use time.
std::string FormatCacheInfo(std::uint64_t expiration, std::uint64_t oldestLastUsed);
// Line 1 is the expiration; line 3 is read only when line 2 is positive.
bool ParseCacheInfo(std::string_view text, std::uint64_t& expiration,
                    std::uint64_t& oldestLastUsed);

// "__info" in the folder; the writers set file flags 10 on mask 10 (no backup).
bool ReadEntryInfo(const std::string& folder, std::int64_t* lastUsed,
                   std::vector<std::string>* names);
// The bytes written, 0 on failure.
std::size_t WriteEntryInfo(const std::string& folder, const std::vector<std::string>& names,
                           std::int64_t time);
std::size_t WriteEntryInfoNow(const std::string& folder, const std::vector<std::string>& names);
bool ReadCacheInfo(const std::string& folder, std::uint64_t& expiration,
                   std::uint64_t& oldestLastUsed);

// Wall-clock seconds since 1970, through the engine clock (tests set it).
std::int64_t GetWallClockSeconds();

// Writes the cache info text to the folder's "__info".
bool WriteCacheInfoFile(const std::string& folder, std::uint64_t expiration,
                        std::uint64_t oldestLastUsed);
