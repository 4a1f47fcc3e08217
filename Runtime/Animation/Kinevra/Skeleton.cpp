/*
 * Allocates poses, matches nodes of two skeletons by ID and converts transforms between local and
 * global space. A map from BuildSkeletonNodeMap tells ScatterSkeletonPose where each transform
 * goes, and InvertSkeletonNodeMap turns such a map round for the opposite direction. The
 * whole-pose conversion relies on parents having lower numbers than their children, while the
 * chain versions follow parent links until they meet the stop node or the root. A chain version
 * touches just the nodes it passes, so the globals above the chain must be current before it runs.
 */
#include "Runtime/Animation/Kinevra/Skeleton.h"

#include "Runtime/Animation/Kinevra/Internal/QuaternionMath.h"
#include "Runtime/Core/Transfer/BlobAllocator.h"

#include <algorithm>
#include <new>

SkeletonPose* CreateSkeletonPose(const SkeletonConstant& skeleton,
                                 kinevra::memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(SkeletonPose), alignof(SkeletonPose));
    if (block == nullptr)
        return nullptr;
    SkeletonPose* pose = new (block) SkeletonPose();
    if (skeleton.m_NodeCount == 0)
        return pose;
    void* array = allocator.Allocate(sizeof(xform) * skeleton.m_NodeCount, alignof(xform));
    if (array == nullptr)
    {
        // The record was already built, so it is destroyed and given back here; a failed call
        // leaves nothing allocated.
        pose->~SkeletonPose();
        allocator.Deallocate(pose);
        return nullptr;
    }
    xform* transforms = static_cast<xform*>(array);
    for (std::uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
        new (transforms + i) xform();
    // Set once the transforms exist, so a count above 0 goes with a filled array.
    pose->m_Count = skeleton.m_NodeCount;
    pose->m_X.Set(transforms);
    return pose;
}

void DestroySkeletonPose(SkeletonPose* pose, kinevra::memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    if (!pose->m_X.IsNull())
        allocator.Deallocate(pose->m_X.Get());
    pose->~SkeletonPose();
    allocator.Deallocate(pose);
}

void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination)
{
    const std::uint32_t count = std::min(source.m_Count, destination.m_Count);
    const xform* from = source.m_X.Get();
    xform* to = destination.m_X.Get();
    for (std::uint32_t i = 0; i < count; ++i)
        to[i] = from[i];
}

void ScatterSkeletonPose(const SkeletonPose& source, SkeletonPose& destination, std::uint32_t count,
                         const std::int32_t* map)
{
    const xform* from = source.m_X.Get();
    xform* to = destination.m_X.Get();
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // Maps come from BuildSkeletonNodeMap, where -1 is a node the other
        // skeleton does not have: writing it would land before the array.
        if (map[i] != -1)
            to[map[i]] = from[i];
    }
}

std::int32_t FindSkeletonNode(const SkeletonConstant& skeleton, std::uint32_t id)
{
    const std::uint32_t* ids = skeleton.m_ID.Get();
    for (std::uint32_t i = 0; i < skeleton.m_IDCount; ++i)
    {
        if (ids[i] == id)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

void BuildSkeletonNodeMap(std::int32_t* map, const SkeletonConstant& a, const SkeletonConstant& b)
{
    // Node i's ID is read at the same index, so a needs at least m_NodeCount IDs. Each node costs
    // a linear search of b, which makes the map worth building once and keeping.
    const std::uint32_t* ids = a.m_ID.Get();
    for (std::uint32_t i = 0; i < a.m_NodeCount; ++i)
        map[i] = FindSkeletonNode(b, ids[i]);
}

void InvertSkeletonNodeMap(std::int32_t* result, const std::int32_t* map, std::uint32_t mapLength,
                           std::uint32_t resultLength)
{
    // Filled first, because the loop reaches just the entries some node maps to. For example, map
    // {2, -1, 0} with resultLength 4 gives {2, -1, 0, -1}.
    std::fill(result, result + resultLength, -1);
    for (std::uint32_t i = 0; i < mapLength; ++i)
    {
        if (map[i] != -1)
            result[map[i]] = static_cast<std::int32_t>(i);
    }
}

void SkeletonPoseLocalToGlobal(const SkeletonConstant& skeleton, const SkeletonPose& local,
                               SkeletonPose& global)
{
    if (skeleton.m_NodeCount == 0)
        return;
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    const xform* in = local.m_X.Get();
    xform* out = global.m_X.Get();
    out[0] = in[0];
    // The parent's global is final by now because parents come first in the array. in[i] is read
    // before out[i] is written, so local and global may be the same pose.
    for (std::uint32_t i = 1; i < skeleton.m_NodeCount; ++i)
        out[i] = XformMultiply(out[nodes[i].m_ParentId], in[i]);
}

void NodeLocalToGlobal(const SkeletonConstant& skeleton, const SkeletonPose& local,
                       SkeletonPose& global, std::int32_t node, std::int32_t stopNode)
{
    const std::int32_t parent = skeleton.m_Node[node].m_ParentId;
    if (parent == -1)
    {
        global.m_X[node] = local.m_X[node];
        return;
    }
    // Recursion climbs first and multiplies on the way back, so the parent's global is fresh when
    // this node uses it. With parents 6 -> 4 -> 1, node 6 and stopNode 4, node 4 is composed onto
    // the stored global of 1, then 6 onto 4. A stopNode that is not on the path lets the climb run
    // to the root.
    if (node != stopNode)
        NodeLocalToGlobal(skeleton, local, global, parent, stopNode);
    global.m_X[node] = XformMultiply(global.m_X[parent], local.m_X[node]);
}

void NodeLocalToGlobalRotation(const SkeletonConstant& skeleton, const SkeletonPose& local,
                               SkeletonPose& global, std::int32_t node, std::int32_t stopNode)
{
    const std::int32_t parent = skeleton.m_Node[node].m_ParentId;
    if (parent == -1)
    {
        global.m_X[node].q = local.m_X[node].q;
        return;
    }
    if (node != stopNode)
        NodeLocalToGlobalRotation(skeleton, local, global, parent, stopNode);
    // Normalised at each level so that rounding error does not build up along the chain.
    // Translation and scale of the global stay as they were.
    global.m_X[node].q =
        QuaternionNormalize(QuaternionMultiply(global.m_X[parent].q, local.m_X[node].q));
}

void NodeGlobalToLocal(const SkeletonConstant& skeleton, const SkeletonPose& global,
                       SkeletonPose& local, std::int32_t node, std::int32_t stopNode)
{
    for (;;)
    {
        const std::int32_t parent = skeleton.m_Node[node].m_ParentId;
        if (parent == -1)
        {
            local.m_X[node] = global.m_X[node];
            return;
        }
        // Undoes the parent's global. Going upwards, the child is converted while its parent's
        // global is still untouched, so this also works when both arguments are one pose; the
        // reverse order would not.
        local.m_X[node] = XformInverseMultiply(global.m_X[parent], global.m_X[node]);
        if (node == stopNode)
            return;
        node = parent;
    }
}

void NodeGlobalToLocalRotation(const SkeletonConstant& skeleton, const SkeletonPose& global,
                               SkeletonPose& local, std::int32_t node, std::int32_t stopNode)
{
    for (;;)
    {
        const std::int32_t parent = skeleton.m_Node[node].m_ParentId;
        if (parent == -1)
        {
            local.m_X[node].q = global.m_X[node].q;
            return;
        }
        // For unit quaternions the conjugate is the inverse, so this removes the parent's rotation
        // without a general inversion; the globals must therefore be normalised.
        local.m_X[node].q = QuaternionNormalize(
            QuaternionMultiply(QuaternionConjugate(global.m_X[parent].q), global.m_X[node].q));
        if (node == stopNode)
            return;
        node = parent;
    }
}
