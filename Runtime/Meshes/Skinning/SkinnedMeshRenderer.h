// The skinning state of a skinned mesh renderer and its per-frame work:
// bone matrices from bone transforms or an animator's pose, one work record
// per frame, the choice between skinning on the device and on the CPU, the
// output vertex buffer, and blend-shape weights. The renderer component that
// owns this state (creation, stored fields, drawing) is not part of the
// engine here; it adds each enabled renderer to the skinned renderer list.
// Main thread, except the jobs the records are handed to.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Jobs/JobWaitHandle.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>

class GfxDevice;
class GPUSkinPoseBuffer;
class JobBatchDispatcher;
class Matrix4x4f;
class Mesh;
class Object;
class Transform;
class VertexBuffer;
struct SkeletonPoseJob;
struct CpuSkinningJob;
struct SkinningJobRecord;
namespace Orvix
{
class GameObject;
}

class SkinnedMeshRenderer
{
public:
    static constexpr int kClassID = 137;
    static constexpr int kAnimatorClassID = 95;
    // BuildSkinDeformInfo options.
    enum : int
    {
        kSkinToTemporaryVertices = 2,
        kSkinMayUseGPU = 8,
    };

    // gameObject and renderingTransform belong to the owning component.
    SkinnedMeshRenderer(InstanceID instanceID, Orvix::GameObject* gameObject, Transform* renderingTransform);
    virtual ~SkinnedMeshRenderer();
    SkinnedMeshRenderer(const SkinnedMeshRenderer&) = delete;
    SkinnedMeshRenderer& operator=(const SkinnedMeshRenderer&) = delete;

    void SetMesh(Mesh* mesh);
    Mesh* GetMesh() const { return m_Mesh; }
    dynamic_array<PPtr<Transform>>& GetBones() { return m_Bones; }
    void SetRootBone(PPtr<Transform> root) { m_RootBone = root; }
    void SetQuality(std::uint32_t bonesPerVertex) { m_Quality = bonesPerVertex; }
    void SetCloth(void* cloth) { m_Cloth = cloth; }
    void* GetCloth() const { return m_Cloth; }
    // Made on the device when one is given and the device skins; kept until
    // the renderer goes away.
    void SetGPUPoseBuffer(GPUSkinPoseBuffer* buffer) { m_GPUPoseBuffer = buffer; }
    InstanceID GetInstanceID() const { return m_InstanceID; }

    bool CollectBoneMatrices(Matrix4x4f* out, int count);
    bool ComputeSkinMatrices(const Matrix4x4f& root, Matrix4x4f* out, int count);
    SkeletonPoseJob* MakeSkeletonPoseJob(Matrix4x4f* out, int count, bool holdMeshData);
    void BindToAnimator();
    void UnbindFromAnimator();
    bool CanSkinOnGPU() const;
    Transform* GetSkinRootTransform() const;
    CpuSkinningJob* BuildSkinDeformInfo(int options, JobBatchDispatcher* batch);
    void SubmitSkinning(CpuSkinningJob* info, bool lastGPURecord, GfxDevice& device, SkinningJobRecord* records,
                        int& counter);
    void HandOverToCloth(const CpuSkinningJob& info);

    void SetShapeWeight(std::uint32_t index, float weight);
    const dynamic_array<float>& GetShapeWeights() const { return m_BlendShapeWeights; }

    std::uint32_t GetDeviceSkinFence() const { return m_DeviceSkinFence; }
    VertexBuffer* GetOutputBuffer() const { return m_OutputBuffer; }
    const dynamic_array<std::uint16_t>& GetSkeletonIndices() const { return m_SkeletonIndices; }
    std::uint16_t GetRootSkeletonIndex() const { return m_RootSkeletonIndex; }
    Object* GetAnimator() const { return m_Animator; }
    dynamic_array<std::uint8_t>& GetTemporaryVertices() { return m_TemporaryVertices; }
    const AABB& GetLocalBounds() const { return m_LocalBounds; }
    bool GetBoundsNeedUpdate() const { return m_BoundsNeedUpdate; }
    void SetBoundsNeedUpdate(bool update) { m_BoundsNeedUpdate = update; }
    void SetLocalBounds(const AABB& bounds) { m_LocalBounds = bounds; }
    std::uint32_t GetChannelMask() const { return m_ChannelMask; }

    // Told when the cloth results changed the local bounds; the owning
    // component marks its bounds dirty.
    virtual void OnClothBoundsChanged() {}

private:
    static void OnAnimatorEvent(void* userData, Object* object, int eventType);
    bool BindRootToAnimator();

    JobWaitHandle m_SkeletonFence;
    std::uint32_t m_DeviceSkinFence = 0;
    Mesh* m_Mesh = nullptr;
    dynamic_array<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    dynamic_array<std::uint16_t> m_SkeletonIndices;
    std::uint16_t m_RootSkeletonIndex = 0;
    Object* m_Animator = nullptr;
    std::uint32_t m_BlendShapeChannelCount = 0;
    dynamic_array<float> m_BlendShapeWeights;
    std::uint32_t m_Quality = 0;
    AABB m_LocalBounds;
    bool m_BoundsNeedUpdate = false;
    VertexBuffer* m_OutputBuffer = nullptr;
    int m_OutputUsage = -1;
    dynamic_array<std::uint8_t> m_TemporaryVertices;
    std::uint32_t m_ChannelMask = 0;
    void* m_Cloth = nullptr;
    GPUSkinPoseBuffer* m_GPUPoseBuffer = nullptr;

    InstanceID m_InstanceID;
    Orvix::GameObject* m_GameObject;
    Transform* m_RenderingTransform;
};

// The renderers that take part in skinning, in the order they were added.
// Main thread only.
void AddToSkinnedRendererList(SkinnedMeshRenderer& renderer);
void RemoveFromSkinnedRendererList(SkinnedMeshRenderer& renderer);
int GetSkinnedRendererCount();

// Skins every listed renderer whose cloth presence equals clothPass; out,
// when given, receives the renderers that were skinned, in order.
void UpdateSkinnedRenderers(bool clothPass, dynamic_array<SkinnedMeshRenderer*>* out);
// The player loop's entry: the rendering pass, while the device is in a frame.
void UpdateSkinnedRenderersForRendering();
// Copies each renderer's cloth-pass vertices into its output buffer and
// refreshes its local bounds from the cloth.
void UploadClothResults(const dynamic_array<SkinnedMeshRenderer*>& renderers);

// Job records of one rendering pass: up to kStackRecords on the stack
// (under 2000 bytes), more in one 16-byte aligned heap block.
class SkinJobRecordArray
{
public:
    static constexpr int kStackRecords = 24;
    explicit SkinJobRecordArray(int count);
    ~SkinJobRecordArray();
    SkinJobRecordArray(const SkinJobRecordArray&) = delete;
    SkinJobRecordArray& operator=(const SkinJobRecordArray&) = delete;
    SkinningJobRecord* data() { return m_Records; }
    bool IsOnHeap() const { return m_Heap != nullptr; }

private:
    alignas(16) unsigned char m_Stack[kStackRecords * 80];
    void* m_Heap = nullptr;
    SkinningJobRecord* m_Records;
};
