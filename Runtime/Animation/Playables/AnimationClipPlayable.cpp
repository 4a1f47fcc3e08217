/*
 * Plays one animation clip, or holds one captured pose, as a leaf of the playable graph. For a
 * clip, Bind finds the entry of the evaluation constant built from it and creates a sample cache,
 * PrepareFrame or SetTime moves the play position, and Evaluate turns that position into values, a
 * mask, a human pose and root motion. Evaluate and event collection both map the position through
 * ComputeClipTime with the same summed cycle offset. The sample cache, the muscle constant and the
 * binding map are set and cleared together, and Evaluate falls back to defaults or reference
 * values without them. The pose playable instead copies a kept output into its own buffer once and
 * replays it on later evaluations.
 */
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampleCache.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampling.h"
#include "Runtime/Animation/Kinevra/Evaluation/HumanoidClip.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/Evaluation/RootMotion.h"
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Animation/Kinevra/SkeletonValueTransfer.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The single-precision value nearest -1e-6 and 1 + 8 ulp: event windows
// opened just outside the clip's ends so that events on them fire.
constexpr float kBeforeStart = -1e-6f;
// 8388608 is 2^23, the number of float steps between 1 and 2, so the sum is exactly eight
// representable steps above 1.
constexpr float kPastEnd = 1.0f + 8.0f / 8388608.0f;

float4 Scaled(const float4& v, float x)
{
    return float4(v.x * x, v.y * x, v.z * x, v.w * x);
}

// One chain step of root-motion extraction: the root-motion bone's values
// made relative to the motion transform.
void ExtractChain(const AvatarConstant& avatar, const TransformBinding* bindings,
                  const xform& motionX, ValueArray& values, SkeletonPose& local,
                  SkeletonPose& global)
{
    // Works on one set of values in place: values become a pose, the pose is re-rooted under
    // motionX, and the chain is written back. local and global are scratch and are overwritten by
    // the next call.
    const SkeletonConstant& skeleton = *avatar.m_RootMotionSkeleton;
    const std::int32_t last = static_cast<std::int32_t>(skeleton.m_NodeCount) - 1;
    const std::int32_t* map = avatar.m_RootMotionMap.Get();
    ValuesToSkeletonPoseChain(skeleton, *avatar.m_AvatarSkeletonPose, values, bindings, map, local,
                              last, 0);
    // Global transforms are taken while the root still has its sampled local, which records where
    // the clip put the last node.
    SkeletonPoseLocalToGlobal(skeleton, local, global);
    // Replacing the root moves the ancestors, so their globals are rebuilt from last - 1 down to
    // 0. The last node is left out of that range on purpose: its old global is what the next
    // conversion expresses relative to the moved parent.
    local.m_X[0] = motionX;
    if (avatar.m_RootMotionBoneIndex >= 1)
        NodeLocalToGlobal(skeleton, local, global, last - 1, 0);
    NodeGlobalToLocal(skeleton, global, local, last, last);
    // The motion now travels in the motion output, so the root goes back to identity before the
    // chain is written to the values. Leaving motionX here would apply it twice.
    local.m_X[0] = xform();
    SkeletonPoseChainToValues(skeleton, local, bindings, map, values, last, 0);
}

// Preconditions of ExtractChain, which dereferences these pointers unchecked. At least one node is
// needed because it indexes node 0 and NodeCount - 1, and the map must have an entry for every
// node of the skeleton.
bool CanExtractRootMotion(const PlayableEvaluationConstant& constant)
{
    const AvatarConstant* avatar = constant.avatarConstant;
    return avatar != nullptr && constant.transformBindings != nullptr &&
           !avatar->m_RootMotionSkeleton.IsNull() &&
           avatar->m_RootMotionSkeleton->m_NodeCount > 0 &&
           !avatar->m_AvatarSkeletonPose.IsNull() && !avatar->m_RootMotionMap.IsNull() &&
           avatar->m_RootMotionMapCount >= avatar->m_RootMotionSkeleton->m_NodeCount;
}
} // namespace

AnimationClipPlayable::AnimationClipPlayable() = default;

AnimationClipPlayable::~AnimationClipPlayable()
{
    DestroyClipMemory();
}

float AnimationClipPlayable::ClipLength(const ClipMuscleConstant& constant)
{
    return constant.m_StopTime - constant.m_StartTime;
}

void AnimationClipPlayable::DestroyClipMemory()
{
    // The cache goes back to the allocator that made it. Clearing the three pointers keeps a later
    // call from releasing it again and sends Evaluate to its fallback; m_Bound is left to the
    // caller.
    DestroyClipSampleCache(m_ClipMemory, m_Allocator);
    m_ClipMemory = nullptr;
    m_MuscleConstant = nullptr;
    m_BindingMap = nullptr;
}

void AnimationClipPlayable::PrepareFrame(const FrameData& frameData)
{
    // A paused playable returns before recording the frame ID, so resuming within the same frame
    // can still advance it.
    if (GetPlayState() == kPlayStatePaused)
        return;
    // Makes repeated calls within one frame harmless; without it the clip would advance once per
    // call.
    if (frameData.frameId == m_LastFrameId)
        return;
    // With m_Time 1.0, a time scale of 2 and a frame step of 0.5, the previous time becomes 1.0
    // and the time 2.0. Evaluate and event collection treat the pair as the interval just played,
    // so the old time must be saved first.
    m_PreviousTime = m_Time;
    m_Time += m_TimeScale * static_cast<float>(frameData.time - frameData.previousTime);
    m_LastFrameId = frameData.frameId;
}

void AnimationClipPlayable::SetTime(double time)
{
    // A jump counts as a played interval from the old time to the new one. Setting the same time
    // twice collapses it: from 0.2, two calls with 3.0 leave both times at 3.0.
    m_PreviousTime = m_Time;
    m_Time = static_cast<float>(time);
}

double AnimationClipPlayable::GetTime() const
{
    return static_cast<double>(m_Time);
}

void AnimationClipPlayable::ReleaseScriptHandle()
{
    if (m_Bound)
        DestroyClipMemory();
    AnimationPlayable::ReleaseScriptHandle();
}

void AnimationClipPlayable::ClearBindings()
{
    // The muscle constant and binding map point into the evaluation constant's clip entries, so
    // this has to run before those entries are destroyed or moved.
    if (m_Bound)
        DestroyClipMemory();
    // Lets the next Bind search again, including after a Bind that found no entry.
    m_Bound = false;
}

void AnimationClipPlayable::Bind(const PlayableEvaluationConstant& constant)
{
    if (m_Bound)
        return;
    // Entries are matched by the address of the built muscle clip, so a rebuilt clip at another
    // address no longer matches an older constant.
    const ClipMuscleConstant* wanted = m_Clip != nullptr ? m_Clip->GetBuiltMuscleClip() : nullptr;
    for (std::int32_t i = 0;
         wanted != nullptr && constant.clipBindings != nullptr && i < constant.clipBindingCount;
         ++i)
    {
        const ClipBindingEntry& entry = constant.clipBindings[i];
        if (entry.clip != wanted || entry.clip->m_Clip.IsNull())
            continue;
        // A negative count is raised to 0 before the cast; -1 would otherwise become 4294967295
        // curves.
        const std::uint32_t curveCount =
            constant.useBindingCurveCounts
                ? static_cast<std::uint32_t>(std::max(entry.curveCount, 0))
                : GetClipCurveCount(*entry.clip);
        m_ClipMemory = CreateClipSampleCache(*entry.clip->m_Clip, curveCount, m_Allocator);
        // The two pointers are set only once the cache exists, so Evaluate sees either a complete
        // binding or none.
        if (m_ClipMemory != nullptr)
        {
            m_MuscleConstant = entry.clip;
            m_BindingMap = &entry.bindingMap;
        }
        break;
    }
    // Set even when no entry matched or the cache could not be created, so the search is not
    // repeated until ClearBindings.
    m_Bound = true;
}

// Requires a bound muscle constant. The clip's own cycle offset and the playable's are added, and
// a zero-length clip is treated as being at normalized time 0; otherwise time 1.5 in a clip of
// length 2 gives 0.75.
float AnimationClipPlayable::ClipTime(float time, float length, float& normalizedOut) const
{
    const ClipMuscleConstant& clip = *m_MuscleConstant;
    float cycles = 0.0f;
    const float normalized = length != 0.0f ? time / length : 0.0f;
    return ComputeClipTime(clip.m_LoopTime, normalizedOut, cycles, normalized < 0.0f, normalized,
                           clip.m_StartTime, clip.m_StopTime, clip.m_CycleOffset + m_CycleOffset,
                           m_Speed);
}

void AnimationClipPlayable::Evaluate(const PlayableEvaluationConstant& constant,
                                     const PlayableEvaluationInput& input,
                                     PlayableEvaluationOutput& output)
{
    const bool rootMotion = constant.genericRootMotion != 0;
    const bool humanoid = constant.humanoid != 0;
    const bool hasMotion = (rootMotion || humanoid) && output.motion != nullptr;
    if (m_MuscleConstant == nullptr || m_ClipMemory == nullptr || m_BindingMap == nullptr)
    {
        // Without a usable clip, write-defaults mode marks no value as written. Otherwise the
        // whole mask is set first, because the masked copy that follows transfers just the values
        // whose mask is set.
        if (m_WriteDefaults)
            ClearValueArrayMask(*output.mask);
        else
        {
            SetValueArrayMask(*output.mask, true);
            if (input.referenceValues != nullptr)
                ValueArrayMaskedCopy(*input.referenceValues, *output.values, *output.mask);
        }
        ResetEvaluationMotion(constant, output);
        return;
    }

    const ClipMuscleConstant& clip = *m_MuscleConstant;
    // Holds the scratch buffers of this evaluation. They are destroyed by hand at the end, so an
    // early return added after this point must release them too.
    kinevra::memory::KinevraAllocator temporary(kMemTempAlloc);
    const float length = ClipLength(clip);
    ClipInput clipInput;
    clipInput.normalizedTime = length != 0.0f ? m_Time / length : 0.0f;
    clipInput.previousNormalizedTime = length != 0.0f ? m_PreviousTime / length : 0.0f;
    const AnimatorInput* animator = input.animatorInput;
    clipInput.targetIndex = animator != nullptr ? std::clamp(animator->targetIndex, 0, 5) : 0;
    clipInput.targetTime = animator != nullptr ? animator->targetTime : 0.0f;
    clipInput.speed = m_Speed;
    clipInput.mirror = m_Mirror;
    clipInput.cycleOffset = m_CycleOffset;

    float u = 0.0f;
    const float clipTime = ClipTime(m_Time, length, u);

    // Has to come before the generic extraction further down, which reads motionX, motionStartX
    // and motionStopX from this output.
    if (humanoid && output.motion != nullptr)
        SampleHumanoidPreviousMotion(clip, clipInput, *output.motion, *m_ClipMemory);
    else if (rootMotion && output.motion != nullptr)
        ComputeGenericRootMotion(clip, clipInput, *output.motion, *m_ClipMemory);

    float* clipOutput = CreateClipOutput(*clip.m_Clip, temporary);
    SampleClip(*clip.m_Clip, clipTime, *m_ClipMemory, clipOutput);

    // Reference values serve as the base only with write defaults off. When they are missing the
    // constant's default values are used instead, and those must not be null.
    const bool useReference = !m_WriteDefaults && input.referenceValues != nullptr;
    CopyClipOutputToValues(useReference ? *input.referenceValues : *constant.defaultValues,
                           clipOutput, *m_BindingMap, constant.discreteStride, *output.values,
                           *output.mask, m_WriteDefaults ? 0 : 1);

    const bool loopBlend = clip.m_LoopTime && clip.m_LoopBlend;
    ValueArray* startValues = nullptr;
    ValueArray* stopValues = nullptr;
    // Additive output needs the start values and loop blending needs both ends; other clips skip
    // the cost of sampling them.
    if (input.additive || loopBlend)
    {
        startValues = CreateValueArray(*constant.valueConstant, temporary);
        stopValues = CreateValueArray(*constant.valueConstant, temporary);
        if (startValues != nullptr && stopValues != nullptr)
            FillClipStartStopValues(clip, *m_BindingMap, *output.mask, *startValues, *stopValues);
    }
    // If either array could not be created, both corrections at the end are skipped and the plain
    // sampled values remain.
    const bool haveStartStop = startValues != nullptr && stopValues != nullptr;

    if (humanoid)
    {
        if (output.motion != nullptr && output.humanPose != nullptr)
        {
            MotionOutput& motion = *output.motion;
            HumanPose& pose = *output.humanPose;
            EvaluateHumanoidClip(clip, clipInput, clipOutput, motion, pose, *m_ClipMemory);
            if (input.additive)
            {
                // The additive reference is the pose at the clip's start, mirrored when the clip
                // is, so that the subtraction compares poses of the same handedness.
                HumanPose reference;
                HumanPoseInit(reference);
                HumanPoseFromClipStartValues(clip, clip.m_ValueArrayDelta.Get(), reference);
                if (clip.m_Mirror)
                    HumanPoseMirror(reference);
                // Puts the root motion back into the pose's root before subtracting. The motion
                // may be reset only after this line has read motionX.
                pose.m_RootX = XformMul(motion.motionX, pose.m_RootX);
                HumanPoseSub(pose, pose, reference);
                for (HumanGoal& goal : pose.m_GoalArray)
                    goal.m_X = xform();
                MotionOutputReset(motion);
            }
            if (output.secondHumanPose != nullptr)
                HumanPoseCopy(*output.secondHumanPose, pose, false);
        }
    }
    else if (rootMotion && output.motion != nullptr && constant.avatarConstant != nullptr &&
             constant.avatarConstant->m_RootMotionBoneIndex != -1)
    {
        // An additive clip contributes no root motion of its own, and its values are left
        // unextracted.
        if (input.additive)
            MotionOutputReset(*output.motion);
        else if (CanExtractRootMotion(constant))
        {
            const AvatarConstant& avatar = *constant.avatarConstant;
            SkeletonPose* local = CreateSkeletonPose(*avatar.m_RootMotionSkeleton, temporary);
            SkeletonPose* global = CreateSkeletonPose(*avatar.m_RootMotionSkeleton, temporary);
            if (local != nullptr && global != nullptr)
            {
                // The end values are extracted with their own motion transforms, so the loop
                // correction below works on values in the same space as the extracted output. The
                // three calls share the scratch poses and must stay sequential.
                if (loopBlend && haveStartStop)
                {
                    ExtractChain(avatar, constant.transformBindings, output.motion->motionStartX,
                                 *startValues, *local, *global);
                    ExtractChain(avatar, constant.transformBindings, output.motion->motionStopX,
                                 *stopValues, *local, *global);
                }
                ExtractChain(avatar, constant.transformBindings, output.motion->motionX,
                             *output.values, *local, *global);
            }
            DestroySkeletonPose(global, temporary);
            DestroySkeletonPose(local, temporary);
        }
    }

    if (hasMotion)
    {
        MotionOutput& motion = *output.motion;
        const std::int32_t gravity = constant.gravityWeightIndex;
        const bool boneOrHuman = humanoid || (constant.avatarConstant != nullptr &&
                                              constant.avatarConstant->m_RootMotionBoneIndex != -1);
        // An animated gravity curve wins; otherwise the clip's loop setting decides for humanoids
        // and root-motion bones, and the rest get 1. The sign is tested before the unsigned cast.
        // This runs before the additive subtraction, so the weight is the sampled value and not a
        // difference from the start.
        if (gravity >= 0 && static_cast<std::uint32_t>(gravity) < output.mask->m_FloatCount &&
            output.mask->m_FloatValues[gravity])
            motion.gravityWeight = output.values->m_FloatValues[gravity];
        else if (boneOrHuman)
            motion.gravityWeight = clip.m_LoopBlendPositionY ? 1.0f : 0.0f;
        else
            motion.gravityWeight = 1.0f;
        // Unless the animator blends linear velocities, velocities become displacements over the
        // step: 2 units per second with a deltaTime of 0.5 gives 1.
        if (animator == nullptr || !animator->linearVelocityBlending)
        {
            motion.velocity = Scaled(motion.velocity, motion.deltaTime);
            motion.angularVelocity = Scaled(motion.angularVelocity, motion.deltaTime);
        }
    }

    // Both corrections change the output values in place, so they follow the root-motion
    // extraction and the gravity lookup, which need the uncorrected sample.
    if (input.additive && haveStartStop)
        ValueArraySubtract(*startValues, *output.values, *output.mask);
    // u is the normalized position from ClipTime, so the start-to-stop difference counts nothing
    // at the start of the loop and fully at its end, which closes the jump where the clip wraps.
    if (loopBlend && haveStartStop)
        ValueArrayAddScaledDifference(*startValues, *stopValues, *output.values, *output.mask, u);

    DestroyValueArray(stopValues, temporary);
    DestroyValueArray(startValues, temporary);
    DestroyClipOutput(clipOutput, temporary);
}

void AnimationClipPlayable::CollectClips(std::vector<AnimationClip*>& clips)
{
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectClips(clips);
}

void AnimationClipPlayable::CollectAnimationEvents(std::vector<AnimationEventRecord>& events,
                                                   float weight)
{
    const ClipMuscleConstant* clip = m_Clip != nullptr ? m_Clip->GetBuiltMuscleClip() : nullptr;
    // A clip of zero weight still reports its interval when either of the two low event-mode bits
    // is set.
    const bool wanted = weight > 0.0f || (m_EventMode & 3) != 0;
    if (m_Clip != nullptr && clip != nullptr && !m_Clip->GetEvents().empty() && wanted)
    {
        const float rawLength = ClipLength(*clip);
        // A zero-length clip divides by 1 instead, which keeps the normalized times finite.
        const float length = rawLength != 0.0f ? rawLength : 1.0f;
        const float offset = clip->m_CycleOffset + m_CycleOffset;
        float position = 0.0f, cycles = 0.0f;
        AnimationEventRecord record;
        record.clip = m_Clip;
        record.stateInfo = m_StateInfo;
        record.clipInstanceID = static_cast<std::int32_t>(m_Clip->GetInstanceID());
        record.weight = weight;
        record.effectiveSpeed = m_Speed * m_StateInfo.speedMultiplier;
        record.time =
            ComputeClipTime(clip->m_LoopTime, position, cycles, m_Time < 0.0f, m_Time / length,
                            clip->m_StartTime, clip->m_StopTime, offset, m_Speed);
        record.previousTime = ComputeClipTime(clip->m_LoopTime, position, cycles, m_Time < 0.0f,
                                              m_PreviousTime / length, clip->m_StartTime,
                                              clip->m_StopTime, offset, m_Speed);
        bool edge = false;
        // Bit 1 widens an interval that touches an end. The comparisons are exact, so 0.0001 is
        // not an edge, and the start is tested first: an interval with 0 at one side and 1 at the
        // other opens before the start.
        if ((m_EventMode & 1) != 0)
        {
            if (record.time == 0.0f || record.previousTime == 0.0f)
            {
                record.previousTime = kBeforeStart;
                edge = true;
            }
            else if (record.time == 1.0f || record.previousTime == 1.0f)
            {
                record.previousTime = kPastEnd;
                edge = true;
            }
        }
        // Bit 2 cuts the interval at the end of the state machine's transition, unless an edge was
        // already handled. With a mapped start of 0.5 and a duration of 0.25, time becomes 0.75
        // and a previous time of 0.9 is lowered to 0.75.
        if (!edge && (m_EventMode & 2) != 0 && clip->m_LoopTime && m_StateMachineMemory != nullptr)
        {
            const float start = m_StateMachineMemory->m_TransitionStartTime;
            const float end =
                ComputeClipTime(true, position, cycles, start < 0.0f, start, clip->m_StartTime,
                                clip->m_StopTime, offset, m_Speed) +
                m_StateMachineMemory->m_TransitionDuration;
            // The duration is added after wrapping, so the end can lie past the stop time; the
            // interval is then left as it was.
            if (end <= clip->m_StopTime)
            {
                record.time = end;
                if (record.previousTime > end)
                    record.previousTime = end;
            }
        }
        events.push_back(record);
    }
    AnimationPlayable::CollectAnimationEvents(events, weight);
}

Object* AnimationClipPlayable::GetAsset() const
{
    return m_Clip;
}

void AnimationClipPlayable::SetEventMode(std::int32_t mode)
{
    m_EventMode = mode;
}

AnimationPosePlayable::~AnimationPosePlayable()
{
    DestroyEvaluationOutput(m_Output, m_Allocator);
}

void AnimationPosePlayable::ReleaseScriptHandle()
{
    if (m_Bound)
    {
        DestroyEvaluationOutput(m_Output, m_Allocator);
        // Keeps the destructor from releasing the same buffer twice and makes a later Evaluate
        // report no values.
        m_Output = nullptr;
    }
    AnimationPlayable::ReleaseScriptHandle();
}

void AnimationPosePlayable::Bind(const PlayableEvaluationConstant& constant)
{
    // The buffer is laid out from this constant, so captures and evaluations must use constants of
    // the same layout. With no value constant the playable still counts as bound, but holds
    // nothing.
    if (!m_Bound && constant.valueConstant != nullptr)
        m_Output = CreateEvaluationOutput(*constant.valueConstant, constant.genericRootMotion != 0,
                                          constant.humanoid != 0, constant.noSecondHumanPose != 0,
                                          m_Allocator);
    m_Bound = true;
}

void AnimationPosePlayable::PrepareEvaluation(const PlayableEvaluationConstant& constant,
                                              const PlayableEvaluationOutput* keptOutput)
{
    // A capture request stays pending until there is both a buffer and a kept output, then is used
    // up, so later frames do not overwrite the held pose.
    if (m_Capture && m_Output != nullptr && keptOutput != nullptr)
    {
        // The full human pose is captured whatever the current mask; Evaluate applies the caller's
        // mask when it replays the pose.
        CopyEvaluationOutput(*keptOutput, *m_Output, constant.genericRootMotion != 0,
                             constant.humanoid != 0, FullHumanPoseMask());
        m_Capture = false;
    }
    AnimationPlayable::PrepareEvaluation(constant, keptOutput);
}

void AnimationPosePlayable::Evaluate(const PlayableEvaluationConstant& constant,
                                     const PlayableEvaluationInput& input,
                                     PlayableEvaluationOutput& output)
{
    if (m_Output == nullptr)
    {
        // With no buffer just the mask is cleared, so the value contents must not be read without
        // checking it.
        ClearValueArrayMask(*output.mask);
        return;
    }
    CopyEvaluationOutput(*m_Output, output, constant.genericRootMotion != 0, constant.humanoid != 0,
                         input.humanPoseMask);
}
