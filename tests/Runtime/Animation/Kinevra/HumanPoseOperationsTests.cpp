/*
 * Runs the human pose operations on poses that one helper builds from a single number, so two
 * poses with different numbers differ by known amounts. The comparison helpers split a pose into
 * root and goal transforms, DoF values, and the remaining fields, because many operations rewrite
 * the first two groups and must leave the third alone. A test usually copies a pose, changes the
 * copy, and then checks each group against the source, the old destination or a reset pose. Zero
 * tolerance marks values that must come through unchanged, and small tolerances cover results that
 * go through quaternion arithmetic.
 */
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"

#include "tests/Runtime/Animation/Kinevra/PoseTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Every field of the pose set to something distinct from its reset value.
HumanPose MakePose(float k)
{
    HumanPose pose;
    pose.m_RootX = MakeXform(k);
    pose.m_LookAtPosition = float4(1 + k, 2, 3, 0);
    pose.m_LookAtWeight = float4(0.1f, 0.2f, 0.3f, 0.4f + k);
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        HumanGoal& goal = pose.m_GoalArray[g];
        // Each goal gets its own offset, so a goal stored in the wrong slot shows up. With k = 0.2
        // the root is built from 0.2 and the goals from 0.6, 1.0, 1.4 and 1.8.
        goal.m_X = MakeXform(k + 0.4f * static_cast<float>(g + 1));
        goal.m_WeightT = 0.25f * static_cast<float>(g);
        goal.m_WeightR = 0.5f + k;
        goal.m_HintT = float4(static_cast<float>(g), k, 1, 0);
        goal.m_HintWeightT = 0.75f;
    }
    for (HandPose* hand : {&pose.m_LeftHandPose, &pose.m_RightHandPose})
    {
        hand->m_GrabX = MakeXform(k + 3.0f);
        // The left hand adds k and the right subtracts it, so swapped hands are noticed for any k
        // other than zero. With k = 0.1, element 3 is 0.13 on the left and -0.07 on the right.
        for (int i = 0; i < HandPose::kDoFCount; ++i)
            hand->m_DoFArray[i] =
                0.01f * static_cast<float>(i) + (hand == &pose.m_LeftHandPose ? k : -k);
        hand->m_Override = 0.3f;
        hand->m_CloseOpen = 0.4f;
        hand->m_InOut = 0.5f;
        hand->m_Grab = 0.6f;
    }
    // Every muscle has its own value, which lets the mirror test tell which index a value came
    // from.
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        pose.m_DoFArray[i] = 0.02f * static_cast<float>(i) - 0.5f + k;
    for (int i = 0; i < HumanPose::kTDoFCount; ++i)
        pose.m_TDoFArray[i] = float4(0.1f * static_cast<float>(i) + k, -0.2f, 0.05f, 0.0f);
    return pose;
}

// Covers muscles, finger values and TDoFs. Root and goal transforms are left to the caller, which
// often needs a different tolerance for them. A tolerance of zero demands equal values.
void ExpectSameDoFs(const HumanPose& expected, const HumanPose& actual, float tolerance)
{
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        EXPECT_NEAR(expected.m_DoFArray[i], actual.m_DoFArray[i], tolerance) << "muscle " << i;
    for (int i = 0; i < HandPose::kDoFCount; ++i)
    {
        EXPECT_NEAR(expected.m_LeftHandPose.m_DoFArray[i], actual.m_LeftHandPose.m_DoFArray[i],
                    tolerance);
        EXPECT_NEAR(expected.m_RightHandPose.m_DoFArray[i], actual.m_RightHandPose.m_DoFArray[i],
                    tolerance);
    }
    for (int i = 0; i < HumanPose::kTDoFCount; ++i)
        EXPECT_TRUE(Near4(expected.m_TDoFArray[i], actual.m_TDoFArray[i], tolerance))
            << "tdof " << i;
}

// Untouched fields: look-at, goal weights and hints, the hands' grab
// transform and single values.
void ExpectSameUnmaskedFields(const HumanPose& expected, const HumanPose& actual)
{
    EXPECT_TRUE(Near4(expected.m_LookAtPosition, actual.m_LookAtPosition, 0.0f));
    EXPECT_TRUE(Near4(expected.m_LookAtWeight, actual.m_LookAtWeight, 0.0f));
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        EXPECT_EQ(expected.m_GoalArray[g].m_WeightT, actual.m_GoalArray[g].m_WeightT);
        EXPECT_EQ(expected.m_GoalArray[g].m_WeightR, actual.m_GoalArray[g].m_WeightR);
        EXPECT_TRUE(Near4(expected.m_GoalArray[g].m_HintT, actual.m_GoalArray[g].m_HintT, 0.0f));
        EXPECT_EQ(expected.m_GoalArray[g].m_HintWeightT, actual.m_GoalArray[g].m_HintWeightT);
    }
    // Only one field of each hand is sampled here; ExpectSamePose compares the hand fields in
    // full.
    EXPECT_TRUE(NearXform(expected.m_LeftHandPose.m_GrabX, actual.m_LeftHandPose.m_GrabX, 0.0f));
    EXPECT_EQ(expected.m_RightHandPose.m_Grab, actual.m_RightHandPose.m_Grab);
}

// Lets the tests loop over the root and goal transforms together: index 0 is the root, and 1 to 4
// are goals 0 to 3. The index is not range checked.
const xform& Part(const HumanPose& pose, int index)
{
    return index == 0 ? pose.m_RootX : pose.m_GoalArray[index - 1].m_X;
}

// Writable form for tests that edit a transform in place. The reference points into the pose, so
// it lasts only as long as the pose does.
xform& Part(HumanPose& pose, int index)
{
    return index == 0 ? pose.m_RootX : pose.m_GoalArray[index - 1].m_X;
}

// Exact comparison of two poses, for operations that must change nothing or must match a freshly
// constructed pose. It builds on the two narrower helpers and then adds the hand fields they skip.
void ExpectSamePose(const HumanPose& expected, const HumanPose& actual)
{
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(NearXform(Part(expected, k), Part(actual, k), 0.0f)) << k;
    ExpectSameDoFs(expected, actual, 0.0f);
    ExpectSameUnmaskedFields(expected, actual);
    for (const HandPose* hand : {&expected.m_LeftHandPose, &expected.m_RightHandPose})
    {
        // The loop walks the expected hands, and the address tells which side it is on, so left is
        // compared with left and right with right.
        const HandPose& other =
            hand == &expected.m_LeftHandPose ? actual.m_LeftHandPose : actual.m_RightHandPose;
        EXPECT_TRUE(NearXform(hand->m_GrabX, other.m_GrabX, 0.0f));
        EXPECT_EQ(hand->m_Override, other.m_Override);
        EXPECT_EQ(hand->m_CloseOpen, other.m_CloseOpen);
        EXPECT_EQ(hand->m_InOut, other.m_InOut);
        EXPECT_EQ(hand->m_Grab, other.m_Grab);
    }
}
} // namespace

TEST(HumanPoseMask, BitsAndTheFullMask)
{
    const HumanPoseMask full = FullHumanPoseMask();
    // The mask holds 66 bits in three words: 32 + 32 + 2. The last word therefore has only bits 64
    // and 65 set, which is the value 3, and bit 66 must read as clear.
    EXPECT_EQ(~0u, full.word0);
    EXPECT_EQ(~0u, full.word1);
    EXPECT_EQ(3u, full.word2);
    EXPECT_TRUE(full.Test(65));
    EXPECT_FALSE(full.Test(66));
    HumanPoseMask mask;
    // Bit 53 lies in the second word at 53 - 32 = 21. The whole word is compared below, so this
    // also shows that a new mask starts with that word empty.
    mask.Set(53);
    EXPECT_TRUE(HumanPoseMaskHasLeftFootGoal(mask));
    EXPECT_FALSE(HumanPoseMaskHasRightFootGoal(mask));
    EXPECT_EQ(1u << 21, mask.word1);
    mask.Set(54);
    // Clearing one foot's bit must not disturb its neighbour, which was set just before.
    mask.Set(53, false);
    EXPECT_FALSE(HumanPoseMaskHasLeftFootGoal(mask));
    EXPECT_TRUE(HumanPoseMaskHasRightFootGoal(mask));
}

TEST(HumanPoseOperations, ResetsKeepWhatEachLeavesAlone)
{
    HumanPose pose = MakePose(0.3f);
    // Init overwrites everything, including look-at and goal weights, so the result must equal a
    // default-constructed pose.
    HumanPoseInit(pose);
    HumanPose fresh;
    ExpectSamePose(fresh, pose);

    const HumanPose original = MakePose(0.3f);
    HumanPose cleared = original;
    // Clear is narrower than Init: transforms and DoFs return to their defaults, while look-at,
    // goal weights and hints keep the values from the original.
    HumanPoseClear(cleared);
    for (int p = 0; p < 5; ++p)
        EXPECT_TRUE(NearXform(xform(), Part(cleared, p), 0.0f));
    ExpectSameDoFs(fresh, cleared, 0.0f);
    ExpectSameUnmaskedFields(original, cleared);

    HumanPose zero = original;
    HumanPoseSetZero(zero);
    for (int p = 0; p < 5; ++p)
    {
        // The quaternion becomes all zeros rather than the identity. That is not a rotation but an
        // empty sum, which HumanPoseAccumulate can add weighted quaternions to.
        EXPECT_TRUE(Near4(float4(0, 0, 0, 0), Part(zero, p).q, 0.0f));
        EXPECT_TRUE(Near4(float4(1, 1, 1, 1), Part(zero, p).s, 0.0f));
    }
    ExpectSameUnmaskedFields(original, zero);
}

TEST(HumanPoseOperations, AddSubAndWeightIdentities)
{
    const HumanPose p = MakePose(0.2f);
    HumanPose fresh;
    HumanPoseInit(fresh);

    HumanPose sum;
    HumanPoseAdd(sum, p, fresh);
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(NearXform(Part(p, k), Part(sum, k), 1e-6f)) << k;
    ExpectSameDoFs(p, sum, 0.0f);

    HumanPose difference = p;
    // The destination is also the first operand, so Sub must work in place. A pose minus itself
    // gives identity transforms and zero DoFs.
    HumanPoseSub(difference, difference, p);
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(NearXform(xform(), Part(difference, k), 1e-6f)) << k;
    ExpectSameDoFs(fresh, difference, 0.0f);

    // Sub then add with the same base composes back (unit scales).
    HumanPose base = MakePose(0.7f);
    // Only the base is given unit scales. The source keeps its own, which is why the check after
    // the round trip compares translation and rotation but not scale.
    for (int k = 0; k < 5; ++k)
        Part(base, k).s = float4(1, 1, 1, 1);
    HumanPose relative;
    HumanPoseSub(relative, p, base);
    HumanPose back;
    // The base goes first and the difference second. Rotations do not commute, so swapping the
    // operands would not rebuild p.
    HumanPoseAdd(back, base, relative);
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_TRUE(Near4(Part(p, k).t, Part(back, k).t, 1e-5f)) << k;
        EXPECT_TRUE(Near4(Part(p, k).q, Part(back, k).q, 1e-5f)) << k;
    }

    HumanPose none;
    HumanPoseWeight(none, p, 0.0f);
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(NearXform(xform(), Part(none, k), 1e-6f)) << k;
    ExpectSameDoFs(fresh, none, 0.0f);
    HumanPose all;
    HumanPoseWeight(all, p, 1.0f);
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_TRUE(Near4(Part(p, k).t, Part(all, k).t, 0.0f));
        EXPECT_TRUE(Near4(Part(p, k).q, Part(all, k).q, 1e-6f));
        // Scale comes back as one even at full weight, so weighting by 1 is not a plain copy of
        // the pose.
        EXPECT_TRUE(Near4(float4(1, 1, 1, 1), Part(all, k).s, 0.0f));
    }
    ExpectSameDoFs(p, all, 0.0f);
}

TEST(HumanPoseOperations, MirrorSwapsSidesAndTwiceReturnsThePose)
{
    const HumanPose p = MakePose(0.1f);
    HumanPose mirrored = p;
    HumanPoseMirror(mirrored);
    // Mirroring treats muscles in three ways: some keep their value (0 and 14), some change sign
    // (1 and 17), and side muscles trade places. With k = 0.1, muscle 26 holds 0.12 and must
    // arrive at 18, which held -0.04 before.
    EXPECT_FLOAT_EQ(p.m_DoFArray[0], mirrored.m_DoFArray[0]);
    EXPECT_FLOAT_EQ(-p.m_DoFArray[1], mirrored.m_DoFArray[1]);
    EXPECT_FLOAT_EQ(p.m_DoFArray[14], mirrored.m_DoFArray[14]);
    EXPECT_FLOAT_EQ(-p.m_DoFArray[17], mirrored.m_DoFArray[17]);
    EXPECT_FLOAT_EQ(p.m_DoFArray[26], mirrored.m_DoFArray[18]);
    EXPECT_FLOAT_EQ(p.m_DoFArray[34], mirrored.m_DoFArray[43]);
    EXPECT_FLOAT_EQ(p.m_LeftHandPose.m_DoFArray[3], mirrored.m_RightHandPose.m_DoFArray[3]);
    // TDoFs and goals swap sides and also negate x. TDoF 4 has x = 0.4 + 0.1 = 0.5, so slot 3 must
    // end with -0.5.
    EXPECT_FLOAT_EQ(-p.m_TDoFArray[4].x, mirrored.m_TDoFArray[3].x);
    EXPECT_FLOAT_EQ(-p.m_RootX.t.x, mirrored.m_RootX.t.x);
    EXPECT_FLOAT_EQ(-p.m_GoalArray[1].m_X.t.x, mirrored.m_GoalArray[0].m_X.t.x);
    EXPECT_EQ(p.m_GoalArray[0].m_WeightR, mirrored.m_GoalArray[0].m_WeightR) << "weights stay";

    HumanPose twice = mirrored;
    HumanPoseMirror(twice);
    // DoFs only move and change sign, so two mirrors restore them exactly. The goal rotations
    // below need a tolerance because they are also multiplied by a turn.
    ExpectSameDoFs(p, twice, 0.0f);
    EXPECT_TRUE(NearXform(p.m_RootX, twice.m_RootX, 0.0f));
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        // The half turn applied twice is a full turn: the same rotation,
        // possibly with all four lanes negated.
        const float4 q = QuaternionAlign(twice.m_GoalArray[g].m_X.q, p.m_GoalArray[g].m_X.q);
        EXPECT_TRUE(Near4(p.m_GoalArray[g].m_X.q, q, 1e-5f)) << g;
        EXPECT_TRUE(Near4(p.m_GoalArray[g].m_X.t, twice.m_GoalArray[g].m_X.t, 0.0f)) << g;
    }
    ExpectSameUnmaskedFields(p, twice);
}

TEST(HumanPoseOperations, MaskedCopyAndApplyMask)
{
    const HumanPose source = MakePose(0.4f);
    const HumanPose original = MakePose(-0.2f);

    HumanPose full = original;
    HumanPoseMaskedCopy(full, source, FullHumanPoseMask());
    ExpectSameDoFs(source, full, 0.0f);
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(NearXform(Part(source, k), Part(full, k), 0.0f));
    // Even a full mask does not cover look-at, goal weights or hints; these still come from the
    // destination.
    ExpectSameUnmaskedFields(original, full);

    HumanPoseMask partial;
    partial.Set(kMaskRootIndex);
    // A mask index is the start of a group plus the position within it, so this selects muscle 7
    // alone.
    partial.Set(kMaskDoFStartIndex + 7);
    partial.Set(kMaskGoalStartIndex + 2);
    partial.Set(kMaskRightHand);
    partial.Set(kMaskTDoFStartIndex + 6);
    HumanPose some = original;
    HumanPoseMaskedCopy(some, source, partial);
    EXPECT_TRUE(NearXform(source.m_RootX, some.m_RootX, 0.0f));
    EXPECT_EQ(source.m_DoFArray[7], some.m_DoFArray[7]);
    // Parts outside the mask are reset, not kept. The destination's muscle 8 was 0.16 - 0.5 - 0.2
    // = -0.54 and must now be 0. HumanPoseMaskedBlend differs here, since it leaves unselected
    // parts as they were.
    EXPECT_EQ(0.0f, some.m_DoFArray[8]);
    EXPECT_TRUE(NearXform(source.m_GoalArray[2].m_X, some.m_GoalArray[2].m_X, 0.0f));
    EXPECT_TRUE(NearXform(xform(), some.m_GoalArray[0].m_X, 0.0f));
    // One bit stands for all the finger values of a hand, so the unselected left hand is cleared
    // as a whole.
    EXPECT_EQ(0.0f, some.m_LeftHandPose.m_DoFArray[5]);
    EXPECT_EQ(source.m_RightHandPose.m_DoFArray[5], some.m_RightHandPose.m_DoFArray[5]);
    EXPECT_TRUE(Near4(source.m_TDoFArray[6], some.m_TDoFArray[6], 0.0f));
    EXPECT_TRUE(Near4(float4(0, 0, 0, 0), some.m_TDoFArray[0], 0.0f));
    ExpectSameUnmaskedFields(original, some);

    HumanPoseMask rootOnly;
    rootOnly.Set(kMaskRootIndex);
    HumanPose masked = original;
    // Works on a single pose: selected parts stay, and the rest fall back to their defaults.
    HumanPoseApplyMask(masked, rootOnly);
    HumanPose fresh;
    EXPECT_TRUE(NearXform(original.m_RootX, masked.m_RootX, 0.0f));
    for (int k = 1; k < 5; ++k)
        EXPECT_TRUE(NearXform(xform(), Part(masked, k), 0.0f));
    ExpectSameDoFs(fresh, masked, 0.0f);
    ExpectSameUnmaskedFields(original, masked);
}

TEST(HumanPoseOperations, AccumulateThenFinishFillsTheMissingWeight)
{
    const HumanPose source = MakePose(0.5f);
    // The sum starts as a different pose from the source, so the last check can tell whether
    // look-at and weights were kept or wrongly taken from the source.
    HumanPose sum = MakePose(0.9f);
    const HumanPose before = sum;
    HumanPoseSetZero(sum);
    HumanPoseAccumulate(sum, source, 0.25f);
    const float total = 0.25f;
    HumanPoseFinishAccumulate(sum, &total);
    for (int k = 0; k < 5; ++k)
    {
        const float4& q = Part(source, k).q;
        // A total of 0.25 leaves 0.75 missing. It is added to w, as if an identity rotation had
        // been blended in with that weight, and the result is then normalised. Translations and
        // DoFs gain nothing, because their neutral value is zero, and stay at a quarter of the
        // source.
        const float4 expected =
            QuaternionNormalize(float4(0.25f * q.x, 0.25f * q.y, 0.25f * q.z, 0.25f * q.w + 0.75f));
        EXPECT_TRUE(Near4(expected, Part(sum, k).q, 1e-6f)) << k;
        EXPECT_TRUE(Near4(0.25f * Part(source, k).t, Part(sum, k).t, 1e-6f)) << k;
    }
    EXPECT_FLOAT_EQ(0.25f * source.m_DoFArray[3], sum.m_DoFArray[3]);
    ExpectSameUnmaskedFields(before, sum);

    // Weights summing past 1 add nothing; the opposite-signed quaternion is
    // aligned with the running sum first.
    HumanPose over;
    HumanPoseSetZero(over);
    HumanPose negated = source;
    negated.m_RootX.q = -source.m_RootX.q;
    HumanPoseAccumulate(over, source, 0.75f);
    // Without the alignment, 0.75 q and -0.75 q would cancel to zero and leave nothing to
    // normalise. Aligned, they add up to 1.5 q, which normalises back to q.
    HumanPoseAccumulate(over, negated, 0.75f);
    const float heavy = 1.5f;
    HumanPoseFinishAccumulate(over, &heavy);
    EXPECT_TRUE(Near4(source.m_RootX.q, over.m_RootX.q, 1e-6f));
}

TEST(HumanPoseOperations, MaskedBlendAndAdditive)
{
    const HumanPose source = MakePose(0.6f);
    const HumanPose original = MakePose(-0.1f);
    const HumanPoseMask full = FullHumanPoseMask();
    // A weight of zero or below must leave the destination exactly as it was, for both operations.
    for (float x : {0.0f, -0.5f})
    {
        HumanPose blended = original;
        HumanPoseMaskedBlend(blended, source, full, x);
        HumanPoseMaskedAdditive(blended, source, full, x);
        ExpectSamePose(original, blended);
    }

    // x = 1 copies, bit for bit, even an unnormalised rotation.
    HumanPose unnormal = source;
    unnormal.m_RootX.q = float4(0, 0, 2, 0);
    HumanPose copied = original;
    HumanPoseMaskedBlend(copied, unnormal, full, 1.0f);
    // A length of 2 survives, which shows that full weight skips normalisation; a normalised
    // result would be (0, 0, 1, 0).
    EXPECT_TRUE(Near4(float4(0, 0, 2, 0), copied.m_RootX.q, 0.0f));
    ExpectSameDoFs(unnormal, copied, 0.0f);
    ExpectSameUnmaskedFields(original, copied);

    HumanPoseMask muscleOnly;
    muscleOnly.Set(kMaskDoFStartIndex + 2);
    HumanPose half = original;
    HumanPoseMaskedBlend(half, source, muscleOnly, 0.5f);
    // Muscle 2 is -0.56 in the destination and 0.14 in the source, so half way is -0.21. Muscle 3
    // is outside the mask and keeps the destination's value.
    EXPECT_FLOAT_EQ(0.5f * (original.m_DoFArray[2] + source.m_DoFArray[2]), half.m_DoFArray[2]);
    EXPECT_EQ(original.m_DoFArray[3], half.m_DoFArray[3]);
    EXPECT_TRUE(NearXform(original.m_RootX, half.m_RootX, 0.0f));

    HumanPose halfFull = original;
    HumanPoseMaskedBlend(halfFull, source, full, 0.5f);
    EXPECT_TRUE(Near4(0.5f * (original.m_RootX.t + source.m_RootX.t), halfFull.m_RootX.t, 1e-6f));

    // Additive: x times the source laid over the destination's frame.
    HumanPose layered = original;
    HumanPoseMaskedAdditive(layered, source, full, 1.0f);
    // Translation and rotation come from multiplying destination by source, in that order, while
    // scale stays the destination's own. Muscles simply add: for index 9, -0.42 + 0.28 = -0.14.
    EXPECT_TRUE(
        NearXform(xform{XformMultiply(original.m_RootX, source.m_RootX).t,
                        XformMultiply(original.m_RootX, source.m_RootX).q, original.m_RootX.s},
                  layered.m_RootX, 1e-5f));
    EXPECT_FLOAT_EQ(original.m_DoFArray[9] + source.m_DoFArray[9], layered.m_DoFArray[9]);
    ExpectSameUnmaskedFields(original, layered);
}
