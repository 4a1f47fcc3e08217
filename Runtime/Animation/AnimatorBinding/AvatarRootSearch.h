// The avatar root search: among an Animator's transform and every transform
// below it, the one whose hierarchy best matches the avatar's skeleton, by
// path hashes (a full hierarchy) or by the names of direct children (a
// flattened one). Called by the Animator when it binds; main thread.
#pragma once

#include <cstdint>
#include <vector>

class Transform;
struct SkeletonConstant;

struct PathHashChild
{
    // Null when no child matched.
    Transform* transform = nullptr;
    // The child's running CRC (see PathHashAppend).
    std::uint32_t state = 0;
};

// The child of transform whose path hash (continued from parentState) is
// wantedID, trying children from startIndex on and wrapping around, so
// children standing in skeleton order match at the first try.
PathHashChild FindChildByPathHash(const Transform& transform, std::uint32_t parentState,
                                  std::uint32_t wantedID, int startIndex);
// The number of skeleton nodes below node (children are looked for among the
// nodes numbered node and above) matched by transforms below transform, whose
// running CRC is state.
int CountSkeletonPathMatches(const Transform& transform, const SkeletonConstant& skeleton,
                             std::uint32_t node, std::uint32_t state);
// For every direct child of transform and every skeleton node i, 1 when
// nameIDs[i] (one per skeleton node, null for none) is the CRC-32 of the
// child's name.
int CountChildNameMatches(const Transform& transform, const SkeletonConstant& skeleton,
                          const std::uint32_t* nameIDs);
// Appends transform, then the lists of its children in child order.
void CollectTransformsPreorder(Transform& transform, std::vector<Transform*>& list);
// The best-scoring transform at or below root (ties keep the earlier in
// pre-order); null when nothing scores.
Transform* FindAvatarRoot(const SkeletonConstant& skeleton, const std::uint32_t* nameIDs,
                          Transform& root, bool matchByPath);
