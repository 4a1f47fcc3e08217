/*
 * Builds, copies and frees the records that evaluations reuse. Each create function allocates the
 * record first and then the parts it owns; if an allocation fails, the half-filled record goes to
 * the matching destroy function and the caller gets null. The destroy functions therefore run on
 * records with null members as well as on complete ones. Parts an avatar or flag doesn't call for
 * also stay null, so readers must test a member before using it.
 */
#include "Runtime/Animation/Kinevra/Evaluation/EvaluationRecords.h"

#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "Runtime/Animation/Kinevra/HumanRig.h"
#include "Runtime/Animation/Kinevra/Internal/RecordAllocation.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"

namespace
{
using kinevra::memory::Allocator;

// A pose is handed out only after HumanPoseInit has run on it; a failed allocation passes through
// as null for the caller to test.
HumanPose* NewHumanPose(Allocator& allocator)
{
    HumanPose* pose = NewRecord<HumanPose>(allocator);
    if (pose != nullptr)
        HumanPoseInit(*pose);
    return pose;
}

// A record's motion output is 16-byte aligned like its transforms.
static_assert(alignof(MotionOutput) == 16);
} // namespace

PlayableEvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant& valueConstant,
                                                 bool rootMotion, bool humanoid,
                                                 bool noSecondHumanPose, Allocator& allocator)
{
    PlayableEvaluationOutput* output = NewRecord<PlayableEvaluationOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    output->values = CreateValueArray(valueConstant, allocator);
    output->mask = CreateValueArrayMask(valueConstant, allocator);
    // Both arrays are attempted before this test, so the failure path below may meet either one
    // missing.
    bool built = output->values != nullptr && output->mask != nullptr;
    if (built && (rootMotion || humanoid))
    {
        output->motion = NewRecord<MotionOutput>(allocator);
        built = output->motion != nullptr;
    }
    // Once built is false no later branch allocates, so a failure falls straight through to the
    // single cleanup below.
    if (built && humanoid)
    {
        output->humanPose = NewHumanPose(allocator);
        built = output->humanPose != nullptr;
        if (built && !noSecondHumanPose)
        {
            output->secondHumanPose = NewHumanPose(allocator);
            built = output->secondHumanPose != nullptr;
        }
    }
    if (!built)
    {
        // Members not reached yet are still null here, which is how the destroy function can serve
        // as the rollback.
        DestroyEvaluationOutput(output, allocator);
        return nullptr;
    }
    return output;
}

// Frees the parts before the record, since the record holds the only pointers used to reach them.
void DestroyEvaluationOutput(PlayableEvaluationOutput* output, Allocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyValueArray(output->values, allocator);
    DestroyValueArrayMask(output->mask, allocator);
    DeleteRecord(output->motion, allocator);
    DeleteRecord(output->humanPose, allocator);
    DeleteRecord(output->secondHumanPose, allocator);
    DeleteRecord(output, allocator);
}

// Copies a part only when both sides have it and skips it otherwise, so a destination part without
// a source keeps its old contents. Nothing is allocated.
void CopyEvaluationOutput(const PlayableEvaluationOutput& source,
                          PlayableEvaluationOutput& destination, bool rootMotion, bool humanoid,
                          const HumanPoseMask& mask)
{
    // Argument order differs here: ValueArrayCopy takes the source first, the other copy helpers
    // below take the destination first.
    if (source.values != nullptr && destination.values != nullptr)
        ValueArrayCopy(*source.values, *destination.values);
    if (source.mask != nullptr && destination.mask != nullptr)
        CopyValueArrayMask(*destination.mask, *source.mask);
    // Called even when both flags are false; the choice of members is left to MotionOutputCopy.
    if (source.motion != nullptr && destination.motion != nullptr)
        MotionOutputCopy(*destination.motion, *source.motion, rootMotion, humanoid, mask);
    if (!humanoid)
        return;
    if (source.humanPose != nullptr && destination.humanPose != nullptr)
        HumanPoseMaskedCopy(*destination.humanPose, *source.humanPose, mask);
    if (source.secondHumanPose != nullptr && destination.secondHumanPose != nullptr)
        HumanPoseMaskedCopy(*destination.secondHumanPose, *source.secondHumanPose, mask);
}

AvatarMemory* CreateAvatarMemory(Allocator& allocator)
{
    return NewRecord<AvatarMemory>(allocator);
}

void DestroyAvatarMemory(AvatarMemory* memory, Allocator& allocator)
{
    DeleteRecord(memory, allocator);
}

AnimatorInput* CreateAnimatorInput(Allocator& allocator)
{
    return NewRecord<AnimatorInput>(allocator);
}

void DestroyAnimatorInput(AnimatorInput* input, Allocator& allocator)
{
    DeleteRecord(input, allocator);
}

// Null means that memory ran out. A record whose three poses are null means that the avatar has no
// usable rig, so callers must check the poses as well as the record.
RigPoses* CreateRigPoses(const AvatarConstant& avatar, Allocator& allocator)
{
    RigPoses* poses = NewRecord<RigPoses>(allocator);
    if (poses == nullptr)
        return nullptr;
    const human::HumanRig* human = avatar.m_Human.Get();
    const SkeletonConstant* rigSkeleton = human != nullptr ? human->skeleton.Get() : nullptr;
    if (rigSkeleton == nullptr || rigSkeleton->m_NodeCount == 0 || avatar.m_AvatarSkeleton.IsNull())
        return poses;
    // All three poses are sized by the rig's skeleton; the avatar skeleton is only tested for
    // presence.
    poses->local = CreateSkeletonPose(*rigSkeleton, allocator);
    poses->global = CreateSkeletonPose(*rigSkeleton, allocator);
    poses->scratch = CreateSkeletonPose(*rigSkeleton, allocator);
    if (poses->local == nullptr || poses->global == nullptr || poses->scratch == nullptr)
    {
        DestroyRigPoses(poses, allocator);
        return nullptr;
    }
    return poses;
}

void DestroyRigPoses(RigPoses* poses, Allocator& allocator)
{
    if (poses == nullptr)
        return;
    DestroySkeletonPose(poses->local, allocator);
    DestroySkeletonPose(poses->global, allocator);
    DestroySkeletonPose(poses->scratch, allocator);
    DeleteRecord(poses, allocator);
}

// The parts depend on the avatar and the two flags. A non-human avatar with a transform hierarchy,
// root-motion bone index -1 and applyRootMotion false gets a record with every pointer null, which
// is still a success.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& avatar, bool hasTransformHierarchy,
                                       bool applyRootMotion, Allocator& allocator)
{
    AvatarWorkspace* workspace = NewRecord<AvatarWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    const bool human = !avatar.m_Human.IsNull();
    const SkeletonConstant* skeleton = avatar.m_AvatarSkeleton.Get();
    bool built = true;
    if ((!hasTransformHierarchy || human) && skeleton != nullptr && skeleton->m_NodeCount != 0)
    {
        workspace->avatarSkeletonPose = CreateSkeletonPose(*skeleton, allocator);
        built = workspace->avatarSkeletonPose != nullptr;
    }
    if (built && (human || avatar.m_RootMotionBoneIndex != -1 || applyRootMotion))
    {
        workspace->motion = NewRecord<MotionOutput>(allocator);
        built = workspace->motion != nullptr;
        // Nesting this under the motion branch loses nothing, because human alone already makes
        // the outer condition true.
        if (built && human)
        {
            workspace->secondHumanPose = NewHumanPose(allocator);
            workspace->humanPose = NewHumanPose(allocator);
            built = workspace->secondHumanPose != nullptr && workspace->humanPose != nullptr;
        }
    }
    if (!built)
    {
        DestroyAvatarWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // Creation leaves values and mask null, but they are freed here, so whatever is attached later
    // becomes the workspace's own and must come from this same allocator.
    DestroyValueArray(workspace->values, allocator);
    DestroyValueArrayMask(workspace->mask, allocator);
    DestroySkeletonPose(workspace->avatarSkeletonPose, allocator);
    DeleteRecord(workspace->motion, allocator);
    DeleteRecord(workspace->secondHumanPose, allocator);
    DeleteRecord(workspace->humanPose, allocator);
    DeleteRecord(workspace, allocator);
}
