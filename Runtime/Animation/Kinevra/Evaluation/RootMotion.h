// Root motion of a clip between the previous and the current time: the
// motion transforms sampled from the clip's motion curves (slots 0-6) or, for
// a clip without them, from its root curves (slots 7-13) under the clip's
// root settings; the delta across loop boundaries; its velocities. Clip
// playables call ComputeGenericRootMotion (generic evaluations) or
// SampleHumanoidPreviousMotion (humanoid ones) after the clip time and before
// the values are sampled; the humanoid evaluation and the Animator use the
// samplers and velocity helpers.
//
// Reads the shared clip constant and writes only the MotionOutput and the
// cache given: several playables run these at once. No allocation.
#pragma once

#include "Runtime/Animation/Kinevra/HumanPose.h"

#include <cstdint>

struct ClipInput;
struct ClipMuscleConstant;
struct ClipSampleCache;
struct MotionOutput;

// Products of unit-scale transforms: a x b = (a.t + rotate(a.q, b.t),
// normalise(a.q b.q), 1); the scales are not read and the result's is 1.
xform XformMulUnitScale(const xform& a, const xform& b);
// a x b with scales: (a.t + rotate(a.q, a.s b.t), normalise(a.q b.q), a.s b.s).
xform XformMul(const xform& a, const xform& b);
// inverse(a) x b = (rotate(conj(a.q), b.t - a.t), normalise(conj(a.q) b.q), 1).
xform XformInvMulUnitScale(const xform& a, const xform& b);
// The part of q that turns about the vertical axis: normalise(0, q.y, 0, q.w).
float4 YawOnly(const float4& q);
// The half angle of the rotation about +y by degrees: the angle brought
// into [-pi, pi] by sign(a) ((|a| + pi) mod 2 pi - pi), the mod truncating,
// then halved and clamped just inside a quarter turn.
float OrientationOffsetHalfAngle(float degrees);
// The root settings after the yaw step on count transforms, transforms[0]
// the start: the m_Level and keep-original offset added, rotation (the
// orientation offset; with m_KeepOriginalOrientation times the start's
// inverse rotation) applied in front, then the loop-blend flags copy the
// start's rotation, height or ground position into the others.
void ApplyRootMotionSettings(const ClipMuscleConstant& constant, const float4& rotation,
                             xform* const* transforms, int count);

// Whether any of m_IndexArray's slots 0-6 (motion) or 7-13 (root) is set.
bool HasMotionCurves(const ClipMuscleConstant& constant);
bool HasRootCurves(const ClipMuscleConstant& constant);

// Transforms of seven curves (T.xyz, Q.xyzw) sampled one curve at a time
// at clipTime; a slot without a curve reads 0 (Q.w 1). goal 0-3: left foot,
// right foot, left hand, right hand.
xform SampleMotionX(const ClipMuscleConstant& constant, ClipSampleCache& cache, float clipTime);
xform SampleRootX(const ClipMuscleConstant& constant, ClipSampleCache& cache, float clipTime);
xform SampleGoalX(const ClipMuscleConstant& constant, ClipSampleCache& cache, int goal,
                  float clipTime);
// The same from the curves' start or stop values (m_ValueArrayDelta).
xform GetMotionStartX(const ClipMuscleConstant& constant);
xform GetMotionStopX(const ClipMuscleConstant& constant);
xform GetRootStartX(const ClipMuscleConstant& constant);
xform GetRootStopX(const ClipMuscleConstant& constant);

// previousMotionX, previousRootX and the previous foot goals at the clip time
// of input.previousNormalizedTime.
void SampleHumanoidPreviousMotion(const ClipMuscleConstant& constant, const ClipInput& input,
                                  MotionOutput& motion, ClipSampleCache& cache);
// deltaTime, velocity, angularVelocity, motionX, motionStartX and
// motionStopX from the previous to the current time. A clip with neither
// motion nor root curves only zeroes the velocities and resets motionX.
void ComputeGenericRootMotion(const ClipMuscleConstant& constant, const ClipInput& input,
                              MotionOutput& motion, ClipSampleCache& cache);

// The delta from previous to current across boundaries loop boundaries:
// stop is the boundary the motion runs into, start the one it continues from
// (exchanged by the caller for backward play). A negative count counts as 1.
xform ComputeLoopedMotionDelta(const xform& current, const xform& previous, const xform& start,
                               const xform& stop, std::int32_t boundaries);
// x composed with itself n times; the identity for n below 1. Takes
// O(log n) products (by squaring), equal to composing one at a time up to
// rounding; the scales are not read (x itself for n 1).
xform RepeatTransform(const xform& x, std::int32_t n);
// angularVelocity from a rotation over deltaTime (0 when either is 0).
void ComputeAngularVelocity(MotionOutput& motion, const float4& rotation);
// velocity and angularVelocity from a delta over deltaTime.
void ComputeMotionVelocities(MotionOutput& motion, const xform& delta);
