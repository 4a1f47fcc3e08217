/*
 * Prepares and submits the skinning of one renderer. BuildSkinDeformInfo turns mesh, bones,
 * weights and settings into a record, and SubmitSkinning then either skins it on the GPU at once
 * or fills a device job record for the CPU path. Bone matrices come from the explicit bone list
 * or, when that is empty, from a pose job that reads the animator through indices bound by
 * BindToAnimator. Two fences guard the shared state: m_SkeletonFence covers the pose job and the
 * skeleton indices, m_DeviceSkinFence the output buffer. Wait for the matching one before changing
 * either.
 */
#include "Runtime/Meshes/Skinning/SkinnedMeshRenderer.h"

#include "Runtime/Base/Jobs/JobBatchDispatcher.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Matrix3x3f.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Callbacks/IPhysics.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxBuffer.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/SkinningJobs.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/Skinning/CpuSkinningJob.h"
#include "Runtime/Meshes/Skinning/SkinningHooks.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Services/Settings/QualitySettings.h"

#include <cstring>
#include <new>
#include <string>

namespace
{
constexpr float kActiveShapeWeight = 0.0001f;
constexpr int kSkinBufferUsageFeedback = 3;

// Transform names from just below the animator down to the renderer, "/"-joined.
std::uint32_t HashPathBelow(const Transform* animatorTransform, const Transform* transform)
{
    // The path is built back to front. For Arm under Body under the animator it grows from "Arm"
    // to "/Arm" to "Body/Arm"; the child directly below the animator gets no leading slash. A null
    // animator transform makes the walk run up to the scene root.
    std::string path;
    for (const Transform* t = transform; t != nullptr && t != animatorTransform; t = t->GetParent())
    {
        const char* name = t->GetName();
        path.insert(0, name != nullptr ? name : "");
        if (t->GetParent() != animatorTransform)
            path.insert(0, "/");
    }
    return CRC32Finish(CRC32Update(CRC32Begin(), path.data(), path.size()));
}
} // namespace

SkinnedMeshRenderer::SkinnedMeshRenderer(InstanceID instanceID, Orvix::GameObject* gameObject,
                                         Transform* renderingTransform)
    : m_SkeletonIndices(kMemTempJobAlloc), m_InstanceID(instanceID), m_GameObject(gameObject),
      m_RenderingTransform(renderingTransform)
{
}

// UnbindFromAnimator returns early without an animator, so the skeleton fence is waited for again
// here. The device job must be complete before its target, the output buffer, is deleted.
SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    RemoveFromSkinnedRendererList(*this);
    UnbindFromAnimator();
    SyncFence(m_SkeletonFence);
    if (GfxDevice* device = GetGfxDevicePtr())
    {
        if (m_DeviceSkinFence != 0)
            device->CompleteSkinningJob(m_DeviceSkinFence);
        if (m_OutputBuffer != nullptr)
            device->DeleteVertexBuffer(m_OutputBuffer);
    }
}

// The skeleton indices were resolved from the old mesh's bone names, so the binding is dropped and
// made again on demand. Stored shape weights stay; BuildSkinDeformInfo reads no more of them than
// the new mesh has channels.
void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    UnbindFromAnimator();
    m_Mesh = mesh;
    m_BlendShapeChannelCount =
        mesh != nullptr ? static_cast<std::uint32_t>(mesh->GetBlendShapeData().channels.size()) : 0;
}

// Without a bone list, the pose hook is called directly and fills the matrices on this thread.
// With one, a missing bone gets the identity, and the result is false only if the count does not
// fit or not a single bone was found.
bool SkinnedMeshRenderer::CollectBoneMatrices(Matrix4x4f* out, int count)
{
    if (m_Bones.empty() && m_Mesh != nullptr && !m_Mesh->GetMeshData().bindPose.empty())
    {
        SkeletonPoseJob* job = MakeSkeletonPoseJob(out, count, false);
        if (job == nullptr)
            return false;
        GetSkeletonPoseHook()(job);
        return true;
    }
    if (count <= 0 || std::size_t(count) > m_Bones.size())
        return false;
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        Transform* bone = m_Bones[std::size_t(i)].Get();
        if (bone != nullptr)
        {
            out[i] = bone->GetLocalToWorldMatrix();
            any = true;
        }
        else
            out[i].SetIdentity();
    }
    return any;
}

// Works in place: out first receives the bone matrices and is then both input and result of the
// triple product. Needs a mesh. If the bind pose is too short, the result is false and out still
// holds the plain bone matrices.
bool SkinnedMeshRenderer::ComputeSkinMatrices(const Matrix4x4f& root, Matrix4x4f* out, int count)
{
    if (!CollectBoneMatrices(out, count))
        return false;
    const dynamic_array<Matrix4x4f>& bindPose = m_Mesh->GetMeshData().bindPose;
    if (bindPose.size() < std::size_t(count))
        return false;
    MulMatrixArrayTriple4x4(root, out, bindPose.data(), out, std::size_t(count));
    return true;
}

// Binds to the animator on first use and returns null when no binding, hook or matching count is
// available. The job gets its own allocation.
SkeletonPoseJob* SkinnedMeshRenderer::MakeSkeletonPoseJob(Matrix4x4f* out, int count, bool holdMeshData)
{
    if (m_SkeletonIndices.empty())
        BindToAnimator();
    if (m_SkeletonIndices.empty() || GetSkeletonPoseHook() == nullptr)
        return nullptr;
    if (m_Animator == nullptr)
        BindToAnimator();
    if (m_Animator == nullptr || count <= 0 || std::size_t(count) > m_SkeletonIndices.size())
        return nullptr;
    void* block = MemoryAllocate(sizeof(SkeletonPoseJob), kMemTempJobAlloc, 16, "", __LINE__);
    SkeletonPoseJob* job = new (block) SkeletonPoseJob();
    job->animator = m_Animator;
    // A borrowed pointer, not a copy: m_SkeletonIndices must not be resized or freed until the job
    // has finished, which is why the binding methods wait for m_SkeletonFence first.
    job->skeletonIndices = m_SkeletonIndices.data();
    job->rootSkeletonIndex = m_RootSkeletonIndex;
    job->boneCount = count;
    // A job scheduled for later holds a reference to the mesh data; the direct call in
    // CollectBoneMatrices does not ask for one.
    job->meshData = holdMeshData ? m_Mesh->AcquireSharedMeshData() : nullptr;
    job->output = out;
    return job;
}

// Expects BindToAnimator to have set the animator and checked bindBones. On the animator's own
// object the root is index 0. Otherwise the mesh's root bone hash is looked up, or, if that is 0,
// the hash of the renderer's path below the animator.
bool SkinnedMeshRenderer::BindRootToAnimator()
{
    const SkinningAnimationInterface* animation = GetSkinningAnimationInterface();
    Orvix::Component* animator = static_cast<Orvix::Component*>(m_Animator);
    if (animator->GetGameObjectPtr() == m_GameObject)
    {
        m_RootSkeletonIndex = 0;
        return true;
    }
    std::uint32_t hash = m_Mesh->GetRootBoneNameHash();
    if (hash == 0)
    {
        const Orvix::GameObject* animatorObject = animator->GetGameObjectPtr();
        hash = HashPathBelow(animatorObject != nullptr ? animatorObject->GetTransform() : nullptr,
                             m_RenderingTransform);
    }
    if (hash == 0)
        return false;
    return animation->bindBones(m_Animator, &hash, 1, &m_RootSkeletonIndex);
}

// Success shows in m_SkeletonIndices being filled; callers test that, as there is no return value.
// The failures leave it empty.
void SkinnedMeshRenderer::BindToAnimator()
{
    UnbindFromAnimator();
    if (m_Mesh == nullptr)
        return;
    const dynamic_array<std::uint32_t>& hashes = m_Mesh->GetBoneNameHashes();
    // The name hashes and the bind pose are parallel arrays, one entry per bone, so unequal sizes
    // would pair bones with the wrong bind matrices.
    if (hashes.size() != m_Mesh->GetMeshData().bindPose.size())
    {
        ReportLogMessage("Bones do not match bindpose.", 0, __FILE__, __LINE__, kLogModeError,
                         m_Mesh->GetInstanceID());
        return;
    }
    if (m_GameObject == nullptr)
        return;
    Orvix::Component* animator = m_GameObject->FindAncestorComponentExact(kAnimatorClassID);
    m_Animator = animator;
    if (animator == nullptr)
        return;
    const SkinningAnimationInterface* animation = GetSkinningAnimationInterface();
    if (animation == nullptr || animation->bindBones == nullptr)
        return;
    // An earlier pose job may still be reading the index array that is resized below.
    SyncFence(m_SkeletonFence);
    if (!BindRootToAnimator())
        return;
    m_SkeletonIndices.resize(hashes.size());
    if (!animation->bindBones(m_Animator, hashes.data(), int(hashes.size()), m_SkeletonIndices.data()))
    {
        // Clearing matters, since a filled array would count as a valid binding the next time.
        m_SkeletonIndices.clear_dealloc();
        return;
    }
    m_Animator->AddEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
}

// userData is the renderer given to AddEvent. After the unbind the indices are empty, so the next
// MakeSkeletonPoseJob tries to bind again.
void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, Object* object, int eventType)
{
    // An animator destroyed without its own event must not stay bound either.
    if (eventType == kObjectEventAnimator || eventType == kObjectEventDestroyed)
        static_cast<SkinnedMeshRenderer*>(userData)->UnbindFromAnimator();
}

// The wait has to stand before the indices are freed, because a running pose job reads them
// through a raw pointer.
void SkinnedMeshRenderer::UnbindFromAnimator()
{
    if (m_Animator == nullptr)
        return;
    m_Animator->RemoveEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
    SyncFence(m_SkeletonFence);
    m_SkeletonIndices.clear_dealloc();
    m_Animator = nullptr;
}

// Cloth rules the GPU out because HandOverToCloth needs the vertices in CPU memory; the pose
// buffer, the player setting and transform feedback are all required as well.
bool SkinnedMeshRenderer::CanSkinOnGPU() const
{
    const PlayerSettings* settings = GetPlayerSettingsIfExists();
    return m_Cloth == nullptr && m_GPUPoseBuffer != nullptr && settings != nullptr && settings->gpuSkinning &&
           GetDeviceCaps().hasTransformFeedback;
}

Transform* SkinnedMeshRenderer::GetSkinRootTransform() const
{
    if (!m_RootBone.IsNull())
    {
        if (Transform* root = dynamic_cast<Transform*>(FindObjectInInstanceIDMap(m_RootBone.GetInstanceID())))
            return root;
    }
    return m_RenderingTransform;
}

// Returns null for an empty mesh or when the bone indices or matrices cannot be had; otherwise the
// caller owns the record and passes it to SubmitSkinning or frees it.
CpuSkinningJob* SkinnedMeshRenderer::BuildSkinDeformInfo(int options, JobBatchDispatcher* batch)
{
    if (m_Mesh == nullptr || m_Mesh->GetVertexCount() == 0)
        return nullptr;
    int bones = int(m_Mesh->GetMeshData().bindPose.size());

    const std::size_t shapeLimit = std::min<std::size_t>(m_BlendShapeChannelCount, m_BlendShapeWeights.size());
    // This becomes the last active index plus one, so the copied weights are a prefix that keeps
    // its channel positions: weights 0, 40, 0, 20, 0 give 4, with the zeros in between included.
    int activeShapes = 0;
    for (std::size_t i = 0; i < shapeLimit; ++i)
        if (m_BlendShapeWeights[i] > kActiveShapeWeight)
            activeShapes = int(i) + 1;

    bool copyWeights = m_BlendShapeChannelCount != 0;
    bool onGPU = false;
    if (bones > 0)
    {
        // Skinning uses the mesh's bone indices directly as positions in skinMatrices, so each
        // must be below the bone count.
        if (!m_Mesh->VerifyBoneIndices(bones))
        {
            ReportLogMessage("Bone influences do not match bones.", 0, __FILE__, __LINE__, kLogModeError,
                             m_InstanceID);
            return nullptr;
        }
        // Without influences or a skeleton binding the mesh is not rejected; it goes on as one
        // without bones, which can still have blend shapes.
        if (m_Mesh->GetBoneInfluences(4) == nullptr)
            bones = 0;
        else if (m_Bones.empty() && m_SkeletonIndices.empty())
        {
            BindToAnimator();
            if (m_SkeletonIndices.empty())
                bones = 0;
        }
        if (bones > 0)
        {
            // SkinOnGPU is given no shape weights, so a single active shape keeps the renderer on
            // the CPU.
            copyWeights = activeShapes > 0;
            onGPU = (options & kSkinMayUseGPU) != 0 && activeShapes == 0 && CanSkinOnGPU();
        }
    }
    // Copied weights are the active ones only.
    const int shapeCount = copyWeights ? activeShapes : 0;

    const VertexData& vertexData = m_Mesh->GetVertexData();
    m_ChannelMask = vertexData.GetChannelMask();
    CpuSkinningJob* info = AllocateSkinDeformInfo(bones, shapeCount);
    info->boneCount = bones;
    info->blendShapeCount = shapeCount;
    info->vertexCount = int(vertexData.GetVertexCount());
    info->onGPU = onGPU;

    Transform* root = GetSkinRootTransform();
    if (bones > 0)
    {
        // A quality of 0 defers to the quality settings. Anything but 1 or 2 then becomes 4, so 3
        // is raised to 4, and the influences are fetched for that same count because their element
        // type depends on it.
        int bonesPerVertex = int(m_Quality);
        if (bonesPerVertex == 0)
        {
            const QualitySettings* quality = GetQualitySettingsIfExists();
            bonesPerVertex = quality != nullptr ? quality->GetCurrentLevel().blendWeights : 4;
        }
        if (bonesPerVertex != 1 && bonesPerVertex != 2)
            bonesPerVertex = 4;
        info->bonesPerVertex = bonesPerVertex;
        info->boneInfluences = m_Mesh->GetBoneInfluences(bonesPerVertex);
        Matrix4x4f rootMatrix;
        if (root != nullptr)
            rootMatrix = root->GetWorldToLocalMatrixNoScale();
        else
            rootMatrix.SetIdentity();
        // Explicit bones are read now, so the matrices are ready on return. The other branch only
        // schedules the pose job; it uses the root's skeleton index instead of rootMatrix.
        if (!m_Bones.empty())
        {
            if (!ComputeSkinMatrices(rootMatrix, info->skinMatrices, bones))
            {
                FreeSkinDeformInfo(info);
                return nullptr;
            }
        }
        else
        {
            SkeletonPoseJob* job = MakeSkeletonPoseJob(info->skinMatrices, bones, true);
            const SkinningAnimationInterface* animation = GetSkinningAnimationInterface();
            if (job == nullptr || animation == nullptr)
            {
                FreeSkeletonPoseJob(job);
                FreeSkinDeformInfo(info);
                return nullptr;
            }
            // The pose job starts after the animator's current work and then becomes the
            // animator's fence itself, so whoever waits on that fence also waits for this read of
            // the skeleton.
            JobWaitHandle* animatorFence =
                animation->animatorFence != nullptr ? animation->animatorFence(m_Animator) : nullptr;
            const JobWaitHandle after = animatorFence != nullptr ? *animatorFence : JobWaitHandle();
            if (batch != nullptr)
                batch->ScheduleJob(m_SkeletonFence, GetSkeletonPoseHook(), job, after);
            else
                ScheduleJobDepends(m_SkeletonFence, GetSkeletonPoseHook(), job, after, kJobScheduleQueued);
            if (animatorFence != nullptr)
                *animatorFence = m_SkeletonFence;
            // The record carries its own copy of the fence: DeformSkinnedMesh waits on it before
            // using the matrices, and FreeSkinDeformInfo before freeing them.
            info->skeletonFence = m_SkeletonFence;
        }
    }
    else if (m_Cloth != nullptr && root != nullptr)
    {
        const Matrix3x3f scale = root->GetWorldScale();
        Matrix4x4f& m = info->skinMatrices[0];
        m.SetIdentity();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m.Get(r, c) = scale.Get(r, c);
    }

    if (copyWeights && shapeCount > 0)
    {
        // The weights are copied, so a later SetShapeWeight does not reach this record; the shape
        // data itself is only pointed to and stays with the mesh.
        std::memcpy(info->blendWeights, m_BlendShapeWeights.data(), std::size_t(shapeCount) * sizeof(float));
        info->blendShapeData = &m_Mesh->GetBlendShapeData();
    }

    // Input and output share the stride of stream 0, which the packed kernels and the shapes-only
    // path both require.
    const StreamInfo& stream = vertexData.GetStream(0);
    info->source = vertexData.GetDataPtr() != nullptr ? vertexData.GetDataPtr() + stream.offset : nullptr;
    info->inputStride = stream.stride;
    info->outputStride = stream.stride;

    GfxDevice& device = GetGfxDevice();
    if (m_OutputBuffer == nullptr)
        m_OutputBuffer = device.CreateVertexBuffer();
    const int usage = onGPU ? kSkinBufferUsageFeedback
                            : (device.GetRenderer() == 0 ? int(kGfxBufferUsageStream) : int(kGfxBufferUsageDynamic));
    const std::size_t size = std::size_t(stream.stride) * std::size_t(info->vertexCount);
    // Storage is set up again only when the usage or the byte size changes, for example from 1000
    // to 1200 vertices at stride 40, 40000 to 48000 bytes.
    if (m_OutputBuffer != nullptr && (m_OutputUsage != usage || m_OutputBuffer->GetSizeBytes() != size))
    {
        device.UpdateVertexBuffer(m_OutputBuffer, usage, 0, size, nullptr, 0);
        m_OutputUsage = usage;
    }

    if (onGPU)
    {
        info->gpuInfluences = m_Mesh->GetSkinBuffer(info->bonesPerVertex);
        return info;
    }
    const ChannelInfo& normal = vertexData.GetChannel(kShaderChannelNormal);
    const ChannelInfo& tangent = vertexData.GetChannel(kShaderChannelTangent);
    info->hasNormals = normal.dimension != 0;
    info->normalOffset = normal.offset;
    info->hasTangents = tangent.dimension != 0;
    info->tangentOffset = tangent.offset;
    // Without this option output stays null, and the job depends on the device mapping the output
    // buffer; with it, the vertices land in memory owned by the renderer.
    if ((options & kSkinToTemporaryVertices) != 0)
    {
        m_TemporaryVertices.resize(size);
        info->output = m_TemporaryVertices.data();
    }
    return info;
}

// Takes over the record. The GPU path frees it before returning; on the CPU path it has to stay
// alive until the skinning job frees it.
void SkinnedMeshRenderer::SubmitSkinning(CpuSkinningJob* info, bool lastGPURecord, GfxDevice& device,
                                         SkinningJobRecord* records, int& counter)
{
    // The previous job may still be writing to the same output buffer, so it is completed before
    // new work targets that buffer.
    if (m_DeviceSkinFence != 0)
    {
        device.CompleteSkinningJob(m_DeviceSkinFence);
        m_DeviceSkinFence = 0;
    }
    if (info->onGPU)
    {
        // The pose job has to finish before its matrices are uploaded.
        SyncFence(info->skeletonFence);
        device.UpdateSkinPoseBuffer(m_GPUPoseBuffer, info->skinMatrices, info->boneCount);
        const std::uint32_t channels = m_Mesh->GetVertexData().GetStream(0).channelMask;
        MeshBuffers buffers;
        if (m_Mesh->GetMeshBuffers(buffers, channels, nullptr, false) && buffers.vertexStreamCount > 0)
        {
            device.SkinOnGPU(buffers.vertexStreams[0], info->gpuInfluences, m_GPUPoseBuffer, m_OutputBuffer,
                             info->vertexCount, info->bonesPerVertex, channels, lastGPURecord);
            GfxDrawCounters& draw = device.GetFrameStats().GetCounters().draw;
            draw.batches += 1;
            draw.calls += 1;
            draw.tris += info->vertexCount;
            draw.verts += info->vertexCount;
            device.GetFrameStats().GetCounters().furtherVertexTotal += info->vertexCount;
        }
        FreeSkinDeformInfo(info);
        return;
    }
    // Keeps the source vertices alive while the job reads them; FreeSkinDeformInfo gives the
    // reference back.
    info->meshData = m_Mesh->AcquireSharedMeshData();
    m_DeviceSkinFence = device.GetSkinningFences().Allocate();
    // Only CPU work takes a slot and moves the counter, so records needs room for one more entry
    // at counter. The device writes the mapping through a pointer into info.
    SkinningJobRecord& record = records[counter];
    record = SkinningJobRecord();
    record.fence = m_DeviceSkinFence;
    record.output = &info->mapped;
    record.vertexBuffer = m_OutputBuffer;
    record.vertexBytes = m_OutputBuffer != nullptr ? std::uint32_t(m_OutputBuffer->GetSizeBytes()) : 0;
    counter += 1;
}

// Needs a record built with temporary vertices, since output is null otherwise. Normals and
// tangents are passed as pointers into the same interleaved vertices, null when the mesh lacks
// them.
void SkinnedMeshRenderer::HandOverToCloth(const CpuSkinningJob& info)
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr || m_Cloth == nullptr || info.output == nullptr)
        return;
    std::uint8_t* output = static_cast<std::uint8_t*>(info.output);
    physics->UpdateClothFromSkin(*static_cast<Cloth*>(m_Cloth), output,
                                 info.hasNormals ? output + info.normalOffset : nullptr,
                                 info.hasTangents ? output + info.tangentOffset : nullptr,
                                 static_cast<int>(info.outputStride), false);
}

void SkinnedMeshRenderer::SetShapeWeight(std::uint32_t index, float weight)
{
    if (index < m_BlendShapeChannelCount)
    {
        // The array grows on first use to the full channel count: setting index 2 of 5 on an empty
        // array makes five entries, the other four 0. An index past the channels is logged and
        // stores nothing.
        if (index >= m_BlendShapeWeights.size())
        {
            m_BlendShapeWeights.resize(m_BlendShapeChannelCount, 0.0f);
        }
        m_BlendShapeWeights[index] = weight;
        return;
    }
    const std::string message = FormatString("Array index (%d) is out of bounds (size=%d)", int(index),
                                             int(m_BlendShapeWeights.size()));
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
}
