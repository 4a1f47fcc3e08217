/*
 * Mostly independent helpers that turn arguments into results without touching shared data. The
 * exceptions are the global random state and the clipboard string, both held in this file's
 * unnamed namespace, and the preference, file and settings helpers, which pass through to other
 * services. The random state is seeded by a start-up callback, and callers then advance it through
 * the reference they are given. A checksum is carried by the caller from begin through any number
 * of updates to finish.
 */
#include "Runtime/Services/CommandLine/SmallUtilities.h"

#include "Runtime/Base/Files/Accessor/FileMove.h"
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Geometry/Intersection.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Strings/StringUtilities.h"
#include "Runtime/Services/Prefs/PlayerPrefs.h"
#include "Runtime/Services/Settings/PlayerSettings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <limits>
#include <sys/random.h>

namespace
{
// Entry i is what eight single-bit steps make of the byte i, so an update can handle a whole byte
// with one lookup. For i = 128, seven shifts bring the value to 1 and the eighth step gives
// 0xEDB88320.
constexpr std::array<std::uint32_t, 256> MakeCRCTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i)
    {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
        table[i] = value;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCRCTable = MakeCRCTable();

constexpr char kHexDigits[] = "0123456789abcdef";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

RandomState s_RandomState = {};
std::string s_Clipboard;

void SeedFromCalendarTime(void*)
{
    // The time has one-second resolution, so two runs started within the same second get the same
    // random sequence.
    SeedRandomState(s_RandomState, static_cast<std::uint32_t>(std::time(nullptr)));
}
const StartupShutdownRegistrar s_SeedRandomState(&SeedFromCalendarTime, nullptr);
} // namespace

// Starting from all ones makes leading zero bytes change the result; from 0 they would leave the
// state at 0.
std::uint32_t CRC32Begin()
{
    return 0xFFFFFFFFu;
}

// Data may be fed in pieces: passing each returned state to the next call gives the same result as
// one call over the whole. CRC32Finish belongs after the last piece only.
std::uint32_t CRC32Update(std::uint32_t state, const void* bytes, std::size_t length)
{
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < length; ++i)
        state = kCRCTable[(state ^ data[i]) & 0xFF] ^ (state >> 8);
    return state;
}

// With no bytes fed, the initial all-ones state inverts to 0.
std::uint32_t CRC32Finish(std::uint32_t state)
{
    return ~state;
}

std::string Hash128ToString(const Hash128& hash)
{
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i)
    {
        text[2 * i] = kHexDigits[hash.bytes[i] >> 4];
        text[2 * i + 1] = kHexDigits[hash.bytes[i] & 0xF];
    }
    return text;
}

std::string Hash128FromWordsToString(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2,
                                     std::uint32_t w3)
{
    Hash128 hash;
    const std::uint32_t words[4] = {w0, w1, w2, w3};
    // Takes each word's lowest byte first by shifting, whatever the machine's byte order:
    // 0x12345678 is written as "78563412".
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
    return Hash128ToString(hash);
}

Hash128 StringToHash128(std::string_view text)
{
    Hash128 hash = {};
    if (text.size() < 2)
        return hash;
    // An odd last digit is dropped: "abc" gives byte 0 = 0xab and leaves the rest 0.
    const std::size_t count = text.size() / 2 < 16 ? text.size() / 2 : 16;
    for (std::size_t i = 0; i < count; ++i)
        hash.bytes[i] =
            static_cast<std::uint8_t>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
    return hash;
}

EngineGUID GenerateGUID()
{
    EngineGUID guid = {};
    std::uint8_t bytes[16] = {};
    // An error or a short read returns the all-zero GUID, which the version bits set below make
    // impossible for a successful result.
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes)))
        return guid;
    // A version 4, variant 1 UUID, as the system generator makes.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    for (int i = 0; i < 16; ++i)
        guid.words[i / 4] |= static_cast<std::uint32_t>(bytes[i]) << (8 * (i % 4));
    return guid;
}

// Because low nibbles come first, the version digit 4 set in byte 6 appears at index 13 of the
// text, not at 12 as in the usual UUID form.
std::string GUIDToString(const EngineGUID& guid)
{
    std::string text(32, '0');
    for (int word = 0; word < 4; ++word)
    {
        for (int nibble = 0; nibble < 8; ++nibble)
            text[8 * word + nibble] = kHexDigits[(guid.words[word] >> (4 * nibble)) & 0xF];
    }
    return text;
}

std::uint32_t StringHash32(std::string_view text)
{
    std::uint32_t hash = 0x811C9DC5u;
    for (char c : text)
    {
        // Sign extension makes bytes from 0x80 up flip the upper 24 bits too: 0xE9 is mixed in as
        // 0xFFFFFFE9. Non-ASCII text therefore hashes differently from plain FNV-1a, even before
        // the final mix.
        hash ^= static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
        hash *= 0x01000193u;
    }
    hash += hash << 13;
    hash ^= hash >> 7;
    hash += hash << 3;
    hash ^= hash >> 17;
    hash += hash << 5;
    return hash;
}

RandomState& GetGlobalRandomState()
{
    return s_RandomState;
}

// The added 1 keeps the state from being all zero, from which xorshift would never leave: seed 0
// gives 0, 1, 1812433254 and so on.
void SeedRandomState(RandomState& state, std::uint32_t seed)
{
    state.words[0] = seed;
    for (int i = 1; i < 4; ++i)
        state.words[i] = 1812433253u * state.words[i - 1] + 1u;
}

// Unsigned arithmetic keeps the width correct even when max - min does not fit an int. With min -2
// and max 3 the width is 5, so a draw of 12 gives -2 + 2 = 0. With the ends swapped it counts down
// from 3, giving 3 - 2 = 1, and -2 is never returned.
int RandomRangeInt(RandomState& state, int min, int max)
{
    const std::uint32_t low = static_cast<std::uint32_t>(min);
    const std::uint32_t high = static_cast<std::uint32_t>(max);
    if (min < max)
        return static_cast<int>(low + RandomNextUInt32(state) % (high - low));
    if (min > max)
        return static_cast<int>(low - RandomNextUInt32(state) % (low - high));
    return min;
}

bool GetBoolPreference(const char* key, bool defaultValue)
{
    const std::string value = PlayerPrefs::GetString(key, "");
    if (value == "yes")
        return true;
    if (value == "no")
        return false;
    return defaultValue;
}

void SetBoolPreference(const char* key, bool value)
{
    PlayerPrefs::SetString(key, value ? "yes" : "no");
}

const std::string& GetClipboardText()
{
    return s_Clipboard;
}

void SetClipboardText(const std::string& text)
{
    s_Clipboard = text;
}

bool MoveFileOrDirectory(const char* from, const char* to)
{
    const std::string folder = DeleteLastPathNameComponent(to);
    // A destination without a folder part skips this test.
    if (!folder.empty() && !FileSystemEntry(folder.c_str()).IsExistingDirectory())
        return false;
    FileSystemEntry source(from);
    FileSystemEntry destination(to);
    // A rename that only changes letter case must not be refused because the
    // destination "exists" on a case-insensitive volume.
    if (CompareStringsIgnoreCase(from, to) != 0 && destination.IsExistingDirectory())
        return false;
    return MoveEntryWithBackup(source, destination, kMoveKeepBackup);
}

void BoundsOfBoxRecords(const BoxRecord* records, std::size_t count, float outMin[3],
                        float outMax[3])
{
    // Starting from the inverted box lets the first record replace both ends without a special
    // case.
    for (int axis = 0; axis < 3; ++axis)
    {
        outMin[axis] = std::numeric_limits<float>::infinity();
        outMax[axis] = -std::numeric_limits<float>::infinity();
    }
    for (std::size_t i = 0; i < count; ++i)
        for (int axis = 0; axis < 3; ++axis)
        {
            outMin[axis] = std::min(outMin[axis], records[i].min[axis]);
            outMax[axis] = std::max(outMax[axis], records[i].max[axis]);
        }
}

bool AnyBoxOverlaps(const BoxRecord& record, const AABB* boxes, std::size_t count)
{
    const Vector3f min(record.min[0], record.min[1], record.min[2]);
    const Vector3f max(record.max[0], record.max[1], record.max[2]);
    // AABB is built from a centre and half-sizes: corners 2 and 6 on an axis become centre 4 and
    // half-size 2.
    const AABB box((min + max) * 0.5f, (max - min) * 0.5f);
    for (std::size_t i = 0; i < count; ++i)
        if (IntersectAABBAABBInclusive(box, boxes[i]))
            return true;
    return false;
}

int GetActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsIfExists();
    return settings != nullptr ? settings->m_ActiveColorSpace : -1;
}
