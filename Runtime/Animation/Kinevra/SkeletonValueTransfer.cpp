/*
 * Copies node transforms out of a value array into a skeleton pose and back, with a
 * TransformBinding per node naming the elements to use. ReadNode and WriteNode handle one node;
 * the public functions differ in which nodes they pass. Whole-pose calls index bindings by the
 * pose's own node number, whereas chain calls go through nodeMap, because there the bindings
 * belong to another skeleton's numbering. Reading fills unbound components from the default pose,
 * and writing leaves them out.
 */
#include "Runtime/Animation/Kinevra/SkeletonValueTransfer.h"

#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"

namespace
{
// Position, rotation and scale are decided separately, so a node with just an animated rotation
// still gets its default position and scale.
void ReadNode(const ValueArray& values, const TransformBinding& binding, const xform& fallback,
              xform& out)
{
    out.t = binding.m_PositionIndex != -1 ? values.m_PositionValues[binding.m_PositionIndex]
                                          : fallback.t;
    out.q = binding.m_RotationIndex != -1 ? values.m_QuaternionValues[binding.m_RotationIndex]
                                          : fallback.q;
    out.s = binding.m_ScaleIndex != -1 ? values.m_ScaleValues[binding.m_ScaleIndex] : fallback.s;
}

void WriteNode(const xform& in, const TransformBinding& binding, ValueArray& values)
{
    if (binding.m_PositionIndex != -1)
        values.m_PositionValues[binding.m_PositionIndex] = in.t;
    if (binding.m_RotationIndex != -1)
        values.m_QuaternionValues[binding.m_RotationIndex] = in.q;
    if (binding.m_ScaleIndex != -1)
        values.m_ScaleValues[binding.m_ScaleIndex] = in.s;
}

// Calls visit(n) for every node strictly below stopNode on the path to
// node, the highest first; up to the root when stopNode is not an ancestor.
template <class Visit>
void WalkChain(const SkeletonConstant& skeleton, std::int32_t node, std::int32_t stopNode,
               Visit& visit)
{
    if (node == -1 || node == stopNode)
        return;
    // Visiting after the recursive call gives parents before children. With the path 0, 1, 4, 6,
    // node 6 and stopNode 1, the order is 4, 6; with stopNode -1 it is 0, 1, 4, 6.
    WalkChain(skeleton, skeleton.m_Node[node].m_ParentId, stopNode, visit);
    visit(node);
}
} // namespace

void ValuesToSkeletonPose(const SkeletonConstant& skeleton, const SkeletonPose& defaultPose,
                          const ValueArray& values, const TransformBinding* bindings,
                          SkeletonPose& pose, const std::int32_t* humanNodeMap,
                          std::uint32_t firstNode)
{
    for (std::uint32_t i = firstNode; i < skeleton.m_NodeCount; ++i)
    {
        // The map is indexed by the same node numbers as the pose; a skipped node keeps whatever
        // the pose already holds, not its default.
        if (humanNodeMap != nullptr && humanNodeMap[i] != -1)
            continue;
        ReadNode(values, bindings[i], defaultPose.m_X[i], pose.m_X[i]);
    }
}

void ValuesToSkeletonPoseChain(const SkeletonConstant& skeleton, const SkeletonPose& defaultPose,
                               const ValueArray& values, const TransformBinding* bindings,
                               const std::int32_t* nodeMap, SkeletonPose& pose, std::int32_t node,
                               std::int32_t stopNode)
{
    auto visit = [&](std::int32_t n)
    {
        // n numbers the pose's skeleton, c the one that bindings and defaults follow. c is used as
        // an index directly, so each node on the chain needs an entry other than -1.
        const std::int32_t c = nodeMap[n];
        ReadNode(values, bindings[c], defaultPose.m_X[c], pose.m_X[n]);
    };
    WalkChain(skeleton, node, stopNode, visit);
}

void SkeletonPoseToValues(const SkeletonConstant& skeleton, const SkeletonPose& pose,
                          const TransformBinding* bindings, ValueArray& values)
{
    for (std::uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
        WriteNode(pose.m_X[i], bindings[i], values);
}

void SkeletonPoseChainToValues(const SkeletonConstant& skeleton, const SkeletonPose& pose,
                               const TransformBinding* bindings, const std::int32_t* nodeMap,
                               ValueArray& values, std::int32_t node, std::int32_t stopNode)
{
    auto visit = [&](std::int32_t n) { WriteNode(pose.m_X[n], bindings[nodeMap[n]], values); };
    WalkChain(skeleton, node, stopNode, visit);
}
