/*
 * Supplies the fixture and helpers that skinning tests run on, with a fake animation module in
 * place of a real animator. SetUp makes sure a job scheduler exists, then installs a device, then
 * the animation hooks; TearDown finishes outstanding skinning jobs before it destroys the
 * renderers and meshes those jobs may read. Tests build meshes and renderers through the fixture,
 * which owns them until TearDown. Bone names are bound by looking up hashes in the fake animator,
 * and the pose job then turns its node matrices into bone matrices. The free functions at the end
 * give expected results by calling the skinning kernels directly and comparing floats.
 */
#include "tests/Runtime/Meshes/Skinning/SkinningTestSupport.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/simd/VertexKernels.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"
#include "Runtime/Meshes/Skinning/SkinningHooks.h"
#include "tests/Runtime/Meshes/Mesh/MeshChannelMasks.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
Object* MakeFakeAnimator(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<FakeAnimator>(label, mode);
}

void RegisterFakeAnimator()
{
    // The base class must be registered first, because the next call names it as the parent.
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(FakeAnimator::kClassID, Orvix::Component::kClassID, "Animator", sizeof(FakeAnimator),
                      &MakeFakeAnimator, false);
}

const EngineClassRegistration s_FakeAnimator(FakeAnimator::kClassID, &RegisterFakeAnimator, nullptr, nullptr,
                                             nullptr);

bool FakeBindBones(Object* animator, const std::uint32_t* hashes, int count, std::uint16_t* out)
{
    // Recorded before the lookup, so a binding that fails is listed too.
    BindingCalls().emplace_back(hashes, hashes + count);
    const auto& nodes = static_cast<FakeAnimator*>(animator)->nodeHashes;
    for (int i = 0; i < count; ++i)
    {
        // Gives the position of the first match: with nodes {7, 9, 5}, hashes {5, 7} give out {2,
        // 0}. One unknown hash fails the whole binding, and the entries written before it stay in
        // out.
        const auto found = std::find(nodes.begin(), nodes.end(), hashes[i]);
        if (found == nodes.end())
            return false;
        out[i] = std::uint16_t(found - nodes.begin());
    }
    return true;
}

JobWaitHandle* FakeAnimatorFence(Object* animator)
{
    // Points into the animator itself, so the fence is valid only while the animator lives.
    return &static_cast<FakeAnimator*>(animator)->fence;
}

// Node matrix of each bound bone, times its bind pose when the job holds
// the mesh data.
void FakePoseJob(void* data)
{
    auto* job = static_cast<SkeletonPoseJob*>(data);
    const auto& poses = static_cast<FakeAnimator*>(job->animator)->nodePoses;
    for (int k = 0; k < job->boneCount; ++k)
    {
        // Output follows bone order, not node order: with skeletonIndices {2, 0}, output[0] starts
        // from poses[2] and output[1] from poses[0].
        Matrix4x4f pose = poses[job->skeletonIndices[k]];
        if (job->meshData != nullptr)
            MulMatrix4x4(pose, job->meshData->bindPose[std::size_t(k)], pose);
        job->output[k] = pose;
    }
    // The job releases its own data, so this comes after the last read of it.
    FreeSkeletonPoseJob(job);
}

const SkinningAnimationInterface kFakeAnimation = {&FakeBindBones, &FakeAnimatorFence};
} // namespace

std::vector<std::vector<std::uint32_t>>& BindingCalls()
{
    // One list shared by all tests in the process; InstallFakeAnimationModule empties it so that
    // each test counts only its own bindings.
    static std::vector<std::vector<std::uint32_t>> s_Calls;
    return s_Calls;
}

void InstallFakeAnimationModule()
{
    BindingCalls().clear();
    SetSkinningAnimationInterface(&kFakeAnimation);
    SetSkeletonPoseHook(&FakePoseJob);
}

void RemoveFakeAnimationModule()
{
    SetSkinningAnimationInterface(nullptr);
    SetSkeletonPoseHook(nullptr);
}

void SkinningTest::SetUp()
{
    SceneTest::SetUp();
    // A scheduler that already runs is used as it is and left running. Only one created here sets
    // m_OwnsScheduler, which tells TearDown to destroy it and put the processor count override
    // back to -1.
    if (!JobSchedulerExists())
    {
        SetJobSchedulerProcessorCountOverride(4);
        JobSchedulerCreate();
        m_OwnsScheduler = true;
    }
    InstallDevice();
    InstallFakeAnimationModule();
}

void SkinningTest::InstallDevice()
{
    m_Device = std::make_unique<SkinningTestDevice>();
    SetGfxDevice(m_Device.get());
    SetRealGfxDevice(m_Device.get());
    ResetDeviceCaps();
}

void SkinningTest::RemoveDevice()
{
    m_Device.reset();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    ResetDeviceCaps();
}

void SkinningTest::TearDown()
{
    // The device can be null here if InstallDevice did not manage to create one, and teardown
    // still has to run.
    if (GfxDevice* device = GetGfxDevicePtr())
        device->CompleteAllSkinningJobs();
    m_Renderers.clear();
    for (Mesh* mesh : m_Meshes)
        DestroyObjectNow(mesh);
    m_Meshes.clear();
    RemoveFakeAnimationModule();
    RemoveDevice();
    SceneTest::TearDown();
    if (m_OwnsScheduler)
    {
        JobSchedulerDestroy();
        SetJobSchedulerProcessorCountOverride(-1);
    }
}

Mesh& SkinningTest::SkinnedMesh(const std::vector<Vector3f>& positions, std::uint32_t channels,
                                const std::vector<BoneInfluence>& influences, int bones)
{
    Mesh* mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
    mesh->AllocateInstanceID();
    m_Meshes.push_back(mesh);
    SharedMeshData& data = mesh->GetWritableMeshData();
    data.skin.assign(influences.data(), influences.data() + influences.size());
    Matrix4x4f identity;
    identity.SetIdentity();
    // Identity bind poses leave a bone's matrix equal to its node's pose, so expected positions
    // follow directly from the bone offsets.
    data.bindPose.resize(std::size_t(bones), identity);
    const auto count = std::uint32_t(positions.size());
    mesh->ResizeVertices(count, channels);
    mesh->SetVertices(positions.data(), count);
    if ((channels & kNormal) != 0)
    {
        std::vector<Vector3f> normals;
        // Normals alternate, (0, 1, 0) on even vertices and (0, 0, 1) on odd ones, so a mix-up
        // between neighbouring vertices shows.
        for (std::uint32_t v = 0; v < count; ++v)
            normals.push_back(Vector3f(0.0f, v % 2 == 0 ? 1.0f : 0.0f, v % 2 == 0 ? 0.0f : 1.0f));
        mesh->SetNormals(normals.data(), count);
    }
    if ((channels & kTangent) != 0)
    {
        std::vector<Vector4f> tangents(count, Vector4f(1.0f, 0.0f, 0.0f, -1.0f));
        mesh->SetTangents(tangents.data(), count);
    }
    return *mesh;
}

void SkinningTest::AddBlendShape(Mesh& mesh, const std::vector<Vector3f>& deltas, float fullWeight)
{
    BlendShapeData& shapes = mesh.GetWritableBlendShapeData();
    MeshBlendShape shape;
    // Both start indices are read before anything is appended. After a first shape with 3 deltas,
    // a second gets firstVertex 3 and frameIndex 1.
    shape.firstVertex = std::uint32_t(shapes.vertices.size());
    shape.vertexCount = std::uint32_t(deltas.size());
    for (std::size_t v = 0; v < deltas.size(); ++v)
    {
        BlendShapeVertex vertex;
        vertex.vertex = deltas[v];
        // Each delta belongs to the mesh vertex at its own position in the list, so zero deltas
        // are stored as well.
        vertex.index = std::uint32_t(v);
        shapes.vertices.push_back(vertex);
    }
    MeshBlendShapeChannel channel;
    channel.frameIndex = std::int32_t(shapes.shapes.size());
    channel.frameCount = 1;
    shapes.shapes.push_back(shape);
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(fullWeight);
}

SkinnedMeshRenderer& SkinningTest::RendererOn(Orvix::GameObject& gameObject, Mesh& mesh)
{
    // Instance IDs run 1000, 1002, 1004 and so on. Each renderer is allocated on its own, so
    // references returned earlier stay valid when the list grows.
    m_Renderers.push_back(
        std::make_unique<SkinnedMeshRenderer>(InstanceID(1000 + int(m_Renderers.size()) * 2), &gameObject,
                                              gameObject.GetTransform()));
    SkinnedMeshRenderer& renderer = *m_Renderers.back();
    renderer.SetMesh(&mesh);
    renderer.SetQuality(4);
    return renderer;
}

SkinnedMeshRenderer& SkinningTest::Renderer(Mesh& mesh, const std::vector<Vector3f>& boneOffsets)
{
    Orvix::GameObject& owner = MakeGameObject("skinned");
    SkinnedMeshRenderer& renderer = RendererOn(owner, mesh);
    // Bones are appended in the order of the offsets, so bone index k in the mesh's influences
    // means boneOffsets[k].
    for (const Vector3f& offset : boneOffsets)
    {
        Orvix::GameObject& bone = MakeGameObject("bone");
        bone.GetTransform()->SetLocalPosition(offset);
        renderer.GetBones().push_back(PPtr<Transform>(bone.GetTransform()));
    }
    return renderer;
}

std::vector<std::uint8_t> SkinningTest::Stream0(const Mesh& mesh) const
{
    const VertexData& data = mesh.GetVertexData();
    const StreamInfo& stream = data.GetStream(0);
    const std::uint8_t* begin = data.GetDataPtr() + stream.offset;
    // Copies stride times vertex count bytes, including any padding inside the stride.
    return std::vector<std::uint8_t>(begin, begin + std::size_t(stream.stride) * data.GetVertexCount());
}

std::vector<std::uint8_t> SkinningTest::OutputOf(const SkinnedMeshRenderer& renderer) const
{
    return MemoryBufferGfxDevice::Bytes(renderer.GetOutputBuffer());
}

Matrix4x4f Translation(const Vector3f& offset)
{
    Matrix4x4f m;
    m.SetIdentity();
    // Elements 12 to 14 hold the translation, as the matrix is stored column by column.
    m[12] = offset.x;
    m[13] = offset.y;
    m[14] = offset.z;
    return m;
}

std::vector<std::uint8_t> KernelSkin(const std::vector<Matrix4x4f>& bones, const std::vector<std::uint8_t>& vertices,
                                     std::size_t stride, int bonesPerVertex, const void* influences)
{
    static const SkinVerticesFunc kKernels[3][3] = {
        {SkinVertices1P, SkinVertices1PN, SkinVertices1PNT},
        {SkinVertices2P, SkinVertices2PN, SkinVertices2PNT},
        {SkinVertices4P, SkinVertices4PN, SkinVertices4PNT},
    };
    // The stride only picks the column, since the kernel is not given it: 12 bytes is position, 24
    // adds a normal, anything else counts as position, normal and tangent. Stride 24 with 2 bones
    // picks kKernels[1][1], SkinVertices2PN. The influences must be laid out for the chosen row.
    const int group = stride == 12 ? 0 : stride == 24 ? 1 : 2;
    const int row = bonesPerVertex == 4 ? 2 : bonesPerVertex == 2 ? 1 : 0;
    std::vector<std::uint8_t> out(vertices.size());
    kKernels[row][group](bones.data(), vertices.data(), vertices.data() + vertices.size(), influences, out.data());
    return out;
}

void ExpectFloatsNear(const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual,
                      float tolerance)
{
    // A size mismatch ends only this function; the calling test goes on.
    ASSERT_EQ(expected.size(), actual.size());
    // Compares whole floats only: of 10 bytes, the last 2 are left out.
    for (std::size_t i = 0; i + 4 <= expected.size(); i += 4)
    {
        float e, a;
        std::memcpy(&e, expected.data() + i, 4);
        std::memcpy(&a, actual.data() + i, 4);
        EXPECT_NEAR(e, a, tolerance) << "float " << i / 4;
    }
}
