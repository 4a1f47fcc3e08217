// Small self-contained services used across the engine: the CRC-32, the text
// forms of 128-bit hashes and GUIDs, a 32-bit string hash, the global random
// state, yes/no preference values and the clipboard text. Main thread, except
// the pure functions (CRC, hashes, text forms), which any thread may call.
#pragma once

#include "Runtime/Base/Strings/Hash128.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The standard CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320):
// CRC32Finish(CRC32Update(CRC32Begin(), bytes, length)).
std::uint32_t CRC32Begin();
std::uint32_t CRC32Update(std::uint32_t state, const void* bytes, std::size_t length);
std::uint32_t CRC32Finish(std::uint32_t state);

// 32 lower-case hexadecimal digits, byte 0 first.
std::string Hash128ToString(const Hash128& hash);
// The same for the hash whose bytes are the four words in memory order.
std::string Hash128FromWordsToString(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2,
                                     std::uint32_t w3);
// Zero for a text shorter than 2 characters; otherwise bytes from successive
// digit pairs (high digit first), at most 16, the rest 0. A character that is
// not a hexadecimal digit counts as 0.
Hash128 StringToHash128(std::string_view text);

struct EngineGUID
{
    std::uint32_t words[4];
};
// From the system's random UUID source (the 16 bytes as the four words).
EngineGUID GenerateGUID();
// 32 lower-case digits; each word lowest nibble first (0x12345678 is
// "87654321").
std::string GUIDToString(const EngineGUID& guid);

// FNV-1a over the bytes (each sign-extended), then a final mix; the name hash
// of the input manager.
std::uint32_t StringHash32(std::string_view text);

// The 128-bit xorshift state shared by the script API's random functions,
// seeded at start-up from the calendar time s: word 0 = s, each next word =
// 1812433253 * previous + 1.
struct RandomState
{
    std::uint32_t words[4];
};
RandomState& GetGlobalRandomState();
void SeedRandomState(RandomState& state, std::uint32_t seed);

// One xorshift step; the draw is the new last word.
inline std::uint32_t RandomNextUInt32(RandomState& state)
{
    std::uint32_t* w = state.words;
    const std::uint32_t t = w[0] ^ (w[0] << 11);
    w[0] = w[1];
    w[1] = w[2];
    w[2] = w[3];
    w[3] = w[3] ^ (w[3] >> 19) ^ t ^ (t >> 8);
    return w[3];
}
// 0..1 with both ends reachable: the low 23 bits of a draw times the float
// just above 2^-23 (bits 0x34000001), so the largest draw rounds to 1.
inline float RandomUnitFloat(RandomState& state)
{
    constexpr float kUnitScale = std::bit_cast<float>(0x34000001u);
    return static_cast<float>(RandomNextUInt32(state) & 0x7FFFFFu) * kUnitScale;
}
// min and max both reachable, in either order.
inline float RandomRangeFloat(RandomState& state, float min, float max)
{
    const float u = RandomUnitFloat(state);
    return u * min + (1.0f - u) * max;
}
// From min toward max, max excluded; min without a draw when they are equal.
int RandomRangeInt(RandomState& state, int min, int max);

// Yes/no values in the player preferences: "yes" true, "no" false, anything
// else (even "Yes") the default.
bool GetBoolPreference(const char* key, bool defaultValue);
void SetBoolPreference(const char* key, bool value);

const std::string& GetClipboardText();
void SetClipboardText(const std::string& text);

// Moves a file or folder. False when the destination's folder is missing, or
// when the destination is an existing folder (unless the move only changes
// the letter case of the path); otherwise the backed-up move's result.
bool MoveFileOrDirectory(const char* from, const char* to);

struct AABB;
// A hit record of the physics raycaster: one value, then a box's corners.
struct BoxRecord
{
    float value;
    float min[3];
    float max[3];
};
// The box over every record's corners; with no records the inverted box
// (min +infinity, max -infinity).
void BoundsOfBoxRecords(const BoxRecord* records, std::size_t count, float outMin[3],
                        float outMax[3]);
// True when some box of the array touches the record's box (inclusive test).
bool AnyBoxOverlaps(const BoxRecord& record, const AABB* boxes, std::size_t count);

// The player settings' active colour space, -1 when there are none.
int GetActiveColorSpace();
