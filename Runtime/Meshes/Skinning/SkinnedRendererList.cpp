// The skinned renderer list and the two skinning passes over it.
#include "Runtime/Meshes/Skinning/SkinnedMeshRenderer.h"

#include "Runtime/Base/Jobs/JobBatchDispatcher.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Math/Geometry/BoxTransforms.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/SkinningJobs.h"
#include "Runtime/Meshes/Skinning/CpuSkinningJob.h"
#include "Runtime/Meshes/Skinning/SkinningHooks.h"

#include <cstring>
#include <new>

namespace
{
// Links one renderer into the circular list. The list owns the node but only points at the
// renderer, so a renderer has to be removed before it is destroyed or the next pass would follow a
// dangling pointer.
struct SkinnedRendererNode
{
    SkinnedRendererNode* previous;
    SkinnedRendererNode* next;
    SkinnedMeshRenderer* renderer;
};

// An empty list is a head linked to itself.
struct SkinnedRendererHead
{
    SkinnedRendererNode head{&head, &head, nullptr};
};
SkinnedRendererHead s_SkinnedRenderers;

constexpr int kSkinPassJobsPerBatch = 64;

void InstallSkinningStep(void*);
void RemoveSkinningStep(void*);
// The two steps are declared ahead because their addresses are taken here while their bodies stand
// at the end of the file.
StartupShutdownRegistrar s_SkinningStepRegistrar(&InstallSkinningStep, &RemoveSkinningStep, 1);

// A linear search from the head, so adding and removing both cost time in proportion to the list's
// length.
SkinnedRendererNode* FindSkinnedRendererNode(const SkinnedMeshRenderer& renderer)
{
    SkinnedRendererNode& head = s_SkinnedRenderers.head;
    for (SkinnedRendererNode* node = head.next; node != &head; node = node->next)
        if (node->renderer == &renderer)
            return node;
    return nullptr;
}
} // namespace

// Adding a renderer that is already listed does nothing, which keeps it from being skinned twice
// in one pass.
void AddToSkinnedRendererList(SkinnedMeshRenderer& renderer)
{
    if (FindSkinnedRendererNode(renderer) != nullptr)
        return;
    SkinnedRendererNode& head = s_SkinnedRenderers.head;
    // The old tail is head.previous; in an empty list that is the head itself, so appending needs
    // no special case.
    SkinnedRendererNode* node = new SkinnedRendererNode{head.previous, &head, &renderer};
    head.previous->next = node;
    head.previous = node;
}

// Removing an unlisted renderer does nothing. The pass loop reads node->next after its body, so
// the renderer being visited must not be removed from inside that body.
void RemoveFromSkinnedRendererList(SkinnedMeshRenderer& renderer)
{
    SkinnedRendererNode* node = FindSkinnedRendererNode(renderer);
    if (node == nullptr)
        return;
    node->previous->next = node->next;
    node->next->previous = node->previous;
    delete node;
}

int GetSkinnedRendererCount()
{
    int count = 0;
    SkinnedRendererNode& head = s_SkinnedRenderers.head;
    for (SkinnedRendererNode* node = head.next; node != &head; node = node->next)
        ++count;
    return count;
}

SkinJobRecordArray::SkinJobRecordArray(int count)
    : m_Records(reinterpret_cast<SkinningJobRecord*>(m_Stack))
{
    // 24 records of 80 bytes make 1920 bytes.
    static_assert(sizeof(m_Stack) < 2000, "the stack records stay under 2000 bytes");
    static_assert(sizeof(SkinningJobRecord) == 80, "records are laid out as the device reads them");
    if (count > kStackRecords)
    {
        m_Heap = MemoryAllocate(std::size_t(count) * sizeof(SkinningJobRecord), kMemTempAlloc, 16, "", __LINE__);
        m_Records = static_cast<SkinningJobRecord*>(m_Heap);
    }
    // All 24 stack slots are constructed even for a smaller count; with a count of 30 the heap
    // block gets exactly 30.
    const int total = count > kStackRecords ? count : kStackRecords;
    for (int i = 0; i < total; ++i)
        new (&m_Records[i]) SkinningJobRecord();
}

// Only the heap block is given back. No record destructor runs, so a record must not own anything.
SkinJobRecordArray::~SkinJobRecordArray()
{
    if (m_Heap != nullptr)
        MemoryFree(m_Heap, kMemTempAlloc);
}

// Works in two steps: every matching renderer first builds its record, then the records go to the
// device (rendering pass) or through CPU jobs to the cloth (cloth pass).
void UpdateSkinnedRenderers(bool clothPass, dynamic_array<SkinnedMeshRenderer*>* out)
{
    const int n = GetSkinnedRendererCount();
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    dynamic_array<CpuSkinningJob*> records(kMemTempAlloc);
    renderers.reserve(std::size_t(n));
    records.reserve(std::size_t(n));
    JobBatchDispatcher batch(kSkinPassJobsPerBatch);
    // Each device record overwrites this, so after the loop it names the last one in list order.
    // With none it stays null and matches no record below.
    CpuSkinningJob* lastGPURecord = nullptr;
    SkinnedRendererNode& head = s_SkinnedRenderers.head;
    for (SkinnedRendererNode* node = head.next; node != &head; node = node->next)
    {
        SkinnedMeshRenderer& renderer = *node->renderer;
        if ((renderer.GetCloth() != nullptr) != clothPass)
            continue;
        const int options = clothPass ? SkinnedMeshRenderer::kSkinToTemporaryVertices : SkinnedMeshRenderer::kSkinMayUseGPU;
        CpuSkinningJob* info = renderer.BuildSkinDeformInfo(options, &batch);
        // A renderer without a record enters neither array, so index i names the same renderer in
        // both.
        if (info == nullptr)
            continue;
        renderers.push_back(&renderer);
        records.push_back(info);
        if (info->onGPU)
            lastGPURecord = info;
    }
    // Kicked ahead of the early return, so that jobs put in the batch while building start even
    // when no record was kept.
    batch.KickJobs();
    const int kept = int(records.size());
    if (kept == 0)
    {
        if (out != nullptr)
            out->clear();
        return;
    }

    if (!clothPass)
    {
        // Sized for the most that can be needed. counter goes to SubmitSkinning by reference, and
        // only that many records are scheduled. The array lives only until this block ends.
        SkinJobRecordArray jobs(kept);
        int counter = 0;
        GfxDevice& device = GetGfxDevice();
        for (int i = 0; i < kept; ++i)
            renderers[std::size_t(i)]->SubmitSkinning(records[std::size_t(i)], records[std::size_t(i)] == lastGPURecord,
                                                      device, jobs.data(), counter);
        device.ScheduleSkinningJobs(&DeformSkinnedMesh, jobs.data(), counter);
    }
    else
    {
        // The job frees its record: what the hand-over needs is copied first.
        dynamic_array<CpuSkinningJob> handOver(kMemTempAlloc);
        handOver.resize(std::size_t(kept));
        dynamic_array<JobWaitHandle> fences(kMemTempAlloc);
        // Sized once, before scheduling: each job is given a reference to its element, which
        // growing the array would move.
        fences.resize(std::size_t(kept));
        JobBatchDispatcher clothBatch(kSkinPassJobsPerBatch);
        for (int i = 0; i < kept; ++i)
        {
            CpuSkinningJob& copy = handOver[std::size_t(i)];
            const CpuSkinningJob& info = *records[std::size_t(i)];
            copy.output = info.output;
            copy.normalOffset = info.normalOffset;
            copy.tangentOffset = info.tangentOffset;
            copy.hasNormals = info.hasNormals;
            copy.hasTangents = info.hasTangents;
            copy.outputStride = info.outputStride;
            clothBatch.ScheduleJob(fences[std::size_t(i)], &DeformSkinnedMesh, records[std::size_t(i)], JobWaitHandle());
        }
        // All jobs are kicked before the first wait, so later meshes can be skinned while earlier
        // ones are handed over. Each hand-over needs only its own fence, because it reads the
        // vertices that job wrote.
        clothBatch.KickJobs();
        for (int i = 0; i < kept; ++i)
        {
            SyncFence(fences[std::size_t(i)]);
            renderers[std::size_t(i)]->HandOverToCloth(handOver[std::size_t(i)]);
        }
    }
    if (out != nullptr)
        *out = renderers;
}

void UpdateSkinnedRenderersForRendering()
{
    // Outside a device frame the pass is skipped altogether.
    if (!GetGfxDevice().IsInsideFrame())
        return;
    UpdateSkinnedRenderers(false, nullptr);
}

// A renderer with no temporary vertices is skipped entirely, so its bounds and its update flag
// stay as they were.
void UploadClothResults(const dynamic_array<SkinnedMeshRenderer*>& renderers)
{
    GfxDevice& device = GetGfxDevice();
    const SkinningClothInterface* cloth = GetSkinningClothInterface();
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        dynamic_array<std::uint8_t>& vertices = renderer->GetTemporaryVertices();
        if (vertices.empty())
            continue;
        VertexBuffer* buffer = renderer->GetOutputBuffer();
        if (buffer != nullptr)
        {
            // When the device gives no write pointer only the copy is skipped; the bounds below
            // are still refreshed. The output buffer must hold at least vertices.size() bytes.
            if (void* data = device.BeginVertexBufferWrite(buffer, 0, 0))
            {
                std::memcpy(data, vertices.data(), vertices.size());
                device.EndVertexBufferWrite(buffer, vertices.size());
            }
        }
        Transform* root = renderer->GetSkinRootTransform();
        // The cloth reports world-space bounds, while the renderer keeps them relative to its skin
        // root, hence the inverse matrix. Without a root or a cloth interface the old local bounds
        // stay.
        if (cloth != nullptr && cloth->getClothWorldBounds != nullptr && renderer->GetCloth() != nullptr &&
            root != nullptr)
        {
            AABB worldBounds;
            cloth->getClothWorldBounds(renderer->GetCloth(), worldBounds);
            renderer->SetLocalBounds(TransformAABB(worldBounds, root->GetWorldToLocalMatrix()));
        }
        renderer->SetBoundsNeedUpdate(false);
        // Comes last so that an override sees the new bounds and the cleared flag.
        renderer->OnClothBoundsChanged();
    }
}

namespace
{
void InstallSkinningStep(void*)
{
    GetPlayerLoopHooks().updateSkinnedRenderers = &UpdateSkinnedRenderersForRendering;
}

// The list's nodes go at exit; the renderers stay as they are.
void RemoveSkinningStep(void*)
{
    // Cleared only while it is still this function, so a hook installed by someone else survives.
    if (GetPlayerLoopHooks().updateSkinnedRenderers == &UpdateSkinnedRenderersForRendering)
        GetPlayerLoopHooks().updateSkinnedRenderers = nullptr;
    SkinnedRendererNode& head = s_SkinnedRenderers.head;
    while (head.next != &head)
    {
        SkinnedRendererNode* node = head.next;
        head.next = node->next;
        delete node;
    }
    // The loop repaired only head.next; this makes the head a valid empty list again.
    head.previous = &head;
}
} // namespace
