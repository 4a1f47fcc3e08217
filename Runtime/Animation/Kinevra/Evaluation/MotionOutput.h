// The root-motion record every evaluation output carries: how far and how
// fast the root moved over the evaluated step, the transforms behind it, and
// the humanoid scalars; and the operations the mixers and the Animator run on
// it: reset, weighted sums, blends, and the per-step delta transform.
//
// Which members an operation touches: the velocities (velocity, angular
// velocity, gravity weight) when rootMotion is set, or humanoid with mask bit
// 0; the generic transforms (motion, start, stop) when rootMotion is set; the
// humanoid root and target (bit 0), left foot (bit 53), right foot (bit 54)
// transforms and the humanoid scalars when humanoid is set. deltaTime and
// previousMotionX are never blended.
//
// Pure operations on caller-owned records, run by several evaluations at
// once on different records; none allocates.
#pragma once

#include "Runtime/Animation/Kinevra/HumanPose.h"

struct HumanPoseMask;

struct MotionOutput
{
    // Seconds covered by the evaluated step.
    float deltaTime = 0.0f;
    // Delta translation per second (w 0).
    float4 velocity;
    // Rotation axis times radians per second (w 0).
    float4 angularVelocity;
    // The motion transform at the previous time (humanoid path).
    xform previousMotionX;
    // The motion transform at the current time, at the clip's start and stop.
    xform motionX;
    xform motionStartX;
    xform motionStopX;
    // The body root and foot goals at the previous time (humanoid path).
    xform previousRootX;
    xform previousLeftFootX;
    xform previousRightFootX;
    xform targetX;
    float gravityWeight = 0.0f;
    // How far the humanoid pivot weight departs from 0.5.
    float pivotFactor = 0.0f;
    float leftFootSpeedT = 0.0f;
    float leftFootSpeedQ = 0.0f;
    float rightFootSpeedT = 0.0f;
    float rightFootSpeedQ = 0.0f;
};

// deltaTime, velocities, gravity weight and pivot factor 0; motionX to
// targetX the identity. previousMotionX and the foot speeds are kept.
void MotionOutputReset(MotionOutput& motion);
// The accumulator of a weighted sum, whatever the flags: velocities and
// scalars 0, motionX to targetX with zero translation, a zero quaternion and
// unit scale. deltaTime and previousMotionX are kept.
void MotionOutputSetZero(MotionOutput& motion, bool rootMotion, bool humanoid);
void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool rootMotion,
                      bool humanoid, const HumanPoseMask& mask);
// accumulator += w source: translations and velocities summed, rotations
// summed aligned to the running sum, foot speeds the larger of the two.
void MotionOutputAccumulate(MotionOutput& accumulator, const MotionOutput& source, bool rootMotion,
                            bool humanoid, const HumanPoseMask& mask, float w);
// Completes a sum of total weight: gravity weight and pivot factor averaged,
// the missing weight (1 - total, within 0..1) given to the identity rotation
// before normalising. Translations keep their weighted sums.
void MotionOutputFinishAccumulate(MotionOutput& accumulator, bool rootMotion, bool humanoid,
                                  const HumanPoseMask& mask, float totalWeight);
// destination moved towards source by x; x of 1 or more (or NaN) copies.
void MotionOutputBlend(MotionOutput& destination, const MotionOutput& source, bool rootMotion,
                       bool humanoid, const HumanPoseMask& mask, float x);

// velocity x deltaTime.
float4 MotionOutputDeltaPosition(const MotionOutput& motion);
// The rotation turned through during deltaTime at angularVelocity.
float4 MotionOutputDeltaRotation(const MotionOutput& motion);
// (delta position, delta rotation, unit scale).
xform MotionOutputDeltaX(const MotionOutput& motion);
// velocity = delta / deltaTime in every lane; zero when deltaTime is 0.
void MotionOutputSetVelocityFromDelta(MotionOutput& motion, const float4& delta);
