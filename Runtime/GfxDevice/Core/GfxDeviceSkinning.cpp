// Skinning and vertex-generation jobs of the base device: mapping before the
// jobs run, waiting and unmapping when their results are needed.
#include "Runtime/GfxDevice/Core/GfxDevice.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Jobs/JobBatchDispatcher.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/SkinningJobs.h"

#include <algorithm>
#include <cstdint>

namespace
{
constexpr int kSkinningJobsPerBatch = 64;
constexpr std::size_t kReservedSkinningSlots = 128;
// At most this many jobs are laid out largest first.
constexpr int kMaxSortedSkinningJobs = 127;

// The low bits of the fence select the slot, and the array grows to reach it. Growth can move the
// slots, so a returned reference should not be kept across a later call.
SkinningJobSlot& SkinningSlotForFence(GfxSkinningJobs& jobs, std::uint32_t fence)
{
    const std::size_t index = fence & VersionedIndexAllocator::kIndexMask;
    if (jobs.slots.size() <= index)
        jobs.slots.resize(index + 1);
    return jobs.slots[index];
}

// Works for strides that are not powers of two: offset 100 with stride 48 gives 147 / 48 * 48 =
// 144. A zero stride returns the offset unchanged and avoids a division by zero.
std::uint32_t RoundUpToStride(std::uint32_t offset, std::uint32_t stride)
{
    return stride == 0 ? offset : (offset + stride - 1) / stride * stride;
}
} // namespace

VersionedIndexAllocator& GfxDevice::GetSkinningFences()
{
    return m_SkinningJobs->fences;
}

// Maps each job's own buffer ranges on the calling thread and records them in the slot of its
// fence, from which CompleteSkinningSlot later unmaps them. Output records must stay alive until
// the jobs have run, since the jobs receive them by pointer.
void GfxDevice::ScheduleSkinningJobs(SkinningJobFunction function, SkinningJobRecord* records, int count)
{
    ORVIX_CHECK_VOID(count >= 0 && (count == 0 || (records != nullptr && function != nullptr)),
                     "ScheduleSkinningJobs: %d jobs without records or function", count);
    // Checked for the whole list before the first buffer is mapped.
    for (int i = 0; i < count; ++i)
        ORVIX_CHECK_VOID(records[i].output != nullptr, "ScheduleSkinningJobs: job %d has no output record", i);
    GfxSkinningJobs& jobs = *m_SkinningJobs;
    JobBatchDispatcher batch(kSkinningJobsPerBatch);
    jobs.slots.reserve(kReservedSkinningSlots);
    for (int i = 0; i < count; ++i)
    {
        SkinningJobRecord& record = records[i];
        SkinningJobSlot& slot = SkinningSlotForFence(jobs, record.fence);
        SkinningJobOutput& output = *record.output;
        if (record.vertexBuffer != nullptr)
        {
            void* data = BeginVertexBufferWrite(record.vertexBuffer, record.vertexOffset, record.vertexBytes);
            // Only a successful mapping enters the slot, so completion does not end a write that
            // never began. The job is scheduled either way.
            if (data != nullptr)
            {
                slot.vertexBuffer = record.vertexBuffer;
                slot.vertexBytes = record.vertexBytes;
            }
            output.vertexData = data;
            // The size is set even if mapping failed, so a job has to look at the pointer to know
            // whether it can write.
            output.vertexBytes = record.vertexBytes;
        }
        if (record.indexBuffer != nullptr)
        {
            void* data = BeginIndexBufferWrite(record.indexBuffer, record.indexOffset, record.indexBytes);
            if (data != nullptr)
            {
                slot.indexBuffer = record.indexBuffer;
                slot.indexBytes = record.indexBytes;
            }
            output.indexData = data;
            output.indexBytes = record.indexBytes;
        }
        batch.ScheduleJob(slot.job, function, record.output, record.dependsOn);
    }
    batch.KickJobs();
}

// Places the output of all the jobs in one dynamic chunk. A first pass computes the total size, a
// second hands each job its part. The group has a single job fence, stored in the slot of the
// first record in layout order.
void GfxDevice::ScheduleSkinningJobsWithArg(SkinningJobFunction function, SkinningJobRecord* records,
                                            int count, GfxPrimitiveType topology, ChunkHandle& chunk)
{
    ORVIX_CHECK_VOID(count >= 0 && (count == 0 || (records != nullptr && function != nullptr)),
                     "ScheduleSkinningJobsWithArg: %d jobs without records or function", count);
    // Returning here also protects jobAt(0) below, which needs at least one record.
    if (count == 0)
        return;
    for (int i = 0; i < count; ++i)
        ORVIX_CHECK_VOID(records[i].output != nullptr, "ScheduleSkinningJobsWithArg: job %d has no output record", i);
    SkinningJobScratch scratch(count);
    GfxSkinningJobs& jobs = *m_SkinningJobs;
    jobs.slots.reserve(kReservedSkinningSlots);
    DynamicVBO* dynamicVBO = GetDynamicVBO();
    ORVIX_CHECK_VOID(dynamicVBO != nullptr, "ScheduleSkinningJobsWithArg: the device has no dynamic buffer");
    if (chunk.record == nullptr)
        chunk.record = dynamicVBO->CreateChunkRecord();

    // Largest first, so that the biggest jobs start early; a long list keeps
    // its order.
    SkinningJobRecord* order[kMaxSortedSkinningJobs];
    const bool sorted = count <= kMaxSortedSkinningJobs;
    if (sorted)
    {
        for (int i = 0; i < count; ++i)
            order[i] = &records[i];
        // The sort moves pointers, not the caller's records, and is stable, so jobs of equal size
        // keep their given order.
        std::stable_sort(order, order + count, [](const SkinningJobRecord* a, const SkinningJobRecord* b) {
            // Widened to 64 bits before multiplying, so that a large job cannot wrap round and
            // sort as a small one.
            return std::uint64_t(a->vertexStride) * a->vertexCount > std::uint64_t(b->vertexStride) * b->vertexCount;
        });
    }
    // Both passes must go through this, because the offsets match the computed total only if the
    // order is the same.
    auto jobAt = [&](int i) -> SkinningJobRecord& { return sorted ? *order[i] : records[i]; };

    // Each job starts at the next multiple of its own stride.
    std::uint64_t vertexBytes = 0;
    std::uint64_t indexCount = 0;
    for (int i = 0; i < count; ++i)
    {
        const SkinningJobRecord& record = jobAt(i);
        // With 12 vertices of stride 40 and then 10 of stride 36, the first job ends at 480, the
        // second starts at 504 and the total is 864 bytes.
        vertexBytes = RoundUpToStride(std::uint32_t(vertexBytes), record.vertexStride) +
                      std::uint64_t(record.vertexStride) * record.vertexCount;
        indexCount += record.indexCount;
        ORVIX_CHECK_VOID(vertexBytes <= 0xFFFFFFFFu && indexCount <= 0xFFFFFFFFu,
                         "ScheduleSkinningJobsWithArg: %d jobs need more than 4 GiB", count);
    }
    SkinningJobRecord& first = jobAt(0);
    const std::uint32_t stride = first.vertexStride;
    // The chunk is measured in strides of the first job, rounded up so that the other jobs' bytes
    // fit too: 864 bytes at stride 40 make 22 vertices.
    const std::uint32_t vertexCount =
        stride == 0 ? 0 : std::uint32_t((vertexBytes + stride - 1) / stride);
    if (vertexCount != 0 || indexCount != 0)
        dynamicVBO->BeginChunk(stride, vertexCount, std::uint32_t(indexCount), topology, chunk);

    // There is room for one pending chunk, so an earlier group has to be completed before another
    // is scheduled; otherwise its chunk would be overwritten here.
    jobs.chunk = chunk;
    jobs.hasChunk = true;
    SkinningJobSlot& firstSlot = SkinningSlotForFence(jobs, first.fence);
    if (chunk.vertexData != nullptr)
    {
        // Nonzero counts tell CompleteSkinningSlot that this slot owns the chunk and how much of
        // it to end.
        firstSlot.chunkVertexCount = vertexCount;
        firstSlot.chunkIndexCount = std::uint32_t(indexCount);
    }

    std::uint32_t vertexOffset = 0;
    std::uint32_t indexOffset = 0;
    JobFunctionAndData* pairs = scratch.data();
    for (int i = 0; i < count; ++i)
    {
        SkinningJobRecord& record = jobAt(i);
        const std::uint32_t bytes = record.vertexStride * record.vertexCount;
        // Repeats the rounding of the first pass, which keeps each part inside the requested size.
        vertexOffset = RoundUpToStride(vertexOffset, record.vertexStride);
        SkinningJobOutput& output = *record.output;
        output.vertexData = bytes != 0 && chunk.vertexData != nullptr
                                ? static_cast<std::uint8_t*>(chunk.vertexData) + vertexOffset
                                : nullptr;
        // The index offset counts indices, not bytes; the byte size below uses 2 bytes per index.
        output.indexData = record.indexCount != 0 && chunk.indexData != nullptr ? chunk.indexData + indexOffset
                                                                                : nullptr;
        // Unlike in ScheduleSkinningJobs, a null pointer here comes with a size of 0.
        output.vertexBytes = output.vertexData != nullptr ? bytes : 0;
        output.indexBytes = output.indexData != nullptr ? record.indexCount * 2 : 0;
        vertexOffset += bytes;
        indexOffset += record.indexCount;
        pairs[i] = JobFunctionAndData{function, record.output};
    }
    // The scheduler copies the pairs into its jobs: the scratch may go.
    ScheduleDifferentJobs(firstSlot.job, pairs, count, kJobScheduleQueued);
}

// A fence that is no longer valid is ignored, so completing the same one twice is allowed. Freeing
// the handle first does no harm to the lookup, which uses only the fence's index bits.
void GfxDevice::CompleteSkinningJob(std::uint32_t fence)
{
    GfxSkinningJobs& jobs = *m_SkinningJobs;
    if (!jobs.fences.IsValid(fence))
        return;
    jobs.fences.FreeHandle(fence);
    CompleteSkinningSlotOf(fence);
}

void GfxDevice::CompleteSkinningSlotOf(std::uint32_t fence)
{
    GfxSkinningJobs& jobs = *m_SkinningJobs;
    const std::size_t index = fence & VersionedIndexAllocator::kIndexMask;
    // An index past the end means nothing was ever scheduled under that fence, so there is nothing
    // to wait for.
    if (index < jobs.slots.size())
        CompleteSkinningSlot(jobs.slots[index]);
}

// Slots are emptied but not removed, so later fences with the same index reuse them.
void GfxDevice::CompleteAllSkinningJobs()
{
    GfxSkinningJobs& jobs = *m_SkinningJobs;
    for (SkinningJobSlot& slot : jobs.slots)
        CompleteSkinningSlot(slot);
    jobs.fences.FreeAll();
}

// Waiting comes before unmapping because the jobs write into the mapped memory. A slot then ends
// either its own buffers or the shared chunk.
void GfxDevice::CompleteSkinningSlot(SkinningJobSlot& slot)
{
    GfxSkinningJobs& jobs = *m_SkinningJobs;
    // A job is waited for even when it got nothing mapped: its caller may
    // free what the job reads once the fence completes.
    SyncFence(slot.job);
    if (slot.vertexBuffer != nullptr || slot.indexBuffer != nullptr)
    {
        if (slot.vertexBuffer != nullptr)
            EndVertexBufferWrite(slot.vertexBuffer, slot.vertexBytes);
        if (slot.indexBuffer != nullptr)
            EndIndexBufferWrite(slot.indexBuffer, slot.indexBytes);
        // Cleared so that completing the slot again, for example from CompleteAllSkinningJobs,
        // does not end the same write twice.
        slot.vertexBuffer = nullptr;
        slot.vertexBytes = 0;
        slot.indexBuffer = nullptr;
        slot.indexBytes = 0;
    }
    else if (slot.chunkVertexCount != 0 || slot.chunkIndexCount != 0)
    {
        if (jobs.hasChunk)
        {
            if (DynamicVBO* dynamicVBO = GetDynamicVBO())
                dynamicVBO->EndChunk(jobs.chunk, slot.chunkVertexCount, slot.chunkIndexCount);
        }
        // Forgetting the chunk leaves room for the next group.
        jobs.chunk = ChunkHandle();
        jobs.hasChunk = false;
        slot.chunkVertexCount = 0;
        slot.chunkIndexCount = 0;
    }
}
