// Arithmetic on whole human poses (resets, copies, masks, composition,
// difference, scaling, mirroring, weighted sums, masked layering) and the
// HumanPoseMask that selects parts of a pose. Run by the graph evaluation
// that owns the poses, on one thread per pose; no allocation. The
// destination may be the same pose as an operand.
#pragma once

#include "Runtime/Animation/Kinevra/HumanPose.h"

#include <cstdint>

// 66 bits: bit n is bit n % 32 of word n / 32. 0 the root, 1-52 muscles,
// 53-56 goal transforms, 57-58 the left and right hands' finger values,
// 59-65 translation DoFs. Look-at values, goal weights and hints and a
// hand's grab transform and single values are never selected.
struct HumanPoseMask
{
    std::uint32_t word0 = 0;
    std::uint32_t word1 = 0;
    std::uint32_t word2 = 0;

    bool Test(std::uint32_t bit) const
    {
        const std::uint32_t word = bit < 32 ? word0 : (bit < 64 ? word1 : word2);
        return bit < 96 && ((word >> (bit % 32)) & 1u) != 0;
    }
    void Set(std::uint32_t bit, bool on = true)
    {
        std::uint32_t& word = bit < 32 ? word0 : (bit < 64 ? word1 : word2);
        const std::uint32_t flag = 1u << (bit % 32);
        word = on ? (word | flag) : (word & ~flag);
    }
};

enum HumanPoseMaskBit : std::uint32_t
{
    kMaskRootIndex = 0,
    kMaskDoFStartIndex = 1,
    kMaskGoalStartIndex = kMaskDoFStartIndex + HumanPose::kDoFCount,
    kMaskLeftHand = kMaskGoalStartIndex + HumanPose::kGoalCount,
    kMaskRightHand = kMaskLeftHand + 1,
    kMaskTDoFStartIndex = kMaskRightHand + 1,
    kMaskBitCount = kMaskTDoFStartIndex + HumanPose::kTDoFCount,
};
static_assert(kMaskGoalStartIndex == 53 && kMaskTDoFStartIndex == 59 && kMaskBitCount == 66);

HumanPoseMask FullHumanPoseMask();
bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask);
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask);

// Every field reset: identity transforms, everything else zero.
HumanPose& HumanPoseInit(HumanPose& pose);
void HandPoseInit(HandPose& hand);
// Root and goal transforms identity; muscle, finger and translation DoFs
// zero. Look-at, goal weights and hints, grab transforms keep their values.
void HumanPoseClear(HumanPose& pose);
// The accumulator of a weighted sum: root and goal transforms get zero
// translation, a zero quaternion and unit scale; every DoF zero.
void HumanPoseSetZero(HumanPose& pose);
// The 20 finger values and nothing else.
void HandPoseCopyDoF(HandPose& destination, const HandPose& source);
// Root and goal transforms (unless skipTransforms) and every DoF.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool skipTransforms);
// Selected parts copied, the others reset (identity or zero).
void HumanPoseMaskedCopy(HumanPose& destination, const HumanPose& source,
                         const HumanPoseMask& mask);
// Parts whose bit is clear reset; the others unchanged.
void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask);

// Transforms a composed with b, DoFs a + b.
void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b);
// Transforms a relative to b (unit scale), DoFs a - b.
void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b);
// Translations and DoFs times x, rotations scaled towards the identity,
// unit scale.
void HumanPoseWeight(HumanPose& destination, const HumanPose& a, float x);
// The pose of the other side, in place.
void HumanPoseMirror(HumanPose& pose);
// accumulator += x * source, rotations aligned to the running sum.
void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& source, float x);
// Adds the missing weight 1 - total (within 0..1) to each summed rotation's
// w and normalises: a total below 1 leans the rotations to the identity.
void HumanPoseFinishAccumulate(HumanPose& accumulator, const float* totalWeight);
// Selected parts interpolated towards source by x (copied when x >= 1,
// untouched unless x > 0).
void HumanPoseMaskedBlend(HumanPose& destination, const HumanPose& source,
                          const HumanPoseMask& mask, float x);
// Selected parts with x times source laid on top (nothing unless x > 0).
void HumanPoseMaskedAdditive(HumanPose& destination, const HumanPose& source,
                             const HumanPoseMask& mask, float x);
