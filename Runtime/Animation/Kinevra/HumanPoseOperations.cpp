/*
 * Splits a pose into five transforms and a run of plain numbers, then resets, copies, masks,
 * combines or mirrors it, largely by walking those parts and applying a small function to them.
 * The walkers also hand over the mask bit of the part, which selects it and lets the same
 * transform be looked up in another pose. Nothing is kept between calls. A weighted sum needs its
 * calls in order: HumanPoseSetZero, HumanPoseAccumulate per source, then HumanPoseFinishAccumulate
 * with the total weight. HumanPoseSub yields a difference in the form that HumanPoseMaskedAdditive
 * lays back on a base.
 */
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"

#include "Runtime/Animation/Kinevra/Internal/QuaternionMath.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr int kHandDoF = HandPose::kDoFCount;
const float4 kZero(0.0f, 0.0f, 0.0f, 0.0f);
const float4 kUnit(1.0f, 1.0f, 1.0f, 1.0f);

// The root then the four goals' transforms, the parts every operation
// treats as xforms; the same order in every pose.
template <class Pose, class Function> void ForEachXform(Pose& pose, Function&& function)
{
    function(pose.m_RootX, kMaskRootIndex);
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        function(pose.m_GoalArray[g].m_X, kMaskGoalStartIndex + g);
}

// The read side of ForEachXform: given the bit it passes, finds the same transform in another
// pose. Bit must be 0 or 53 to 56, as there is no range check; bit 55 gives goal 2, the left hand.
// The result is a reference into the pose, so when that pose is also the destination, writing to
// the destination changes what is read afterwards.
const xform& PartOf(const HumanPose& pose, std::uint32_t bit)
{
    return bit == kMaskRootIndex ? pose.m_RootX : pose.m_GoalArray[bit - kMaskGoalStartIndex].m_X;
}

// Every scalar DoF (52 muscles then both hands' 40 finger values) with the
// mask bit that selects it, then every translation DoF with its bit.
template <class Function>
void ForEachDoF(HumanPose& pose, const HumanPose* other, Function&& function)
{
    // Muscle i answers to bit i + 1, since bit 0 is the root: muscle 0 has bit 1 and muscle 51 has
    // bit 52. Without another pose the function receives 0 as its second value.
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        function(pose.m_DoFArray[i], other ? other->m_DoFArray[i] : 0.0f, kMaskDoFStartIndex + i);
    // The 20 values of a hand share one bit, so a mask takes or leaves a whole hand, never a
    // single finger.
    for (int i = 0; i < kHandDoF; ++i)
        function(pose.m_LeftHandPose.m_DoFArray[i],
                 other ? other->m_LeftHandPose.m_DoFArray[i] : 0.0f, kMaskLeftHand);
    for (int i = 0; i < kHandDoF; ++i)
        function(pose.m_RightHandPose.m_DoFArray[i],
                 other ? other->m_RightHandPose.m_DoFArray[i] : 0.0f, kMaskRightHand);
}

// Translation DoFs are float4, so they need a function of their own type beside ForEachDoF's.
// Their bits 59 to 65 straddle two mask words: the two shoulders, k = 5 and 6, land on bits 64 and
// 65, the low bits of word2.
template <class Function>
void ForEachTDoF(HumanPose& pose, const HumanPose* other, Function&& function)
{
    for (int k = 0; k < HumanPose::kTDoFCount; ++k)
        function(pose.m_TDoFArray[k], other ? other->m_TDoFArray[k] : kZero,
                 kMaskTDoFStartIndex + k);
}

// Mirror of a transform across the body's x = 0 plane.
void MirrorXform(xform& x)
{
    // Reflection negates the x of a position, but for a rotation it keeps x and w and negates y
    // and z: a turn of 30 degrees about y becomes -30, while a turn about x is unchanged. Scale is
    // not touched.
    x.t.x = -x.t.x;
    x.q.y = -x.q.y;
    x.q.z = -x.q.z;
}

void ResetDoFs(HumanPose& pose)
{
    ForEachDoF(pose, nullptr, [](float& value, float, std::uint32_t) { value = 0.0f; });
    ForEachTDoF(pose, nullptr, [](float4& value, const float4&, std::uint32_t) { value = kZero; });
}

// Every DoF of destination = combine(a's, b's); destination may be a or b.
template <class Combine>
void CombineDoFs(HumanPose& destination, const HumanPose& a, const HumanPose& b, Combine combine)
{
    // Each element is read from a and b before the same element of destination is written, which
    // is what makes in-place use work. Combine is called with floats and with float4, so it has to
    // be generic.
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        destination.m_DoFArray[i] = combine(a.m_DoFArray[i], b.m_DoFArray[i]);
    for (int i = 0; i < kHandDoF; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] =
            combine(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]);
        destination.m_RightHandPose.m_DoFArray[i] =
            combine(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]);
    }
    for (int k = 0; k < HumanPose::kTDoFCount; ++k)
        destination.m_TDoFArray[k] = combine(a.m_TDoFArray[k], b.m_TDoFArray[k]);
}
} // namespace

HumanPoseMask FullHumanPoseMask()
{
    HumanPoseMask mask;
    mask.word0 = ~0u;
    mask.word1 = ~0u;
    // 66 bits fill two words and leave two, bits 64 and 65, hence 3. HumanPoseMaskedCopy compares
    // masks against this exact value, so it must change if parts are added to the mask.
    mask.word2 = 3u;
    return mask;
}

bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask)
{
    // Goal 0 is bit 53, which is bit 21 of word1.
    return mask.Test(kMaskGoalStartIndex + 0);
}

bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask)
{
    return mask.Test(kMaskGoalStartIndex + 1);
}

void HandPoseInit(HandPose& hand)
{
    hand.m_GrabX = xform();
    std::fill(hand.m_DoFArray, hand.m_DoFArray + kHandDoF, 0.0f);
    hand.m_Override = 0.0f;
    hand.m_CloseOpen = 0.0f;
    hand.m_InOut = 0.0f;
    hand.m_Grab = 0.0f;
}

HumanPose& HumanPoseInit(HumanPose& pose)
{
    pose.m_RootX = xform();
    pose.m_LookAtPosition = kZero;
    pose.m_LookAtWeight = kZero;
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X = xform();
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintT = kZero;
        goal.m_HintWeightT = 0.0f;
    }
    HandPoseInit(pose.m_LeftHandPose);
    HandPoseInit(pose.m_RightHandPose);
    ResetDoFs(pose);
    return pose;
}

void HumanPoseClear(HumanPose& pose)
{
    // Only these five transforms and the DoFs are reset, unlike HumanPoseInit, so goal weights and
    // look-at values survive a clear.
    ForEachXform(pose, [](xform& x, std::uint32_t) { x = xform(); });
    ResetDoFs(pose);
}

void HumanPoseSetZero(HumanPose& pose)
{
    ForEachXform(pose,
                 [](xform& x, std::uint32_t)
                 {
                     x.t = kZero;
                     // A zero quaternion is no rotation at all, but it is the neutral start of a
                     // sum: an identity here would add an extra w of 1 to the total and pull the
                     // result towards no rotation. Scale starts at one because HumanPoseAccumulate
                     // does not sum it.
                     x.q = kZero;
                     x.s = kUnit;
                 });
    ResetDoFs(pose);
}

void HandPoseCopyDoF(HandPose& destination, const HandPose& source)
{
    std::copy(source.m_DoFArray, source.m_DoFArray + kHandDoF, destination.m_DoFArray);
}

void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool skipTransforms)
{
    if (!skipTransforms)
        ForEachXform(destination, [&](xform& x, std::uint32_t bit) { x = PartOf(source, bit); });
    std::copy(source.m_DoFArray, source.m_DoFArray + HumanPose::kDoFCount, destination.m_DoFArray);
    HandPoseCopyDoF(destination.m_LeftHandPose, source.m_LeftHandPose);
    HandPoseCopyDoF(destination.m_RightHandPose, source.m_RightHandPose);
    std::copy(source.m_TDoFArray, source.m_TDoFArray + HumanPose::kTDoFCount,
              destination.m_TDoFArray);
}

void HumanPoseMaskedCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    // Shortcut for a mask that selects everything; it gives the same result as the walks below
    // without testing bits. A full mask with stray bits above 65 misses the shortcut but still
    // copies the same parts.
    const HumanPoseMask full = FullHumanPoseMask();
    if (mask.word2 == full.word2 && mask.word1 == full.word1 && mask.word0 == full.word0)
    {
        HumanPoseCopy(destination, source, false);
        return;
    }
    ForEachDoF(destination, &source,
               [&](float& value, float from, std::uint32_t bit)
               { value = mask.Test(bit) ? from : 0.0f; });
    ForEachXform(destination, [&](xform& x, std::uint32_t bit)
                 { x = mask.Test(bit) ? PartOf(source, bit) : xform(); });
    ForEachTDoF(destination, &source,
                [&](float4& value, const float4& from, std::uint32_t bit)
                { value = mask.Test(bit) ? from : kZero; });
}

void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask)
{
    // Works in place with no source pose. An empty mask has the same effect as HumanPoseClear, and
    // a full one changes nothing.
    ForEachDoF(pose, nullptr,
               [&](float& value, float, std::uint32_t bit)
               {
                   if (!mask.Test(bit))
                       value = 0.0f;
               });
    ForEachXform(pose,
                 [&](xform& x, std::uint32_t bit)
                 {
                     if (!mask.Test(bit))
                         x = xform();
                 });
    ForEachTDoF(pose, nullptr,
                [&](float4& value, const float4&, std::uint32_t bit)
                {
                    if (!mask.Test(bit))
                        value = kZero;
                });
}

void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    // Order matters, as composing transforms does not commute: b is applied within a's frame. The
    // DoFs below are plain sums, where order is irrelevant.
    ForEachXform(destination, [&](xform& x, std::uint32_t bit)
                 { x = XformMultiply(PartOf(a, bit), PartOf(b, bit)); });
    CombineDoFs(destination, a, b, [](const auto& x, const auto& y) { return x + y; });
}

void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    ForEachXform(destination,
                 [&](xform& x, std::uint32_t bit)
                 {
                     const xform& from = PartOf(a, bit);
                     const xform& base = PartOf(b, bit);
                     const float4 inverse = QuaternionConjugate(base.q);
                     // Built in a local because x may be the very transform that from or base
                     // refers to; writing x.t first would spoil later reads when the destination
                     // is an operand.
                     xform out;
                     // The offset is expressed in the base's own frame. With the base turned 180
                     // degrees about y, from at (3, 0, 0) and base at (1, 0, 0) differ by (2, 0,
                     // 0), stored as (-2, 0, 0). HumanPoseMaskedAdditive rotates it back by the
                     // base, so at weight 1 over the same unit-scale base the original position
                     // returns.
                     out.t = QuaternionRotate(inverse, from.t - base.t);
                     out.q = QuaternionNormalize(QuaternionMultiply(inverse, from.q));
                     out.s = kUnit;
                     x = out;
                 });
    CombineDoFs(destination, a, b, [](const auto& x, const auto& y) { return x - y; });
}

void HumanPoseWeight(HumanPose& destination, const HumanPose& a, float x)
{
    ForEachXform(destination,
                 [&](xform& out, std::uint32_t bit)
                 {
                     const xform& from = PartOf(a, bit);
                     out.t = x * from.t;
                     // A quaternion can't be scaled lane by lane like the translation, since
                     // normalising would cancel the factor; the turn itself is scaled instead.
                     out.q = QuaternionWeight(from.q, x);
                     out.s = kUnit;
                 });
    ForEachDoF(destination, &a, [&](float& value, float from, std::uint32_t) { value = x * from; });
    ForEachTDoF(destination, &a,
                [&](float4& value, const float4& from, std::uint32_t) { value = x * from; });
}

void HumanPoseMirror(HumanPose& pose)
{
    // Spine, chest, neck, head, eyes and jaw: front-back stays, left-right
    // and twist turn the other way.
    static const float kCentreSigns[18] = {1, -1, -1, 1, -1, -1, 1,  -1, -1,
                                           1, -1, -1, 1, -1, 1,  -1, 1,  -1};
    for (int i = 0; i < 18; ++i)
        pose.m_DoFArray[i] *= kCentreSigns[i];
    // The 52 muscles are 18 centre ones, two legs of 8 and two arms of 9, so these ranges start at
    // 18, 26, 34 and 43. Limb values trade sides without a sign change, unlike the centre ones,
    // which have no partner and are negated in place.
    constexpr int kLeftLeg = 18, kRightLeg = 26, kLegCount = 8;
    constexpr int kLeftArm = 34, kRightArm = 43, kArmCount = 9;
    std::swap_ranges(pose.m_DoFArray + kLeftArm, pose.m_DoFArray + kLeftArm + kArmCount,
                     pose.m_DoFArray + kRightArm);
    std::swap_ranges(pose.m_DoFArray + kLeftLeg, pose.m_DoFArray + kLeftLeg + kLegCount,
                     pose.m_DoFArray + kRightLeg);

    // Only the transforms trade sides; goal weights and hints stay with their goal index.
    std::swap(pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X);
    std::swap(pose.m_GoalArray[2].m_X, pose.m_GoalArray[3].m_X);
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        xform& x = pose.m_GoalArray[g].m_X;
        MirrorXform(x);
        // A mirrored foot or hand frame is left-handed; a half turn about
        // its up (feet) or forward (hands) axis makes it a right-handed one.
        const float4 halfTurn = g < 2 ? float4(0, 1, 0, 0) : float4(0, 0, 1, 0);
        // Multiplying on the right makes the half turn about the goal's own axis rather than the
        // body's. Mirroring twice restores the rotation, because the reflection of this half turn
        // is its inverse.
        x.q = QuaternionNormalize(QuaternionMultiply(x.q, halfTurn));
    }
    MirrorXform(pose.m_RootX);

    std::swap_ranges(pose.m_LeftHandPose.m_DoFArray, pose.m_LeftHandPose.m_DoFArray + kHandDoF,
                     pose.m_RightHandPose.m_DoFArray);

    // Negating x on all seven offsets and then swapping the paired ones moves a LeftUpperLeg
    // offset of (0.1, 0, 0) to RightUpperLeg as (-0.1, 0, 0). Spine, Chest and Neck have no
    // partner and only change sign.
    for (float4& offset : pose.m_TDoFArray)
        offset.x = -offset.x;
    std::swap(pose.m_TDoFArray[3], pose.m_TDoFArray[4]);
    std::swap(pose.m_TDoFArray[5], pose.m_TDoFArray[6]);
}

void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& source, float x)
{
    ForEachDoF(accumulator, &source,
               [&](float& value, float from, std::uint32_t) { value += x * from; });
    ForEachTDoF(accumulator, &source,
                [&](float4& value, const float4& from, std::uint32_t)
                { value = value + x * from; });
    ForEachXform(accumulator,
                 [&](xform& sum, std::uint32_t bit)
                 {
                     const xform& from = PartOf(source, bit);
                     sum.t = sum.t + x * from.t;
                     // q and -q are the same rotation, so a source stored with the opposite sign
                     // would cancel the sum instead of adding to it; aligning it first prevents
                     // that. The sum is left unnormalised so that its length still carries the
                     // weights until HumanPoseFinishAccumulate.
                     sum.q = sum.q + x * QuaternionAlign(from.q, sum.q);
                 });
}

void HumanPoseFinishAccumulate(HumanPose& accumulator, const float* totalWeight)
{
    // The clamp makes a total above 1 add nothing. Translations and DoFs are not corrected either
    // way: with a total below 1 they already lean to zero, and with one above 1 they stay
    // enlarged.
    const float missing = std::clamp(1.0f - *totalWeight, 0.0f, 1.0f);
    ForEachXform(accumulator,
                 [&](xform& sum, std::uint32_t)
                 {
                     // Example: total 0.5 and a sum of (0, 0.354, 0, 0.354), half of a 90 degree
                     // turn about y. Adding 0.5 gives w = 0.854, and normalising leaves a turn of
                     // 45 degrees.
                     sum.q.w += missing;
                     sum.q = QuaternionNormalize(sum.q);
                 });
}

void HumanPoseMaskedBlend(HumanPose& destination, const HumanPose& source,
                          const HumanPoseMask& mask, float x)
{
    // Written as a negated test so that NaN also returns here; x <= 0 would let it through and
    // spread it over the pose.
    if (!(x > 0.0f))
        return;
    // Full weight copies the values exactly, free of rounding, and stops a weight above 1 from
    // overshooting the source.
    if (x >= 1.0f)
    {
        ForEachDoF(destination, &source,
                   [&](float& value, float from, std::uint32_t bit)
                   {
                       if (mask.Test(bit))
                           value = from;
                   });
        ForEachTDoF(destination, &source,
                    [&](float4& value, const float4& from, std::uint32_t bit)
                    {
                        if (mask.Test(bit))
                            value = from;
                    });
        ForEachXform(destination,
                     [&](xform& to, std::uint32_t bit)
                     {
                         if (mask.Test(bit))
                             to = PartOf(source, bit);
                     });
        return;
    }
    const float keep = 1.0f - x;
    ForEachDoF(destination, &source,
               [&](float& value, float from, std::uint32_t bit)
               {
                   // With x = 0.25, a value of 0.8 and a source of 0.4 give 0.75 * 0.8 + 0.25 *
                   // 0.4 = 0.7.
                   if (mask.Test(bit))
                       value = keep * value + x * from;
               });
    ForEachTDoF(destination, &source,
                [&](float4& value, const float4& from, std::uint32_t bit)
                {
                    if (mask.Test(bit))
                        value = keep * value + x * from;
                });
    ForEachXform(destination,
                 [&](xform& to, std::uint32_t bit)
                 {
                     if (!mask.Test(bit))
                         return;
                     const xform& from = PartOf(source, bit);
                     to.t = to.t + x * (from.t - to.t);
                     // A straight-line blend of the four lanes, which shortens the quaternion and
                     // so needs the normalise. Aligning the source first keeps the blend on the
                     // shorter way round.
                     to.q = QuaternionNormalize(to.q + x * (QuaternionAlign(from.q, to.q) - to.q));
                     to.s = to.s + x * (from.s - to.s);
                 });
}

void HumanPoseMaskedAdditive(HumanPose& destination, const HumanPose& source,
                             const HumanPoseMask& mask, float x)
{
    // Rejects NaN as well. There is no upper limit here: a weight above 1 exaggerates the layer
    // rather than becoming a copy.
    if (!(x > 0.0f))
        return;
    ForEachDoF(destination, &source,
               [&](float& value, float from, std::uint32_t bit)
               {
                   if (mask.Test(bit))
                       value += x * from;
               });
    ForEachTDoF(destination, &source,
                [&](float4& value, const float4& from, std::uint32_t bit)
                {
                    if (mask.Test(bit))
                        value = value + x * from;
                });
    ForEachXform(destination,
                 [&](xform& to, std::uint32_t bit)
                 {
                     if (!mask.Test(bit))
                         return;
                     const xform& from = PartOf(source, bit);
                     // Must come before the rotation is updated, since the offset is given in the
                     // frame of the base as it stood. It is also stretched by the base's scale:
                     // with scale 2 and x = 0.5, an offset of (1, 0, 0) moves the part by one unit
                     // along its own x axis. The base's scale itself is kept, and the source's is
                     // ignored.
                     to.t = to.t + QuaternionRotate(to.q, to.s * (x * from.t));
                     to.q =
                         QuaternionNormalize(QuaternionMultiply(to.q, QuaternionWeight(from.q, x)));
                 });
}
