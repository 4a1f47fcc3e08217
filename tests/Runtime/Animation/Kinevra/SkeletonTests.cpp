#include "Runtime/Animation/Kinevra/Skeleton.h"

#include "tests/Runtime/Animation/Kinevra/PoseTestSupport.h"
#include "tests/Runtime/Animation/Kinevra/ValueArrayTestSupport.h"

#include <gtest/gtest.h>

#define GLM_FORCE_CTOR_INIT
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/transform.hpp>

namespace
{
class SkeletonPoseTest : public ::testing::Test
{
protected:
    SkeletonPose* Create(const TestSkeleton& skeleton)
    {
        SkeletonPose* pose = CreateSkeletonPose(skeleton.Get(), m_Allocator);
        m_Poses.push_back(pose);
        return pose;
    }
    void TearDown() override
    {
        for (SkeletonPose* pose : m_Poses)
            DestroySkeletonPose(pose, m_Allocator);
    }

    CountingAnimationAllocator m_Allocator;
    std::vector<SkeletonPose*> m_Poses;
    // Four nodes, each the child of the one before.
    TestSkeleton m_Chain{{-1, 0, 1, 2}};
};
} // namespace

TEST_F(SkeletonPoseTest, CreateGivesIdentitiesAlignedAndEmptySkeletonOnlyTheRecord)
{
    SkeletonPose* pose = Create(m_Chain);
    ASSERT_NE(nullptr, pose);
    EXPECT_EQ(4u, pose->m_Count);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(pose->m_X.Get()) % 16);
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(NearXform(xform(), pose->m_X[i], 0.0f));

    TestSkeleton empty{std::initializer_list<std::int32_t>{}};
    const int before = m_Allocator.GetAllocations();
    SkeletonPose* none = CreateSkeletonPose(empty.Get(), m_Allocator);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, none->m_Count);
    EXPECT_TRUE(none->m_X.IsNull());
    EXPECT_EQ(before + 1, m_Allocator.GetAllocations()) << "only the record";
    const int live = m_Allocator.GetLive();
    DestroySkeletonPose(none, m_Allocator);
    EXPECT_EQ(live - 1, m_Allocator.GetLive()) << "one block freed: the record";
    DestroySkeletonPose(nullptr, m_Allocator);
}

TEST_F(SkeletonPoseTest, CopyTakesTheSmallerCount)
{
    TestSkeleton ten{{-1, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    TestSkeleton six{{-1, 0, 0, 0, 0, 0}};
    SkeletonPose* source = Create(ten);
    SkeletonPose* destination = Create(six);
    for (std::uint32_t i = 0; i < 10; ++i)
        source->m_X[i] = MakeXform(static_cast<float>(i));
    CopySkeletonPose(*source, *destination);
    for (std::uint32_t i = 0; i < 6; ++i)
        EXPECT_TRUE(NearXform(source->m_X[i], destination->m_X[i], 0.0f)) << i;
    // And back: six into ten leaves the last four alone.
    SkeletonPose* back = Create(ten);
    CopySkeletonPose(*destination, *back);
    EXPECT_TRUE(NearXform(source->m_X[5], back->m_X[5], 0.0f));
    EXPECT_TRUE(NearXform(xform(), back->m_X[6], 0.0f));
}

// A rig node the avatar lacks maps to -1; scattering it used to write one
// transform before the destination array.
TEST_F(SkeletonPoseTest, ScatterSkipsNodesTheMapDoesNotHave)
{
    SkeletonPose* source = Create(m_Chain);
    for (std::uint32_t i = 0; i < 4; ++i)
        source->m_X[i] = MakeXform(static_cast<float>(i + 1));
    // The destination's four transforms sit between two guards, so a write
    // outside them shows without a sanitizer.
    xform storage[6];
    SkeletonPose destination;
    destination.m_Count = 4;
    destination.m_X.Set(storage + 1);
    const std::int32_t map[] = {3, -1, 0, -1};
    ScatterSkeletonPose(*source, destination, 4, map);
    EXPECT_TRUE(NearXform(source->m_X[0], storage[4], 0.0f));
    EXPECT_TRUE(NearXform(source->m_X[2], storage[1], 0.0f));
    for (int untouched : {0, 2, 3, 5})
        EXPECT_TRUE(NearXform(xform(), storage[untouched], 0.0f)) << untouched;
}

TEST(SkeletonNodeMap, FindBuildAndInvert)
{
    // IDs 7 and 9 each held twice: the lower node wins the lookup.
    TestSkeleton a{{-1, 0, 0, 1, 1}, {5, 7, 9, 7, 42}};
    TestSkeleton b{{-1, 0, 1, 2}, {9, 5, 9, 7}};
    EXPECT_EQ(1, FindSkeletonNode(a.Get(), 7));
    EXPECT_EQ(0, FindSkeletonNode(b.Get(), 9));
    EXPECT_EQ(-1, FindSkeletonNode(a.Get(), 8));

    std::int32_t map[5];
    BuildSkeletonNodeMap(map, a.Get(), b.Get());
    EXPECT_EQ((std::vector<std::int32_t>{1, 3, 0, 3, -1}), std::vector<std::int32_t>(map, map + 5));

    // Node 3 of b is named by a's 1 and 3: the later source is kept.
    std::int32_t inverse[4];
    InvertSkeletonNodeMap(inverse, map, 5, 4);
    EXPECT_EQ((std::vector<std::int32_t>{2, 0, -1, 3}),
              std::vector<std::int32_t>(inverse, inverse + 4));
}

TEST_F(SkeletonPoseTest, LocalToGlobalAndBackAlongChains)
{
    SkeletonPose* local = Create(m_Chain);
    SkeletonPose* global = Create(m_Chain);
    SkeletonPose* whole = Create(m_Chain);
    for (std::uint32_t i = 0; i < 4; ++i)
        local->m_X[i] = MakeXform(static_cast<float>(i) * 0.7f);
    SkeletonPoseLocalToGlobal(m_Chain.Get(), *local, *whole);
    EXPECT_TRUE(NearXform(local->m_X[0], whole->m_X[0], 0.0f)) << "the root is copied";

    // The chain from the root reproduces the whole-pose pass.
    NodeLocalToGlobal(m_Chain.Get(), *local, *global, 3, 0);
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(NearXform(whole->m_X[i], global->m_X[i], 1e-6f)) << i;

    // node == stop node: exactly that node, from its parent's global as it
    // stands (here a stale one), nothing above or below.
    CopySkeletonPose(*whole, *global);
    global->m_X[1] = MakeXform(9.0f);
    global->m_X[3] = MakeXform(8.0f);
    NodeLocalToGlobal(m_Chain.Get(), *local, *global, 2, 2);
    EXPECT_TRUE(NearXform(XformMultiply(MakeXform(9.0f), local->m_X[2]), global->m_X[2], 1e-6f));
    EXPECT_TRUE(NearXform(MakeXform(9.0f), global->m_X[1], 0.0f));
    EXPECT_TRUE(NearXform(MakeXform(8.0f), global->m_X[3], 0.0f));

    // Back to local up to node 1, then forward again: the globals return.
    SkeletonPose* recovered = Create(m_Chain);
    CopySkeletonPose(*local, *recovered);
    recovered->m_X[1] = recovered->m_X[2] = recovered->m_X[3] = xform();
    NodeGlobalToLocal(m_Chain.Get(), *whole, *recovered, 3, 1);
    for (std::uint32_t i = 1; i < 4; ++i)
        EXPECT_TRUE(NearXform(local->m_X[i], recovered->m_X[i], 1e-5f)) << i;
    CopySkeletonPose(*whole, *global);
    global->m_X[2] = global->m_X[3] = xform();
    NodeLocalToGlobal(m_Chain.Get(), *recovered, *global, 3, 1);
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(NearXform(whole->m_X[i], global->m_X[i], 1e-5f)) << i;

    // Rotation forms touch rotations only.
    SkeletonPose* rotations = Create(m_Chain);
    NodeLocalToGlobalRotation(m_Chain.Get(), *local, *rotations, 3, 0);
    for (std::uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(Near4(whole->m_X[i].q, rotations->m_X[i].q, 1e-6f)) << i;
        EXPECT_TRUE(Near4(float4(0, 0, 0, 0), rotations->m_X[i].t, 0.0f));
    }
    SkeletonPose* localRotations = Create(m_Chain);
    NodeGlobalToLocalRotation(m_Chain.Get(), *whole, *localRotations, 3, 0);
    for (std::uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(Near4(local->m_X[i].q, localRotations->m_X[i].q, 1e-5f)) << i;
        EXPECT_TRUE(Near4(float4(1, 1, 1, 1), localRotations->m_X[i].s, 0.0f));
    }
}

TEST(SkeletonPoseMath, ZeroParentScaleFollowsTheReciprocalRuleWithoutCrashing)
{
    xform parent;
    parent.s = float4(0.0f, 1.0f, 1.0f, 1.0f);
    const xform child = MakeXform(1.0f);
    const xform local = XformInverseMultiply(parent, child);
    EXPECT_FALSE(std::isfinite(local.s.x));
    EXPECT_FLOAT_EQ(child.s.y, local.s.y);
}

// Composition and its inverse against an independent library: T R S
// matrices, whose product keeps the shear a non-uniform parent scale gives,
// agree on every point when the child has no rotation under that scale, so
// the oracle checks rotation-free children against matrices and rotated
// ones with uniform parent scale.
TEST(SkeletonPoseMath, CompositionAndInverseAgreeWithGlm)
{
    const auto toMatrix = [](const xform& x)
    {
        return glm::translate(glm::vec3(x.t.x, x.t.y, x.t.z)) *
               glm::mat4_cast(glm::quat(x.q.w, x.q.x, x.q.y, x.q.z)) *
               glm::scale(glm::vec3(x.s.x, x.s.y, x.s.z));
    };
    for (int k = 0; k < 6; ++k)
    {
        xform parent = MakeXform(static_cast<float>(k));
        xform child = MakeXform(static_cast<float>(k) * 0.5f + 0.2f);
        const float uniform = 0.5f + 0.3f * static_cast<float>(k);
        parent.s = float4(uniform, uniform, uniform, 1.0f);
        const xform composed = XformMultiply(parent, child);
        const glm::mat4 expected = toMatrix(parent) * toMatrix(child);
        const glm::mat4 actual = toMatrix(composed);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                EXPECT_NEAR(expected[c][r], actual[c][r], 1e-5f) << k;

        // Non-uniform parent scale, rotation-free child: still exact.
        xform skewParent = MakeXform(static_cast<float>(k));
        xform plainChild = child;
        plainChild.q = float4(0, 0, 0, 1);
        const glm::mat4 product = toMatrix(skewParent) * toMatrix(plainChild);
        const glm::mat4 ours = toMatrix(XformMultiply(skewParent, plainChild));
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                EXPECT_NEAR(product[c][r], ours[c][r], 1e-5f) << k;

        // The inverse step is glm's inverse(parent) * global.
        const glm::mat4 relative = glm::inverse(toMatrix(parent)) * toMatrix(composed);
        const xform local = XformInverseMultiply(parent, composed);
        const glm::mat4 back = toMatrix(local);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                EXPECT_NEAR(relative[c][r], back[c][r], 1e-5f) << k;
        EXPECT_TRUE(NearXform(child, local, 1e-5f));
    }
}
