// A humanoid rig built in code for the animation tests and benchmarks: the
// 24 human bones (chest, neck and shoulders optional), three phalanges per
// finger when hands are asked for, axes of every composition type with
// pre/post rotations, limits and signs, bone masses and a reference pose
// standing upright (y up, the left side at +x). Node IDs are the name IDs
// of the slash-joined node paths below the hips.
//
// The rig's records point at storage this object owns: it is neither copied
// nor moved, and lives as long as anything reads the rig.
#pragma once

#include "Runtime/Animation/Kinevra/HumanRig.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"

#include <string>
#include <vector>

// A unit rotation of angle radians about the (unnormalised) axis.
float4 AxisAngle(float x, float y, float z, float angle);

struct SyntheticHumanoidOptions
{
    bool hasChest = true;
    bool hasNeck = true;
    bool hasShoulders = true;
    bool hasHands = true;
};

class SyntheticHumanoid
{
public:
    explicit SyntheticHumanoid(const SyntheticHumanoidOptions& options = {});
    ~SyntheticHumanoid();
    SyntheticHumanoid(const SyntheticHumanoid&) = delete;
    SyntheticHumanoid& operator=(const SyntheticHumanoid&) = delete;

    const human::HumanRig& GetRig() const { return m_Rig; }
    // For cases that drop a bone from the rig or change its masses.
    human::HumanRig& GetRig() { return m_Rig; }
    const SkeletonConstant& GetSkeleton() const { return m_Skeleton; }
    const SkeletonPose& GetReferencePose() const { return *m_ReferencePose; }
    // The node's path below the hips ("" for the hips).
    const std::string& GetPath(std::int32_t node) const { return m_Paths[node]; }

private:
    std::int32_t AddNode(const char* name, std::int32_t parent, const float4& offset,
                         std::int32_t axesType, float side);

    kinevra::memory::KinevraAllocator m_Allocator{kMemAnimation};
    std::vector<SkeletonNode> m_Nodes;
    std::vector<std::uint32_t> m_IDs;
    std::vector<SkeletonAxes> m_Axes;
    std::vector<std::string> m_Paths;
    std::vector<xform> m_Offsets;
    SkeletonConstant m_Skeleton;
    SkeletonPose* m_ReferencePose = nullptr;
    human::HumanRig m_Rig;
};
