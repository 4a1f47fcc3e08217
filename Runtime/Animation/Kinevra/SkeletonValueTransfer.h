// Transforms moved between the value arrays the evaluation blends and the
// skeleton poses the hierarchy code works on, through one TransformBinding
// per node: whole poses from a first node, or one chain of nodes parents
// first. Components are copied as whole four-float values, nothing
// normalised. No lock, no allocation: callers own every structure.
#pragma once

#include <cstdint>

struct SkeletonConstant;
struct SkeletonPose;
struct ValueArray;

// Elements of the value array's position, quaternion and scale slots that
// hold a node's components; -1 for a component without a value.
struct TransformBinding
{
    std::int32_t m_PositionIndex = -1;
    std::int32_t m_RotationIndex = -1;
    std::int32_t m_ScaleIndex = -1;
};

// Nodes firstNode.. of pose from values, unbound components from
// defaultPose; bindings and defaultPose are indexed by node. A node whose
// humanNodeMap entry is not -1 (a rig node, when the map is given) is left
// as it is.
void ValuesToSkeletonPose(const SkeletonConstant& skeleton, const SkeletonPose& defaultPose,
                          const ValueArray& values, const TransformBinding* bindings,
                          SkeletonPose& pose, const std::int32_t* humanNodeMap,
                          std::uint32_t firstNode);
// The chain below stopNode (excluded) down to node, parents first; the
// bindings and default transforms are found through nodeMap.
void ValuesToSkeletonPoseChain(const SkeletonConstant& skeleton, const SkeletonPose& defaultPose,
                               const ValueArray& values, const TransformBinding* bindings,
                               const std::int32_t* nodeMap, SkeletonPose& pose, std::int32_t node,
                               std::int32_t stopNode);
// Every bound component of every node written into values.
void SkeletonPoseToValues(const SkeletonConstant& skeleton, const SkeletonPose& pose,
                          const TransformBinding* bindings, ValueArray& values);
void SkeletonPoseChainToValues(const SkeletonConstant& skeleton, const SkeletonPose& pose,
                               const TransformBinding* bindings, const std::int32_t* nodeMap,
                               ValueArray& values, std::int32_t node, std::int32_t stopNode);
