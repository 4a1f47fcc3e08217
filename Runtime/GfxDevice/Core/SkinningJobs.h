// CPU skinning and vertex generation on job threads, writing straight into
// buffers the device mapped for them. Callers fill one 80-byte record per
// job; the device maps, schedules, and on completion waits and unmaps
// (GfxDeviceSkinning.cpp). Mapping, unmapping and chunk release happen on
// the thread that owns the device; the jobs write only through the pointers
// the device hands them.
#pragma once

#include "Runtime/Base/Containers/VersionedIndexAllocator.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class IndexBuffer;
class VertexBuffer;

// Where a job writes, filled by the device before the job runs. A job's
// data starts with this record; a null pointer means nothing may be written
// there.
struct SkinningJobOutput
{
    void* vertexData = nullptr;
    void* indexData = nullptr;
    std::uint32_t vertexBytes = 0;
    std::uint32_t indexBytes = 0;
};

// One job, 80 bytes, laid out as the skinning callers write it.
struct SkinningJobRecord
{
    // Low 24 bits: the job's slot; taken from the device's fence list.
    std::uint32_t fence = 0;
    // The job's data, handed to the job function; begins with its output.
    SkinningJobOutput* output = nullptr;
    // Group the job must wait for; empty for none.
    JobWaitHandle dependsOn;
    // ScheduleSkinningJobsWithArg only: what the job writes into the chunk.
    std::uint32_t vertexStride = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    // ScheduleSkinningJobs only: the ranges mapped for the job (null: none).
    VertexBuffer* vertexBuffer = nullptr;
    std::uint32_t vertexOffset = 0;
    std::uint32_t vertexBytes = 0;
    IndexBuffer* indexBuffer = nullptr;
    std::uint32_t indexOffset = 0;
    std::uint32_t indexBytes = 0;
};
static_assert(sizeof(SkinningJobRecord) == 80, "callers lay the record out by hand");

// One slot per fence index: what completing the job has to end.
struct SkinningJobSlot
{
    VertexBuffer* vertexBuffer = nullptr;
    std::size_t vertexBytes = 0;
    IndexBuffer* indexBuffer = nullptr;
    std::size_t indexBytes = 0;
    JobWaitHandle job;
    // Counts the dynamic chunk is ended with (ScheduleSkinningJobsWithArg).
    std::uint32_t chunkVertexCount = 0;
    std::uint32_t chunkIndexCount = 0;
};

// The device's job slots and fence list.
struct GfxSkinningJobs
{
    GfxSkinningJobs() : fences(kMemGfxDevice) {}

    std::vector<SkinningJobSlot> slots;
    // The chunk of the last ScheduleSkinningJobsWithArg, until completed.
    ChunkHandle chunk;
    bool hasChunk = false;
    VersionedIndexAllocator fences;
};

// The (function, output) pairs of ScheduleSkinningJobsWithArg, 16-byte
// aligned: on the stack while count x 16 + 15 bytes fit in 1999 (124 jobs),
// else from the heap with the temporary label.
class SkinningJobScratch
{
public:
    static constexpr int kStackJobs = (1999 - 15) / int(sizeof(JobFunctionAndData));

    explicit SkinningJobScratch(int count) : m_Heap(kMemTempAlloc)
    {
        if (count > kStackJobs)
        {
            m_Heap.resize(static_cast<std::size_t>(count));
            m_Jobs = m_Heap.data();
        }
    }
    SkinningJobScratch(const SkinningJobScratch&) = delete;
    SkinningJobScratch& operator=(const SkinningJobScratch&) = delete;

    JobFunctionAndData* data() { return m_Jobs; }
    bool IsOnHeap() const { return !m_Heap.empty(); }

private:
    alignas(16) JobFunctionAndData m_Stack[kStackJobs];
    dynamic_array<JobFunctionAndData> m_Heap;
    JobFunctionAndData* m_Jobs = m_Stack;
};
