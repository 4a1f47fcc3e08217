// The animation runtime's fixed names: the 103 predefined attribute names by
// number, with their IDs, and the human body name tables (fingers, finger
// degrees of freedom, bones, muscles) that humanoid binding names are
// composed from. An ID is the CRC-32 of the name's bytes (the zlib CRC-32),
// the same hash the animator gives parameter names. Read-only tables; any
// thread.
#pragma once

#include <cstdint>
#include <string_view>

// Numbers of the predefined names the clip and binding code use.
enum : std::uint32_t
{
    kPredefinedNameCount = 103,
    kPredefinedGravityWeight = 43,
    kPredefinedPositionX = 92,
    kPredefinedQuaternionX = 95,
    kPredefinedScaleX = 99,
};

// The CRC-32 of the name's bytes.
std::uint32_t GetNameID(std::string_view name);

// The ID of predefined name index (0 to 102); the table is built by the
// first call, once even when two threads race. Other indices are reported
// and give 0.
std::uint32_t AnimatorAttributeHash(std::uint32_t index);
// The predefined name itself ("" outside 0 to 102).
const char* GetPredefinedName(std::uint32_t index);

enum : int
{
    kFingerCount = 5,
    kFingerDoFCount = 4,
    kHumanBoneCount = 24,
    kBodyMuscleCount = 52,
};

// Names by number within their group; numbers outside the group give "".
const char* GetFingerName(int index);    // "Thumb" .. "Little"
const char* GetFingerDoFName(int index); // "1 Stretched", "Spread", "2 Stretched", "3 Stretched"
const char* GetBoneName(int index);      // "Hips" .. "Jaw"
const char* GetMuscleName(int index);    // "Spine Front-Back" .. "Right Hand In-Out"
