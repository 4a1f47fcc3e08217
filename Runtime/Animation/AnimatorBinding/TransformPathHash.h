// Transform path hashes below an Animator: the CRC-32 of the '/'-joined names
// from just below the Animator's transform down to a transform (the
// Animator's own transform hashes to 0), computed as one running CRC
// continued from each parent. Main thread.
#pragma once

#include <cstdint>
#include <vector>

class Transform;
struct AvatarConstant;

// The running CRC of the Animator's own transform.
constexpr std::uint32_t kPathHashRootCrc = 0xFFFFFFFFu;

// The running CRC of a child named name below a parent whose running CRC is
// parentCrc (0xFFFFFFFF for the Animator's own transform); the hash is its
// complement.
std::uint32_t PathHashAppend(std::uint32_t parentCrc, const char* name);
// The hash of transform below root; 0 for root itself. Not below root: the
// hash of its whole path up to its hierarchy's top.
std::uint32_t TransformPathHash(const Transform& transform, const Transform* root);

struct TransformPathEntry
{
    std::uint32_t pathHash = 0;
    Transform* transform = nullptr;
    // The skeleton node whose ID is the path hash, -1 for none.
    std::int32_t skeletonIndex = -1;
};

// Where an entry's skeleton node is looked up.
enum class SkeletonLookup
{
    kNone,
    // The avatar skeleton's node IDs.
    kSkeletonIDs,
    // The node IDs of an optimized hierarchy: the avatar skeleton's too, the
    // run-time avatar keeping no other array of them.
    kExposedIDs,
};

// The entries of transform (with running CRC runningCrc) and its descendants,
// depth first in child order, transform first.
void CollectTransformPathHashes(Transform& transform, std::uint32_t runningCrc,
                                std::vector<TransformPathEntry>& entries,
                                const AvatarConstant* avatar, SkeletonLookup lookup);
