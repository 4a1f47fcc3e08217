// A skinned renderer's work: records, bone matrices, the animator binding,
// weights, and both passes through the device's skinning jobs.
#include "Runtime/Meshes/Skinning/SkinnedMeshRenderer.h"

#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"
#include "Runtime/Meshes/Skinning/SkinningHooks.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "tests/Runtime/Meshes/Mesh/MeshChannelMasks.h"
#include "tests/Runtime/Meshes/Skinning/SkinningTestSupport.h"
#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const std::vector<Vector3f> kFourPositions = {Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f),
                                              Vector3f(0.0f, 0.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f)};

// Gives every vertex bones 0 and 1 at 0.25 and 0.75. The two unused slots have weight 0 and name
// bone 0, a valid index.
std::vector<BoneInfluence> TwoBoneInfluences(std::size_t count)
{
    return std::vector<BoneInfluence>(count, BoneInfluence{{0.25f, 0.75f, 0.0f, 0.0f}, {0, 1, 0, 0}});
}

// Adds a standard two-bone renderer and a reference result to the shared skinning fixture.
class SkinnedMeshRendererTest : public SkinningTest
{
protected:
    // Two bones at (1, 0, 0) and (0, 2, 0), positions and normals.
    SkinnedMeshRenderer& TwoBoneRenderer()
    {
        Mesh& mesh = SkinnedMesh(kFourPositions, kVertex | kNormal, TwoBoneInfluences(4), 2);
        return Renderer(mesh, {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 2.0f, 0.0f)});
    }
    // Runs the kernel on the mesh's own stream 0 with the influences the mesh supplies for that
    // bone count, so the reference starts from the same reduced influences as the renderer. The
    // const_cast is there because GetBoneInfluences is called on a non-const mesh.
    std::vector<std::uint8_t> Expected(const Mesh& mesh, const std::vector<Matrix4x4f>& bones, int bonesPerVertex)
    {
        Mesh& writable = const_cast<Mesh&>(mesh);
        const std::vector<std::uint8_t> source = Stream0(mesh);
        return KernelSkin(bones, source, mesh.GetVertexData().GetStream(0).stride, bonesPerVertex,
                          writable.GetBoneInfluences(bonesPerVertex));
    }
};

TEST_F(SkinnedMeshRendererTest, ActiveBlendShapesCountUpToTheLastWeightAboveTheThreshold)
{
    // The count is the index of the last weight above the threshold plus one, so zeros before it
    // are included: a lone 0.5 at index 2 gives 3. A weight of 0.0001 is not above the threshold.
    struct Case
    {
        std::vector<float> weights;
        int active;
    } cases[] = {
        {{0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 3},
        {{0.0001f, 0.0f, 0.00005f}, 0},
        {{}, 0},
        {{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 7.0f}, 1},
    };
    for (const Case& c : cases)
    {
        // Ten channels; the last case has one weight more than channels.
        Mesh& mesh = SkinnedMesh(kFourPositions, kVertex, TwoBoneInfluences(4), 2);
        for (int i = 0; i < 10; ++i)
            AddBlendShape(mesh, {Vector3f(), Vector3f(), Vector3f(), Vector3f()});
        SkinnedMeshRenderer& renderer = Renderer(mesh, {Vector3f(), Vector3f()});
        renderer.SetMesh(&mesh);
        // Stops at the tenth channel, so the eleventh weight of 7 is not set and the last case
        // counts 1.
        for (std::size_t i = 0; i < c.weights.size() && i < 10; ++i)
            renderer.SetShapeWeight(std::uint32_t(i), c.weights[i]);
        CpuSkinningJob* info = renderer.BuildSkinDeformInfo(SkinnedMeshRenderer::kSkinMayUseGPU, nullptr);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(c.active, info->blendShapeCount);
        EXPECT_EQ(c.active > 0, info->blendShapeData != nullptr) << "weights are copied only when active";
        for (int i = 0; i < c.active; ++i)
            EXPECT_EQ(c.weights[std::size_t(i)], info->blendWeights[i]);
        // A record that is built but not handed to a pass has to be freed by the caller.
        FreeSkinDeformInfo(info);
    }
}

// Skinning on the device needs the player setting, transform feedback and a pose buffer. The test
// sets up all three, then shows that a missing request flag or an active shape weight still keeps
// the work on the CPU.
TEST_F(SkinnedMeshRendererTest, ActiveBlendShapesKeepARendererOffTheDevice)
{
    PlayerSettings* settings = NewObjectOfClass<PlayerSettings>(kMemBaseObject, kCreateObjectDefault);
    settings->AllocateInstanceID();
    settings->gpuSkinning = true;
    SetGlobalManager(kManagerPlayerSettings, settings);
    GetDeviceCaps().hasTransformFeedback = true;
    // Room for 32 bones is more than the two the mesh uses.
    struct FakePose : GPUSkinPoseBuffer
    {
        int GetBoneCapacity() const override { return 32; }
    } pose;

    Mesh& mesh = SkinnedMesh(kFourPositions, kVertex | kNormal, TwoBoneInfluences(4), 2);
    AddBlendShape(mesh, {Vector3f(), Vector3f(), Vector3f(), Vector3f()});
    SkinnedMeshRenderer& renderer = Renderer(mesh, {Vector3f(), Vector3f()});
    renderer.SetMesh(&mesh);
    renderer.SetGPUPoseBuffer(&pose);
    EXPECT_TRUE(renderer.CanSkinOnGPU());

    CpuSkinningJob* info = renderer.BuildSkinDeformInfo(SkinnedMeshRenderer::kSkinMayUseGPU, nullptr);
    EXPECT_TRUE(info->onGPU);
    FreeSkinDeformInfo(info);
    info = renderer.BuildSkinDeformInfo(0, nullptr);
    EXPECT_FALSE(info->onGPU) << "the cloth pass never asks for the device";
    FreeSkinDeformInfo(info);

    // One weight above the threshold is enough to turn the device path off, although the caller
    // allows it and CanSkinOnGPU was true before.
    renderer.SetShapeWeight(0, 10.0f);
    info = renderer.BuildSkinDeformInfo(SkinnedMeshRenderer::kSkinMayUseGPU, nullptr);
    EXPECT_FALSE(info->onGPU);
    FreeSkinDeformInfo(info);

    // With the weight back at 0 the same renderer goes through a full pass on the device. No CPU
    // job is scheduled, so its skin fence stays 0.
    renderer.SetShapeWeight(0, 0.0f);
    AddToSkinnedRendererList(renderer);
    UpdateSkinnedRenderers(false, nullptr);
    EXPECT_EQ(std::vector<std::string>{"gpu 4 now"}, m_Device->events);
    EXPECT_EQ(0u, renderer.GetDeviceSkinFence());
    RemoveFromSkinnedRendererList(renderer);

    // The manager slot is cleared before the object is destroyed, so it does not keep pointing at
    // a dead settings object.
    SetGlobalManager(kManagerPlayerSettings, nullptr);
    DestroyObjectNow(settings);
}

// Bind poses alone do not make a mesh skinned by bones. Without influences the record has no
// bones, but blend shapes must still run.
TEST_F(SkinnedMeshRendererTest, BindPosesWithoutInfluencesSkinWithoutBones)
{
    Mesh& mesh = SkinnedMesh(kFourPositions, kVertex, {}, 2);
    AddBlendShape(mesh, {Vector3f(0.0f, 0.0f, 1.0f), Vector3f(), Vector3f(), Vector3f()});
    // Bone 0 sits at x = 5, so any bone that was applied by mistake would shift the x values
    // checked below.
    SkinnedMeshRenderer& renderer = Renderer(mesh, {Vector3f(5.0f, 0.0f, 0.0f), Vector3f()});
    renderer.SetMesh(&mesh);
    CpuSkinningJob* info = renderer.BuildSkinDeformInfo(SkinnedMeshRenderer::kSkinMayUseGPU, nullptr);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(0, info->boneCount);
    EXPECT_EQ(nullptr, info->boneInfluences);
    FreeSkinDeformInfo(info);

    renderer.SetShapeWeight(0, 100.0f);
    AddToSkinnedRendererList(renderer);
    UpdateSkinnedRenderers(false, nullptr);
    // The pass only schedules the job. It has to be completed before the output is read.
    m_Device->CompleteSkinningJob(renderer.GetDeviceSkinFence());
    std::vector<float> out(12);
    std::memcpy(out.data(), OutputOf(renderer).data(), 48);
    EXPECT_EQ((std::vector<float>{0, 1, 1, 1, 0, 0, 0, 0, 1, 2, 2, 2}), out) << "shaped, not moved by bone 0";
    RemoveFromSkinnedRendererList(renderer);
}

TEST_F(SkinnedMeshRendererTest, BadBonesGiveAReportAndNoRecord)
{
    // Influences name bone 2 of 2, or a negative bone.
    for (const std::int32_t bad : {2, -1})
    {
        // Cleared for each index, so that exactly one error is counted per renderer.
        m_Log.Clear();
        std::vector<BoneInfluence> influences = TwoBoneInfluences(4);
        // Changes the second influence of the last vertex, so a check that looked at the first
        // vertex or first slot alone would miss it. With two bones the valid indices are 0 and 1.
        influences[3].boneIndex[1] = bad;
        SkinnedMeshRenderer& renderer = Renderer(SkinnedMesh(kFourPositions, kVertex, influences, 2),
                                                 {Vector3f(), Vector3f()});
        EXPECT_EQ(nullptr, renderer.BuildSkinDeformInfo(SkinnedMeshRenderer::kSkinMayUseGPU, nullptr));
        EXPECT_EQ(1, Errors("Bone influences do not match bones."));
    }

    // More bind poses than bone transforms, or no bone transform left.
    SkinnedMeshRenderer& fewer = Renderer(SkinnedMesh(kFourPositions, kVertex, TwoBoneInfluences(4), 2),
                                          {Vector3f()});
    EXPECT_EQ(nullptr, fewer.BuildSkinDeformInfo(SkinnedMeshRenderer::kSkinMayUseGPU, nullptr));
    SkinnedMeshRenderer& gone = Renderer(SkinnedMesh(kFourPositions, kVertex, TwoBoneInfluences(4), 2), {});
    // The bone count matches the bind poses, but neither id leads to a live transform.
    gone.GetBones().push_back(PPtr<Transform>(InstanceID(987654)));
    gone.GetBones().push_back(PPtr<Transform>(InstanceID(987656)));
    EXPECT_EQ(nullptr, gone.BuildSkinDeformInfo(SkinnedMeshRenderer::kSkinMayUseGPU, nullptr));

    // Neither makes it into a pass.
    AddToSkinnedRendererList(fewer);
    AddToSkinnedRendererList(gone);
    // Both renderers are in the list, yet the pass must leave them out of its result and send
    // nothing to the device.
    dynamic_array<SkinnedMeshRenderer*> skinned;
    UpdateSkinnedRenderers(false, &skinned);
    EXPECT_TRUE(skinned.empty());
    EXPECT_TRUE(m_Device->events.empty());
    RemoveFromSkinnedRendererList(fewer);
    RemoveFromSkinnedRendererList(gone);
}

TEST_F(SkinnedMeshRendererTest, SetShapeWeightGrowsTheWeightsToTheChannelCount)
{
    Mesh& mesh = SkinnedMesh(kFourPositions, kVertex, {}, 0);
    for (int i = 0; i < 5; ++i)
        AddBlendShape(mesh, {Vector3f()});
    SkinnedMeshRenderer& renderer = Renderer(mesh, {});
    renderer.SetMesh(&mesh);
    // Setting channel 3 grows the list to all five channels, not just to four, and the new entries
    // are 0.
    renderer.SetShapeWeight(3, 0.5f);
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f, 0.5f, 0.0f}),
              std::vector<float>(renderer.GetShapeWeights().begin(), renderer.GetShapeWeights().end()));
    // Index 5 is one past the last channel: it is reported, and the list keeps its size.
    renderer.SetShapeWeight(5, 1.0f);
    EXPECT_EQ(1, Errors("Array index (5) is out of bounds (size=5)"));
    EXPECT_EQ(5u, renderer.GetShapeWeights().size());
}

TEST_F(SkinnedMeshRendererTest, SkinMatricesAreRootTimesBoneTimesBindPose)
{
    SkinnedMeshRenderer& renderer = TwoBoneRenderer();
    Mesh& mesh = *renderer.GetMesh();
    // Bone 1 gets a bind pose that moves z by -1. With the root at x = 10, bone 0 ends at 10 + 1 =
    // 11, and bone 1 at (10, 2, -1), which combines root, bone and bind pose.
    mesh.GetWritableMeshData().bindPose[1] = Translation(Vector3f(0.0f, 0.0f, -1.0f));
    Matrix4x4f matrices[2];
    ASSERT_TRUE(renderer.ComputeSkinMatrices(Translation(Vector3f(10.0f, 0.0f, 0.0f)), matrices, 2));
    EXPECT_FLOAT_EQ(11.0f, matrices[0][12]);
    EXPECT_FLOAT_EQ(10.0f, matrices[1][12]);
    EXPECT_FLOAT_EQ(2.0f, matrices[1][13]);
    EXPECT_FLOAT_EQ(-1.0f, matrices[1][14]);
    // Asking for three matrices from two transforms fails, and so does asking for none.
    EXPECT_FALSE(renderer.CollectBoneMatrices(matrices, 3)) << "more bones than transforms";
    EXPECT_FALSE(renderer.CollectBoneMatrices(matrices, 0));
}

// Builds nine renderers, three bone counts by three vertex layouts, and skins them in one pass.
// The reference results are computed up front and stored in the same order as the renderers.
TEST_F(SkinnedMeshRendererTest, TheRenderingPassSkinsThroughTheDeviceJobsAsTheKernelsDo)
{
    std::vector<SkinnedMeshRenderer*> renderers;
    std::vector<std::vector<std::uint8_t>> expected;
    for (const int bonesPerVertex : {1, 2, 4})
    {
        for (const std::uint32_t channels : {kVertex, kVertex | kNormal, kVertex | kNormal | kTangent})
        {
            std::vector<BoneInfluence> influences;
            for (std::size_t v = 0; v < kFourPositions.size(); ++v)
                influences.push_back({{0.1f, 0.2f, 0.3f, 0.4f}, {int(v % 4), 1, 2, 3}});
            Mesh& mesh = SkinnedMesh(kFourPositions, channels, influences, 4);
            const std::vector<Vector3f> offsets = {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 2.0f, 0.0f),
                                                   Vector3f(0.0f, 0.0f, 3.0f), Vector3f(-1.0f, -1.0f, 0.5f)};
            SkinnedMeshRenderer& renderer = Renderer(mesh, offsets);
            // The quality setting limits the bones per vertex. The mesh holds four influences per
            // vertex, so 1 and 2 also exercise the reduced influences.
            renderer.SetQuality(std::uint32_t(bonesPerVertex));
            AddToSkinnedRendererList(renderer);
            renderers.push_back(&renderer);
            std::vector<Matrix4x4f> bones;
            for (const Vector3f& offset : offsets)
                bones.push_back(Translation(offset));
            expected.push_back(Expected(mesh, bones, bonesPerVertex));
        }
    }
    dynamic_array<SkinnedMeshRenderer*> skinned;
    UpdateSkinnedRenderers(false, &skinned);
    // The sizes must match before the loop indexes both lists. The pass is expected to report
    // renderers in the order they were added.
    ASSERT_EQ(renderers.size(), skinned.size());
    for (std::size_t i = 0; i < renderers.size(); ++i)
    {
        EXPECT_EQ(renderers[i], skinned[i]);
        // A fence other than 0 shows that a device job was scheduled for this renderer.
        EXPECT_NE(0u, renderers[i]->GetDeviceSkinFence());
        m_Device->CompleteSkinningJob(renderers[i]->GetDeviceSkinFence());
        ExpectFloatsNear(expected[i], OutputOf(*renderers[i]), 1e-5f);
    }
    for (SkinnedMeshRenderer* renderer : renderers)
        RemoveFromSkinnedRendererList(*renderer);
}

// Both frames belong to one renderer, so the event log must show the first job being completed
// before the second is scheduled.
TEST_F(SkinnedMeshRendererTest, ASecondFrameCompletesTheFirstFramesJobBeforeSubmitting)
{
    SkinnedMeshRenderer& renderer = TwoBoneRenderer();
    AddToSkinnedRendererList(renderer);
    UpdateSkinnedRenderers(false, nullptr);
    const std::uint32_t first = renderer.GetDeviceSkinFence();
    UpdateSkinnedRenderers(false, nullptr);
    const std::uint32_t second = renderer.GetDeviceSkinFence();
    EXPECT_NE(first, second);
    EXPECT_EQ((std::vector<std::string>{"schedule " + std::to_string(first), "complete " + std::to_string(first),
                                        "schedule " + std::to_string(second)}),
              m_Device->events);
    RemoveFromSkinnedRendererList(renderer);
}

TEST_F(SkinnedMeshRendererTest, TwentyFourRecordsStayOnTheStackAndTwentyFiveGoToTheHeap)
{
    // The array picks its storage by count, and 24 is the largest that stays on the stack. The
    // loop then runs a real pass on either side of that limit.
    EXPECT_FALSE(SkinJobRecordArray(24).IsOnHeap());
    EXPECT_TRUE(SkinJobRecordArray(25).IsOnHeap());
    for (const int count : {24, 25})
    {
        std::vector<SkinnedMeshRenderer*> renderers;
        for (int i = 0; i < count; ++i)
        {
            SkinnedMeshRenderer& renderer = TwoBoneRenderer();
            AddToSkinnedRendererList(renderer);
            renderers.push_back(&renderer);
        }
        UpdateSkinnedRenderers(false, nullptr);
        // The renderers are identical, so one reference serves the whole round.
        const std::vector<std::uint8_t> expected =
            Expected(*renderers[0]->GetMesh(),
                     {Translation(Vector3f(1.0f, 0.0f, 0.0f)), Translation(Vector3f(0.0f, 2.0f, 0.0f))}, 4);
        for (SkinnedMeshRenderer* renderer : renderers)
        {
            m_Device->CompleteSkinningJob(renderer->GetDeviceSkinFence());
            ExpectFloatsNear(expected, OutputOf(*renderer), 1e-5f);
            // Removing the renderers empties the list again. Otherwise the second round would have
            // 49 records instead of 25.
            RemoveFromSkinnedRendererList(*renderer);
        }
    }
}

TEST_F(SkinnedMeshRendererTest, AnAnimatorOnTheRenderersOwnObjectGivesRootZeroWithoutHashing)
{
    Orvix::GameObject& owner = MakeGameObject("body");
    FakeAnimator& animator = AddComponent<FakeAnimator>(owner);
    // A node's position in this list is its skeleton index, so the bone hashes {333, 222} resolve
    // to {2, 1}.
    animator.nodeHashes = {111, 222, 333};
    Mesh& mesh = SkinnedMesh(kFourPositions, kVertex, TwoBoneInfluences(4), 2);
    const std::uint32_t boneHashes[] = {333, 222};
    mesh.SetBoneNameHashes(boneHashes, 2);
    SkinnedMeshRenderer& renderer = RendererOn(owner, mesh);
    renderer.BindToAnimator();
    EXPECT_EQ(&animator, renderer.GetAnimator());
    EXPECT_EQ(0, renderer.GetRootSkeletonIndex());
    ASSERT_EQ(1u, BindingCalls().size()) << "only the bones are bound";
    EXPECT_EQ((std::vector<std::uint32_t>{333, 222}), BindingCalls()[0]);
    EXPECT_EQ((std::vector<std::uint16_t>{2, 1}),
              std::vector<std::uint16_t>(renderer.GetSkeletonIndices().begin(), renderer.GetSkeletonIndices().end()));

    // The animator going away drops the binding.
    animator.InvokeEvent(kObjectEventAnimator);
    EXPECT_EQ(nullptr, renderer.GetAnimator());
    EXPECT_TRUE(renderer.GetSkeletonIndices().empty());

    // So does destroying it: nothing is left pointing at it.
    renderer.BindToAnimator();
    ASSERT_EQ(&animator, renderer.GetAnimator());
    DestroyObjectNow(&animator);
    EXPECT_EQ(nullptr, renderer.GetAnimator());
    EXPECT_TRUE(renderer.GetSkeletonIndices().empty());
}

TEST_F(SkinnedMeshRendererTest, TheRootPathBelowTheAnimatorIsHashedWithCrc32)
{
    // The path that is hashed starts below the animator's object, so it is child/grandchild
    // without top.
    Orvix::GameObject& top = MakeGameObject("top");
    FakeAnimator& animator = AddComponent<FakeAnimator>(top);
    Orvix::GameObject& child = MakeGameObject("child", top.GetTransform());
    Orvix::GameObject& grandchild = MakeGameObject("grandchild", child.GetTransform());
    const char path[] = "child/grandchild";
    // The hash covers the characters without the terminating zero, hence sizeof(path) - 1. The
    // inner call with Z_NULL returns zlib's starting value.
    const auto pathHash =
        std::uint32_t(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(path), uInt(sizeof(path) - 1)));
    animator.nodeHashes = {7, pathHash, 8};
    Mesh& mesh = SkinnedMesh(kFourPositions, kVertex, TwoBoneInfluences(4), 2);
    const std::uint32_t boneHashes[] = {8, 7};
    mesh.SetBoneNameHashes(boneHashes, 2);
    SkinnedMeshRenderer& renderer = RendererOn(grandchild, mesh);
    renderer.BindToAnimator();
    // One bind makes two lookups here, the root first and then the bones. The root hash is at
    // position 1 of the node list.
    ASSERT_EQ(2u, BindingCalls().size());
    EXPECT_EQ(std::vector<std::uint32_t>{pathHash}, BindingCalls()[0]);
    EXPECT_EQ(1, renderer.GetRootSkeletonIndex());

    // A stored root hash is used as it is.
    mesh.SetRootBoneNameHash(8);
    renderer.BindToAnimator();
    // Calls 0 and 1 came from the first bind, so call 2 is the root lookup of the second. Hash 8
    // sits at node 2.
    EXPECT_EQ(std::vector<std::uint32_t>{8}, BindingCalls()[2]);
    EXPECT_EQ(2, renderer.GetRootSkeletonIndex());

    // An unknown bone leaves the renderer unbound.
    const std::uint32_t unknown[] = {8, 99};
    // Hash 99 matches no node. One unresolved bone is enough to leave the index list empty, even
    // though 8 is known.
    mesh.SetBoneNameHashes(unknown, 2);
    renderer.BindToAnimator();
    EXPECT_TRUE(renderer.GetSkeletonIndices().empty());
}

TEST_F(SkinnedMeshRendererTest, BoneHashesThatDoNotMatchTheBindPosesAreReported)
{
    Orvix::GameObject& owner = MakeGameObject("body");
    AddComponent<FakeAnimator>(owner);
    Mesh& mesh = SkinnedMesh(kFourPositions, kVertex, TwoBoneInfluences(4), 2);
    // One hash against two bind poses is the mismatch that gets reported.
    const std::uint32_t oneHash[] = {1};
    mesh.SetBoneNameHashes(oneHash, 1);
    SkinnedMeshRenderer& renderer = RendererOn(owner, mesh);
    renderer.BindToAnimator();
    EXPECT_EQ(1, Errors("Bones do not match bindpose."));
    EXPECT_EQ(nullptr, renderer.GetAnimator());
    // Without bones or a binding the renderer skins without bones.
    CpuSkinningJob* info = renderer.BuildSkinDeformInfo(SkinnedMeshRenderer::kSkinMayUseGPU, nullptr);
    // The mesh does have influences, but with no bone transforms and no binding the renderer still
    // gets a record, with 0 bones, instead of being dropped.
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(0, info->boneCount);
    FreeSkinDeformInfo(info);
}

TEST_F(SkinnedMeshRendererTest, AnAnimatedRendererSkinsWithThePoseJobAfterTheAnimatorsFence)
{
    Orvix::GameObject& owner = MakeGameObject("body");
    FakeAnimator& animator = AddComponent<FakeAnimator>(owner);
    animator.nodeHashes = {1, 2};
    // These poses take the place of bone transforms. Bone 1 gets a bind pose of z + 1 below, so
    // its expected matrix moves by (0, 2, 1).
    animator.nodePoses = {Translation(Vector3f(1.0f, 0.0f, 0.0f)), Translation(Vector3f(0.0f, 2.0f, 0.0f))};
    Mesh& mesh = SkinnedMesh(kFourPositions, kVertex | kNormal, TwoBoneInfluences(4), 2);
    const std::uint32_t boneHashes[] = {1, 2};
    mesh.SetBoneNameHashes(boneHashes, 2);
    mesh.GetWritableMeshData().bindPose[1] = Translation(Vector3f(0.0f, 0.0f, 1.0f));
    SkinnedMeshRenderer& renderer = RendererOn(owner, mesh);
    AddToSkinnedRendererList(renderer);
    UpdateSkinnedRenderers(false, nullptr);
    EXPECT_FALSE(animator.fence.IsEmpty()) << "the pose job's fence replaces the animator's";
    m_Device->CompleteSkinningJob(renderer.GetDeviceSkinFence());
    ExpectFloatsNear(Expected(mesh, {Translation(Vector3f(1.0f, 0.0f, 0.0f)), Translation(Vector3f(0.0f, 2.0f, 1.0f))}, 4),
                     OutputOf(renderer), 1e-5f);
    // Waits for the pose job before the hook it came from is taken away.
    SyncFence(animator.fence);

    // Without a pose hook the renderer is not skinned.
    SetSkeletonPoseHook(nullptr);
    EXPECT_EQ(nullptr, renderer.BuildSkinDeformInfo(SkinnedMeshRenderer::kSkinMayUseGPU, nullptr));
    RemoveFromSkinnedRendererList(renderer);
}

// The renderer the cloth finds on its GameObject (the renderer component
// is not an engine class here).
const Orvix::GameObject* s_ClothOwner = nullptr;
SkinnedMeshRenderer* s_ClothRenderer = nullptr;

// Stands in for the component lookup that the cloth does on its GameObject. Any object other than
// the registered owner gets null.
SkinnedMeshRenderer* LookUpClothRenderer(Orvix::GameObject& gameObject)
{
    return &gameObject == s_ClothOwner ? s_ClothRenderer : nullptr;
}

// The physics module's cloth over the physics library the class start-up
// loaded; the cloth goes before its renderer and the library.
class SkinnedClothTest : public SkinnedMeshRendererTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the library check, the manager and the module that
        // needs them. A failed assertion here ends SetUp early and keeps the test body from
        // running.
        SkinnedMeshRendererTest::SetUp();
        ASSERT_TRUE(IsPhysXLoaded());
        StartPhysicsManagerForTest();
        CreatePhysicsModule();
        SetSkinnedRendererLookup(&LookUpClothRenderer);
    }
    void TearDown() override
    {
        // The cloth goes first, while the physics module still exists. The lookup and its two
        // pointers are cleared next, so nothing can reach a renderer that the base teardown
        // removes.
        m_Cloth.reset();
        SetSkinnedRendererLookup(nullptr);
        s_ClothOwner = nullptr;
        s_ClothRenderer = nullptr;
        DestroyPhysicsModule();
        SkinnedMeshRendererTest::TearDown();
    }

    std::unique_ptr<Cloth> m_Cloth;
};

TEST_F(SkinnedClothTest, TheClothPassHandsSkinnedVerticesToTheClothAndUploadsItsResults)
{
    SkinnedMeshRenderer& withCloth = TwoBoneRenderer();
    // Two triangles for the cloth's fabric.
    Mesh& mesh = *withCloth.GetMesh();
    // The two triangles use all four vertices, which is why the cloth is expected to have four
    // particles.
    const std::int32_t triangles[] = {0, 1, 2, 0, 2, 3};
    mesh.SetSubMeshCount(1, false);
    mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0);
    Orvix::GameObject& owner = MakeGameObject("cloth");
    // Both pointers have to be set before Initialize, because the cloth finds its renderer through
    // the lookup.
    s_ClothOwner = &owner;
    s_ClothRenderer = &withCloth;
    m_Cloth = std::make_unique<Cloth>(owner.GetInstanceID(), &owner);
    Cloth& cloth = *m_Cloth;
    cloth.Initialize();
    ASSERT_EQ(withCloth.GetCloth(), &cloth);
    ASSERT_EQ(cloth.GetParticleCount(), 4u);
    // Limited particles: each skin update sets their constraints from the skin.
    for (ClothParticleCoefficient& c : cloth.GetCoefficients())
        c = ClothParticleCoefficient{0.1f, 0.05f};
    // An ordinary renderer in the same list shows that the cloth pass leaves out renderers without
    // a cloth.
    SkinnedMeshRenderer& without = TwoBoneRenderer();
    AddToSkinnedRendererList(withCloth);
    AddToSkinnedRendererList(without);

    dynamic_array<SkinnedMeshRenderer*> skinned;
    // Passing true selects the cloth pass, which skins into the renderer's temporary vertices and
    // not into the output.
    UpdateSkinnedRenderers(true, &skinned);
    ASSERT_EQ(1u, skinned.size());
    EXPECT_EQ(&withCloth, skinned[0]);
    EXPECT_TRUE(m_Device->events.empty()) << "the cloth pass runs its own jobs";
    physx::PxCloth& px = *cloth.GetPxCloth();
    EXPECT_EQ(px.getNbSeparationConstraints(), 4u) << "the skinned normals reached the cloth";
    // Sized to the particle count, since the call fills one entry per particle.
    std::vector<physx::PxClothParticleMotionConstraint> constraints(4);
    ASSERT_TRUE(px.getMotionConstraints(constraints.data()));
    // (0, 1, 0) moved by 0.25 * (1, 0, 0) + 0.75 * (0, 2, 0).
    const physx::PxVec3 skinnedFirst(0.25f, 2.5f, 0.0f);
    // Searches all constraints, so the check does not depend on the order in which the cloth keeps
    // its particles.
    EXPECT_TRUE(std::any_of(constraints.begin(), constraints.end(),
                            [&](const auto& c)
                            { return (c.pos - skinnedFirst).magnitude() < 1e-5f; }))
        << "the skinned positions reached the cloth";
    // No read-back in the pass: the cloth step reads back after its own simulation.
    Vector3f first;
    // Vertex 0 starts at the front of the buffer and its position comes first, so these bytes are
    // the skinned position, still as the skinning left it.
    std::memcpy(&first, withCloth.GetTemporaryVertices().data(), sizeof(first));
    EXPECT_FLOAT_EQ(0.25f, first.x);
    EXPECT_FLOAT_EQ(2.5f, first.y);

    // The upload is a separate step after the pass. It must copy the temporary vertices to the
    // output byte for byte and refresh the renderer's bounds.
    UploadClothResults(skinned);
    EXPECT_EQ(withCloth.GetTemporaryVertices().size(), OutputOf(withCloth).size());
    EXPECT_EQ(0, std::memcmp(withCloth.GetTemporaryVertices().data(), OutputOf(withCloth).data(),
                             OutputOf(withCloth).size()));
    // The renderer at the origin takes the cloth's world bounds as its own.
    EXPECT_EQ(cloth.GetWorldBounds().m_Center, withCloth.GetLocalBounds().m_Center);
    EXPECT_EQ(cloth.GetWorldBounds().m_Extent, withCloth.GetLocalBounds().m_Extent);
    // An empty box would also match an empty cloth box, so the extent is checked to be above 0.
    EXPECT_GT(withCloth.GetLocalBounds().m_Extent.x, 0.0f);
    EXPECT_FALSE(withCloth.GetBoundsNeedUpdate());

    RemoveFromSkinnedRendererList(withCloth);
    RemoveFromSkinnedRendererList(without);
}
} // namespace
