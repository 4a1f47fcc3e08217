/*
 * Hashes transform paths with a CRC that is kept unfinished while descending, so a child's hash
 * continues from its parent's. TransformPathHash climbs from one transform to the root, while
 * CollectTransformPathHashes walks down a whole hierarchy and also looks up each hash among the
 * avatar's node IDs. Both join names through PathHashAppend, which keeps their hashes equal for
 * the same path.
 */
#include "Runtime/Animation/AnimatorBinding/TransformPathHash.h"

#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"

#include <cstring>

namespace
{
std::int32_t FindNode(const AvatarConstant* avatar, SkeletonLookup lookup, std::uint32_t hash)
{
    if (avatar == nullptr || lookup == SkeletonLookup::kNone)
        return -1;
    // The run-time avatar keeps no node-ID array of its own for optimized
    // hierarchies: both lookups use the avatar skeleton's IDs.
    const SkeletonConstant* skeleton = avatar->m_AvatarSkeleton.Get();
    return skeleton != nullptr ? FindSkeletonNode(*skeleton, hash) : -1;
}

std::uint32_t RunningCrcBelow(const Transform& transform, const Transform* root)
{
    if (&transform == root || transform.GetParent() == nullptr)
        return &transform == root ? kPathHashRootCrc
                                  : PathHashAppend(kPathHashRootCrc, transform.GetName());
    // The recursion reaches the top first and appends on the way back, so names are hashed from
    // the top down.
    return PathHashAppend(RunningCrcBelow(*transform.GetParent(), root), transform.GetName());
}
} // namespace

std::uint32_t PathHashAppend(std::uint32_t parentCrc, const char* name)
{
    std::uint32_t crc = parentCrc;
    // The root's own state marks an empty path: the first name gets no separator, giving "A" and
    // then "A/B".
    if (crc != kPathHashRootCrc)
        crc = CRC32Update(crc, "/", 1);
    if (name != nullptr)
        crc = CRC32Update(crc, name, std::strlen(name));
    return crc;
}

std::uint32_t TransformPathHash(const Transform& transform, const Transform* root)
{
    return CRC32Finish(RunningCrcBelow(transform, root));
}

void CollectTransformPathHashes(Transform& transform, std::uint32_t runningCrc,
                                std::vector<TransformPathEntry>& entries,
                                const AvatarConstant* avatar, SkeletonLookup lookup)
{
    const std::uint32_t hash = CRC32Finish(runningCrc);
    entries.push_back({hash, &transform, FindNode(avatar, lookup, hash)});
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        // Children need the unfinished CRC; the finished hash cannot be passed on as the running
        // state.
        CollectTransformPathHashes(child, PathHashAppend(runningCrc, child.GetName()), entries,
                                   avatar, lookup);
    }
}
