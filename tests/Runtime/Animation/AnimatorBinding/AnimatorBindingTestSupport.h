// The Animator-binding tests' world: the scene fixture with a component of
// two animated floats that counts its after-load notifications, binding sets
// built from hand-made clips, and a small avatar skeleton.
#pragma once

#include "Runtime/Animation/AnimatorBinding/AnimatorBindingConstant.h"
#include "Runtime/Animation/AnimatorBinding/TransformPathHash.h"
#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Kinevra/HumanRig.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "tests/Runtime/Animation/ClipBinding/ClipBindingTestSupport.h"
#include "tests/Runtime/Core/Scene/SceneTestSupport.h"

#include <memory>
#include <vector>

// Class GUILayer (92) here: no library of this program registers it.
class TestDial : public Behaviour
{
public:
    static constexpr int kClassID = 92;
    TestDial(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassID() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void OnAfterLoad(int mode) override
    {
        Behaviour::OnAfterLoad(mode);
        if (mode == 16)
            ++animatedNotifications;
    }
    ORVIX_DECLARE_OBJECT_TRANSFER

    float value = 0.0f;
    float other = 0.0f;
    int animatedNotifications = 0;
};

// Owns the clips a binding set was built from, and the set.
struct TestBindingSet
{
    explicit TestBindingSet(std::vector<std::unique_ptr<clip_binding_test::TestClip>> madeClips)
        : clips(std::move(madeClips))
    {
        std::vector<ClipBindingSource> sources;
        for (const auto& clip : clips)
            sources.push_back(clip->Source());
        set = BuildClipBindingSetFromSources(sources.data(), std::uint32_t(sources.size()), 1,
                                             nullptr, allocator);
        EXPECT_NE(nullptr, set);
    }
    ~TestBindingSet() { DestroyClipBindingConstant(set, allocator); }

    std::vector<std::unique_ptr<clip_binding_test::TestClip>> clips;
    clip_binding_test::CountingAllocator allocator;
    ClipBindingConstant* set = nullptr;
};

// A skeleton over the given node IDs and parents, as a generic avatar, with
// an optional human rig naming nodes as its bones.
struct TestAvatar
{
    TestAvatar(std::vector<std::uint32_t> nodeIDs, std::vector<std::int32_t> parents,
               std::vector<std::int32_t> humanBoneNodes = {})
        : ids(std::move(nodeIDs)), nodes(ids.size())
    {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            nodes[i].m_ParentId = parents[i];
        skeleton.m_NodeCount = std::uint32_t(nodes.size());
        skeleton.m_Node.Set(nodes.data());
        skeleton.m_IDCount = std::uint32_t(ids.size());
        skeleton.m_ID.Set(ids.data());
        poseX.resize(nodes.size());
        pose.m_Count = std::uint32_t(poseX.size());
        pose.m_X.Set(poseX.data());
        avatar.m_AvatarSkeleton.Set(&skeleton);
        avatar.m_AvatarSkeletonPose.Set(&pose);
        if (!humanBoneNodes.empty())
        {
            // Rig node b is avatar node humanBoneNodes[b].
            for (std::int32_t& bone : rig.boneIndex)
                bone = -1;
            for (std::size_t b = 0; b < humanBoneNodes.size(); ++b)
                rig.boneIndex[b] = std::int32_t(b);
            humanToAvatar = humanBoneNodes;
            avatar.m_Human.Set(&rig);
            avatar.m_HumanToAvatarMapCount = std::uint32_t(humanToAvatar.size());
            avatar.m_HumanToAvatarMap.Set(humanToAvatar.data());
        }
    }
    TestAvatar(const TestAvatar&) = delete;
    TestAvatar& operator=(const TestAvatar&) = delete;

    std::vector<std::uint32_t> ids;
    std::vector<SkeletonNode> nodes;
    std::vector<xform> poseX;
    std::vector<std::int32_t> humanToAvatar;
    SkeletonConstant skeleton;
    SkeletonPose pose;
    human::HumanRig rig;
    AvatarConstant avatar;
};

class AnimatorBindingTest : public SceneTest
{
protected:
    void TearDown() override
    {
        // Records first: they unwatch the objects they still point at.
        for (auto& [skeleton, constant] : m_Bound)
        {
            DestroySkeletonTransformBinding(skeleton, m_Allocator);
            DestroyAnimatorBindingConstant(constant, m_Allocator);
        }
        m_Bound.clear();
        SceneTest::TearDown();
    }
    // A set of one clip per list of bindings; constants only where given.
    static std::unique_ptr<clip_binding_test::TestClip> Clip(std::uint32_t animatedCurves,
                                                             std::vector<float> constants,
                                                             std::vector<GenericBinding> bindings)
    {
        return std::make_unique<clip_binding_test::TestClip>(animatedCurves, std::move(constants),
                                                             std::move(bindings));
    }
    AnimatorBindingConstant& Bind(const ClipBindingConstant& set, Transform& root,
                                  bool optimize = false, const AvatarConstant* avatar = nullptr)
    {
        AnimatorBindingConstant* constant =
            CreateAnimatorBindingConstant(set, root, avatar, nullptr, optimize, m_Allocator);
        EXPECT_NE(nullptr, constant);
        m_Bound.push_back({nullptr, constant});
        return *constant;
    }
    SkeletonTransformBinding& Keep(SkeletonTransformBinding* binding)
    {
        EXPECT_NE(nullptr, binding);
        m_Bound.push_back({binding, nullptr});
        return *binding;
    }
    void Unbind(AnimatorBindingConstant& constant)
    {
        for (auto& bound : m_Bound)
            if (bound.second == &constant)
            {
                DestroyAnimatorBindingConstant(bound.second, m_Allocator);
                bound.second = nullptr;
            }
    }
    // The float binding of a dial's field at path.
    static GenericBinding DialFloat(std::uint32_t path, const char* field);

    clip_binding_test::CountingAllocator m_Allocator;
    std::vector<std::pair<SkeletonTransformBinding*, AnimatorBindingConstant*>> m_Bound;
};
