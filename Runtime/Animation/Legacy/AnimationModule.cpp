/*
 * Connects the animation code to the engine through two separate start-up and shut-down pairs.
 * AnimationModuleRegister publishes the KinevraAnimation object, the clip event dispatcher and the
 * skinning hooks, while AnimationModuleInitialize creates the update lists and the network
 * provider and fills the PlayerLoop slot. The loop then calls UpdateAnimationList, which advances
 * the components on one of the two lists. Skinning calls arrive through a small function table,
 * pass to KinevraAnimation, and from there to the Animator callbacks held in s_AnimatorQueries.
 * Objects are owned here and handed out as raw pointers, so each shut-down withdraws the pointer
 * before freeing the object.
 */
#include "Runtime/Animation/Legacy/AnimationModule.h"

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationBindingCache.h"
#include "Runtime/Animation/Legacy/AnimationEvents.h"
#include "Runtime/Animation/Legacy/AnimationStateNetworkProvider.h"
#include "Runtime/Animation/Legacy/AnimatorSkinMatrices.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Meshes/Skinning/SkinningHooks.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <memory>

namespace
{
// Being non-null also serves as the mark that AnimationModuleInitialize has run.
std::unique_ptr<AnimationUpdateLists> s_AnimationUpdateLists;
std::unique_ptr<KinevraAnimation> s_KinevraAnimation;
// Starts with null callbacks, and neither shut-down function resets it, so the users in this code
// test a callback before calling it.
AnimatorQueries s_AnimatorQueries;
std::unique_ptr<AnimationStateNetworkProvider> s_NetworkProvider;

void AnimationModuleSecondary()
{
}

bool SkinningBindBones(Object* animator, const std::uint32_t* hashes, int count, std::uint16_t* out)
{
    return animator != nullptr && s_KinevraAnimation != nullptr &&
           s_KinevraAnimation->MapBonesToSkeleton(*animator, hashes, count, out);
}

JobWaitHandle* SkinningAnimatorFence(Object* animator)
{
    return animator != nullptr && s_KinevraAnimation != nullptr
               ? s_KinevraAnimation->GetPoseJobFence(*animator)
               : nullptr;
}

// Has static storage because registration passes its address, not a copy.
const SkinningAnimationInterface s_SkinningAnimation = {&SkinningBindBones, &SkinningAnimatorFence};
} // namespace

AnimationUpdateLists* GetAnimationUpdateLists()
{
    return s_AnimationUpdateLists.get();
}

void AnimationModuleInitialize()
{
    // A repeated call must not replace the lists, since components may already be linked into
    // them.
    if (s_AnimationUpdateLists != nullptr)
        return;
    s_AnimationUpdateLists = std::make_unique<AnimationUpdateLists>();
    s_NetworkProvider = std::make_unique<AnimationStateNetworkProvider>();
    SetIAnimationStateNetworkProvider(s_NetworkProvider.get());
    // One routine serves the fixed step and the frame; it picks its list from
    // the time manager.
    GetPlayerLoopHooks().slots[kAnimationFixedAndUpdateHook] = &UpdateAnimationList;
}

// The PlayerLoop slot keeps pointing at UpdateAnimationList, which returns early once the lists
// are gone.
void AnimationModuleCleanup()
{
    // Components still listed end up on no list.
    s_AnimationUpdateLists.reset();
    if (s_NetworkProvider != nullptr)
    {
        // Withdrawn before the reset below, so the registered pointer does not outlive the
        // provider.
        SetIAnimationStateNetworkProvider(nullptr);
        s_NetworkProvider.reset();
    }
}

void UpdateAnimationList()
{
    AnimationUpdateLists* updateLists = s_AnimationUpdateLists.get();
    const TimeManager* time = GetTimeManager();
    if (updateLists == nullptr || time == nullptr)
        return;
    // Read once, so every component in the pass advances to the same time.
    const double now = time->GetCurTime();
    BehaviourList& list = updateLists->lists[time->IsUsingFixedTimeStep() ? AnimationUpdateLists::kAnimatePhysicsList
                                                                          : AnimationUpdateLists::kFrameList];
    // Each component goes back on the real list before it advances, so one
    // that leaves during its update (disabled, culled, destroyed) is simply
    // not visited again, and one added during the pass waits for the next.
    BehaviourList pending;
    // Takes over all nodes and leaves the real list empty. With A, B, C listed, A's update runs
    // with A on the real list and B, C still pending, so the original order is rebuilt as the pass
    // goes on.
    pending.SpliceBack(list);
    while (!pending.IsEmpty())
    {
        BehaviourListNode& node = pending.Front();
        node.RemoveFromList();
        list.PushBack(node);
        // Must stay the last use of the node in the loop, because the update may destroy the
        // component that owns it.
        static_cast<Animation*>(node.GetOwner())->UpdateAnimation(now);
    }
}

void KinevraAnimation::RegisterBinding(int classID, int bindingKind, IAnimationBinding* binding)
{
    GetAnimationBindingCache().RegisterBinding(classID, bindingKind, binding);
}

void KinevraAnimation::DirectorPlayerSetTime(Object& player, double time)
{
    if (IsDerivedFromClassID(player.GetClassID(), DirectorPlayer::kClassID))
        static_cast<DirectorPlayer&>(player).SetTime(time);
}

void SetAnimatorQueries(const AnimatorQueries& queries)
{
    // Copies the whole table, so a later call replaces every callback, including with null ones.
    s_AnimatorQueries = queries;
}

const AnimatorQueries& GetAnimatorQueries()
{
    return s_AnimatorQueries;
}

// Stops at the first bone the skeleton lacks. Indices 4 and -1 for the first two of three bones
// give 4 and 0xFFFF and leave the third output unwritten, so the array is complete only when the
// result is true.
bool KinevraAnimation::MapBonesToSkeleton(Object& animator, const std::uint32_t* boneHashes, int count,
                                          std::uint16_t* skeletonIndices)
{
    const AnimatorQueries& queries = s_AnimatorQueries;
    // The null tests come first because the last two conditions call through these pointers.
    if (queries.isSkeletonMappingDisabled == nullptr || queries.hasAvatarSkeleton == nullptr ||
        queries.skeletonIndexOfBone == nullptr || queries.isSkeletonMappingDisabled(animator) ||
        !queries.hasAvatarSkeleton(animator))
        return false;
    for (int i = 0; i < count; ++i)
    {
        const int index = queries.skeletonIndexOfBone(animator, boneHashes[i]);
        skeletonIndices[i] = index < 0 ? 0xFFFF : static_cast<std::uint16_t>(index);
        if (index < 0)
        {
            // These two callbacks are optional, unlike the three tested above: without them the
            // message says NULL and is logged against instance ID 0.
            const char* name = queries.avatarName != nullptr ? queries.avatarName(animator) : nullptr;
            const std::int32_t avatar = queries.avatarInstanceID != nullptr ? queries.avatarInstanceID(animator) : 0;
            ReportLogMessage(FormatString("The input bones do not match the skeleton of the Avatar(%s).\n"
                                          "Please check if the Avatar is generated in optimized mode, or if the "
                                          "Avatar is valid for the attached SkinnedMeshRenderer.",
                                          name != nullptr ? name : "NULL")
                                 .c_str(),
                             0, __FILE__, __LINE__, kLogModeError, avatar);
            return false;
        }
    }
    return true;
}

JobWaitHandle* KinevraAnimation::GetPoseJobFence(Object& animator)
{
    return s_AnimatorQueries.poseJobFence != nullptr ? s_AnimatorQueries.poseJobFence(animator) : nullptr;
}

void AnimationModuleRegister()
{
    if (s_KinevraAnimation != nullptr)
        return;
    s_KinevraAnimation = std::make_unique<KinevraAnimation>();
    SetIAnimation(s_KinevraAnimation.get());
    AnimationClip::SetEventDispatcher(&DispatchClipEvent);
    SetSkeletonPoseHook(&ComputeAnimatorSkinMatrices);
    SetSkinningAnimationInterface(&s_SkinningAnimation);
}

void AnimationModuleUnregister()
{
    if (s_KinevraAnimation == nullptr)
        return;
    // The hooks are cleared before the object is freed, so nothing registered still points to it
    // after the reset.
    SetSkinningAnimationInterface(nullptr);
    SetSkeletonPoseHook(nullptr);
    SetIAnimation(nullptr);
    AnimationClip::SetEventDispatcher(nullptr);
    s_KinevraAnimation.reset();
}

void RegisterAnimationModule()
{
    // Only records the callbacks; nothing is created until the initialize list is run.
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    RegisterGlobalCallback(lists.initialize, &AnimationModuleRegister);
    RegisterGlobalCallback(lists.secondary, &AnimationModuleSecondary);
    RegisterGlobalCallback(lists.cleanup, &AnimationModuleUnregister);
}
