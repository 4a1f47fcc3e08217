/*
 * Scores every transform at or below a given root against an avatar skeleton and picks the best.
 * FindAvatarRoot lists the candidates parent first, then scores each one either by walking
 * skeleton and hierarchy together through path hashes or by comparing the names of its direct
 * children. The path walk hands each matched child's unfinished CRC down to the next level, so no
 * path is hashed from its start again.
 */
#include "Runtime/Animation/AnimatorBinding/AvatarRootSearch.h"

#include "Runtime/Animation/AnimatorBinding/TransformPathHash.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"

#include <cstring>

PathHashChild FindChildByPathHash(const Transform& transform, std::uint32_t parentState,
                                  std::uint32_t wantedID, int startIndex)
{
    const int count = transform.GetChildrenCount();
    for (int i = 0; i < count; ++i)
    {
        // With four children and startIndex 2 the order is 2, 3, 0, 1. Without children the loop
        // is not entered, so the remainder never divides by zero.
        Transform& child = transform.GetChild((startIndex + i) % count);
        const std::uint32_t state = PathHashAppend(parentState, child.GetName());
        // Only the finished value is compared with the ID; the unfinished state is returned
        // because deeper paths continue from it.
        if (CRC32Finish(state) == wantedID)
            return {&child, state};
    }
    return {};
}

int CountSkeletonPathMatches(const Transform& transform, const SkeletonConstant& skeleton,
                             std::uint32_t node, std::uint32_t state)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    const std::uint32_t* ids = skeleton.m_ID.Get();
    if (nodes == nullptr || ids == nullptr)
        return 0;
    // Parent links and IDs are read with the same index, so the shorter array sets the limit.
    const std::uint32_t count =
        skeleton.m_NodeCount < skeleton.m_IDCount ? skeleton.m_NodeCount : skeleton.m_IDCount;
    int matches = 0;
    int found = 0;
    for (std::uint32_t j = node; j < count; ++j)
    {
        if (nodes[j].m_ParentId != static_cast<std::int32_t>(node))
            continue;
        const PathHashChild child = FindChildByPathHash(transform, state, ids[j], found);
        if (child.transform == nullptr)
            continue;
        // Descendants count only below a matched node; an unmatched node drops its whole subtree
        // from the score.
        matches += 1 + CountSkeletonPathMatches(*child.transform, skeleton, j, child.state);
        ++found;
    }
    return matches;
}

int CountChildNameMatches(const Transform& transform, const SkeletonConstant& skeleton,
                          const std::uint32_t* nameIDs)
{
    if (nameIDs == nullptr)
        return 0;
    int matches = 0;
    for (int c = 0; c < transform.GetChildrenCount(); ++c)
    {
        const char* name = transform.GetChild(c).GetName();
        const std::size_t length = name != nullptr ? std::strlen(name) : 0;
        const std::uint32_t nameID = CRC32Finish(CRC32Update(CRC32Begin(), name, length));
        // There is no early exit: two children with the same name each score for a node of that
        // name.
        for (std::uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
            matches += nameIDs[i] == nameID ? 1 : 0;
    }
    return matches;
}

void CollectTransformsPreorder(Transform& transform, std::vector<Transform*>& list)
{
    list.push_back(&transform);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectTransformsPreorder(transform.GetChild(i), list);
}

Transform* FindAvatarRoot(const SkeletonConstant& skeleton, const std::uint32_t* nameIDs,
                          Transform& root, bool matchByPath)
{
    std::vector<Transform*> list;
    list.reserve(2 * std::size_t(skeleton.m_NodeCount));
    CollectTransformsPreorder(root, list);

    Transform* best = nullptr;
    int bestScore = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const int score = matchByPath
                              ? CountSkeletonPathMatches(*list[i], skeleton, 0, kPathHashRootCrc)
                              : CountChildNameMatches(*list[i], skeleton, nameIDs);
        // The strict comparison keeps the earlier candidate on a tie and leaves best null while
        // every score is 0.
        if (score > bestScore)
        {
            best = list[i];
            bestScore = score;
        }
        // A later candidate has at most the transforms after this one below it.
        if (std::size_t(bestScore) >= list.size() - 1 - i)
            break;
    }
    return best;
}
