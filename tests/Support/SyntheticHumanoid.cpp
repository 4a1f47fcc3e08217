/*
 * Builds the skeleton node by node, parents first, then fills the human rig that refers to it.
 * Each AddNode call appends one entry to the node, ID, path and offset vectors, so a node's index
 * is the same in all of them, while axes are appended only for nodes that ask for them. The
 * constructor lays out trunk, head, arms, fingers and legs, and notes the returned indices in the
 * rig's bone tables. Only when the last node is in does it point the skeleton at the vectors and
 * make the reference pose.
 */
#include "tests/Support/SyntheticHumanoid.h"

#include "Runtime/Animation/Kinevra/PredefinedNames.h"

#include <cmath>

namespace
{

// Mass shares of the 24 bones (eyes and jaw carry none); they sum to 1.
const float kBoneMass[kHumanBoneCount] = {
    0.145f, 0.12f,  0.12f,  0.05f,  0.05f,  0.01f,  0.01f,  0.1f,   0.1f,   0.01f, 0.07f, 0.005f,
    0.005f, 0.025f, 0.025f, 0.015f, 0.015f, 0.005f, 0.005f, 0.005f, 0.005f, 0.0f,  0.0f,  0.0f};
} // namespace

// The axis must not be zero, as its length is divided by. An axis of (0, 2, 0) with an angle of pi
// gives inverse 0.5 and s 0.5, hence the quaternion (0, 1, 0, 0).
float4 AxisAngle(float x, float y, float z, float angle)
{
    const float inverse = 1.0f / std::sqrt(x * x + y * y + z * z);
    const float s = std::sin(0.5f * angle) * inverse;
    return float4(x * s, y * s, z * s, std::cos(0.5f * angle));
}

std::int32_t SyntheticHumanoid::AddNode(const char* name, std::int32_t parent, const float4& offset,
                                        std::int32_t axesType, float side)
{
    const std::int32_t index = static_cast<std::int32_t>(m_Nodes.size());
    SkeletonNode node;
    node.m_ParentId = parent;
    // A negative type makes a node without axes, as for the hips, and leaves m_AxesId at its
    // default. So k counts axes, not nodes: the spine is node 1 but has k = 0 and a pre-rotation
    // of 0.2, the next node with axes 0.25.
    if (axesType >= 0)
    {
        // Distinct frames, limits and signs per node, from its index: every
        // conversion sees non-trivial pre and post rotations.
        const float k = static_cast<float>(m_Axes.size());
        SkeletonAxes axes;
        axes.preQ = AxisAngle(0.3f, 1.0f, -0.2f * side, 0.2f + 0.05f * k);
        axes.postQ = AxisAngle(-0.4f * side, 0.1f, 1.0f, 0.1f + 0.03f * k);
        // A side of -1 flips the y and z signs, and with them the mirrored axis components above;
        // x keeps its sign on both sides.
        axes.sgn = float4(1.0f, side, side, 1.0f);
        axes.limitMin = float4(-0.6f - 0.01f * k, -0.5f, -0.9f, 0.0f);
        axes.limitMax = float4(0.7f, 0.4f + 0.01f * k, 0.8f, 0.0f);
        axes.length = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
        axes.type = axesType;
        node.m_AxesId = static_cast<std::int32_t>(m_Axes.size());
        m_Axes.push_back(axes);
    }
    m_Nodes.push_back(node);
    // Children of the hips (node 0) start a path without a slash, since the hips' own path is
    // empty: "Spine", then "Spine/Chest". The parent's path is read here, so the parent must have
    // been added before.
    const std::string path =
        parent <= 0 ? std::string(parent == -1 ? "" : name) : m_Paths[parent] + "/" + name;
    m_Paths.push_back(path);
    m_IDs.push_back(GetNameID(path));
    xform x;
    x.t = offset;
    m_Offsets.push_back(x);
    return index;
}

SyntheticHumanoid::SyntheticHumanoid(const SyntheticHumanoidOptions& options)
{
    using namespace human;
    // -1 marks a bone that is not in the rig. Optional bones that are skipped below keep it, and
    // the mass loop tests for it.
    std::int32_t* bone = m_Rig.boneIndex;
    for (int i = 0; i < kHumanBoneCount; ++i)
        bone[i] = -1;
    for (int i = 0; i < HandConstant::kBoneCount; ++i)
        m_Rig.leftHand.handBoneIndex[i] = m_Rig.rightHand.handBoneIndex[i] = -1;

    bone[kHips] = AddNode("Hips", -1, float4(0, 1.0f, 0, 0), -1, 1.0f);
    bone[kSpine] = AddNode("Spine", bone[kHips], float4(0, 0.1f, 0, 0), 0, 1.0f);
    // The node that neck and arms hang on: the chest, or the spine when there is no chest. Without
    // a neck the head hangs on it directly.
    std::int32_t upper = bone[kSpine];
    if (options.hasChest)
        upper = bone[kChest] = AddNode("Chest", upper, float4(0, 0.15f, 0, 0), 0, 1.0f);
    std::int32_t neckParent = upper;
    if (options.hasNeck)
        neckParent = bone[kNeck] = AddNode("Neck", upper, float4(0, 0.2f, 0, 0), 0, 1.0f);
    bone[kHead] = AddNode("Head", neckParent, float4(0, 0.1f, 0, 0), 0, 1.0f);
    bone[kLeftEye] = AddNode("LeftEye", bone[kHead], float4(0.03f, 0.07f, 0.08f, 0), 3, 1.0f);
    bone[kRightEye] = AddNode("RightEye", bone[kHead], float4(-0.03f, 0.07f, 0.08f, 0), 3, -1.0f);
    bone[kJaw] = AddNode("Jaw", bone[kHead], float4(0, 0.01f, 0.05f, 0), 3, 1.0f);

    static const char* const kFingers[kFingerCount] = {"Thumb", "Index", "Middle", "Ring",
                                                       "Little"};
    for (int side = 0; side < 2; ++side)
    {
        // Mirrors the x offsets and the axes. The side is also added to the left bone's index,
        // which relies on each right bone following its left one in the bone enum.
        const float sign = side == 0 ? 1.0f : -1.0f;
        const std::string prefix = side == 0 ? "Left" : "Right";
        const int offset = side;
        std::int32_t armParent = upper;
        if (options.hasShoulders)
            armParent = bone[kLeftShoulder + offset] = AddNode(
                (prefix + "Shoulder").c_str(), upper, float4(0.05f * sign, 0.15f, 0, 0), 0, sign);
        bone[kLeftUpperArm + offset] = AddNode((prefix + "UpperArm").c_str(), armParent,
                                               float4(0.12f * sign, 0, 0, 0), 1, sign);
        bone[kLeftLowerArm + offset] =
            AddNode((prefix + "LowerArm").c_str(), bone[kLeftUpperArm + offset],
                    float4(0.28f * sign, 0, 0, 0), 2, sign);
        bone[kLeftHand + offset] = AddNode((prefix + "Hand").c_str(), bone[kLeftLowerArm + offset],
                                           float4(0.25f * sign, 0, 0, 0), 0, sign);
        if (options.hasHands)
        {
            HandConstant& hand = side == 0 ? m_Rig.leftHand : m_Rig.rightHand;
            for (int f = 0; f < kFingerCount; ++f)
            {
                std::int32_t parent = bone[kLeftHand + offset];
                for (int p = 0; p < kPhalangeCount; ++p)
                {
                    const std::string name = prefix + kFingers[f] + std::to_string(p + 1);
                    // Only the first phalanx is spread in z, by -0.04 for the thumb up to 0.04 for
                    // the little finger; the factor (p == 0) makes it zero for the others, which
                    // run straight on along x.
                    const float4 step(0.03f * sign, 0, 0.02f * static_cast<float>(f - 2) * (p == 0),
                                      0);
                    parent = AddNode(name.c_str(), parent, step, 0, sign);
                    // Indices run finger by finger: with three phalanges, the second of the middle
                    // finger (f = 2, p = 1) goes to slot 7.
                    hand.handBoneIndex[f * kPhalangeCount + p] = parent;
                }
            }
        }
        bone[kLeftUpperLeg + offset] = AddNode((prefix + "UpperLeg").c_str(), bone[kHips],
                                               float4(0.1f * sign, -0.05f, 0, 0), 1, sign);
        bone[kLeftLowerLeg + offset] =
            AddNode((prefix + "LowerLeg").c_str(), bone[kLeftUpperLeg + offset],
                    float4(0, -0.45f, 0, 0), 2, sign);
        // Summed from the hips, the y offsets 1.0 - 0.05 - 0.45 - 0.42 put the foot at 0.08, and
        // the toes at 0.03.
        bone[kLeftFoot + offset] = AddNode((prefix + "Foot").c_str(), bone[kLeftLowerLeg + offset],
                                           float4(0, -0.42f, 0, 0), 0, sign);
        bone[kLeftToes + offset] = AddNode((prefix + "Toes").c_str(), bone[kLeftFoot + offset],
                                           float4(0, -0.05f, 0.12f, 0), 0, sign);
    }

    // The share of an absent bone is dropped, not spread over the others.
    for (int i = 0; i < kHumanBoneCount; ++i)
        m_Rig.boneMass[i] = bone[i] == -1 ? 0.0f : kBoneMass[i];
    m_Rig.hasLeftHand = m_Rig.hasRightHand = options.hasHands ? 1 : 0;
    m_Rig.hasTDoF = 1;
    m_Rig.scale = 1.0f;
    m_Rig.upperArmTwist = m_Rig.forearmTwist = m_Rig.upperLegTwist = m_Rig.lowerLegTwist = 0.5f;
    m_Rig.armStretch = m_Rig.legStretch = 0.05f;
    m_Rig.feetSpacing = 0.0f;
    // The same height as the hips' offset; change both together.
    m_Rig.rootX.t = float4(0, 1.0f, 0, 0);

    m_Skeleton.m_NodeCount = m_Skeleton.m_IDCount = static_cast<std::uint32_t>(m_Nodes.size());
    // The pointers are taken after the last AddNode, because a later push_back could move the
    // vectors' storage and leave them dangling.
    m_Skeleton.m_Node.Set(m_Nodes.data());
    m_Skeleton.m_ID.Set(m_IDs.data());
    m_Skeleton.m_AxesCount = static_cast<std::uint32_t>(m_Axes.size());
    m_Skeleton.m_AxesArray.Set(m_Axes.data());
    m_ReferencePose = CreateSkeletonPose(m_Skeleton, m_Allocator);
    // Offsets are relative to the parent and in node order, so they copy over index by index.
    for (std::uint32_t i = 0; i < m_ReferencePose->m_Count; ++i)
        m_ReferencePose->m_X[i] = m_Offsets[i];
    m_Rig.skeleton.Set(&m_Skeleton);
    m_Rig.referencePose.Set(m_ReferencePose);
}

SyntheticHumanoid::~SyntheticHumanoid()
{
    // The pose goes back to the allocator it came from, which as a member still exists while this
    // body runs.
    DestroySkeletonPose(m_ReferencePose, m_Allocator);
}
