// Skin matrices from an Animator's global pose through the module's pose
// hook, with the pose handed over by a test query: rows scaled by the bone's
// scale, the root's inverse without its scale, bind poses on the right, the
// identity and one error without a pose, and the request and its mesh
// reference given back.
#include "Runtime/Animation/Legacy/AnimatorSkinMatrices.h"

#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Animation/Legacy/AnimationModule.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"
#include "Runtime/Meshes/Skinning/SkinningHooks.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Runtime/Core/Scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace
{
// Three nodes: the root, a bone and a second bone; the test sets their
// global transforms.
struct TestPose
{
    // The pose refers to the nodes array beside it, so a test that assigns nodes[i] changes what
    // the hook reads without another call.
    TestPose()
    {
        pose.m_Count = 3;
        pose.m_X.Set(nodes);
    }
    xform nodes[3];
    SkeletonPose pose;
};
// Null stands for an animator without a pose. SetUp points it at the fixture's own pose, and
// TearDown clears it before that pose goes away.
TestPose* s_Pose = nullptr;

// Answers the pose query with the same pose whichever animator asks. The temporary is set to null
// because the pose belongs to the fixture and the caller has nothing to give back.
SkeletonPose* TestGlobalPose(Object&, SkeletonPose*& temporary)
{
    temporary = nullptr;
    return s_Pose != nullptr ? &s_Pose->pose : nullptr;
}

// Quaternion (x, y, z, w) for a turn about an axis, which must have unit length. Degrees times pi
// / 360 is half the angle in radians: 90 degrees about z gives about (0, 0, 0.7071, 0.7071).
float4 AxisAngle(float x, float y, float z, float degrees)
{
    const float half = degrees * 3.14159265358979f / 360.0f;
    return float4(x * std::sin(half), y * std::sin(half), z * std::sin(half), std::cos(half));
}

class AnimatorSkinMatricesTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // Only the pose query is filled in. The module test at the end relies on the others
        // keeping their defaults, since it expects a bone binding without a mapping query to fail.
        AnimatorQueries queries;
        queries.globalSkeletonPose = &TestGlobalPose;
        SetAnimatorQueries(queries);
        s_Pose = &m_Pose;
        m_Animator = &MakeGameObject("animator");
    }
    void TearDown() override
    {
        // The query and s_Pose outlive a single test, so both are reset here while the scene still
        // exists.
        s_Pose = nullptr;
        SetAnimatorQueries(AnimatorQueries());
        SceneTest::TearDown();
    }

    // One request over bones 1 and 2 relative to node 0, as the renderer
    // makes it; the hook owns it.
    void Run(Matrix4x4f* out, std::int32_t count, SharedMeshData* meshData)
    {
        // The hook frees the request, so it must come from the engine's allocator under the job
        // label and be built in place; a request on the stack or from plain new would not match
        // that release.
        void* block = MemoryAllocate(sizeof(SkeletonPoseJob), kMemTempJobAlloc, 16, "", __LINE__);
        auto* job = new (block) SkeletonPoseJob();
        job->animator = m_Animator;
        // Points at the fixture's array and not at a local, so the indices are still there for as
        // long as the hook may read them.
        job->skeletonIndices = m_Bones;
        job->rootSkeletonIndex = 0;
        // May be less than the number of indices, 0 or negative; the tests use all of these.
        job->boneCount = count;
        job->meshData = meshData;
        job->output = out;
        ComputeAnimatorSkinMatrices(job);
    }
    // Compares the upper three rows within 1e-5 and leaves the fourth row to the caller. The array
    // reference fixes the 3 by 4 shape at compile time.
    static void ExpectRows(const Matrix4x4f& m, const float (&rows)[3][4], const char* what)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(rows[r][c], m.Get(r, c), 1e-5f)
                    << what << " row " << r << " column " << c;
    }

    TestPose m_Pose;
    const std::uint16_t m_Bones[2] = {1, 2};
    Object* m_Animator = nullptr;
};
} // namespace

// The expected rows are the bone's matrix after the inverse of the root's rotation and
// translation. A quarter turn about z has the rows (0, -1, 0) and (1, 0, 0); scaling the rows by 2
// and 3 gives (0, -2, 0) and (3, 0, 0), while scaling the columns would give (0, -3, 0) and (2, 0,
// 0).
TEST_F(AnimatorSkinMatricesTest, BoneRowsAreScaledAndExpressedRelativeToTheRoot)
{
    const struct
    {
        const char* what;
        // The last two cases give the root a scale other than 1, which must not show in the
        // result. In the last one the offset (0, 1, 0) from root to bone, turned back by 90
        // degrees, becomes (1, 0, 0).
        xform root;
        xform bone;
        float rows[3][4];
    } cases[] = {
        {"root at the origin, bone at (1, 2, 3) with scale 2",
         xform{},
         xform{float4(1, 2, 3, 0), float4(0, 0, 0, 1), float4(2, 2, 2, 1)},
         {{2, 0, 0, 1}, {0, 2, 0, 2}, {0, 0, 2, 3}}},
        {"a rotated bone with a non-uniform scale: the rows are scaled, not the columns",
         xform{},
         xform{float4(0, 0, 0, 0), AxisAngle(0, 0, 1, 90), float4(2, 3, 4, 1)},
         {{0, -2, 0, 0}, {3, 0, 0, 0}, {0, 0, 4, 0}}},
        {"a bone where the rotated, moved and scaled root is comes out as the identity",
         xform{float4(1, 2, 0, 0), AxisAngle(0, 0, 1, 90), float4(5, 6, 7, 1)},
         xform{float4(1, 2, 0, 0), AxisAngle(0, 0, 1, 90), float4(1, 1, 1, 1)},
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}},
        {"the root's inverse rotation applies to the bone's offset",
         xform{float4(1, 0, 0, 0), AxisAngle(0, 0, 1, 90), float4(3, 3, 3, 1)},
         xform{float4(1, 1, 0, 0), float4(0, 0, 0, 1), float4(1, 1, 1, 1)},
         {{0, 1, 0, 1}, {-1, 0, 0, 0}, {0, 0, 1, 0}}},
    };
    LogTypeCapture log;
    for (const auto& c : cases)
    {
        m_Pose.nodes[0] = c.root;
        m_Pose.nodes[1] = c.bone;
        Matrix4x4f out[1];
        Run(out, 1, nullptr);
        ExpectRows(out[0], c.rows, c.what);
        // The translations carry w = 0, so even the corner element (3, 3) is 0 here and not the
        // usual 1.
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(0.0f, out[0].Get(3, column))
                << c.what << ": the fourth row of w = 0 translations";
    }
    EXPECT_TRUE(log.Messages().empty());
}

// The bind pose moves by 1 along z before the bone applies. Under the first bone's scale of 2 and
// offset of 3 this gives 2 * 1 + 3 = 5; the second bone only turns about z, so its 1 stays 1.
TEST_F(AnimatorSkinMatricesTest, TheBindPosesMultiplyOnTheRightAndTheMeshReferenceIsReleased)
{
    m_Pose.nodes[1] = xform{float4(1, 2, 3, 0), float4(0, 0, 0, 1), float4(2, 2, 2, 1)};
    m_Pose.nodes[2] = xform{float4(0, 0, 0, 0), AxisAngle(0, 0, 1, 90), float4(1, 1, 1, 1)};
    SharedMeshData* mesh = SharedMeshData::Create(kMemGeometry);
    Matrix4x4f bind;
    bind.SetIdentity();
    bind.Get(2, 3) = 1.0f;
    mesh->bindPose.push_back(bind);
    mesh->bindPose.push_back(bind);
    // Create gives the test one reference and this adds the one that the request hands to the
    // hook. A count of 1 afterwards shows that the hook released exactly its own.
    mesh->AddRef();
    Matrix4x4f out[2];
    Run(out, 2, mesh);
    EXPECT_EQ(1, mesh->GetRefCount()) << "the request's reference was released";
    ExpectRows(out[0], {{2, 0, 0, 1}, {0, 2, 0, 2}, {0, 0, 2, 5}}, "bone x bind");
    ExpectRows(out[1], {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 1}}, "second bone x bind");
    mesh->Release(kMemVertexData);
}

TEST_F(AnimatorSkinMatricesTest, WithoutAPoseEveryMatrixIsTheIdentityWithOneErrorPerRequest)
{
    s_Pose = nullptr;
    LogTypeCapture log;
    for (int request = 0; request < 2; ++request)
    {
        Matrix4x4f out[2];
        // Spoils the matrices first, so that the identity found later must have been written by
        // the hook.
        out[0].Get(0, 3) = 9.0f;
        out[1].Get(1, 1) = 9.0f;
        Run(out, 2, nullptr);
        EXPECT_TRUE(out[0].IsIdentity(0.0f));
        EXPECT_TRUE(out[1].IsIdentity(0.0f));
    }
    // Two requests of two bones each leave two messages, not four: the error belongs to the
    // request and not to the matrix. The assertion is fatal because the next line indexes the
    // list.
    ASSERT_EQ(2u, log.Messages().size());
    EXPECT_EQ("no animated pose. thread failure.", log.Messages()[0]);
}

// A count of 0 and a negative count both leave the output alone. The first request also carries a
// mesh, whose reference has to be released although no matrix is computed.
TEST_F(AnimatorSkinMatricesTest, NoBonesWriteNothingAndTheRequestIsStillFreed)
{
    SharedMeshData* mesh = SharedMeshData::Create(kMemGeometry);
    mesh->AddRef();
    Matrix4x4f untouched[1];
    untouched[0].Get(0, 0) = 7.0f;
    Run(untouched, 0, mesh);
    Run(untouched, -1, nullptr);
    EXPECT_EQ(7.0f, untouched[0].Get(0, 0));
    EXPECT_EQ(1, mesh->GetRefCount());
    mesh->Release(kMemVertexData);
}

// The module installs the hook and its bone binding with itself and takes
// both away again.
TEST_F(AnimatorSkinMatricesTest, TheModuleInstallsTheHookAndTheBoneBindingWhileRegistered)
{
    // No hook is installed while the fixture runs, which is why Run calls the function directly.
    ASSERT_EQ(nullptr, GetSkeletonPoseHook());
    AnimationModuleRegister();
    EXPECT_EQ(&ComputeAnimatorSkinMatrices, GetSkeletonPoseHook());
    const SkinningAnimationInterface* animation = GetSkinningAnimationInterface();
    ASSERT_NE(nullptr, animation);
    std::uint16_t index = 9;
    const std::uint32_t hash = 5;
    EXPECT_FALSE(animation->bindBones(m_Animator, &hash, 1, &index))
        << "no mapping query: no binding";
    EXPECT_EQ(nullptr, animation->animatorFence(m_Animator));
    AnimationModuleUnregister();
    EXPECT_EQ(nullptr, GetSkeletonPoseHook());
    EXPECT_EQ(nullptr, GetSkinningAnimationInterface());
}
