// The records an Animator and its playables build once per binding and reuse
// every frame: the evaluation output every playable writes, the Animator's
// per-evaluation input, the avatar memory carried between frames, the rig
// poses of the humanoid steps and the avatar workspace. Each is created from
// and returned to the caller's kinevra::memory::Allocator (the same one both
// ways); destroying a null record does nothing. Created and destroyed on the
// main thread; read and written by one evaluation at a time.
#pragma once

#include "Runtime/Animation/Kinevra/HumanPose.h"

#include <cstdint>

struct AvatarConstant;
struct HumanPoseMask;
struct MotionOutput;
struct SkeletonPose;
struct ValueArray;
struct ValueArrayConstant;
struct ValueArrayMask;
namespace kinevra::memory
{
class Allocator;
}

// What every playable evaluation writes. motion, humanPose and
// secondHumanPose may be absent.
struct PlayableEvaluationOutput
{
    ValueArray* values = nullptr;
    ValueArrayMask* mask = nullptr;
    MotionOutput* motion = nullptr;
    HumanPose* humanPose = nullptr;
    HumanPose* secondHumanPose = nullptr;
};

// The Animator's input to one evaluation.
struct AnimatorInput
{
    float deltaTime = 0.0f;
    // Target matching: body part and normalized end time.
    std::int32_t targetIndex = -1;
    float targetTime = 1.0f;
    // Not changed by this runtime.
    float spare = 1.0f;
    std::uint8_t stabilizeFeet = 0;
    // The humanoid steps then use one source pose.
    std::uint8_t noSecondHumanPose = 0;
    std::uint8_t linearVelocityBlending = 0;
    std::uint8_t ikOnFeet = 0;
};

// Avatar state carried from one evaluation to the next.
struct AvatarMemory
{
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float4 m_Pivot;
    float m_PivotWeight = 0.5f;
    // The next evaluation counts as the first.
    bool m_FirstEval = true;
    // The workspace's skeleton pose holds this frame's final global pose.
    bool m_SkeletonPoseOutputReady = false;
};

// The rig skeleton poses of the humanoid steps; the poses are null unless the
// avatar has a human rig with nodes and an avatar skeleton.
struct RigPoses
{
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    SkeletonPose* scratch = nullptr;
    xform rootX;
    bool hintsFromPose = false;
    bool ikEnabled = false;
    bool writePending = false;
};

// The Animator's evaluation output and humanoid scratch.
struct AvatarWorkspace
{
    // Made by the Animator from its bindings; null at creation.
    ValueArray* values = nullptr;
    ValueArrayMask* mask = nullptr;
    SkeletonPose* avatarSkeletonPose = nullptr;
    MotionOutput* motion = nullptr;
    HumanPose* secondHumanPose = nullptr;
    HumanPose* humanPose = nullptr;
};

// Values (defaults) and mask of the constant; a MotionOutput when rootMotion
// or humanoid; with humanoid a human pose and, unless noSecondHumanPose, a
// second one. Null (nothing kept) when the allocator has no memory.
PlayableEvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant& valueConstant,
                                                 bool rootMotion, bool humanoid,
                                                 bool noSecondHumanPose,
                                                 kinevra::memory::Allocator& allocator);
void DestroyEvaluationOutput(PlayableEvaluationOutput* output,
                             kinevra::memory::Allocator& allocator);
// Values and mask, the motion members the flags and mask select, and with
// humanoid the masked human poses (the second only when the destination has
// one).
void CopyEvaluationOutput(const PlayableEvaluationOutput& source,
                          PlayableEvaluationOutput& destination, bool rootMotion, bool humanoid,
                          const HumanPoseMask& mask);

AvatarMemory* CreateAvatarMemory(kinevra::memory::Allocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, kinevra::memory::Allocator& allocator);
AnimatorInput* CreateAnimatorInput(kinevra::memory::Allocator& allocator);
void DestroyAnimatorInput(AnimatorInput* input, kinevra::memory::Allocator& allocator);
RigPoses* CreateRigPoses(const AvatarConstant& avatar, kinevra::memory::Allocator& allocator);
void DestroyRigPoses(RigPoses* poses, kinevra::memory::Allocator& allocator);
// The avatar skeleton pose when the avatar skeleton has nodes and the object
// has no transform hierarchy or the avatar is human; a MotionOutput when the
// avatar is human, has a root-motion bone, or applyRootMotion; two human
// poses when it is human.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& avatar, bool hasTransformHierarchy,
                                       bool applyRootMotion, kinevra::memory::Allocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, kinevra::memory::Allocator& allocator);
