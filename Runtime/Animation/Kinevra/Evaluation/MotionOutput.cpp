/*
 * Copies, blends and sums MotionOutput records and converts between velocities and the move of one
 * frame. The caller's flags and mask choose the members, and shared helpers apply that choice so
 * copying, summing and blending touch matching groups. A weighted sum starts from
 * MotionOutputSetZero, takes one MotionOutputAccumulate per input and ends with
 * MotionOutputFinishAccumulate, without which the rotations are not unit length. MotionOutputBlend
 * is the two-record alternative and needs no finishing.
 */
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"

#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "Runtime/Animation/Kinevra/Internal/QuaternionMath.h"

#include <algorithm>
#include <cmath>

namespace
{
const float4 kMotionZero(0.0f, 0.0f, 0.0f, 0.0f);
const float4 kMotionUnitScale(1.0f, 1.0f, 1.0f, 1.0f);

// Velocities and gravity weight are shared by generic and humanoid motion, so either one selects
// them; a humanoid also needs the root bit of the mask.
bool HasVelocities(bool rootMotion, bool humanoid, const HumanPoseMask& mask)
{
    return rootMotion || (humanoid && mask.Test(kMaskRootIndex));
}

// Calls visit(destination member, source member) for each transform an
// operation touches with these flags: the generic group under rootMotion,
// the humanoid ones by mask bit under humanoid.
template <class Record, class Source, class Visit>
void ForEachSelectedTransform(Record& destination, Source& source, bool rootMotion, bool humanoid,
                              const HumanPoseMask& mask, Visit&& visit)
{
    if (rootMotion)
    {
        visit(destination.motionX, source.motionX);
        visit(destination.motionStartX, source.motionStartX);
        visit(destination.motionStopX, source.motionStopX);
    }
    // Not an alternative to the group above: with both flags set, both groups are visited.
    if (humanoid)
    {
        if (mask.Test(kMaskRootIndex))
        {
            visit(destination.previousRootX, source.previousRootX);
            visit(destination.targetX, source.targetX);
        }
        // The first goal bit is the left foot and the next one the right.
        if (mask.Test(kMaskGoalStartIndex))
            visit(destination.previousLeftFootX, source.previousLeftFootX);
        if (mask.Test(kMaskGoalStartIndex + 1))
            visit(destination.previousRightFootX, source.previousRightFootX);
    }
}

// Takes the maximum instead of a weighted mean. StabilizeFoot uses these speeds to limit how far a
// foot may move, so a lightly weighted fast clip still lets its feet move.
void TakeLargerFootSpeeds(MotionOutput& destination, const MotionOutput& source)
{
    destination.leftFootSpeedT = std::max(destination.leftFootSpeedT, source.leftFootSpeedT);
    destination.leftFootSpeedQ = std::max(destination.leftFootSpeedQ, source.leftFootSpeedQ);
    destination.rightFootSpeedT = std::max(destination.rightFootSpeedT, source.rightFootSpeedT);
    destination.rightFootSpeedQ = std::max(destination.rightFootSpeedQ, source.rightFootSpeedQ);
}

float Lerp(float a, float b, float x)
{
    return a + x * (b - a);
}

float4 Lerp(const float4& a, const float4& b, float x)
{
    return a + x * (b - a);
}

// The nearest whole number by adding and removing 2^23 carrying u's sign:
// defined for every float, unlike an integer conversion.
float NearestWhole(float u)
{
    // At 2^23 neighbouring floats are 1 apart, so the addition itself rounds: 0.7 becomes 8388609
    // and subtracting gives 1. The order of the two operations must be kept, as reassociating them
    // would return u unchanged.
    const float shift = std::copysign(8388608.0f, u);
    return (u + shift) - shift;
}

// Visits the transforms regardless of flags and mask, for the two functions that clear a record.
template <class Visit> void ForEachTransformMember(MotionOutput& motion, Visit&& visit)
{
    visit(motion.motionX);
    visit(motion.motionStartX);
    visit(motion.motionStopX);
    visit(motion.previousRootX);
    visit(motion.previousLeftFootX);
    visit(motion.previousRightFootX);
    visit(motion.targetX);
}
} // namespace

void MotionOutputReset(MotionOutput& motion)
{
    motion.deltaTime = 0.0f;
    motion.velocity = kMotionZero;
    motion.angularVelocity = kMotionZero;
    // Gives usable default transforms, unlike MotionOutputSetZero, whose zero rotations are only
    // the start of a sum.
    ForEachTransformMember(motion, [](xform& x) { x = xform(); });
    motion.gravityWeight = 0.0f;
    motion.pivotFactor = 0.0f;
}

// deltaTime is left alone, so a record being summed into keeps its own time step.
void MotionOutputSetZero(MotionOutput& motion, bool, bool)
{
    motion.velocity = kMotionZero;
    motion.angularVelocity = kMotionZero;
    ForEachTransformMember(motion,
                           [](xform& x)
                           {
                               x.t = kMotionZero;
                               // A zero quaternion is no rotation, but it adds nothing to the sum;
                               // MotionOutputFinishAccumulate makes it valid.
                               x.q = kMotionZero;
                               // Scales are not accumulated, so they must already hold their final
                               // value here.
                               x.s = kMotionUnitScale;
                           });
    motion.gravityWeight = 0.0f;
    motion.pivotFactor = 0.0f;
    motion.leftFootSpeedT = motion.leftFootSpeedQ = 0.0f;
    motion.rightFootSpeedT = motion.rightFootSpeedQ = 0.0f;
}

// deltaTime is not copied; the destination's delta functions go on using its own.
void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool rootMotion,
                      bool humanoid, const HumanPoseMask& mask)
{
    if (HasVelocities(rootMotion, humanoid, mask))
    {
        destination.velocity = source.velocity;
        destination.angularVelocity = source.angularVelocity;
        destination.gravityWeight = source.gravityWeight;
    }
    ForEachSelectedTransform(destination, source, rootMotion, humanoid, mask,
                             [](xform& to, const xform& from) { to = from; });
    if (humanoid)
    {
        destination.pivotFactor = source.pivotFactor;
        destination.leftFootSpeedT = source.leftFootSpeedT;
        destination.leftFootSpeedQ = source.leftFootSpeedQ;
        destination.rightFootSpeedT = source.rightFootSpeedT;
        destination.rightFootSpeedQ = source.rightFootSpeedQ;
    }
}

void MotionOutputAccumulate(MotionOutput& accumulator, const MotionOutput& source, bool rootMotion,
                            bool humanoid, const HumanPoseMask& mask, float w)
{
    if (HasVelocities(rootMotion, humanoid, mask))
    {
        accumulator.velocity = accumulator.velocity + w * source.velocity;
        accumulator.angularVelocity = accumulator.angularVelocity + w * source.angularVelocity;
        accumulator.gravityWeight += w * source.gravityWeight;
    }
    ForEachSelectedTransform(accumulator, source, rootMotion, humanoid, mask,
                             [w](xform& sum, const xform& x)
                             {
                                 sum.t = sum.t + w * x.t;
                                 // q and -q are the same rotation but would cancel when added, so
                                 // each input is first brought to the sign of the running sum.
                                 sum.q = sum.q + w * QuaternionAlign(x.q, sum.q);
                             });
    if (humanoid)
    {
        accumulator.pivotFactor += w * source.pivotFactor;
        TakeLargerFootSpeeds(accumulator, source);
    }
}

void MotionOutputFinishAccumulate(MotionOutput& accumulator, bool rootMotion, bool humanoid,
                                  const HumanPoseMask& mask, float totalWeight)
{
    // The gravity weight becomes a mean, while velocities and translations stay plain weighted
    // sums: inputs with a total weight of 0.5 give half the motion.
    if (HasVelocities(rootMotion, humanoid, mask) && totalWeight > 0.0f)
        accumulator.gravityWeight /= totalWeight;
    // Weight short of 1 is filled with the identity rotation: a total of 0.75 adds 0.25 to w. With
    // no input at all the sum is (0, 0, 0, 1), so normalising still has something to work on.
    // Totals above 1 add nothing.
    const float missing = std::min(std::max(1.0f - totalWeight, 0.0f), 1.0f);
    const float4 identityShare(0.0f, 0.0f, 0.0f, missing);
    ForEachSelectedTransform(accumulator, accumulator, rootMotion, humanoid, mask,
                             [&](xform& sum, const xform&)
                             { sum.q = QuaternionNormalize(sum.q + identityShare); });
    if (humanoid && totalWeight > 0.0f)
        accumulator.pivotFactor /= totalWeight;
}

void MotionOutputBlend(MotionOutput& destination, const MotionOutput& source, bool rootMotion,
                       bool humanoid, const HumanPoseMask& mask, float x)
{
    // Written as a negation so that a NaN weight also takes the copy and does not spread into the
    // blend.
    if (!(x < 1.0f))
    {
        MotionOutputCopy(destination, source, rootMotion, humanoid, mask);
        return;
    }
    if (HasVelocities(rootMotion, humanoid, mask))
    {
        destination.velocity = Lerp(destination.velocity, source.velocity, x);
        destination.angularVelocity = Lerp(destination.angularVelocity, source.angularVelocity, x);
        destination.gravityWeight = Lerp(destination.gravityWeight, source.gravityWeight, x);
    }
    ForEachSelectedTransform(destination, source, rootMotion, humanoid, mask,
                             [x](xform& d, const xform& s)
                             {
                                 d.t = Lerp(d.t, s.t, x);
                                 // A straight blend of the quaternions, normalised afterwards.
                                 // Aligning the source first makes it take the shorter way round.
                                 d.q = QuaternionNormalize(d.q +
                                                           x * (QuaternionAlign(s.q, d.q) - d.q));
                                 d.s = Lerp(d.s, s.s, x);
                             });
    if (humanoid)
    {
        destination.pivotFactor = Lerp(destination.pivotFactor, source.pivotFactor, x);
        TakeLargerFootSpeeds(destination, source);
    }
}

float4 MotionOutputDeltaPosition(const MotionOutput& motion)
{
    return motion.deltaTime * motion.velocity;
}

// Reads the angular velocity as an axis whose length is the speed in radians, so the vector after
// scaling by deltaTime has the turn's angle as its length.
float4 MotionOutputDeltaRotation(const MotionOutput& motion)
{
    const float4 v = motion.deltaTime * motion.angularVelocity;
    const float angle = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (angle == 0.0f)
        return float4(0.0f, 0.0f, 0.0f, 1.0f);
    // Half the angle in turns; cosine and sine from the turn polynomial a
    // quarter turn apart.
    const float h = angle * 0.5f * 0.15915494f;
    const float g = h - 0.25f;
    // Subtracting the nearest whole turn makes any angle usable and keeps the polynomial's
    // argument between -0.25 and 0.25. For an angle of pi / 2, h is 0.125 and g is -0.125, so both
    // calls get 0.125 and sine and cosine come out equal, as they should at 45 degrees.
    const float c = TurnPolynomial(0.25f - std::fabs(h - NearestWhole(h)));
    // Dividing by the angle here turns v into a unit axis in the products below.
    const float s = TurnPolynomial(0.25f - std::fabs(g - NearestWhole(g))) * Reciprocal(angle);
    return float4(v.x * s, v.y * s, v.z * s, c);
}

xform MotionOutputDeltaX(const MotionOutput& motion)
{
    xform delta;
    delta.t = MotionOutputDeltaPosition(motion);
    delta.q = MotionOutputDeltaRotation(motion);
    delta.s = kMotionUnitScale;
    return delta;
}

// The inverse of MotionOutputDeltaPosition. deltaTime must be set first; when it is 0 the delta
// cannot be expressed as a velocity and is dropped.
void MotionOutputSetVelocityFromDelta(MotionOutput& motion, const float4& delta)
{
    motion.velocity = motion.deltaTime == 0.0f ? kMotionZero : Reciprocal(motion.deltaTime) * delta;
}
