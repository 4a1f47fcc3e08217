/*
 * Turns one sampled humanoid clip into the frame's human pose and motion output. The evaluation
 * maps the current, previous and target times to clip times, reads the pose, and takes the motion
 * transforms from the clip's motion curves or, without them, derives them from the body root. It
 * then applies the loop correction, re-expresses pose, previous feet and target relative to the
 * motion, and works out the delta, mirroring and speeds. The previous root, feet and motion
 * transforms must already be in the motion output on entry.
 */
#include "Runtime/Animation/Kinevra/Evaluation/HumanoidClip.h"

#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampling.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/Evaluation/RootMotion.h"
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "Runtime/Animation/Kinevra/HumanRig.h"
#include "Runtime/Animation/Kinevra/Internal/QuaternionMath.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace
{
xform Inverse(const xform& x)
{
    return XformInverseMultiply(x, xform());
}

xform Mul(const xform& a, const xform& b)
{
    return XformMultiply(a, b);
}

xform Mul(const xform& a, const xform& b, const xform& c)
{
    return XformMultiply(XformMultiply(a, b), c);
}

// Keeps the translation and only the turn about the vertical axis, so lean and tilt stay in the
// pose once it is made relative to the motion.
xform Yaw(const xform& x)
{
    xform out = x;
    out.q = YawOnly(x.q);
    return out;
}

// x weighted by w: translation times w, rotation scaled towards the
// identity, unit scale.
xform Weighted(const xform& x, float w)
{
    // Weight 0 gives the identity and weight 1 the full translation and rotation of x.
    xform out;
    out.t = w * x.t;
    out.q = QuaternionWeight(x.q, w);
    return out;
}

// The other side's transform: x mirrored in the x = 0 plane.
xform Mirrored(const xform& x)
{
    // Mirroring negates the quaternion's y and z and keeps x and w: a turn of 30 degrees about y
    // becomes -30, while one about x is unchanged.
    xform out = x;
    out.t.x = -x.t.x;
    out.q.y = -x.q.y;
    out.q.z = -x.q.z;
    return out;
}

// m_StartX x inverse(m_DeltaPose.m_RootX): the body root at the clip's stop.
xform StopRoot(const ClipMuscleConstant& constant)
{
    // The delta root is inverse(stop) x start, so start x inverse(delta) = start x inverse(start)
    // x stop = stop.
    return Mul(constant.m_StartX, Inverse(constant.m_DeltaPose.m_RootX));
}

// The feet's heights at the clip's stop.
void StopFeetHeights(const ClipMuscleConstant& constant, const xform& stopRoot, float& left,
                     float& right)
{
    // Each foot's stop transform is recovered from its start and delta in the same way as the
    // root's. It is relative to the root, so stopRoot is applied before the height is read.
    const HumanGoal* goals = constant.m_DeltaPose.m_GoalArray;
    left =
        Mul(stopRoot, Mul(constant.m_LeftFootStartX, Inverse(goals[human::kLeftFootGoal].m_X))).t.y;
    right =
        Mul(stopRoot, Mul(constant.m_RightFootStartX, Inverse(goals[human::kRightFootGoal].m_X)))
            .t.y;
}

// The rotation about +y by degrees, its sine and cosine from the turn
// polynomial and the tangent of the half angle through the reciprocal.
float4 HumanoidOrientationOffset(float degrees)
{
    const float half = OrientationOffsetHalfAngle(degrees);
    // Normalising (0, tan h, 0, 1) gives (0, sin h, 0, cos h). For 90 degrees the half angle is
    // 45, the tangent 1 and the result about (0, 0.707, 0, 0.707).
    const float tangent = PolynomialSin(half) * Reciprocal(PolynomialCos(half));
    return QuaternionNormalize(float4(0.0f, tangent, 0.0f, 1.0f));
}

// The clip time of normalizedTime with its whole cycles; negative decides
// the +1 of a looping clip's negative fraction.
float ClipTimeOf(const ClipMuscleConstant& constant, const ClipInput& input, float normalizedTime,
                 bool negative, float& normalizedClipTime, float& wholeCycles)
{
    // Every time goes through the same offset, loop flag and speed, so the whole-cycle counts of
    // two times can be subtracted.
    return ComputeClipTime(constant.m_LoopTime, normalizedClipTime, wholeCycles, negative,
                           normalizedTime, constant.m_StartTime, constant.m_StopTime,
                           constant.m_CycleOffset + input.cycleOffset, input.speed);
}

// A count of whole cycles as an int, bounded.
std::int32_t CycleCount(float cycles)
{
    // The bound is the largest float below 2^31; converting anything larger to a 32-bit int would
    // be undefined. The fraction is dropped toward zero.
    return std::int32_t(std::fmax(std::fmin(cycles, 2147483520.0f), -2147483520.0f));
}

// atan per lane of the rotation difference, over a w that is never 0.
float RotationSpeed(const float4& e, float deltaTime)
{
    // Twice the arctangent of each component over w gives an angle per axis in radians, and their
    // combined length is divided by the time. A 20 degree turn about y over 0.1 s gives 0.349 /
    // 0.1, about 3.49. deltaTime must not be 0.
    const float w = NonZeroW(e.w);
    const float x = 2.0f * std::atan(e.x / w);
    const float y = 2.0f * std::atan(e.y / w);
    const float z = 2.0f * std::atan(e.z / w);
    return std::sqrt(x * x + y * y + z * z) / deltaTime;
}
} // namespace

// Stands in for motion curves by projecting the body root: position and yaw, with the height
// optionally taken from the feet. The pose's goals and the previous feet must still be relative to
// their roots, so this has to run before the evaluation rebases them.
HumanoidMotionTransforms DeriveHumanoidMotionFromRoot(const ClipMuscleConstant& constant,
                                                      MotionOutput& motion,
                                                      const HumanPose& currentPose,
                                                      const HumanoidTargetRoot& target)
{
    const xform stopRoot = StopRoot(constant);
    const xform& root = currentPose.m_RootX;

    HumanoidMotionTransforms m;
    m.start = Yaw(constant.m_StartX);
    m.stop = Yaw(stopRoot);
    m.previous = Yaw(motion.previousRootX);
    m.current = Yaw(root);
    // At the stop the target is the stop motion itself, and neither target.rootX nor its feet are
    // read in this function.
    m.target = target.atStop ? m.stop : Yaw(target.rootX);

    if (constant.m_HeightFromFeet)
    {
        // Only ever lowers the height: a root at 1.0 with feet at 0.1 and 0.05 drops to 0.05, but
        // with both feet above 1.0 it stays.
        const auto lowest = [](xform& x, float left, float right)
        { x.t.y = std::fmin(x.t.y, std::fmin(left, right)); };
        lowest(m.start, Mul(constant.m_StartX, constant.m_LeftFootStartX).t.y,
               Mul(constant.m_StartX, constant.m_RightFootStartX).t.y);
        float stopLeft = 0.0f, stopRight = 0.0f;
        StopFeetHeights(constant, stopRoot, stopLeft, stopRight);
        lowest(m.stop, stopLeft, stopRight);
        lowest(m.previous, Mul(motion.previousRootX, motion.previousLeftFootX).t.y,
               Mul(motion.previousRootX, motion.previousRightFootX).t.y);
        const HumanGoal* goals = currentPose.m_GoalArray;
        lowest(m.current, Mul(root, goals[human::kLeftFootGoal].m_X).t.y,
               Mul(root, goals[human::kRightFootGoal].m_X).t.y);
        // The target only comes down when both feet are below it.
        float targetLeft = stopLeft, targetRight = stopRight;
        if (!target.atStop)
        {
            targetLeft = Mul(target.rootX, target.leftFootX).t.y;
            targetRight = Mul(target.rootX, target.rightFootX).t.y;
        }
        // Taking the higher foot means that a root at 1.0 with feet at 0.2 and 0.6 comes down to
        // 0.6, not 0.2.
        m.target.t.y = std::fmin(m.target.t.y, std::fmax(targetLeft, targetRight));
    }

    // All five go through the same settings together, so that differences between them remain
    // comparable. The 5 below must match the array's length.
    xform* all[] = {&m.start, &m.stop, &m.previous, &m.current, &m.target};
    ApplyRootMotionSettings(constant, HumanoidOrientationOffset(constant.m_OrientationOffsetY), all,
                            5);
    motion.pivotFactor = constant.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    return m;
}

// clipOutput must hold the sample for input.normalizedTime, because the loop weights and motion
// sample computed here are combined with it.
void EvaluateHumanoidClip(const ClipMuscleConstant& constant, const ClipInput& input,
                          const float* clipOutput, MotionOutput& motion, HumanPose& pose,
                          ClipSampleCache& cache)
{
    // 1. Times; the previous time's +1 is decided by the current time, the
    // target's by its own.
    const bool currentNegative = input.normalizedTime < 0.0f;
    // The target's normalized time y starts at 1 and its cycle count wT at 0; a target at the stop
    // keeps these, so it takes the full loop correction.
    float tA = 0.0f, tB = 0.0f, y = 1.0f;
    float wA = 0.0f, wB = 0.0f, wT = 0.0f;
    const float cA = ClipTimeOf(constant, input, input.normalizedTime, currentNegative, tA, wA);
    // The returned clip time is dropped, since the previous transforms come from the motion output
    // and are not sampled again.
    ClipTimeOf(constant, input, input.previousNormalizedTime, currentNegative, tB, wB);
    // Exactly 1 means the clip's stop. Sent through the looping time it would, with no cycle
    // offset, become fraction 0, the start.
    const bool targetAtStop = input.targetTime == 1.0f;
    float cT = constant.m_StopTime;
    if (!targetAtStop)
        cT = ClipTimeOf(constant, input, input.targetTime, input.targetTime < 0.0f, y, wT);

    // 2. Flags.
    const bool mirror = constant.m_Mirror != (input.mirror != 0);
    const bool hasMotion = HasMotionCurves(constant);
    // 0 targets the motion, 1 the body root and 2 to 5 the goals 0 to 3. An index out of range,
    // such as -1, counts as 0.
    const std::int32_t k = input.targetIndex < 0 || input.targetIndex > 5 ? 0 : input.targetIndex;

    // 3. The pose of the current sample; its goals are relative to its root.
    HumanPoseFromClipOutput(constant, clipOutput, pose);
    // The uncorrected root and goals are saved now because the loop blend adds to the pose, and
    // step 7 rebuilds both from these copies with their own correction.
    const xform root = pose.m_RootX;
    xform goals[HumanPose::kGoalCount];
    for (int i = 0; i < HumanPose::kGoalCount; ++i)
        goals[i] = pose.m_GoalArray[i].m_X;
    const xform stopRoot = StopRoot(constant);

    // 4 and 5. The motion transforms and the target.
    HumanoidTargetRoot target;
    target.atStop = targetAtStop;
    if (targetAtStop)
    {
        target.rootX = stopRoot;
    }
    else if (k >= 1 || !hasMotion)
    {
        // Target index 0 on a clip with motion curves skips this, as its target comes from those
        // curves alone.
        target.rootX = SampleRootX(constant, cache, cT);
        if (!hasMotion && constant.m_HeightFromFeet)
        {
            target.leftFootX = SampleGoalX(constant, cache, human::kLeftFootGoal, cT);
            target.rightFootX = SampleGoalX(constant, cache, human::kRightFootGoal, cT);
        }
    }
    std::int32_t targetGoal = -1;
    xform targetGoalX;
    if (k >= 2)
    {
        // Index 2 gives goal 0, or goal 1 when mirrored; index 5 gives goal 3, or 2. The opposite
        // side is sampled because step 9 mirrors the result back to the requested one.
        targetGoal = k - 2;
        if (mirror)
            targetGoal ^= 1;
        targetGoalX = SampleGoalX(constant, cache, targetGoal, cT);
    }

    HumanoidMotionTransforms m;
    if (hasMotion)
    {
        m.start = GetMotionStartX(constant);
        m.stop = GetMotionStopX(constant);
        m.previous = motion.previousMotionX;
        m.current = SampleMotionX(constant, cache, cA);
        // For k of 1 or more away from the stop the identity will do, since targetX is then built
        // from the target root and not from m.target.
        m.target = targetAtStop ? m.stop : k == 0 ? SampleMotionX(constant, cache, cT) : xform();
    }
    else
    {
        m = DeriveHumanoidMotionFromRoot(constant, motion, pose, target);
    }

    // 6. Loop blend: the degrees of freedom gain their share of the clip's
    // loop difference, the root and goals the correction weighted by time.
    const bool loopBlend = constant.m_LoopTime && constant.m_LoopBlend;
    // Without loop blend these stay at their default transform, which lets step 7 multiply by them
    // unconditionally.
    xform kA, kB, kT;
    xform goalA[HumanPose::kGoalCount];
    xform footB[2];
    xform goalT;
    if (loopBlend)
    {
        HumanPose share;
        HumanPoseInit(share);
        // The share grows with clip time: at tA = 0.25 the pose gains a quarter of the clip's loop
        // difference.
        HumanPoseWeight(share, constant.m_DeltaPose, tA);
        HumanPoseAdd(pose, pose, share);

        // At full weight, the stop root times this becomes stop x inverse(start) x m_StartX. Seen
        // from the stop motion that is inverse(start) x m_StartX, the same as the start root seen
        // from the start motion, so the loop closes without a jump.
        const xform correction =
            Mul(Inverse(stopRoot), Mul(m.stop, Inverse(m.start)), constant.m_StartX);
        kA = Weighted(correction, tA);
        // The previous frame's references take the correction of their own time tB; using tA would
        // show up as false foot movement.
        kB = Weighted(correction, tB);
        kT = Weighted(correction, y);
        const HumanGoal* deltaGoals = constant.m_DeltaPose.m_GoalArray;
        for (int i = 0; i < HumanPose::kGoalCount; ++i)
            goalA[i] = Weighted(deltaGoals[i].m_X, tA);
        footB[0] = Weighted(deltaGoals[human::kLeftFootGoal].m_X, tB);
        footB[1] = Weighted(deltaGoals[human::kRightFootGoal].m_X, tB);
        if (targetGoal >= 0)
            goalT = Weighted(deltaGoals[targetGoal].m_X, y);
        // Carries the target over the cycles between now and then: from 2.25 to 4.5, with no
        // offset, wT - wA is 2, so the clip's start-to-stop motion is applied twice.
        m.target =
            Mul(m.target, RepeatTransform(Mul(Inverse(m.start), m.stop), CycleCount(wT - wA)));
    }

    // 7. The pose and the references relative to the motion.
    const xform toCurrent = Inverse(m.current);
    const xform rootA = Mul(root, kA);
    pose.m_RootX = Mul(toCurrent, rootA);
    for (int i = 0; i < HumanPose::kGoalCount; ++i)
        pose.m_GoalArray[i].m_X = Mul(Mul(toCurrent, rootA), goals[i], goalA[i]);
    // The previous feet are expressed relative to the previous motion, not the current one; step
    // 11 relies on that when it moves them over with delta.
    const xform previousRootB = Mul(Inverse(m.previous), motion.previousRootX, kB);
    xform previousFeet[2] = {Mul(previousRootB, motion.previousLeftFootX, footB[0]),
                             Mul(previousRootB, motion.previousRightFootX, footB[1])};
    xform targetX;
    if (k == 0)
        targetX = Mul(toCurrent, m.target);
    else if (k == 1)
        targetX = Mul(toCurrent, target.rootX, kT);
    else
        targetX = Mul(Mul(toCurrent, target.rootX, kT), targetGoalX, goalT);

    // 8. The delta from the previous to the current motion.
    xform delta;
    if (constant.m_LoopTime)
    {
        // With no offset, going from 1.75 to 2.25 gives counts 1 and 2, so one loop boundary was
        // crossed.
        const float crossed = wA - wB;
        xform start = m.start, stop = m.stop;
        // The ends trade places when crossing and speed disagree in sign: crossed 1 at speed -1
        // swaps, crossed -1 at speed -1 does not. A crossing of 0 counts as positive. Direction is
        // settled here, so only the magnitude is passed on.
        if ((crossed < 0.0f) != (input.speed < 0.0f))
            std::swap(start, stop);
        delta = ComputeLoopedMotionDelta(m.current, m.previous, start, stop,
                                         CycleCount(std::fabs(crossed)));
    }
    else if (input.normalizedTime != input.previousNormalizedTime)
    {
        // A clip that doesn't loop and whose time hasn't changed skips this and keeps the default
        // delta.
        delta = XformInvMulUnitScale(m.previous, m.current);
    }

    // 9. Mirroring: the pose and references of the other side; the motion
    // itself stays.
    if (mirror)
    {
        // Half turns about y and z, multiplied on the right so that they act in the goal's own
        // axes. Targets 0 and 1, the motion and the root, get neither.
        const float4 footFlip(0.0f, 1.0f, 0.0f, 0.0f);
        const float4 handFlip(0.0f, 0.0f, 1.0f, 0.0f);
        HumanPoseMirror(pose);
        std::swap(previousFeet[0], previousFeet[1]);
        for (xform& foot : previousFeet)
        {
            foot = Mirrored(foot);
            foot.q = QuaternionNormalize(QuaternionMultiply(foot.q, footFlip));
        }
        targetX = Mirrored(targetX);
        if (k == 2 || k == 3)
            targetX.q = QuaternionNormalize(QuaternionMultiply(targetX.q, footFlip));
        else if (k == 4 || k == 5)
            targetX.q = QuaternionNormalize(QuaternionMultiply(targetX.q, handFlip));
        // Mirrored before the velocities and foot speeds are computed, so that they agree with the
        // mirrored pose and feet.
        delta = Mirrored(delta);
    }
    // On entry these held the feet relative to the previous root; from here they are relative to
    // the previous motion, so they must be refilled before another evaluation.
    motion.previousLeftFootX = previousFeet[0];
    motion.previousRightFootX = previousFeet[1];
    motion.targetX = targetX;

    // 10. The motion, the step's time and velocities; the delta rotation
    // keeps every axis.
    motion.motionX = m.current;
    // Dividing by the speed's magnitude turns clip time back into playing time: 0.5 to 0.6 of a 2
    // s clip at speed 2 is 0.1 x 2 / 2 = 0.1 s. Speed 0 gives 0 instead of a division by zero.
    motion.deltaTime = input.speed == 0.0f ? 0.0f
                                           : (input.normalizedTime - input.previousNormalizedTime) *
                                                 (constant.m_StopTime - constant.m_StartTime) /
                                                 std::fabs(input.speed);
    MotionOutputSetVelocityFromDelta(motion, delta.t);
    ComputeAngularVelocity(motion, delta.q);

    // 11. The feet's speeds: each foot now against its previous reference
    // carried into the current motion's frame.
    float* speeds[2][2] = {{&motion.leftFootSpeedT, &motion.leftFootSpeedQ},
                           {&motion.rightFootSpeedT, &motion.rightFootSpeedQ}};
    for (int foot = 0; foot < 2; ++foot)
    {
        if (motion.deltaTime == 0.0f)
        {
            *speeds[foot][0] = 0.0f;
            *speeds[foot][1] = 0.0f;
            // A step of no duration reports both speeds as 0, which also keeps the divisions below
            // from seeing 0.
            continue;
        }
        const xform& now = pose.m_GoalArray[foot].m_X;
        // inverse(delta) x previous foot gives the old foot as seen from the current motion. If
        // the motion advances by 1 over a planted foot, before and now both shift by -1 and the
        // speed is 0.
        const xform before = XformInverseMultiply(delta, previousFeet[foot]);
        const float4 d = now.t - before.t;
        *speeds[foot][0] = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / motion.deltaTime;
        // The rotation that takes the earlier foot orientation to the present one; equal
        // orientations give the identity and a speed of 0.
        const float4 e = QuaternionMultiply(QuaternionConjugate(before.q), now.q);
        *speeds[foot][1] = RotationSpeed(e, motion.deltaTime);
    }
}
