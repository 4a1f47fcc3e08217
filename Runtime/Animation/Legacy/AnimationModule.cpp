#include "Runtime/Animation/Legacy/AnimationModule.h"

#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationBindingCache.h"
#include "Runtime/Animation/Legacy/AnimationStateNetworkProvider.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <memory>

namespace
{
std::unique_ptr<AnimationUpdateLists> s_AnimationUpdateLists;
std::unique_ptr<KinevraAnimation> s_KinevraAnimation;
std::unique_ptr<AnimationStateNetworkProvider> s_NetworkProvider;

void AnimationModuleSecondary()
{
}
} // namespace

AnimationUpdateLists* GetAnimationUpdateLists()
{
    return s_AnimationUpdateLists.get();
}

void AnimationModuleInitialize()
{
    if (s_AnimationUpdateLists != nullptr)
        return;
    s_AnimationUpdateLists = std::make_unique<AnimationUpdateLists>();
    s_NetworkProvider = std::make_unique<AnimationStateNetworkProvider>();
    SetIAnimationStateNetworkProvider(s_NetworkProvider.get());
    // One routine serves the fixed step and the frame; it picks its list from
    // the time manager.
    GetPlayerLoopHooks().slots[kAnimationFixedAndUpdateHook] = &UpdateAnimationList;
}

void AnimationModuleCleanup()
{
    // Components still listed end up on no list.
    s_AnimationUpdateLists.reset();
    if (s_NetworkProvider != nullptr)
    {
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
    const double now = time->GetCurTime();
    BehaviourList& list = updateLists->lists[time->IsUsingFixedTimeStep() ? AnimationUpdateLists::kAnimatePhysicsList
                                                                          : AnimationUpdateLists::kFrameList];
    // Each component goes back on the real list before it advances, so one
    // that leaves during its update (disabled, culled, destroyed) is simply
    // not visited again, and one added during the pass waits for the next.
    BehaviourList pending;
    pending.SpliceBack(list);
    while (!pending.IsEmpty())
    {
        BehaviourListNode& node = pending.Front();
        node.RemoveFromList();
        list.PushBack(node);
        static_cast<Animation*>(node.GetOwner())->UpdateAnimation(now);
    }
}

void KinevraAnimation::RegisterBinding(int classID, int bindingKind, IAnimationBinding* binding)
{
    GetAnimationBindingCache().RegisterBinding(classID, bindingKind, binding);
}

void KinevraAnimation::DirectorPlayerSetTime(Object&, double)
{
}

void AnimationModuleRegister()
{
    if (s_KinevraAnimation != nullptr)
        return;
    s_KinevraAnimation = std::make_unique<KinevraAnimation>();
    SetIAnimation(s_KinevraAnimation.get());
}

void AnimationModuleUnregister()
{
    if (s_KinevraAnimation == nullptr)
        return;
    SetIAnimation(nullptr);
    s_KinevraAnimation.reset();
}

void RegisterAnimationModule()
{
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    RegisterGlobalCallback(lists.initialize, &AnimationModuleRegister);
    RegisterGlobalCallback(lists.secondary, &AnimationModuleSecondary);
    RegisterGlobalCallback(lists.cleanup, &AnimationModuleUnregister);
}
