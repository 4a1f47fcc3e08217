// The animation module's hold on the engine: the two update lists of legacy
// Animation components (the frame list and the animate-physics list), the
// PlayerLoop hook that advances them, and KinevraAnimation, the module's
// IAnimation. The lists exist between the Animation class's initialiser and
// its clean-up; the interface between the module's start-up and shut-down
// callbacks. Main thread.
#pragma once

#include "Runtime/Core/Callbacks/IAnimation.h"
#include "Runtime/Core/Scene/Behaviours/BehaviourManager.h"

#include <array>
#include <cstdint>

struct SkeletonPose;

// Both lists advance components in the order they were (last) added.
struct AnimationUpdateLists
{
    enum ListIndex : int
    {
        kFrameList = 0,
        kAnimatePhysicsList = 1,
    };
    BehaviourList lists[2];
};

// Null before AnimationModuleInitialize and after AnimationModuleCleanup.
AnimationUpdateLists* GetAnimationUpdateLists();
// Run by the Animation class's initialiser and clean-up; they also register
// and unregister the network provider.
void AnimationModuleInitialize();
void AnimationModuleCleanup();
// The PlayerLoop hook: advances the animate-physics list inside a fixed step,
// the frame list otherwise, with the TimeManager's current time.
void UpdateAnimationList();

// What the module needs of an Animator, installed by the Animator's class
// (none until then: mapping fails and there is no fence).
struct AnimatorQueries
{
    // The Animator's flag that turns skeleton mapping off.
    bool (*isSkeletonMappingDisabled)(Object& animator) = nullptr;
    // Whether the Animator's avatar has a skeleton.
    bool (*hasAvatarSkeleton)(Object& animator) = nullptr;
    // The skeleton index of a bone path hash, -1 when absent.
    int (*skeletonIndexOfBone)(Object& animator, std::uint32_t boneHash) = nullptr;
    // The avatar's name (null without an avatar) and instance ID.
    const char* (*avatarName)(Object& animator) = nullptr;
    std::int32_t (*avatarInstanceID)(Object& animator) = nullptr;
    JobWaitHandle* (*poseJobFence)(Object& animator) = nullptr;
    // The global skeleton pose, null without one; a pose built for the call
    // is also stored in temporary, for releaseTemporaryPose. Any thread.
    SkeletonPose* (*globalSkeletonPose)(Object& animator, SkeletonPose*& temporary) = nullptr;
    void (*releaseTemporaryPose)(SkeletonPose* pose) = nullptr;
};
void SetAnimatorQueries(const AnimatorQueries& queries);
const AnimatorQueries& GetAnimatorQueries();

// The animation module's IAnimation.
class KinevraAnimation final : public IAnimation
{
public:
    void RegisterBinding(int classID, int bindingKind, IAnimationBinding* binding) override;
    // An object of a class derived from DirectorPlayer gets its play state's
    // time set; any other object nothing.
    void DirectorPlayerSetTime(Object& player, double time) override;
    bool MapBonesToSkeleton(Object& animator, const std::uint32_t* boneHashes, int count,
                            std::uint16_t* skeletonIndices) override;
    JobWaitHandle* GetPoseJobFence(Object& animator) override;
};

// Module start-up and shut-down: create and register, or unregister and
// free, the KinevraAnimation object; they also install and clear the
// skinning code's pose hook (ComputeAnimatorSkinMatrices) and its bone
// binding and fence interface.
void AnimationModuleRegister();
void AnimationModuleUnregister();
// Adds the two above (and the empty second entry) to the module callback
// lists; the player's module registration calls it.
void RegisterAnimationModule();
