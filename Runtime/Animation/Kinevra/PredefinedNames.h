// The animation runtime's fixed names: the 103 predefined attribute names by
// number, with their IDs, the human body name table (fingers, phalanges,
// finger degrees of freedom, bones, muscles) that humanoid binding names are
// composed from, and the bone of each translation degree of freedom. An ID is the CRC-32 of the
// name's bytes (the zlib CRC-32), the same hash the animator gives parameter names. Read-only
// tables; any thread.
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
// The same table under the name the runtime's binding code uses.
inline std::uint32_t GetPredefinedNameID(std::uint32_t index)
{
    return AnimatorAttributeHash(index);
}
// The predefined name itself ("" outside 0 to 102).
const char* GetPredefinedName(std::uint32_t index);

enum : int
{
    kFingerCount = 5,
    kPhalangeCount = 3,
    kFingerDoFCount = 4,
    kHumanBoneCount = 24,
    kBodyMuscleCount = 52,
    kBodyNameCount =
        kFingerCount + kPhalangeCount + kFingerDoFCount + kHumanBoneCount + kBodyMuscleCount,
    kTDoFCount = 7,
};

// Names by number within their group; numbers outside the group give "".
const char* GetFingerName(int index);    // "Thumb" .. "Little"
const char* GetPhalangeName(int index);  // "Proximal", "Intermediate", "Distal"
const char* GetFingerDoFName(int index); // "1 Stretched", "Spread", "2 Stretched", "3 Stretched"
const char* GetBoneName(int index);      // "Hips" .. "Jaw"
const char* GetMuscleName(int index);    // "Spine Front-Back" .. "Right Hand In-Out"

// The human bone that translation degree of freedom index (0 to 6) moves:
// Spine, Chest, Neck, LeftUpperLeg, RightUpperLeg, LeftShoulder,
// RightShoulder; -1 for any other index, negative ones included.
int GetTDoFBone(int index);
