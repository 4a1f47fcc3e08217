// The skinning tests' world: the scene fixture's engine classes, a
// memory-backed device that runs the skinning jobs on the real scheduler, a
// fake animator (class 95) with its bone binding and pose job, and meshes
// with bones, bind poses and blend shapes built by hand.
#pragma once

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/Core/SkinningJobs.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/Skinning/CpuSkinningJob.h"
#include "Runtime/Meshes/Skinning/SkinnedMeshRenderer.h"
#include "tests/Runtime/Core/Scene/SceneTestSupport.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <memory>
#include <string>
#include <vector>

// Records the order of job scheduling and completion by fence.
class SkinningTestDevice : public MemoryBufferGfxDevice
{
public:
    ~SkinningTestDevice() override { CompleteAllSkinningJobs(); }
    void ScheduleSkinningJobs(SkinningJobFunction function, SkinningJobRecord* records, int count) override
    {
        for (int i = 0; i < count; ++i)
            events.push_back("schedule " + std::to_string(records[i].fence));
        GfxDevice::ScheduleSkinningJobs(function, records, count);
    }
    void CompleteSkinningJob(std::uint32_t fence) override
    {
        events.push_back("complete " + std::to_string(fence));
        GfxDevice::CompleteSkinningJob(fence);
    }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        m_Declarations.push_back(std::make_unique<VertexDeclaration>(layout));
        return m_Declarations.back().get();
    }
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override { return nullptr; }
    void SkinOnGPU(const VertexStreamSource&, VertexBuffer*, GPUSkinPoseBuffer*, VertexBuffer*, int vertexCount, int,
                   std::uint32_t, bool executeNow) override
    {
        events.push_back("gpu " + std::to_string(vertexCount) + (executeNow ? " now" : ""));
    }

    std::vector<std::string> events;

private:
    std::vector<std::unique_ptr<VertexDeclaration>> m_Declarations;
};

// Class 95 in these tests: the skeleton is a list of node matrices and a
// name-hash table; its fence is what pose readers wait for.
class FakeAnimator : public Orvix::Component
{
public:
    static constexpr int kClassID = 95;
    FakeAnimator(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode) {}
    int GetClassID() const override { return kClassID; }

    std::vector<std::uint32_t> nodeHashes;
    std::vector<Matrix4x4f> nodePoses;
    JobWaitHandle fence;
};

// Every binding call the fake module saw: its hashes.
std::vector<std::vector<std::uint32_t>>& BindingCalls();
void InstallFakeAnimationModule();
void RemoveFakeAnimationModule();

class SkinningTest : public SceneTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The memory-backed device unless a fixture brings its own.
    virtual void InstallDevice();
    virtual void RemoveDevice();

    // count vertices, the channels of stream 0 (kVertex, kNormal, kTangent
    // bits), bone influences and identity bind poses for `bones` bones.
    Mesh& SkinnedMesh(const std::vector<Vector3f>& positions, std::uint32_t channels,
                      const std::vector<BoneInfluence>& influences, int bones);
    // One channel of one frame whose full weight is 100: deltas per vertex.
    void AddBlendShape(Mesh& mesh, const std::vector<Vector3f>& deltas, float fullWeight = 100.0f);
    // A renderer on its own GameObject at the origin, bones on GameObjects
    // translated by the offsets.
    SkinnedMeshRenderer& Renderer(Mesh& mesh, const std::vector<Vector3f>& boneOffsets);
    SkinnedMeshRenderer& RendererOn(Orvix::GameObject& gameObject, Mesh& mesh);
    // Stream 0 of the mesh as stored.
    std::vector<std::uint8_t> Stream0(const Mesh& mesh) const;
    std::vector<std::uint8_t> OutputOf(const SkinnedMeshRenderer& renderer) const;
    int Errors(const std::string& text) const { return m_Log.CountContaining(text); }

    std::unique_ptr<SkinningTestDevice> m_Device;
    std::vector<std::unique_ptr<SkinnedMeshRenderer>> m_Renderers;
    std::vector<Mesh*> m_Meshes;
    bool m_OwnsScheduler = false;
};

Matrix4x4f Translation(const Vector3f& offset);
// The kernel's answer for packed vertices (stride 12, 24 or 40).
std::vector<std::uint8_t> KernelSkin(const std::vector<Matrix4x4f>& bones, const std::vector<std::uint8_t>& vertices,
                                     std::size_t stride, int bonesPerVertex, const void* influences);
void ExpectFloatsNear(const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual,
                      float tolerance);
