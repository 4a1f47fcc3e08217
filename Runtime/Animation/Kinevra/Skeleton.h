// Skeletons of the animation runtime and the poses over them: the read-only
// SkeletonConstant (parents, axes, node IDs), the SkeletonPose of one xform
// per node, and the operations between local space (each node relative to
// its parent) and global space (relative to the root's parent), whole poses
// or one chain of nodes at a time.
//
// Callers: the Animator's bindings and humanoid steps, clip playables, the
// IK pass. No lock and no allocation outside create and destroy; parents
// always precede their children, node 0 is the root.
#pragma once

#include "Runtime/Animation/Kinevra/HumanPose.h"
#include "Runtime/Animation/Kinevra/OffsetPtr.h"

#include <cstdint>

namespace kinevra::memory
{
class Allocator;
}

struct SkeletonNode
{
    // -1 for the root.
    std::int32_t m_ParentId = -1;
    // Index into the skeleton's axes, -1 when the node has none.
    std::int32_t m_AxesId = -1;
};

// A node's rotation frame and limits: the muscle space of that node.
struct SkeletonAxes
{
    float4 preQ = float4(0.0f, 0.0f, 0.0f, 1.0f);
    float4 postQ = float4(0.0f, 0.0f, 0.0f, 1.0f);
    // Only the sign of lanes 0-2 is read.
    float4 sgn = float4(1.0f, 1.0f, 1.0f, 1.0f);
    // Radians, normally negative and positive.
    float4 limitMin;
    float4 limitMax;
    float length = 0.0f;
    // Composition type 0, 1, 2 or 3 (HumanRig.h).
    std::int32_t type = 0;
};

struct SkeletonConstant
{
    std::uint32_t m_NodeCount = 0;
    OffsetPtr<SkeletonNode> m_Node;
    // One ID per node: the path hash of the node below the skeleton root.
    std::uint32_t m_IDCount = 0;
    OffsetPtr<std::uint32_t> m_ID;
    std::uint32_t m_AxesCount = 0;
    OffsetPtr<SkeletonAxes> m_AxesArray;
};

// One xform per node of its skeleton; empty: count 0, null array.
struct SkeletonPose
{
    std::uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;

    SkeletonPose() = default;
    SkeletonPose(const SkeletonPose&) = delete;
    SkeletonPose& operator=(const SkeletonPose&) = delete;
};

// Every transform the identity. Null when the allocator has no memory.
SkeletonPose* CreateSkeletonPose(const SkeletonConstant& skeleton,
                                 kinevra::memory::Allocator& allocator);
// Null is ignored; frees the array (when there is one), then the record.
void DestroySkeletonPose(SkeletonPose* pose, kinevra::memory::Allocator& allocator);
// The first min(source count, destination count) transforms.
void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination);
// destination[map[i]] = source[i] for i below count; a -1 entry (a node the
// destination skeleton lacks) is skipped. Other entries must be below the
// destination's count.
void ScatterSkeletonPose(const SkeletonPose& source, SkeletonPose& destination, std::uint32_t count,
                         const std::int32_t* map);

// The first node with that ID, -1 when none.
std::int32_t FindSkeletonNode(const SkeletonConstant& skeleton, std::uint32_t id);
// map[i] = the node of b with the ID of node i of a (-1 when none); map has
// one entry per node of a.
void BuildSkeletonNodeMap(std::int32_t* map, const SkeletonConstant& a, const SkeletonConstant& b);
// result[map[i]] = i for every map[i] not -1, the other entries -1; when two
// entries name one node the later wins. Targets must be below resultLength.
void InvertSkeletonNodeMap(std::int32_t* result, const std::int32_t* map, std::uint32_t mapLength,
                           std::uint32_t resultLength);

// global[0] = local[0], then each node composed onto its parent's global.
void SkeletonPoseLocalToGlobal(const SkeletonConstant& skeleton, const SkeletonPose& local,
                               SkeletonPose& global);
// Recomputes the globals from stopNode down to node, parents first; the
// stop node itself is recomputed from its parent's global as it stands.
void NodeLocalToGlobal(const SkeletonConstant& skeleton, const SkeletonPose& local,
                       SkeletonPose& global, std::int32_t node, std::int32_t stopNode);
void NodeLocalToGlobalRotation(const SkeletonConstant& skeleton, const SkeletonPose& local,
                               SkeletonPose& global, std::int32_t node, std::int32_t stopNode);
// Converts node, then its parents up to and including stopNode, back to
// local transforms.
void NodeGlobalToLocal(const SkeletonConstant& skeleton, const SkeletonPose& global,
                       SkeletonPose& local, std::int32_t node, std::int32_t stopNode);
void NodeGlobalToLocalRotation(const SkeletonConstant& skeleton, const SkeletonPose& global,
                               SkeletonPose& local, std::int32_t node, std::int32_t stopNode);
