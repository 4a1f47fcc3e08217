/*
 * Turns a clip's curves into the movement of its root over one step. Seven consecutive curve slots
 * become one unit-scale transform, sampled at a clip time or read from the stored start and stop
 * values. The generic path picks motion or root curves, forms the delta from the previous to the
 * current transform, joins it across loop boundaries and divides it by the step's seconds. The
 * humanoid path records only the transforms at the previous time. deltaTime must be stored in the
 * MotionOutput before the velocities are derived, since both depend on it.
 */
#include "Runtime/Animation/Kinevra/Evaluation/RootMotion.h"

#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampleCache.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampling.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/Internal/QuaternionMath.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{
// First slots of consecutive blocks of seven: motion, root, then one block per goal, so goal 1
// occupies slots 21 to 27.
constexpr int kMotionSlot = 0;
constexpr int kRootSlot = 7;
constexpr int kGoalSlot = 14;
constexpr int kTransformSlotCount = 7;

const float4 kRootMotionZero(0.0f, 0.0f, 0.0f, 0.0f);
const float4 kRootMotionUnitScale(1.0f, 1.0f, 1.0f, 1.0f);

// An entry past the clip's curves counts as none.
bool HasAnyCurve(const ClipMuscleConstant& constant, int firstSlot)
{
    const std::uint32_t curveCount = GetClipCurveCount(constant);
    for (int i = 0; i < kTransformSlotCount; ++i)
    {
        if (GetMuscleSlotIndex(constant, curveCount, firstSlot + i) != -1)
            return true;
    }
    return false;
}

// The transform of slots firstSlot to firstSlot + 6 with read(index) for a
// slot whose curve is below valueCount.
template <class Read>
xform ReadSlotTransform(const ClipMuscleConstant& constant, std::size_t valueCount, int firstSlot,
                        Read&& read)
{
    float v[kTransformSlotCount];
    for (int i = 0; i < kTransformSlotCount; ++i)
    {
        const std::int32_t index = GetMuscleSlotIndex(constant, valueCount, firstSlot + i);
        v[i] = index < 0 ? GetMuscleSlotDefault(firstSlot + i) : read(index);
    }
    xform x;
    x.t = float4(v[0], v[1], v[2], 0.0f);
    // The four components come from separate curves and need not form a unit quaternion; the
    // conjugates taken as inverses later rely on unit length.
    x.q = QuaternionNormalize(float4(v[3], v[4], v[5], v[6]));
    x.s = kRootMotionUnitScale;
    return x;
}

xform SampleSlotTransform(const ClipMuscleConstant& constant, ClipSampleCache& cache, int firstSlot,
                          float time)
{
    const Clip* clip = constant.m_Clip.Get();
    // With a count of 0 every entry lies past the curves, so each slot reads its default and the
    // reader is not called.
    if (clip == nullptr)
        return ReadSlotTransform(constant, 0, firstSlot, [](std::int32_t) { return 0.0f; });
    return ReadSlotTransform(constant, GetClipCurveCount(*clip), firstSlot,
                             [&](std::int32_t index)
                             { return SampleClipCurve(*clip, time, cache, std::uint32_t(index)); });
}

xform DeltaSlotTransform(const ClipMuscleConstant& constant, int firstSlot, bool stop)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    // A missing delta array is given a count of 0, which keeps the reader below from indexing a
    // null pointer.
    const std::size_t count = deltas == nullptr ? 0 : constant.m_ValueArrayDeltaCount;
    return ReadSlotTransform(constant, count, firstSlot,
                             [&](std::int32_t index)
                             { return stop ? deltas[index].m_Stop : deltas[index].m_Start; });
}

// The clip time of normalizedTime; negative comes from the current time for
// the previous time as well.
float ClipTimeOf(const ClipMuscleConstant& constant, const ClipInput& input, float normalizedTime,
                 float& wholeCycles)
{
    // Only receives an output of ComputeClipTime; the callers here use the returned clip time, and
    // the generic path also uses wholeCycles.
    float normalizedClipTime = 0.0f;
    return ComputeClipTime(constant.m_LoopTime, normalizedClipTime, wholeCycles,
                           input.normalizedTime < 0.0f, normalizedTime, constant.m_StartTime,
                           constant.m_StopTime, constant.m_CycleOffset + input.cycleOffset,
                           input.speed);
}

// The rotation about +y by degrees, its half angle from
// OrientationOffsetHalfAngle.
float4 OrientationOffset(float degrees)
{
    // An offset of 90 degrees has a half angle of 45 degrees, giving (0, 0.7071, 0, 0.7071).
    const float half = OrientationOffsetHalfAngle(degrees);
    return float4(0.0f, std::sin(half), 0.0f, std::cos(half));
}

// The root settings on the root-curve transforms, in their fixed order.
void ApplyRootSettings(const ClipMuscleConstant& constant, xform& start, xform& stop,
                       xform& previous, xform& current)
{
    // The start has to come first: ApplyRootMotionSettings derives its offsets from element 0 and
    // copies that element into the others. Yaw is extracted beforehand, so the start rotation it
    // may cancel is a pure turn about the vertical.
    xform* all[] = {&start, &stop, &previous, &current};
    for (xform* x : all)
        x->q = YawOnly(x->q);
    ApplyRootMotionSettings(constant, OrientationOffset(constant.m_OrientationOffsetY), all, 4);
}
} // namespace

xform XformMul(const xform& a, const xform& b)
{
    return XformMultiply(a, b);
}

// b is read in a's frame, so the operands do not commute. Renormalising each product keeps the
// long chains of RepeatTransform from drifting away from unit length.
xform XformMulUnitScale(const xform& a, const xform& b)
{
    xform out;
    out.t = a.t + QuaternionRotate(a.q, b.t);
    out.q = QuaternionNormalize(QuaternionMultiply(a.q, b.q));
    out.s = kRootMotionUnitScale;
    return out;
}

// Expresses b in a's frame; multiplying a by the result gives b back, up to rounding. The
// conjugate is the inverse only while a.q has unit length.
xform XformInvMulUnitScale(const xform& a, const xform& b)
{
    const float4 inverse = QuaternionConjugate(a.q);
    xform out;
    out.t = QuaternionRotate(inverse, b.t - a.t);
    out.q = QuaternionNormalize(QuaternionMultiply(inverse, b.q));
    out.s = kRootMotionUnitScale;
    return out;
}

float4 YawOnly(const float4& q)
{
    return QuaternionNormalize(float4(0.0f, q.y, 0.0f, q.w));
}

// For 270 degrees the shifted angle is 450, one whole turn leaves 90, and taking off 180 gives
// -90, so the half angle is -45 degrees in radians.
float OrientationOffsetHalfAngle(float degrees)
{
    constexpr float kPi = 3.14159274f;
    constexpr float kTurn = 6.28318548f;
    const float a = degrees * 0.0174532924f;
    const float shifted = std::fabs(a) + kPi;
    // sign(a) times the wrapped magnitude, which may itself be negative: not
    // copysign, which would drop that sign and turn -250 degrees to -110.
    const float wrapped =
        (a < 0.0f ? -1.0f : 1.0f) * (shifted - std::trunc(shifted / kTurn) * kTurn - kPi);
    // The limit lies just below a quarter turn, so the cosine that OrientationOffset takes stays
    // positive even for an offset of 180 degrees.
    return std::fmin(std::fmax(0.5f * wrapped, -1.57079542f), 1.57079542f);
}

void ApplyRootMotionSettings(const ClipMuscleConstant& constant, const float4& rotation,
                             xform* const* transforms, int count)
{
    // A reference, not a copy: the first loop changes what it refers to. The offset and the
    // rotation must therefore be worked out before that loop, while it still holds the original
    // start.
    const xform& start = *transforms[0];
    float4 offset(0.0f, constant.m_Level, 0.0f, 0.0f);
    // With a level of 0.2 and a start height of 1, the offset is -0.8: the start lands on 0.2 and
    // a transform at 1.3 on 0.5. Without the flag the level is simply added, taking 1.3 to 1.5.
    if (constant.m_KeepOriginalPositionY)
        offset.y = constant.m_Level - start.t.y;
    if (constant.m_KeepOriginalPositionXZ)
    {
        offset.x = -start.t.x;
        offset.z = -start.t.z;
    }

    float4 r = rotation;
    // Cancelling the start's own rotation makes the start end up at exactly the given rotation,
    // with the others keeping their turn relative to it.
    if (constant.m_KeepOriginalOrientation)
        r = QuaternionNormalize(QuaternionMultiply(r, QuaternionConjugate(start.q)));

    for (int i = 0; i < count; ++i)
    {
        transforms[i]->t = transforms[i]->t + offset;
        // Only the orientation is turned; the translation above is shifted but not rotated.
        transforms[i]->q = QuaternionNormalize(QuaternionMultiply(r, transforms[i]->q));
    }

    // The others follow the start, which now holds its final values.
    for (int i = 1; i < count; ++i)
    {
        xform& x = *transforms[i];
        if (constant.m_LoopBlendOrientation)
            x.q = start.q;
        if (constant.m_LoopBlendPositionY)
            x.t.y = start.t.y;
        if (constant.m_LoopBlendPositionXZ)
        {
            x.t.x = start.t.x;
            x.t.z = start.t.z;
        }
    }
}

bool HasMotionCurves(const ClipMuscleConstant& constant)
{
    return HasAnyCurve(constant, kMotionSlot);
}

bool HasRootCurves(const ClipMuscleConstant& constant)
{
    return HasAnyCurve(constant, kRootSlot);
}

xform SampleMotionX(const ClipMuscleConstant& constant, ClipSampleCache& cache, float clipTime)
{
    return SampleSlotTransform(constant, cache, kMotionSlot, clipTime);
}

xform SampleRootX(const ClipMuscleConstant& constant, ClipSampleCache& cache, float clipTime)
{
    return SampleSlotTransform(constant, cache, kRootSlot, clipTime);
}

xform SampleGoalX(const ClipMuscleConstant& constant, ClipSampleCache& cache, int goal,
                  float clipTime)
{
    // Rejected before the slot is computed, since another goal number would address slots outside
    // the goal blocks.
    if (goal < 0 || goal >= HumanPose::kGoalCount)
        return xform();
    return SampleSlotTransform(constant, cache, kGoalSlot + kTransformSlotCount * goal, clipTime);
}

xform GetMotionStartX(const ClipMuscleConstant& constant)
{
    return DeltaSlotTransform(constant, kMotionSlot, false);
}

xform GetMotionStopX(const ClipMuscleConstant& constant)
{
    return DeltaSlotTransform(constant, kMotionSlot, true);
}

xform GetRootStartX(const ClipMuscleConstant& constant)
{
    return DeltaSlotTransform(constant, kRootSlot, false);
}

xform GetRootStopX(const ClipMuscleConstant& constant)
{
    return DeltaSlotTransform(constant, kRootSlot, true);
}

void SampleHumanoidPreviousMotion(const ClipMuscleConstant& constant, const ClipInput& input,
                                  MotionOutput& motion, ClipSampleCache& cache)
{
    float wholeCycles = 0.0f;
    // One clip time serves all four transforms, so they describe the same instant. The root is
    // stored as sampled, without the root settings that the generic path applies.
    const float time = ClipTimeOf(constant, input, input.previousNormalizedTime, wholeCycles);
    motion.previousMotionX = SampleMotionX(constant, cache, time);
    motion.previousRootX = SampleRootX(constant, cache, time);
    motion.previousLeftFootX = SampleGoalX(constant, cache, 0, time);
    motion.previousRightFootX = SampleGoalX(constant, cache, 1, time);
}

void ComputeGenericRootMotion(const ClipMuscleConstant& constant, const ClipInput& input,
                              MotionOutput& motion, ClipSampleCache& cache)
{
    motion.velocity = kRootMotionZero;
    motion.angularVelocity = kRootMotionZero;
    motion.motionX = xform();
    const bool hasMotionCurves = HasMotionCurves(constant);
    const bool hasRootCurves = HasRootCurves(constant);
    if (!hasMotionCurves && !hasRootCurves)
        return;

    float previousWhole = 0.0f;
    float currentWhole = 0.0f;
    const float previousTime =
        ClipTimeOf(constant, input, input.previousNormalizedTime, previousWhole);
    const float currentTime = ClipTimeOf(constant, input, input.normalizedTime, currentWhole);

    xform start, stop, previous, current;
    // Motion curves take precedence when a clip has both kinds, and their transforms do not pass
    // through the root settings.
    if (hasMotionCurves)
    {
        start = GetMotionStartX(constant);
        stop = GetMotionStopX(constant);
        previous = SampleMotionX(constant, cache, previousTime);
        current = SampleMotionX(constant, cache, currentTime);
    }
    else
    {
        start = GetRootStartX(constant);
        stop = GetRootStopX(constant);
        previous = SampleRootX(constant, cache, previousTime);
        current = SampleRootX(constant, cache, currentTime);
        ApplyRootSettings(constant, start, stop, previous, current);
    }
    // Stored before the possible swap below, so motionStartX and motionStopX keep the clip's own
    // order whichever way it plays.
    motion.motionX = current;
    motion.motionStartX = start;
    motion.motionStopX = stop;

    xform delta;
    if (constant.m_LoopTime)
    {
        // Whole cycle counts of 3 before and 5 now mean two boundaries were crossed: the rest of
        // one cycle, one full cycle, and the beginning of another.
        const float crossed = currentWhole - previousWhole;
        // Backward play runs into the start boundary; a speed of -0 counts
        // as forward here.
        if ((crossed < 0.0f) != (input.speed < 0.0f))
            std::swap(start, stop);
        const float boundaries = std::fmin(std::fabs(crossed), 2147483647.0f);
        delta = ComputeLoopedMotionDelta(current, previous, start, stop, std::int32_t(boundaries));
    }
    else if (input.normalizedTime != input.previousNormalizedTime)
    {
        // Without looping no boundary is involved. When the two times are equal the delta keeps
        // its initial identity, untouched by rounding.
        delta = XformInvMulUnitScale(previous, current);
    }

    // Dividing by w keeps the rotation but makes its w positive. ComputeAngularVelocity reads only
    // the length of x, y and z, so this is what selects the shorter way round.
    const float w = NonZeroW(delta.q.w);
    float4 v(delta.q.x / w, delta.q.y / w, delta.q.z / w, 1.0f);
    // Tests for root curves, not for the branch taken above, so a clip with both kinds is also
    // reduced to a turn about the vertical.
    if (hasRootCurves)
    {
        v.x = 0.0f;
        v.z = 0.0f;
        // When the transforms came from root curves, the same flags have already made these parts
        // equal and the delta is zero up to rounding. For a clip with both kinds, this is the
        // place where the flags take effect.
        if (constant.m_LoopBlendPositionY)
            delta.t.y = 0.0f;
        if (constant.m_LoopBlendPositionXZ)
        {
            delta.t.x = 0.0f;
            delta.t.z = 0.0f;
        }
        if (constant.m_LoopBlendOrientation)
            v.y = 0.0f;
    }
    const float4 rotation = QuaternionNormalize(v);

    // Going from 0.25 to 0.5 in a 2 second clip at speed 2 covers 0.25 * 2 / 2 = 0.25 seconds. A
    // falling normalized time gives a negative deltaTime; multiplying the velocities by it still
    // restores the delta.
    motion.deltaTime = input.speed == 0.0f ? 0.0f
                                           : (input.normalizedTime - input.previousNormalizedTime) *
                                                 (constant.m_StopTime - constant.m_StartTime) /
                                                 std::fabs(input.speed);
    MotionOutputSetVelocityFromDelta(motion, delta.t);
    ComputeAngularVelocity(motion, rotation);
}

xform ComputeLoopedMotionDelta(const xform& current, const xform& previous, const xform& start,
                               const xform& stop, std::int32_t boundaries)
{
    if (boundaries == 0)
        return XformInvMulUnitScale(previous, current);
    // With previous at 8, current at 1, start 0 and stop 10 along one axis, one crossing gives 2 +
    // 1 = 3, and three crossings add two full cycles for 23.
    const xform intoBoundary = XformInvMulUnitScale(previous, stop);
    const xform fromBoundary = XformInvMulUnitScale(start, current);
    if (boundaries < 2)
        return XformMulUnitScale(intoBoundary, fromBoundary);
    const xform cycle = XformInvMulUnitScale(start, stop);
    return XformMulUnitScale(
        XformMulUnitScale(intoBoundary, RepeatTransform(cycle, boundaries - 1)), fromBoundary);
}

xform RepeatTransform(const xform& x, std::int32_t n)
{
    if (n < 1)
        return xform();
    // The count comes from stored clip lengths and can near 2^31: square and
    // multiply from the top bit down, so each step is R x R or R x x (x on
    // the right, as one product after another would put it). Counts up to 3
    // take the same products as composing one at a time; larger ones differ
    // only by rounding.
    const std::uint32_t count = static_cast<std::uint32_t>(n);
    // A positive 32-bit signed count has no bit above 30, and a count of at least 1 guarantees
    // that the search finds a set bit.
    std::uint32_t bit = 1u << 30;
    while ((count & bit) == 0)
        bit >>= 1;
    // The top bit is accounted for by starting from x. For 6, binary 110, the next bit squares and
    // multiplies to reach 3 copies, and the last one squares to reach 6.
    xform result = x;
    for (bit >>= 1; bit != 0; bit >>= 1)
    {
        result = XformMulUnitScale(result, result);
        if ((count & bit) != 0)
            result = XformMulUnitScale(result, x);
    }
    return result;
}

void ComputeAngularVelocity(MotionOutput& motion, const float4& rotation)
{
    const float4 q = QuaternionNormalize(rotation);
    // The length of the vector part is the sine of half the angle; a zero length has no axis to
    // divide by, hence the early exit.
    const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (s == 0.0f || motion.deltaTime == 0.0f)
    {
        motion.angularVelocity = kRootMotionZero;
        return;
    }
    // asin(s) from its polynomial; rounding can leave s a hair above 1,
    // whose root would not be a number.
    const float root = std::sqrt(std::fmax(1.0f - s, 0.0f));
    const float asin = 1.5704600f - root * (1.5704600f - 0.2027550f * s + 0.0472596f * s * s);
    // Doubling the half angle gives the full turn, and dividing by s makes the vector part a unit
    // axis. A quarter turn about y over 0.5 seconds comes out near 3.14 radians per second.
    const float scale = 2.0f * asin / (s * motion.deltaTime);
    motion.angularVelocity = float4(q.x * scale, q.y * scale, q.z * scale, 0.0f);
}

// motion.deltaTime must already be set for this step; both calls read it and neither changes it.
void ComputeMotionVelocities(MotionOutput& motion, const xform& delta)
{
    MotionOutputSetVelocityFromDelta(motion, delta.t);
    ComputeAngularVelocity(motion, delta.q);
}
