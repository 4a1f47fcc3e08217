/*
 * Holds the fixed name lists of the animation runtime and turns names into CRC-32 IDs. The
 * predefined animator names are hashed together once, on first use, and their IDs are then read by
 * index. The body names share one flat array cut into groups; each group's getter passes its start
 * and size to BodyName, which keeps the index inside that group. MuscleCurveTables.cpp joins body
 * names into curve names and hashes the results with the same GetNameID.
 */
#include "Runtime/Animation/Kinevra/PredefinedNames.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"

namespace
{
// The position in the list is the index AnimatorAttributeHash takes: 0 is T, 12 is Result. A name
// inserted in the middle moves the index of those after it. A list shorter than
// kPredefinedNameCount would still compile but leave null pointers, from which no string_view can
// be made.
const char* const kPredefinedNames[kPredefinedNameCount] = {
    "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min", "Max", "Value", "MinMin",
    "MinMax", "MaxMin", "MaxMax", "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD", "RangeE", "WeightA",
    "WeightB", "WeightC", "WeightD", "WeightE", "OutA", "OutB", "OutC", "OutD", "OutE", "Num", "Den", "Rem",
    "DampTime", "DeltaTime", "PreviousValue", "GravityWeight", "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX",
    "RefWeight", "PivotWeight", "XI", "XO", "Condition", "StateTime", "StateSpeed", "StateExitTime",
    "DoTransition", "NextStateStartTime", "TransitionDuration", "TransitionOffset", "TransitionStartTime",
    "StateMachineWeight", "TransitionTime", "BlendWeight", "StateWeight", "StabilizeFeet", "RootX",
    "LeftFoot.WeightT", "LeftFoot.WeightR", "RightFoot.WeightT", "RightFoot.WeightR", "ComputeSource", "LookAt",
    "LeftFootX", "RightFootX", "LeftFootSpeedT", "LeftFootSpeedQ", "RightFootSpeedT", "RightFootSpeedQ",
    "LeftFootStableT", "LeftFootStableQ", "RightFootStableT", "RightFootStableQ", "RootSpeedT", "RootSpeedQ",
    "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX", "PlantFeet", "LeftFootSafeX",
    "RightFootSafeX", "PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY", "QuaternionZ",
    "QuaternionW", "ScaleX", "ScaleY", "ScaleZ", "DynamicCurve"};

// The body name table: five groups of names, one after the other.
enum : int
{
    // Each start is the previous start plus the size of that group: with 5 fingers, 3 phalanges, 4
    // degrees of freedom and 24 bones the groups begin at 0, 5, 8, 12 and 36. The order here has
    // to match the order of the groups in kBodyNames.
    kFirstFingerName = 0,
    kFirstPhalangeName = kFirstFingerName + kFingerCount,
    kFirstFingerDoFName = kFirstPhalangeName + kPhalangeCount,
    kFirstBoneName = kFirstFingerDoFName + kFingerDoFCount,
    kFirstMuscleName = kFirstBoneName + kHumanBoneCount,
};
const char* const kBodyNames[kBodyNameCount] = {
    // Fingers.
    "Thumb", "Index", "Middle", "Ring", "Little",
    // Phalanges.
    "Proximal", "Intermediate", "Distal",
    // Finger degrees of freedom.
    "1 Stretched", "Spread", "2 Stretched", "3 Stretched",
    // Human bones.
    "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot",
    "RightFoot", "Spine", "Chest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm",
    "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand", "RightHand", "LeftToes",
    "RightToes", "LeftEye", "RightEye", "Jaw",
    // Body muscles, in muscle order.
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back",
    "Chest Left-Right", "Chest Twist Left-Right", "Neck Nod Down-Up", "Neck Tilt Left-Right",
    "Neck Turn Left-Right", "Head Nod Down-Up", "Head Tilt Left-Right", "Head Turn Left-Right",
    "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out", "Jaw Close",
    "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out",
    "Left Foot Up-Down", "Left Foot Twist In-Out", "Left Toes Up-Down",
    "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out", "Right Foot Up-Down",
    "Right Foot Twist In-Out", "Right Toes Up-Down", "Left Shoulder Down-Up",
    "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out",
    "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out",
    "Right Shoulder Down-Up", "Right Shoulder Front-Back", "Right Arm Down-Up",
    "Right Arm Front-Back", "Right Arm Twist In-Out", "Right Forearm Stretch",
    "Right Forearm Twist In-Out", "Right Hand Down-Up", "Right Hand In-Out"};

// Spine, Chest, Neck, LeftUpperLeg, RightUpperLeg, LeftShoulder, RightShoulder.
constexpr int kTDoFBones[kTDoFCount] = {7, 8, 9, 1, 2, 11, 12};

struct PredefinedNameTable
{
    std::uint32_t ids[kPredefinedNameCount];

    PredefinedNameTable()
    {
        for (std::uint32_t i = 0; i < kPredefinedNameCount; ++i)
            ids[i] = GetNameID(kPredefinedNames[i]);
    }
};

// Name index of the group that starts at first and holds count names.
const char* BodyName(int first, int count, int index)
{
    // The test is against the group and not the whole array: finger index 5 would otherwise read
    // Proximal, the first phalange. Outside the group the result is an empty string instead of
    // null, so the curve name builder can append it without a check.
    return index >= 0 && index < count ? kBodyNames[first + index] : "";
}
} // namespace

std::uint32_t GetNameID(std::string_view name)
{
    // Covers the characters of the view and no terminator, so a char buffer and a literal with the
    // same text get the same ID.
    return CRC32Finish(CRC32Update(CRC32Begin(), name.data(), name.size()));
}

std::uint32_t AnimatorAttributeHash(std::uint32_t index)
{
    ORVIX_PRECONDITION(index < kPredefinedNameCount, 0u, "no predefined animator name %u", index);
    // Built by the first call that gets here; the language makes other threads that arrive
    // meanwhile wait for the constructor. Afterwards the table is only read.
    static const PredefinedNameTable s_Table;
    return s_Table.ids[index];
}

const char* GetPredefinedName(std::uint32_t index)
{
    return index < kPredefinedNameCount ? kPredefinedNames[index] : "";
}

const char* GetFingerName(int index)
{
    return BodyName(kFirstFingerName, kFingerCount, index);
}

const char* GetPhalangeName(int index)
{
    return BodyName(kFirstPhalangeName, kPhalangeCount, index);
}

const char* GetFingerDoFName(int index)
{
    return BodyName(kFirstFingerDoFName, kFingerDoFCount, index);
}

const char* GetBoneName(int index)
{
    // Bone 5 is entry 12 + 5 = 17, LeftFoot, the first of the goal bones in MuscleCurveTables.cpp.
    return BodyName(kFirstBoneName, kHumanBoneCount, index);
}

const char* GetMuscleName(int index)
{
    return BodyName(kFirstMuscleName, kBodyMuscleCount, index);
}

// The result is a bone index for GetBoneName: 3 gives 1, LeftUpperLeg. Outside the table it is -1,
// for which GetBoneName returns an empty string.
int GetTDoFBone(int index)
{
    // Unsigned, so that a negative index falls outside too.
    return static_cast<unsigned>(index) < static_cast<unsigned>(kTDoFCount) ? kTDoFBones[index]
                                                                            : -1;
}
