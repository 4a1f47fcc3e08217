// The Animators' per-frame work: the prepare batch (state machines already
// updated by the director's structure check; evaluation jobs, events, root
// motion) and the process batch (value write jobs, generic writes and
// transform notifications on the main thread).
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/AnimatorBinding/AnimatorBindingConstant.h"
#include "Runtime/Animation/AnimatorBinding/AnimatorWriteBack.h"
#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animation/ControllerPlayable/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Kinevra/Evaluation/HumanoidSteps.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "Runtime/Animation/Kinevra/HumanRig.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Animation/Kinevra/SkeletonValueTransfer.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/RootMotionRecord.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Services/Time/PlayerRunState.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Runs a batch of Animators in two passes. The prepare pass evaluates playable graphs on jobs into
// each Animator's workspace, then fires events, sends behaviour messages and applies root motion
// on the calling thread. The process pass turns the workspaces into transforms and property
// values: humanoids take extra rig jobs and IK passes first, and the writePending flag in the rig
// record decides whether a write job does anything. Scripts called in between may rebind an
// Animator, so its bound state is tested again along the way. A manual update runs both passes for
// one Animator.
struct AnimatorUpdateAccess
{
    static void Evaluate(Animator& animator);
    static void FireEvents(Animator& animator);
    static bool SendBehaviourMessages(Animator& animator, std::uint32_t mask);
    static void ApplyRootMotion(Animator& animator);
    static void ApplyBuiltinRootMotion(Animator& animator);
    static void WriteValues(Animator& animator);
    static void WriteOnMainThread(Animator& animator, float frameDelta);
    static void ExplicitControllerUpdate(Animator& animator, float deltaTime);
    static void CollectControllerPlayables(Animator& animator);
    static void RunIKPass(Animator& animator, int layer);
    // Arms the next WriteValues, which returns at once unless writePending is set. Without rig
    // poses there is nothing to arm, and WriteValues skips such an Animator too.
    static void MarkWritePending(Animator& animator, bool human)
    {
        RigPoses* rig = animator.m_AvatarSet.rigPoses;
        if (rig == nullptr)
            return;
        if (human)
        {
            // RigStep reads both flags: ikEnabled makes it run the IK step, and hintsFromPose is
            // handed on to that step. A generic Animator needs neither, since it is left out of
            // the rig groups.
            rig->hintsFromPose = true;
            rig->ikEnabled = true;
        }
        rig->writePending = true;
    }
    static void PoseToRig(Animator& animator);
    static void RigStep(Animator& animator);
    static void IKPass(Animator& animator, std::int32_t pass);
};

namespace
{
// JobTable compares with >=, so a group needing exactly this many bytes already goes to the heap.
// If an entry takes 16 bytes, 124 entries need 1984 and stay on the stack, while 125 need 2000 and
// do not.
constexpr std::size_t kStackJobTableBytes = 2000;

// Disallows immediate destruction for its scope, then restores the setting.
class NoImmediateDestruction
{
public:
    NoImmediateDestruction() : m_Previous(IsImmediateDestructionDisallowed())
    {
        SetDisallowImmediateDestruction(1);
    }
    ~NoImmediateDestruction() { SetDisallowImmediateDestruction(m_Previous); }
    // A copy would restore the setting a second time, at a moment unrelated to the scope it was
    // made for.
    NoImmediateDestruction(const NoImmediateDestruction&) = delete;
    NoImmediateDestruction& operator=(const NoImmediateDestruction&) = delete;

private:
    // The setting found on entry. Restoring it rather than writing 0 lets guards nest: an inner
    // guard ends with destruction still disallowed for the outer one.
    int m_Previous;
};

// The job table of one group: on the stack while small, else TempAlloc.
class JobTable
{
public:
    // The entries are left unset. RunGroup fills them from the front and reads only the ones it
    // filled.
    explicit JobTable(std::size_t count)
    {
        if (count * sizeof(JobFunctionAndData) >= kStackJobTableBytes)
        {
            m_Heap = static_cast<JobFunctionAndData*>(MemoryAllocate(
                count * sizeof(JobFunctionAndData), kMemTempAlloc, 16, __FILE__, __LINE__));
            m_Jobs = m_Heap;
        }
    }
    ~JobTable()
    {
        if (m_Heap != nullptr)
            MemoryFree(m_Heap, kMemTempAlloc);
    }
    // A copy would keep m_Jobs pointing into the other object's stack array, or free the same heap
    // block twice.
    JobTable(const JobTable&) = delete;
    JobTable& operator=(const JobTable&) = delete;
    JobFunctionAndData* Data() { return m_Jobs; }

private:
    alignas(16) JobFunctionAndData m_Stack[kStackJobTableBytes / sizeof(JobFunctionAndData)];
    JobFunctionAndData* m_Jobs = m_Stack;
    // Stays null while the stack array is in use, which is how the destructor knows that there is
    // nothing to free.
    JobFunctionAndData* m_Heap = nullptr;
};

// The filter for the job groups and the test repeated after script calls. Evaluate, PoseToRig and
// RigStep dereference the avatar set's records without null tests of their own, so they must not
// run on an Animator that fails it.
bool IsBoundWithBindings(const Animator& animator)
{
    return animator.IsBound() && animator.HasControllerBindings();
}

// One job per Animator, one group, waited for; inline without a scheduler.
void RunGroup(const std::vector<Animator*>& animators, JobFunction function,
              bool (*wanted)(const Animator&))
{
    // Sized for the unfiltered list, so the packing below cannot run past the end. Animators that
    // fail the test leave no gap: with 5 animators of which 2 are wanted, entries 0 and 1 are
    // used.
    JobTable table(animators.size());
    int count = 0;
    for (Animator* animator : animators)
    {
        if (wanted(*animator))
            table.Data()[count++] = JobFunctionAndData{function, animator};
    }
    if (count == 0)
        return;
    if (!JobSchedulerExists())
    {
        // Without a scheduler the same functions run here in list order, so callers can rely on
        // the work being finished on return in both cases.
        for (int i = 0; i < count; ++i)
            table.Data()[i].function(table.Data()[i].userData);
        return;
    }
    JobWaitHandle fence;
    ScheduleDifferentJobs(fence, table.Data(), count, kJobScheduleQueued);
    // The wait keeps the table alive for as long as jobs may read it. It also orders the groups:
    // every PoseToRig of a batch has ended before the first RigStep starts.
    SyncFence(fence);
}

// RunGroup stores the Animator pointer itself as userData, so the cast back from void* in this and
// the following job functions must name exactly Animator.
void EvaluateJob(void* userData)
{
    AnimatorUpdateAccess::Evaluate(*static_cast<Animator*>(userData));
}

void WriteValuesJob(void* userData)
{
    AnimatorUpdateAccess::WriteValues(*static_cast<Animator*>(userData));
}

void PoseToRigJob(void* userData)
{
    AnimatorUpdateAccess::PoseToRig(*static_cast<Animator*>(userData));
}

void RigStepJob(void* userData)
{
    AnimatorUpdateAccess::RigStep(*static_cast<Animator*>(userData));
}

Vector3f ToVector3(const float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf ToQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Gives a unit rotation even when the stored one has drifted: (0, 0, 0, 2) becomes (0, 0, 0, 1). A
// zero quaternion cannot be normalized and a NaN magnitude fails the comparison, so both give the
// default quaternion, as does missing memory.
Quaternionf NormalizedAvatarRotation(const AvatarMemory* memory)
{
    if (memory == nullptr)
        return Quaternionf();
    const Quaternionf q = ToQuaternion(memory->m_AvatarX.q);
    return Magnitude(q) > 0.0f ? Normalize(q) : Quaternionf();
}

// Subtracts before narrowing to float, so that a small step on a long-running clock is not rounded
// away. An entry without a state counts as no time passed.
float FrameDelta(const PlayEntry& entry)
{
    if (entry.state == nullptr)
        return 0.0f;
    return static_cast<float>(entry.state->frameData.time - entry.state->frameData.previousTime);
}

// The class ID is compared before the static_cast because a batch entry may hold another kind of
// player. The callers skip a null result.
Animator* AnimatorOf(const PlayEntry& entry)
{
    if (entry.player == nullptr || entry.player->GetClassID() != Animator::kClassID)
        return nullptr;
    return static_cast<Animator*>(entry.player);
}
} // namespace

// Used by manual updates only, where the controller has to be stepped here. It must come before
// the Evaluate jobs, which read the evaluation constant that BindGraph fills.
void AnimatorUpdateAccess::ExplicitControllerUpdate(Animator& animator, float deltaTime)
{
    AnimatorControllerPlayable* playable = animator.m_ControllerPlayable;
    if (playable == nullptr)
        return;
    ControllerMemory* memory = playable->GetControllerMemory();
    // Only a value of 0 is raised to 1, and a zero delta on an enabled Animator leaves it at 0. A
    // disabled Animator gets 1 whatever the delta.
    if (memory != nullptr && memory->m_FirstEval == 0 &&
        (deltaTime != 0.0f || !animator.GetEnabled()))
        memory->m_FirstEval = 1;
    playable->UpdateController(deltaTime);
    BindGraph(*playable, animator.m_EvaluationConstant);
}

// Runs as a job. It evaluates the graph into the workspace, derives this frame's motion from the
// result, and collects the events and controller playables that the later steps on the calling
// thread use.
void AnimatorUpdateAccess::Evaluate(Animator& animator)
{
    // Reset first, so that an Animator with no source of root motion reports zero instead of the
    // last evaluation's motion.
    animator.m_DeltaPosition = Vector3f();
    animator.m_Velocity = Vector3f();
    animator.m_AngularVelocity = Vector3f();
    AnimatorInput& input = *animator.m_AvatarSet.input;
    AvatarWorkspace& workspace = *animator.m_AvatarSet.workspace;
    AvatarMemory& memory = *animator.m_AvatarSet.memory;
    const AvatarConstant& avatar = *animator.m_AvatarSet.avatar;
    const ControllerWorkspace* controllerWorkspace =
        !animator.m_Controller.IsNull() && animator.m_ControllerPlayable != nullptr
            ? animator.m_ControllerPlayable->GetControllerWorkspace()
            : nullptr;
    input.ikOnFeet = controllerWorkspace != nullptr && controllerWorkspace->ikOnFeet ? 1 : 0;

    PlayableEvaluationInput evaluationInput;
    evaluationInput.animatorInput = &input;
    evaluationInput.additive = 0;
    evaluationInput.humanPoseMask = FullHumanPoseMask();
    PlayableEvaluationOutput output;
    // The output points straight at the workspace buffers, so evaluation fills them in place and
    // nothing has to be copied afterwards. A null second pose tells the graph that none is wanted.
    output.values = workspace.values;
    output.mask = workspace.mask;
    output.motion = workspace.motion;
    output.humanPose = workspace.humanPose;
    output.secondHumanPose = input.noSecondHumanPose ? nullptr : workspace.secondHumanPose;

    // A controller playable is evaluated as the root in place of m_GraphRoot. Events and
    // controller playables are still collected from m_GraphRoot at the end.
    AnimationPlayable* root = animator.m_ControllerPlayable != nullptr
                                  ? static_cast<AnimationPlayable*>(animator.m_ControllerPlayable)
                                  : animator.m_GraphRoot;
    const PlayableEvaluationConstant& constant = animator.m_EvaluationConstant;
    if (root != nullptr && output.values != nullptr && output.mask != nullptr)
    {
        // PrepareEvaluation and BeginRootEvaluation come before the graph's own Evaluate, and
        // EndRootEvaluation closes over the same output, so the four calls have to stay in this
        // order with the same arguments.
        root->PrepareEvaluation(constant, nullptr);
        BeginRootEvaluation(constant, evaluationInput, output);
        root->Evaluate(constant, evaluationInput, output);
        EndRootEvaluation(constant, evaluationInput, output);
    }

    UpdatePivotAndRoot(avatar, memory, animator.m_AvatarSet.rigPoses->rootX, workspace);

    const bool humanoid = animator.IsHuman();
    const bool rootBone = avatar.m_RootMotionBoneIndex != -1;
    const ClipBindingConstant* bindingConstant = animator.m_ControllerSet.bindingConstant;
    const bool rootCurves = bindingConstant != nullptr &&
                            bindingConstant->animationSet != nullptr &&
                            bindingConstant->animationSet->hasRootCurves;
    // One source of root motion is enough: a humanoid, a root motion bone (index other than -1),
    // or clips with root curves. Otherwise the three motion vectors stay zero and the avatar's
    // transform is not advanced here.
    if (workspace.motion != nullptr && (humanoid || rootBone || rootCurves))
    {
        const MotionOutput& motion = *workspace.motion;
        // Copied before ApplyRootMotionToAvatar is given the memory to work on, so the vectors
        // below use the rotation from the start of the step.
        const Quaternionf q = NormalizedAvatarRotation(&memory);
        const Vector3f s = ToVector3(memory.m_AvatarX.s);
        float scale = 1.0f;
        if (humanoid && !avatar.m_Human.IsNull())
            scale = avatar.m_Human->scale;
        // The avatar's scale applies per axis, the human scale uniformly. With a velocity of (0,
        // 0, 2), unit avatar scale, human scale 0.5 and deltaTime 0.02, this gives (0, 0, 1), and
        // the delta position before rotation is (0, 0, 0.02).
        const Vector3f velocity = Scale(ToVector3(motion.velocity), s) * scale;
        animator.m_DeltaPosition = RotateVectorByQuat(q, velocity * motion.deltaTime);
        animator.m_Velocity = RotateVectorByQuat(q, velocity);
        animator.m_AngularVelocity = RotateVectorByQuat(q, ToVector3(motion.angularVelocity));
        ApplyRootMotionToAvatar(avatar, workspace, memory);
    }

    animator.m_PendingEvents.clear();
    if (animator.m_GraphRoot != nullptr)
        animator.m_GraphRoot->CollectAnimationEvents(animator.m_PendingEvents, 1.0f);
    // Rebuilt on each evaluation. CollectControllerPlayablesOnDemand fills the list only when it
    // is empty, so it would not replace stale entries.
    animator.m_ControllerPlayables.clear();
    if (animator.m_GraphRoot != nullptr)
        animator.m_GraphRoot->CollectControllerPlayables(animator.m_ControllerPlayables);
}

// Events collected by the last Evaluate are used up here. When firing is off or the graph is gone
// they are dropped rather than kept for a later frame.
void AnimatorUpdateAccess::FireEvents(Animator& animator)
{
    if (!animator.m_FireEvents || animator.m_GraphRoot == nullptr)
    {
        animator.m_PendingEvents.clear();
        return;
    }
    // A handler may rebind the Animator: the list is moved out first.
    std::vector<AnimationEventRecord> events;
    // The swap also leaves the member list empty, so a record is fired at most once, and the
    // records after an early break are dropped with the local list.
    events.swap(animator.m_PendingEvents);
    for (AnimationEventRecord& record : events)
    {
        // Tested for each record because the handler of the one before may have unbound the
        // Animator. The remaining events then belong to a graph that is no longer in use.
        if (!IsBoundWithBindings(animator))
            break;
        if (record.clip == nullptr)
            continue;
        AnimatorClipInfo clipInfo{record.clipInstanceID, record.weight};
        // The sign bit is also set for -0.0, which a test for less than zero would miss.
        record.clip->FireAnimationEvents(animator, &record.stateInfo, &clipInfo,
                                         std::signbit(record.effectiveSpeed), record.previousTime,
                                         record.time);
    }
}

// Sends the state messages whose bits are set in both the mask and a state machine's event modes.
// The callers pass 7 after the events, 8 for root motion and 16 for IK. Returns true if at least
// one SendStateMessage did.
bool AnimatorUpdateAccess::SendBehaviourMessages(Animator& animator, std::uint32_t mask)
{
    bool sent = false;
    // A behaviour may rebind the Animator: the list is copied first.
    const std::vector<AnimationPlayable*> playables = animator.m_ControllerPlayables;
    for (AnimationPlayable* node : playables)
    {
        auto* playable = dynamic_cast<AnimatorControllerPlayable*>(node);
        if (playable == nullptr || !playable->HasBehaviourInstances() ||
            playable->GetControllerMemory() == nullptr || playable->GetController() == nullptr)
            continue;
        const ControllerConstant* constant = playable->GetController()->GetControllerConstant();
        const ControllerWorkspace* workspace = playable->GetControllerWorkspace();
        const ControllerMemory* controllerMemory = playable->GetControllerMemory();
        if (constant == nullptr || workspace == nullptr)
            continue;
        // A behaviour that replaces the controller frees these records: stop.
        const auto unchanged = [&] {
            // The record addresses taken above serve as the identity of the controller's data. If
            // either differs, the local pointers and the loop bounds from the constant can no
            // longer be relied on.
            return IsBoundWithBindings(animator) &&
                   playable->GetControllerMemory() == controllerMemory &&
                   playable->GetControllerWorkspace() == workspace;
        };
        // Visits layers grouped by state machine rather than in layer order. With layers 0, 1 and
        // 2 using machines 1, 0 and 1, the order is layer 1, then 0, then 2.
        for (std::uint32_t i = 0; i < constant->m_StateMachineCount; ++i)
        {
            for (std::uint32_t j = 0; j < constant->m_LayerCount; ++j)
            {
                if (constant->m_LayerArray[j]->m_StateMachineIndex != i)
                    continue;
                if (!unchanged())
                    return sent;
                const StateMachineOutput* output = workspace->outputs[i];
                const StateMachineMemory& memory =
                    *playable->GetControllerMemory()->m_StateMachineMemory[i];
                const StateMachineConstant& machine = *constant->m_StateMachineArray[i];
                if (output == nullptr)
                    continue;
                // Read from the unmasked mode, so bit 2 shifts the states even when the mask
                // leaves it out. While it is set, the current message describes the exit state and
                // the next message the current state; otherwise they describe the current and the
                // next state.
                const bool exiting = (output->currentEventMode & 2) != 0;
                const auto layer = static_cast<std::int32_t>(j);
                // Only the shared bits are sent: mode 6 with mask 7 sends 6, and with mask 8 it
                // sends nothing.
                if (const std::uint32_t c = output->currentEventMode & mask)
                {
                    AnimatorStateInfo info;
                    AnimatorControllerPlayable::FillStateInfo(
                        machine, memory,
                        exiting ? memory.m_ExitStateIndex : memory.m_CurrentStateIndex, info);
                    // The call stands left of the ||, so the message goes out even when an earlier
                    // one has already set sent.
                    sent = playable->SendStateMessage(info, layer, static_cast<std::int32_t>(c)) ||
                           sent;
                }
                // The message just sent may have replaced the controller, so the records are
                // checked again before nextEventMode and the state indices are read.
                if (!unchanged())
                    return sent;
                if (const std::uint32_t n = output->nextEventMode & mask)
                {
                    AnimatorStateInfo info;
                    AnimatorControllerPlayable::FillStateInfo(
                        machine, memory,
                        exiting ? memory.m_CurrentStateIndex : memory.m_NextStateIndex, info);
                    sent = playable->SendStateMessage(info, layer, static_cast<std::int32_t>(n)) ||
                           sent;
                }
            }
        }
    }
    return sent;
}

// Offers the motion to the GameObject's components first and moves the Transform itself only if
// none of them marks the record as handled.
void AnimatorUpdateAccess::ApplyBuiltinRootMotion(Animator& animator)
{
    Orvix::GameObject* gameObject = animator.GetGameObjectPtr();
    Transform* transform = animator.GetTransformPtr();
    if (gameObject == nullptr || transform == nullptr)
        return;
    AvatarWorkspace* workspace = animator.m_AvatarSet.workspace;
    const Quaternionf rotation =
        animator.IsBound() ? NormalizedAvatarRotation(animator.m_AvatarSet.memory) : Quaternionf();
    // Lives on the stack and is passed by pointer, so a receiver may use it only during the
    // delivery. The last field starts at 0 and is the receiver's way to answer.
    RootMotionRecord record{animator.m_DeltaPosition, rotation,
                            workspace != nullptr && workspace->motion != nullptr
                                ? workspace->motion->gravityWeight
                                : 0.0f,
                            0};
    MessageData data = MessageData::FromPointer(&record, kMessageParameterAnimatorMoveBuiltin);
    gameObject->DeliverMessage(kMessageOnAnimatorMoveBuiltin, data);
    if (record.handled != 0)
        return;
    const AnimatorBindingConstant* bindings = animator.m_ControllerSet.bindings;
    // A rect transform that has no linear or angular velocity keeps its current placement instead
    // of being set to the avatar's position.
    if (bindings != nullptr && bindings->hasRectTransform && animator.m_Velocity == Vector3f() &&
        animator.m_AngularVelocity == Vector3f())
        return;
    // Sets an absolute position from the avatar memory. The delta position is not added here,
    // because Evaluate has already advanced the avatar.
    if (animator.m_AvatarSet.memory != nullptr)
        transform->SetPositionAndRotation(ToVector3(animator.m_AvatarSet.memory->m_AvatarX.t),
                                          rotation);
}

// Gives scripts the first chance at root motion, then the state machine behaviours, and uses the
// built-in motion only if neither took it. Whatever the outcome, the resulting Transform is read
// back at the end.
void AnimatorUpdateAccess::ApplyRootMotion(Animator& animator)
{
    Orvix::GameObject* gameObject = animator.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // Set after the early return above and cleared on the single way out below, so the flag cannot
    // stay behind.
    animator.m_BusyFlags |= kAnimatorBusyRootMotion;
    bool delivered = false;
    if (gameObject->WillHandleMessage(kMessageOnAnimatorMove))
    {
        gameObject->DeliverMessage(kMessageOnAnimatorMove);
        delivered = true;
    }
    {
        NoImmediateDestruction guard;
        // The behaviours are called even if the GameObject has already handled the message,
        // because the call stands left of the ||.
        delivered = SendBehaviourMessages(animator, 8) || delivered;
    }
    // Bound state is tested again because the handlers above may have rebound the Animator, and
    // the pointers below are read only after that.
    if (!delivered && IsBoundWithBindings(animator))
    {
        if (animator.m_ApplyRootMotion)
            ApplyBuiltinRootMotion(animator);
        // The root's bound values are separate from the built-in motion: they are considered with
        // m_ApplyRootMotion on or off, and the flag is passed on to both calls. An invisible
        // Animator gets no such write.
        const AnimatorBindingConstant* bindings = animator.m_ControllerSet.bindings;
        AvatarWorkspace* workspace = animator.m_AvatarSet.workspace;
        Transform* transform = animator.GetTransformPtr();
        if (bindings != nullptr && workspace != nullptr && workspace->values != nullptr &&
            transform != nullptr && animator.m_Visible &&
            HasRootTransformBindings(*bindings, animator.m_ApplyRootMotion))
            WriteRootTransformValues(*bindings, *workspace->values, *transform,
                                     animator.m_ApplyRootMotion);
    }
    // Takes the Transform's real placement into the avatar memory, so the next evaluation
    // continues from wherever a script, the built-in motion or something else put the object. Only
    // position and rotation are taken; the scale keeps its value.
    if (animator.IsBound())
    {
        if (Transform* transform = animator.GetTransformPtr())
        {
            Vector3f position;
            Quaternionf rotation;
            transform->GetPositionAndRotation(position, rotation);
            AvatarMemory& memory = *animator.m_AvatarSet.memory;
            memory.m_AvatarX.t = float4(position.x, position.y, position.z, 0.0f);
            memory.m_AvatarX.q = float4(rotation.x, rotation.y, rotation.z, rotation.w);
        }
    }
    animator.m_BusyFlags &= ~kAnimatorBusyRootMotion;
}

// Runs as a job. With a transform hierarchy it writes to the Transforms directly; without one it
// only builds the global skeleton pose, and WriteOnMainThread copies that to the exposed
// transforms.
void AnimatorUpdateAccess::WriteValues(Animator& animator)
{
    RigPoses* rig = animator.m_AvatarSet.rigPoses;
    if (rig == nullptr || !rig->writePending)
        return;
    // Cleared before the work, so a further write group over the same Animator does nothing until
    // the flag is set again.
    rig->writePending = false;
    const AnimatorBindingConstant* bindings = animator.m_ControllerSet.bindings;
    AvatarWorkspace& workspace = *animator.m_AvatarSet.workspace;
    const AvatarConstant& avatar = *animator.m_AvatarSet.avatar;
    const bool humanoid = animator.IsHuman();
    if (animator.m_HasTransformHierarchy)
    {
        if (humanoid && workspace.avatarSkeletonPose != nullptr && animator.m_AvatarSet.transforms)
            WriteSkeletonPoseToTransforms(*animator.m_AvatarSet.transforms,
                                          *workspace.avatarSkeletonPose, 1);
        if (bindings != nullptr && workspace.values != nullptr)
            WriteTransformValues(*bindings, *workspace.values, animator.GetTransformPtr());
        return;
    }
    const SkeletonConstant* skeleton = avatar.m_AvatarSkeleton.Get();
    if (skeleton == nullptr || skeleton->m_NodeCount == 0 ||
        workspace.avatarSkeletonPose == nullptr || workspace.values == nullptr)
        return;
    const SkeletonPose* defaults = avatar.m_AvatarSkeletonPose.Get();
    // The avatar's default pose is passed with the values, as the animated values need not cover
    // every bone of the skeleton.
    if (defaults != nullptr)
        ValuesToSkeletonPose(*skeleton, *defaults, *workspace.values,
                             animator.m_EvaluationConstant.transformBindings,
                             *workspace.avatarSkeletonPose, nullptr, 1);
    // For a generic avatar node 0 takes the avatar's own transform. This has to happen before the
    // conversion to global space below, which carries it down to the child nodes.
    if (!humanoid && workspace.avatarSkeletonPose->m_Count > 0)
        workspace.avatarSkeletonPose->m_X[0] = animator.m_AvatarSet.memory->m_AvatarX;
    // Source and destination are the same pose, so the local values are gone afterwards and a
    // second conversion without rebuilding them would be wrong.
    SkeletonPoseLocalToGlobal(*skeleton, *workspace.avatarSkeletonPose,
                              *workspace.avatarSkeletonPose);
    animator.m_AvatarSet.memory->m_SkeletonPoseOutputReady = true;
}

// Called once the write jobs have been waited for. It does the parts kept off the jobs: float and
// object reference properties, transform notifications and exposed transforms.
void AnimatorUpdateAccess::WriteOnMainThread(Animator& animator, float frameDelta)
{
    Orvix::GameObject* gameObject = animator.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    const AnimatorBindingConstant* bindings = animator.m_ControllerSet.bindings;
    AvatarWorkspace* workspace = animator.m_AvatarSet.workspace;
    if (bindings != nullptr && workspace != nullptr && workspace->values != nullptr)
    {
        WriteFloatValues(*bindings, *workspace->values);
        WriteObjectReferenceValues(*bindings, *animator.m_AvatarSet.workspace->values);
    }
    if (animator.IsBound())
    {
        if (animator.m_HasTransformHierarchy)
        {
            if (Transform* transform = animator.GetTransformPtr())
                FlushTransformChanges(*transform);
        }
        else if (animator.m_AvatarSet.transforms != nullptr && bindings != nullptr)
        {
            // GetGlobalSkeletonPose may hand back a temporary through this pointer, so the release
            // below follows on both paths, also when no pose was returned.
            SkeletonPose* temporary = nullptr;
            if (SkeletonPose* pose = animator.GetGlobalSkeletonPose(temporary))
                WriteExposedTransforms(*animator.m_AvatarSet.transforms, *bindings, *pose);
            animator.ReleaseTemporaryPose(temporary);
        }
    }
    // A zero delta leaves the first evaluation pending, so an update in which no time passes does
    // not use it up.
    if (frameDelta != 0.0f && animator.m_AvatarSet.memory != nullptr)
        animator.m_AvatarSet.memory->m_FirstEval = false;
}

void AnimatorUpdateAccess::CollectControllerPlayables(Animator& animator)
{
    animator.CollectControllerPlayablesOnDemand();
}

// Calls the GameObject's IK handler with the layer index, then the behaviours with mask 16. The
// busy flag covers exactly these calls.
void AnimatorUpdateAccess::RunIKPass(Animator& animator, int layer)
{
    animator.m_BusyFlags |= kAnimatorBusyIK;
    if (Orvix::GameObject* gameObject = animator.GetGameObjectPtr())
    {
        if (gameObject->WillHandleMessage(kMessageOnAnimatorIK))
        {
            MessageData data = MessageData::FromInt(layer);
            gameObject->DeliverMessage(kMessageOnAnimatorIK, data);
        }
    }
    {
        NoImmediateDestruction guard;
        SendBehaviourMessages(animator, 16);
    }
    animator.m_BusyFlags &= ~kAnimatorBusyIK;
}

// First of the humanoid rig jobs. It converts the evaluated human pose into the rig poses that
// RigStep then works on.
void AnimatorUpdateAccess::PoseToRig(Animator& animator)
{
    const Animator::AvatarBindingSet& set = animator.m_AvatarSet;
    AnimatorControllerPlayable* playable = animator.m_ControllerPlayable;
    RuntimeAnimatorController* controller = animator.m_Controller.Get();
    const ControllerConstant* constant =
        controller != nullptr ? controller->GetControllerConstant() : nullptr;
    // True when there is no second human pose to combine: it is switched off, there is no usable
    // controller, or the controller has a single layer. A two-layer controller with the second
    // pose allowed gives false.
    const bool singleSource = set.input->noSecondHumanPose != 0 || controller == nullptr ||
                              playable == nullptr || constant == nullptr ||
                              constant->m_LayerCount == 1;
    HumanPoseToRig(*set.avatar, *set.input, *set.workspace, *set.memory, set.rigPoses->rootX,
                   singleSource, *set.rigPoses);
}

// The IK step is optional, but the transfer to the avatar skeleton always runs, because
// WriteValues takes its pose from there. IK must come first to have an effect on that pose.
void AnimatorUpdateAccess::RigStep(Animator& animator)
{
    const Animator::AvatarBindingSet& set = animator.m_AvatarSet;
    RigPoses& rig = *set.rigPoses;
    if (rig.ikEnabled)
        HumanRigIKStep(*set.avatar, *set.workspace, *set.memory, rig, rig.hintsFromPose);
    RigToAvatarSkeleton(*set.avatar, *set.workspace, *set.memory, rig);
}

void AnimatorUpdateAccess::IKPass(Animator& animator, std::int32_t pass)
{
    CollectControllerPlayables(animator);
    bool wanted = false;
    for (AnimationPlayable* node : animator.m_ControllerPlayables)
    {
        if (!IsBoundWithBindings(animator))
            break;
        auto* playable = dynamic_cast<AnimatorControllerPlayable*>(node);
        if (playable == nullptr || playable->GetControllerMemory() == nullptr ||
            playable->GetController() == nullptr)
            continue;
        // Controllers in one graph may have different layer counts, so the index is checked for
        // each. With counts 3 and 1, pass 2 looks only at the first controller. One matching layer
        // is enough to want the pass.
        const ControllerConstant* constant = playable->GetController()->GetControllerConstant();
        if (constant != nullptr && static_cast<std::uint32_t>(pass) < constant->m_LayerCount &&
            constant->m_LayerArray[static_cast<std::uint32_t>(pass)]->m_IKPass)
            wanted = true;
    }
    if (wanted)
        RunIKPass(animator, pass);
    if (RigPoses* rig = animator.m_AvatarSet.rigPoses)
    {
        rig->hintsFromPose = false;
        rig->ikEnabled = wanted;
        rig->writePending = wanted;
    }
}

// The process batch builds on the workspaces, bindings and motion that this one leaves behind, so
// it has to run first for the same entries.
void AnimatorPrepareBatch(dynamic_array<PlayEntry>& entries)
{
    AnimatorUpdateBatch(entries, true, false, false);
}

void AnimatorProcessBatch(dynamic_array<PlayEntry>& entries)
{
    AnimatorUpdateBatch(entries, false, true, false);
}

namespace
{
// The Animators of the batches running now, outermost first. Only pointers
// are compared: an entry destroyed during its batch is never dereferenced.
std::vector<const Animator*> s_AnimatorsInUpdate;

// Lists the batch's Animators for its lifetime.
class AnimatorsInUpdateScope
{
public:
    explicit AnimatorsInUpdateScope(dynamic_array<PlayEntry>& entries)
        : m_Size(s_AnimatorsInUpdate.size())
    {
        // Listed before any filtering, so an Animator that the batch goes on to skip as disabled
        // or invisible still counts as being in the update.
        for (PlayEntry& entry : entries)
        {
            if (const Animator* animator = AnimatorOf(entry))
                s_AnimatorsInUpdate.push_back(animator);
        }
    }
    // Cuts the list back to its length on entry. If an outer batch lists 3 and a nested manual
    // update adds 1, the nested scope returns it from 4 to 3. This relies on scopes ending in
    // reverse order.
    ~AnimatorsInUpdateScope() { s_AnimatorsInUpdate.resize(m_Size); }
    AnimatorsInUpdateScope(const AnimatorsInUpdateScope&) = delete;
    AnimatorsInUpdateScope& operator=(const AnimatorsInUpdateScope&) = delete;

private:
    std::size_t m_Size;
};
} // namespace

bool IsAnimatorInUpdate(const Animator& animator)
{
    return std::find(s_AnimatorsInUpdate.begin(), s_AnimatorsInUpdate.end(), &animator) !=
           s_AnimatorsInUpdate.end();
}

// Runs either pass or both, prepare first. With manual set, disabled Animators take part and the
// controllers are stepped here.
void AnimatorUpdateBatch(dynamic_array<PlayEntry>& entries, bool prepare, bool process, bool manual)
{
    // Declared first, so that it covers every script callback below and a nested
    // AnimatorManualUpdate can recognize its own Animator.
    const AnimatorsInUpdateScope inUpdate(entries);
    const TimeManager* time = GetTimeManager();
    const float unscaledDelta =
        time != nullptr ? static_cast<float>(time->GetUnscaledDeltaTime()) : 0.0f;

    if (prepare)
    {
        std::vector<Animator*> selected;
        std::vector<float> deltas;
        for (PlayEntry& entry : entries)
        {
            Animator* animator = AnimatorOf(entry);
            if (animator == nullptr)
                continue;
            // Done before the enabled test, so a disabled Animator also follows a change of its
            // graph's root.
            animator->RootChange(entry.root);
            if (!animator->GetEnabled() && !manual)
                continue;
            if (!animator->EnsureBound())
                continue;
            const AvatarMemory* memory = animator->GetAvatarMemory();
            if (animator->GetCullingMode() != kCullAll || memory->m_FirstEval ||
                animator->IsVisible())
            {
                // The two lists are filled together and share their index; a push to one without
                // the other would give Animators the wrong delta.
                selected.push_back(animator);
                // Each entry's own delta: scaled and unscaled Animators share
                // this point, and one's play state says nothing of another's.
                deltas.push_back(FrameDelta(entry));
            }
        }
        for (std::size_t i = 0; i < selected.size(); ++i)
        {
            Animator& animator = *selected[i];
            // The engine's unscaled delta replaces the entry's own only in that update mode and
            // while the player is running. Otherwise the entry's delta is used.
            const float dt = animator.GetUpdateMode() == kUpdateFrameUnscaled && IsPlayerRunning()
                                 ? unscaledDelta
                                 : deltas[i];
            AnimatorInput& input = *animator.GetAnimatorInput();
            input.deltaTime = dt;
            input.linearVelocityBlending = animator.GetLinearVelocityBlending() ? 1 : 0;
            SyncFence(animator.GetJobFence());
            // WriteValues sets this again once it has rebuilt the global pose. Until then the flag
            // shows that the pose in the workspace is not this update's.
            animator.GetAvatarMemory()->m_SkeletonPoseOutputReady = false;
            if (manual)
                AnimatorUpdateAccess::ExplicitControllerUpdate(animator, dt);
        }
        RunGroup(selected, &EvaluateJob, &IsBoundWithBindings);
        {
            // Events and behaviours are script code, and the raw pointers in selected are used
            // again afterwards, so immediate destruction is held off for the loop.
            NoImmediateDestruction guard;
            for (Animator* animator : selected)
            {
                if (!IsBoundWithBindings(*animator))
                    continue;
                AnimatorUpdateAccess::FireEvents(*animator);
                // The events just fired may have unbound the Animator, so the test is made again
                // before its state machines are read.
                if (IsBoundWithBindings(*animator))
                    AnimatorUpdateAccess::SendBehaviourMessages(*animator, 7);
            }
        }
        // A loop of its own, so that the events and behaviour messages of all selected Animators
        // have gone out before the first root motion is applied.
        for (std::size_t i = 0; i < selected.size(); ++i)
        {
            Animator* animator = selected[i];
            if (!IsBoundWithBindings(*animator))
                continue;
            AnimatorUpdateAccess::ApplyRootMotion(*animator);
            for (AnimationPlayable* node : animator->GetControllerPlayables())
            {
                if (auto* playable = dynamic_cast<AnimatorControllerPlayable*>(node))
                    playable->FinishFirstEvaluation();
            }
            // An invisible CullAll Animator ran only for its first evaluation;
            // the process pass, which would end it, skips invisible ones.
            if (animator->GetCullingMode() == kCullAll && !animator->IsVisible() &&
                deltas[i] != 0.0f && animator->IsBound())
                animator->GetAvatarMemory()->m_FirstEval = false;
        }
    }

    if (process)
    {
        std::vector<Animator*> processed;
        std::vector<Animator*> humanoids;
        std::vector<float> deltas;
        // Becomes the largest layer count in the batch. With controllers of 1 and 3 layers it is
        // 3, and IKPass ignores the layers that a controller does not have.
        std::int32_t passes = 0;
        for (PlayEntry& entry : entries)
        {
            Animator* animator = AnimatorOf(entry);
            if (animator == nullptr)
                continue;
            if (!animator->GetEnabled() && !manual)
                continue;
            // Unlike the prepare pass, this one makes no exception for a first evaluation: an
            // invisible Animator gets no writes.
            if (!animator->EnsureBound() || !animator->IsVisible())
                continue;
            processed.push_back(animator);
            deltas.push_back(FrameDelta(entry));
            AnimatorUpdateAccess::CollectControllerPlayables(*animator);
            for (AnimationPlayable* node : animator->GetControllerPlayables())
            {
                if (auto* playable = dynamic_cast<AnimatorControllerPlayable*>(node))
                    passes = std::max(passes, playable->GetLayerCount());
            }
            const bool human = animator->IsHuman();
            if (human)
                humanoids.push_back(animator);
            AnimatorUpdateAccess::MarkWritePending(*animator, human);
        }
        if (!humanoids.empty())
        {
            // Each group feeds the next: human pose to rig, rig to avatar skeleton, skeleton to
            // the written result. This first write comes before the IK passes, so handlers called
            // there already find the frame's pose written.
            RunGroup(humanoids, &PoseToRigJob, &IsBoundWithBindings);
            RunGroup(humanoids, &RigStepJob, &IsBoundWithBindings);
            RunGroup(humanoids, &WriteValuesJob, &IsBoundWithBindings);
            // The outer loop runs over the layers, so with humanoids A and B and two passes the
            // order is A0, B0, A1, B1. The handlers run on the calling thread, not in jobs.
            for (std::int32_t pass = 0; pass < passes; ++pass)
            {
                for (Animator* animator : humanoids)
                    AnimatorUpdateAccess::IKPass(*animator, pass);
            }
            if (passes > 0)
            {
                RunGroup(humanoids, &RigStepJob, &IsBoundWithBindings);
                RunGroup(humanoids, &WriteValuesJob, &IsBoundWithBindings);
            }
        }
        // This is the write for generic Animators. Humanoids are in the list as well, but their
        // earlier write has cleared writePending and the job returns at once.
        RunGroup(processed, &WriteValuesJob, &IsBoundWithBindings);
        // Stays in force to the end of the block, so that writing one Animator's properties cannot
        // immediately destroy another that the loop has yet to reach.
        NoImmediateDestruction guard;
        for (std::size_t i = 0; i < processed.size(); ++i)
            AnimatorUpdateAccess::WriteOnMainThread(*processed[i], deltas[i]);
    }
}

// Updates one Animator at once by building a batch with a single entry and running both passes
// over it.
void AnimatorManualUpdate(Animator& animator, float deltaTime)
{
    // A behaviour or event handler of this very update asking for another
    // would run the update inside itself, over the records it is using.
    if (IsAnimatorInUpdate(animator))
    {
        ReportLogMessage(
            "Animator.Update called during the Animator's own update; the call is ignored.", 0,
            __FILE__, __LINE__, kLogModeWarning, animator.GetInstanceID());
        return;
    }
    // Comes before the entry is built, because the entry takes the graph root that exists at that
    // point. The result is not needed here, since both passes ask again and skip an Animator that
    // cannot be bound.
    animator.EnsureBound();
    DirectorPlayState state;
    state.frameData.time = 0.0;
    // The batch receives deltaTime only through this state: FrameDelta later subtracts
    // previousTime from time.
    DirectorManager::Advance(state, deltaTime);
    dynamic_array<PlayEntry> entries(kMemTempAlloc);
    // The entry holds the address of the local state, which is enough because the batch finishes
    // before this function returns.
    entries.push_back(PlayEntry{&state, &animator, -1, animator.GetGraphRoot(), 0});
    AnimatorUpdateBatch(entries, true, true, true);
}
