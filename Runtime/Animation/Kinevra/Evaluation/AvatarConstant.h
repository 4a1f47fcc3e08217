// The avatar record an Animator evaluates with, built at run time from an
// avatar's skeletons, poses and human rig: self-relative references to them
// (not owned) and the node maps between the rig, the avatar skeleton and the
// root-motion chain (owned). Created and destroyed on the main thread when
// the Animator binds; read by its evaluations afterwards.
#pragma once

#include "Runtime/Animation/Kinevra/HumanPose.h"
#include "Runtime/Animation/Kinevra/OffsetPtr.h"

#include <cstdint>

struct SkeletonConstant;
struct SkeletonPose;
namespace human
{
struct HumanRig;
}
namespace kinevra::memory
{
class Allocator;
}

struct AvatarConstant
{
    OffsetPtr<const SkeletonConstant> m_AvatarSkeleton;
    // The avatar skeleton's default local pose.
    OffsetPtr<const SkeletonPose> m_AvatarSkeletonPose;
    // A second pose of the avatar skeleton.
    OffsetPtr<const SkeletonPose> m_DefaultPose;
    // Kept for the record's layout; always empty here.
    std::uint32_t m_UnusedArrayCount = 0;
    OffsetPtr<std::uint32_t> m_UnusedArray;
    // Null for a generic avatar.
    OffsetPtr<const human::HumanRig> m_Human;
    // Per rig node, the avatar node with its ID (-1 for none).
    std::uint32_t m_HumanToAvatarMapCount = 0;
    OffsetPtr<std::int32_t> m_HumanToAvatarMap;
    // Per avatar node, the rig node that maps to it, or -1.
    std::uint32_t m_AvatarToHumanMapCount = 0;
    OffsetPtr<std::int32_t> m_AvatarToHumanMap;
    std::int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX;
    OffsetPtr<const SkeletonConstant> m_RootMotionSkeleton;
    // Kept for the record's layout; always null here.
    OffsetPtr<const std::uint8_t> m_UnusedPointer;
    // Per root-motion skeleton node, the avatar node with its ID.
    std::uint32_t m_RootMotionMapCount = 0;
    OffsetPtr<std::int32_t> m_RootMotionMap;

    AvatarConstant() = default;
    AvatarConstant(const AvatarConstant&) = delete;
    AvatarConstant& operator=(const AvatarConstant&) = delete;
};

// Every argument may be null. With a human rig the two rig maps are built
// (rig skeleton into the avatar skeleton, and back); otherwise, with a
// root-motion bone index other than -1, the root-motion map. Null when the
// allocator has no memory.
AvatarConstant* CreateAvatarConstant(const SkeletonConstant* avatarSkeleton,
                                     const SkeletonPose* avatarSkeletonPose,
                                     const SkeletonPose* defaultPose, const human::HumanRig* human,
                                     const SkeletonConstant* rootMotionSkeleton,
                                     std::int32_t rootMotionBoneIndex, const xform* rootMotionBoneX,
                                     kinevra::memory::Allocator& allocator);
// Frees the node maps and the record, not what it points to. Null is ignored.
void DestroyAvatarConstant(AvatarConstant* constant, kinevra::memory::Allocator& allocator);
// Stored avatar constants name m_AvatarSkeleton "m_Skeleton" and
// m_AvatarSkeletonPose "m_SkeletonPose". Called by the Animator's class
// initialisation.
void RegisterAvatarConstantRenames();
