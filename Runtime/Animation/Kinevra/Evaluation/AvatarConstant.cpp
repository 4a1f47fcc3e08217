/*
 * Assembles an avatar constant in memory from the caller's allocator and takes it apart again.
 * Creation points the record at the given skeletons, poses and rig, then derives index maps
 * between skeleton nodes: both directions between rig and avatar when there is a human rig,
 * otherwise one for the root motion skeleton. A constant must be destroyed with the allocator that
 * created it, since its maps and the record are separate blocks from there. The file also
 * registers older field names for stored data.
 */
#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"

#include "Runtime/Animation/Kinevra/HumanRig.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Core/Transfer/BlobAllocator.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"

#include <new>

namespace
{
using kinevra::memory::Allocator;

// count node entries, or null for none; false when memory ran out.
bool AllocateNodeMap(Allocator& allocator, std::uint32_t count, std::uint32_t& countOut,
                     OffsetPtr<std::int32_t>& mapOut)
{
    // Counts as success and leaves both outputs untouched, so the callers test the count before
    // filling a map.
    if (count == 0)
        return true;
    // The count is widened first so that the byte size is computed in 64 bits.
    void* block =
        allocator.Allocate(sizeof(std::int32_t) * std::uint64_t(count), alignof(std::int32_t));
    if (block == nullptr)
        return false;
    std::int32_t* map = static_cast<std::int32_t*>(block);
    for (std::uint32_t i = 0; i < count; ++i)
        map[i] = -1;
    // Set only once the block exists, so a failed allocation leaves the outputs as they were.
    countOut = count;
    mapOut.Set(map);
    return true;
}

void FreeNodeMap(Allocator& allocator, OffsetPtr<std::int32_t>& map)
{
    if (!map.IsNull())
        allocator.Deallocate(map.Get());
}
} // namespace

// Returns null when memory runs out, with nothing left allocated. The rig takes precedence: with
// one present, no root motion map is built, even if a root motion skeleton is given.
AvatarConstant* CreateAvatarConstant(const SkeletonConstant* avatarSkeleton,
                                     const SkeletonPose* avatarSkeletonPose,
                                     const SkeletonPose* defaultPose, const human::HumanRig* human,
                                     const SkeletonConstant* rootMotionSkeleton,
                                     std::int32_t rootMotionBoneIndex, const xform* rootMotionBoneX,
                                     Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(AvatarConstant), 16);
    if (block == nullptr)
        return nullptr;
    // Constructed in place before any pointer is set, because an OffsetPtr stores its target
    // relative to its own address.
    AvatarConstant* constant = new (block) AvatarConstant();
    constant->m_AvatarSkeleton.Set(avatarSkeleton);
    constant->m_AvatarSkeletonPose.Set(avatarSkeletonPose);
    constant->m_DefaultPose.Set(defaultPose);
    constant->m_Human.Set(human);
    constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
    if (rootMotionBoneX != nullptr)
        constant->m_RootMotionBoneX = *rootMotionBoneX;

    const SkeletonConstant* rigSkeleton = human != nullptr ? human->skeleton.Get() : nullptr;
    bool built = true;
    if (human != nullptr)
    {
        if (rigSkeleton != nullptr && avatarSkeleton != nullptr)
        {
            // If the second allocation fails, the first map is already attached to the constant,
            // and the cleanup below releases it.
            built =
                AllocateNodeMap(allocator, rigSkeleton->m_NodeCount,
                                constant->m_HumanToAvatarMapCount, constant->m_HumanToAvatarMap) &&
                AllocateNodeMap(allocator, avatarSkeleton->m_NodeCount,
                                constant->m_AvatarToHumanMapCount, constant->m_AvatarToHumanMap);
            if (built && constant->m_HumanToAvatarMapCount != 0)
                BuildSkeletonNodeMap(constant->m_HumanToAvatarMap.Get(), *rigSkeleton,
                                     *avatarSkeleton);
            // Reads the rig-to-avatar map, so it must run after that map has been filled.
            if (built && constant->m_AvatarToHumanMapCount != 0)
                InvertSkeletonNodeMap(
                    constant->m_AvatarToHumanMap.Get(), constant->m_HumanToAvatarMap.Get(),
                    constant->m_HumanToAvatarMapCount, constant->m_AvatarToHumanMapCount);
        }
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr &&
             avatarSkeleton != nullptr)
    {
        built = AllocateNodeMap(allocator, rootMotionSkeleton->m_NodeCount,
                                constant->m_RootMotionMapCount, constant->m_RootMotionMap);
        if (built && constant->m_RootMotionMapCount != 0)
            BuildSkeletonNodeMap(constant->m_RootMotionMap.Get(), *rootMotionSkeleton,
                                 *avatarSkeleton);
    }
    if (!built)
    {
        // Works on a half-built constant because maps that were never allocated are still null and
        // are skipped.
        DestroyAvatarConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}

void DestroyAvatarConstant(AvatarConstant* constant, Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The maps go first, as their pointers live inside the record that is released last.
    FreeNodeMap(allocator, constant->m_HumanToAvatarMap);
    FreeNodeMap(allocator, constant->m_AvatarToHumanMap);
    FreeNodeMap(allocator, constant->m_RootMotionMap);
    constant->~AvatarConstant();
    allocator.Deallocate(constant);
}

void RegisterAvatarConstantRenames()
{
    // Lets data stored under m_Skeleton be read into m_AvatarSkeleton; the next line does the same
    // for the pose.
    RegisterAllowNameConversion("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterAllowNameConversion("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}
