// One evaluation of a humanoid clip: the human pose of the current sample
// relative to the clip's motion, the motion itself (from the clip's motion
// curves, or derived from the body root for a clip without them), the motion
// delta since the previous time with its velocities, the previous foot
// references, the target for target matching and the feet's speeds, with the
// clip's loop blending and mirroring. The clip playable calls it after
// SampleHumanoidPreviousMotion and after sampling the clip into clipOutput.
//
// Reads the shared clip constant and writes only the pose, the MotionOutput
// and the cache given: several playables run it at once on job workers. No
// allocation.
#pragma once

#include "Runtime/Animation/Kinevra/HumanPose.h"

struct ClipInput;
struct ClipMuscleConstant;
struct ClipSampleCache;
struct MotionOutput;

// The motion transforms at the clip's start and stop, the previous and the
// current time, and the target time.
struct HumanoidMotionTransforms
{
    xform start;
    xform stop;
    xform previous;
    xform current;
    xform target;
};

// The body root at the target time and its feet relative to it; at the
// clip's stop (atStop) the root and feet come from the clip constant instead.
struct HumanoidTargetRoot
{
    bool atStop = false;
    xform rootX;
    xform leftFootX;
    xform rightFootX;
};

// The motion of a clip without motion curves, from the body root: the yaw
// of the start root (m_StartX), the stop root, motion.previousRootX, the
// pose's root and the target root; with m_HeightFromFeet each brought down
// to its feet; then the root settings. Writes motion.pivotFactor (0 with
// m_LoopBlendPositionXZ, else 1); reads the previous root and feet.
HumanoidMotionTransforms DeriveHumanoidMotionFromRoot(const ClipMuscleConstant& constant,
                                                      MotionOutput& motion,
                                                      const HumanPose& currentPose,
                                                      const HumanoidTargetRoot& target);

// The whole evaluation. clipOutput holds the clip's sampled curve values;
// motion's previous-time members are those SampleHumanoidPreviousMotion
// left. A targetIndex outside 0 to 5 counts as 0 (the motion).
void EvaluateHumanoidClip(const ClipMuscleConstant& constant, const ClipInput& input,
                          const float* clipOutput, MotionOutput& motion, HumanPose& pose,
                          ClipSampleCache& cache);
