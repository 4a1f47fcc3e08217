/*
 * Checks the copying of node transforms between a skeleton pose and a flat value array, for whole
 * poses and for chains of nodes. The fixture gives the defaults, the pose and the array elements
 * different markers, so a result shows which source it came from or that nothing was written.
 * Later calls in a test work on the pose and values left by earlier ones, so their order matters.
 * Comparisons use a tolerance of zero because a transfer copies components without arithmetic.
 */
#include "Runtime/Animation/Kinevra/SkeletonValueTransfer.h"

#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "tests/Runtime/Animation/Kinevra/PoseTestSupport.h"
#include "tests/Runtime/Animation/Kinevra/ValueArrayTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Four nodes, 3 under 2 under 1 under 0, and a value array of four
// positions, rotations and scales whose element e holds marker e + 1.
class TransformTransferTest : public ::testing::Test
{
protected:
    TransformTransferTest()
    {
        for (std::uint32_t e = 0; e < 4; ++e)
        {
            const float k = static_cast<float>(e + 1);
            m_Values.values->m_PositionValues[e] = float4(k, 0, 0, 0);
            m_Values.values->m_QuaternionValues[e] = float4(0, k, 0, 1);
            m_Values.values->m_ScaleValues[e] = float4(0, 0, k, 1);
        }
        for (std::uint32_t i = 0; i < 4; ++i)
        {
            // Defaults are negative, array elements run from 1 to 4 and the pose holds 100, so a
            // position from one source cannot pass for another's.
            const float k = -static_cast<float>(i + 1);
            m_Defaults->m_X[i].t = float4(k, k, k, 0);
            m_Pose->m_X[i].t = float4(100, 100, 100, 0);
        }
    }
    ~TransformTransferTest() override
    {
        // The poses are raw pointers and must be freed in this body. Members are destroyed after
        // it, m_Allocator last because it is declared first, and its destructor expects no live
        // blocks.
        DestroySkeletonPose(m_Pose, m_Allocator);
        DestroySkeletonPose(m_Defaults, m_Allocator);
    }

    CountingAnimationAllocator m_Allocator;
    TestSkeleton m_Skeleton{{-1, 0, 1, 2}};
    ValueSet m_Values{m_Allocator,
                      {kValueKindPosition, kValueKindPosition, kValueKindPosition,
                       kValueKindPosition, kValueKindQuaternion, kValueKindQuaternion,
                       kValueKindQuaternion, kValueKindQuaternion, kValueKindScale, kValueKindScale,
                       kValueKindScale, kValueKindScale}};
    SkeletonPose* m_Defaults = CreateSkeletonPose(m_Skeleton.Get(), m_Allocator);
    SkeletonPose* m_Pose = CreateSkeletonPose(m_Skeleton.Get(), m_Allocator);
    // Node i bound to element 3 - i, node 2 only by rotation, node 1 not at
    // all.
    TransformBinding m_Bindings[4] = {{3, 3, 3}, {-1, -1, -1}, {-1, 1, -1}, {0, 0, 0}};
};
} // namespace

TEST_F(TransformTransferTest, WholePoseFromValuesWithDefaultsAndSkips)
{
    // The 5 makes the transfer skip node 3, while -1 lets a node be written. Together with
    // firstNode 1 this leaves nodes 1 and 2 to write.
    const std::int32_t humanNodeMap[] = {-1, -1, -1, 5};
    ValuesToSkeletonPose(m_Skeleton.Get(), *m_Defaults, *m_Values.values, m_Bindings, *m_Pose,
                         humanNodeMap, 1);
    EXPECT_TRUE(Near4(float4(100, 100, 100, 0), m_Pose->m_X[0].t, 0.0f)) << "before firstNode";
    EXPECT_TRUE(NearXform(m_Defaults->m_X[1], m_Pose->m_X[1], 0.0f)) << "all three unbound";
    EXPECT_TRUE(Near4(m_Defaults->m_X[2].t, m_Pose->m_X[2].t, 0.0f));
    // Node 2's rotation is bound to element 1, which holds marker 2. Its position and scale are
    // unbound, so the defaults supply them.
    EXPECT_TRUE(Near4(float4(0, 2, 0, 1), m_Pose->m_X[2].q, 0.0f)) << "copied, not normalised";
    EXPECT_TRUE(Near4(float4(100, 100, 100, 0), m_Pose->m_X[3].t, 0.0f))
        << "a rig node keeps its pose";

    ValuesToSkeletonPose(m_Skeleton.Get(), *m_Defaults, *m_Values.values, m_Bindings, *m_Pose,
                         nullptr, 0);
    // Without a map node 3 is written as well. Node 0 reads element 3 with marker 4, and node 3
    // reads element 0 with marker 1.
    EXPECT_TRUE(Near4(float4(4, 0, 0, 0), m_Pose->m_X[0].t, 0.0f));
    EXPECT_TRUE(Near4(float4(0, 0, 1, 1), m_Pose->m_X[3].s, 0.0f));

    // firstNode at the count writes nothing.
    m_Pose->m_X[3].t = float4(7, 7, 7, 0);
    ValuesToSkeletonPose(m_Skeleton.Get(), *m_Defaults, *m_Values.values, m_Bindings, *m_Pose,
                         nullptr, 4);
    EXPECT_TRUE(Near4(float4(7, 7, 7, 0), m_Pose->m_X[3].t, 0.0f));
}

TEST_F(TransformTransferTest, WholePoseToValuesWritesBoundComponentsOnly)
{
    // The node index in x identifies which node wrote an element.
    for (std::uint32_t i = 0; i < 4; ++i)
        m_Pose->m_X[i].q = float4(static_cast<float>(i), 0, 0, 9);
    SkeletonPoseToValues(m_Skeleton.Get(), *m_Pose, m_Bindings, *m_Values.values);
    const ValueArray& values = *m_Values.values;
    EXPECT_TRUE(Near4(float4(100, 100, 100, 0), values.m_PositionValues[3], 0.0f));
    EXPECT_TRUE(Near4(float4(0, 0, 0, 9), values.m_QuaternionValues[3], 0.0f));
    EXPECT_TRUE(Near4(float4(2, 0, 0, 9), values.m_QuaternionValues[1], 0.0f));
    EXPECT_TRUE(Near4(float4(3, 0, 0, 9), values.m_QuaternionValues[0], 0.0f));
    // Element 1 is bound only to node 2's rotation, so its position keeps marker 2. No node is
    // bound to element 2, so its scale keeps 3. In this direction no default replaces an unbound
    // component.
    EXPECT_TRUE(Near4(float4(2, 0, 0, 0), values.m_PositionValues[1], 0.0f))
        << "unbound: unchanged";
    EXPECT_TRUE(Near4(float4(0, 0, 3, 1), values.m_ScaleValues[2], 0.0f));
}

TEST_F(TransformTransferTest, ChainsRunParentsFirstBelowTheStopNode)
{
    // The node map sends node n to binding 3 - n.
    const std::int32_t nodeMap[] = {3, 2, 1, 0};
    const TransformBinding bindings[4] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};

    ValuesToSkeletonPoseChain(m_Skeleton.Get(), *m_Defaults, *m_Values.values, bindings, nodeMap,
                              *m_Pose, 2, 2);
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(Near4(float4(100, 100, 100, 0), m_Pose->m_X[i].t, 0.0f)) << "node == stop";

    ValuesToSkeletonPoseChain(m_Skeleton.Get(), *m_Defaults, *m_Values.values, bindings, nodeMap,
                              *m_Pose, 3, 0);
    EXPECT_TRUE(Near4(float4(100, 100, 100, 0), m_Pose->m_X[0].t, 0.0f)) << "the stop node";
    // Node n goes through nodeMap to binding 3 - n, whose element holds marker 4 - n: node 1 gets
    // 3 and node 3 gets 1.
    for (std::int32_t n = 1; n < 4; ++n)
        EXPECT_TRUE(Near4(float4(static_cast<float>(4 - n), 0, 0, 0), m_Pose->m_X[n].t, 0.0f)) << n;

    // Writing back records the order: each node overwrites one shared
    // element, so the last written (node 3) is what remains.
    const TransformBinding shared[4] = {{0, -1, -1}, {0, -1, -1}, {0, -1, -1}, {0, -1, -1}};
    const std::int32_t identity[] = {0, 1, 2, 3};
    for (std::int32_t n = 0; n < 4; ++n)
        m_Pose->m_X[n].t = float4(static_cast<float>(10 + n), 0, 0, 0);
    // Nodes 1, 2 and 3 write 11, 12 and 13 in turn. Walking from node 3 upwards would leave 11
    // instead.
    SkeletonPoseChainToValues(m_Skeleton.Get(), *m_Pose, shared, identity, *m_Values.values, 3, 0);
    EXPECT_TRUE(Near4(float4(13, 0, 0, 0), m_Values.values->m_PositionValues[0], 0.0f));
    SkeletonPoseChainToValues(m_Skeleton.Get(), *m_Pose, shared, identity, *m_Values.values, 1, 0);
    EXPECT_TRUE(Near4(float4(11, 0, 0, 0), m_Values.values->m_PositionValues[0], 0.0f));
    // A stop node off the path runs up to and including the root.
    SkeletonPoseChainToValues(m_Skeleton.Get(), *m_Pose, bindings, identity, *m_Values.values, 1,
                              3);
    // Node 3 is no ancestor of node 1, so the path never meets it: node 0 writes 10 and node 1
    // writes 11.
    EXPECT_TRUE(Near4(float4(10, 0, 0, 0), m_Values.values->m_PositionValues[0], 0.0f));
    EXPECT_TRUE(Near4(float4(11, 0, 0, 0), m_Values.values->m_PositionValues[1], 0.0f));
}
