// Skinning jobs of the base device on the real job scheduler: the device maps
// memory-backed buffers, the jobs fill them on worker threads, completion
// waits and ends the writes.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/SkinningJobs.h"
#include "Runtime/GfxDevice/DynamicVBO/GenericDynamicVBO.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Logs the end of each buffer write as a letter for the kind, the buffer's number and the byte
// count, so the tests can check which mappings were ended and in what order.
class SkinningJobsDevice : public MemoryBufferGfxDevice
{
public:
    // Pending jobs are completed here because completion calls the overrides below, which no
    // longer apply once the base destructor runs. The dynamic VBO goes next, while the device it
    // was created with still exists.
    ~SkinningJobsDevice() override
    {
        CompleteAllSkinningJobs();
        DeleteDynamicVBO();
    }
    void EndVertexBufferWrite(VertexBuffer* buffer, std::size_t bytes) override
    {
        ends.push_back("v" + std::to_string(Id(buffer)) + ":" + std::to_string(bytes));
    }
    void EndIndexBufferWrite(IndexBuffer* buffer, std::size_t bytes) override
    {
        ends.push_back("i" + std::to_string(Id(buffer)) + ":" + std::to_string(bytes));
    }
    DynamicVBO* CreateDynamicVBO() override { return new GenericDynamicVBO(*this, 1, 0, 0); }

    std::vector<std::string> ends;
};

// A job's data: its output first, then what it writes.
struct FillJob
{
    SkinningJobOutput output;
    std::uint8_t value = 0;
};

// The scheduler is given only the record's output pointer, so the cast back to the job works only
// while output is its first member.
void RunFillJob(void* data)
{
    auto& job = *static_cast<FillJob*>(data);
    // The pointer decides, not the size: a buffer that could not be mapped leaves it null while
    // the byte count is still set.
    if (job.output.vertexData != nullptr)
        std::memset(job.output.vertexData, job.value, job.output.vertexBytes);
    if (job.output.indexData != nullptr)
        std::memset(job.output.indexData, job.value, job.output.indexBytes);
}

class GfxDeviceSkinningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The scheduler is global to the process. One that already runs is used as it is and left
        // running; only a fixture that created it destroys it.
        if (!JobSchedulerExists())
        {
            SetJobSchedulerProcessorCountOverride(4);
            JobSchedulerCreate();
            m_OwnsScheduler = true;
        }
        m_Device = std::make_unique<SkinningJobsDevice>();
    }
    void TearDown() override
    {
        // The order matters: jobs may still write to the buffers, so they finish before the
        // buffers are deleted, and the device goes before the scheduler because its destructor
        // waits for jobs again.
        m_Device->CompleteAllSkinningJobs();
        for (VertexBuffer* buffer : m_Buffers)
            m_Device->DeleteVertexBuffer(buffer);
        m_Device.reset();
        if (m_OwnsScheduler)
        {
            JobSchedulerDestroy();
            // Passing -1 takes the processor count override back.
            SetJobSchedulerProcessorCountOverride(-1);
        }
    }

    // The buffer is deleted in TearDown, so tests must not delete it themselves. Its number in the
    // device's log follows the order of creation, starting at 0.
    VertexBuffer* MakeVertexBuffer(std::size_t bytes)
    {
        VertexBuffer* buffer = m_Device->CreateVertexBuffer();
        m_Device->UpdateVertexBuffer(buffer, 1, 1, bytes, nullptr, 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    // Unlike vertex buffers, these are not kept by the fixture, so the test that makes one deletes
    // it.
    IndexBuffer* MakeIndexBuffer(std::size_t bytes)
    {
        IndexBuffer* buffer = m_Device->CreateIndexBuffer();
        m_Device->UpdateIndexBuffer(buffer, 1, 1, bytes, nullptr, 0);
        return buffer;
    }
    // Allocates the fence from the device that will run the job. The record points into the job,
    // which must stay at the same address until that fence completes.
    SkinningJobRecord Record(FillJob& job, std::uint8_t value)
    {
        job.value = value;
        SkinningJobRecord record;
        record.fence = m_Device->GetSkinningFences().Allocate();
        record.output = &job.output;
        return record;
    }

    std::unique_ptr<SkinningJobsDevice> m_Device;
    std::vector<VertexBuffer*> m_Buffers;
    bool m_OwnsScheduler = false;
};

TEST_F(GfxDeviceSkinningTest, JobsFillTheMappedBuffersAndCompletionEndsOnlyWhatWasMapped)
{
    VertexBuffer* first = MakeVertexBuffer(64);
    VertexBuffer* unmappable = MakeVertexBuffer(16);
    IndexBuffer* indices = MakeIndexBuffer(12);
    FillJob jobs[2];
    SkinningJobRecord records[2] = {Record(jobs[0], 0xA1), Record(jobs[1], 0xB2)};
    records[0].vertexBuffer = first;
    records[0].vertexOffset = 16;
    records[0].vertexBytes = 32;
    records[0].indexBuffer = indices;
    records[0].indexBytes = 12;
    // Past the buffer's end: the memory device cannot map it.
    records[1].vertexBuffer = unmappable;
    // 8 + 16 = 24 bytes would be needed, but the buffer has 16.
    records[1].vertexOffset = 8;
    records[1].vertexBytes = 16;

    m_Device->ScheduleSkinningJobs(RunFillJob, records, 2);
    // The buffers are mapped before the schedule call returns, so the outputs can be checked here
    // without waiting for the jobs.
    EXPECT_NE(jobs[0].output.vertexData, nullptr);
    EXPECT_EQ(jobs[0].output.vertexBytes, 32u);
    EXPECT_EQ(jobs[0].output.indexBytes, 12u);
    EXPECT_EQ(jobs[1].output.vertexData, nullptr);
    // The requested size is stored even though the mapping failed.
    EXPECT_EQ(jobs[1].output.vertexBytes, 16u);

    // Ends the vertex write, then the index write, each with the mapped size: 32 and not the
    // buffer's 64. Only after this may the buffers' bytes be read, as a worker could still be
    // filling them.
    m_Device->CompleteSkinningJob(records[0].fence);
    EXPECT_EQ(m_Device->ends, (std::vector<std::string>{"v0:32", "i0:12"}));
    const std::vector<std::uint8_t>& bytes = SkinningJobsDevice::Bytes(first);
    // Offset 16 plus 32 bytes covers 16 to 47; the rest must stay zero.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], i >= 16 && i < 48 ? 0xA1 : 0) << i;
    EXPECT_EQ(SkinningJobsDevice::Bytes(indices), std::vector<std::uint8_t>(12, 0xA1));

    // The job without a mapping has nothing to end; a completed fence is
    // no longer pending.
    m_Device->CompleteSkinningJob(records[1].fence);
    m_Device->CompleteSkinningJob(records[0].fence);
    m_Device->CompleteAllSkinningJobs();
    EXPECT_EQ(m_Device->ends.size(), 2u);
    m_Device->DeleteIndexBuffer(indices);
}

TEST_F(GfxDeviceSkinningTest, CompleteAllEndsEveryPendingJobInSlotOrderAndFreesTheFences)
{
    // Nothing scheduled: nothing happens.
    m_Device->CompleteAllSkinningJobs();
    EXPECT_TRUE(m_Device->ends.empty());

    VertexBuffer* a = MakeVertexBuffer(8);
    VertexBuffer* b = MakeVertexBuffer(8);
    FillJob jobs[2];
    SkinningJobRecord records[2] = {Record(jobs[0], 1), Record(jobs[1], 2)};
    // The first record uses the buffer created second, so v1 before v0 in the log proves that the
    // writes end in the order of the jobs and not of the buffers.
    records[0].vertexBuffer = b;
    records[0].vertexBytes = 8;
    records[1].vertexBuffer = a;
    records[1].vertexBytes = 4;
    m_Device->ScheduleSkinningJobs(RunFillJob, records, 2);
    m_Device->CompleteAllSkinningJobs();
    EXPECT_EQ(m_Device->ends, (std::vector<std::string>{"v1:8", "v0:4"}));
    // Completing everything also gives the fences back, so a handle kept by a caller is no longer
    // valid.
    EXPECT_FALSE(m_Device->GetSkinningFences().IsValid(records[0].fence));
    EXPECT_FALSE(m_Device->GetSkinningFences().IsValid(records[1].fence));
    EXPECT_EQ(SkinningJobsDevice::Bytes(b), std::vector<std::uint8_t>(8, 1));
}

TEST_F(GfxDeviceSkinningTest, ArgJobsShareOneChunkLargestFirstAtTheirStrideAlignment)
{
    // Strides 12, 16 and 8; bytes 24, 64 and 40 with 3, 0 and 6 indices.
    FillJob jobs[3];
    SkinningJobRecord records[3] = {Record(jobs[0], 3), Record(jobs[1], 4), Record(jobs[2], 5)};
    // The columns are stride, vertex count and index count.
    const std::uint32_t layout[3][3] = {{12, 2, 3}, {16, 4, 0}, {8, 5, 6}};
    for (int i = 0; i < 3; ++i)
    {
        records[i].vertexStride = layout[i][0];
        records[i].vertexCount = layout[i][1];
        records[i].indexCount = layout[i][2];
    }
    ChunkHandle chunk;
    m_Device->ScheduleSkinningJobsWithArg(RunFillJob, records, 3, kPrimitiveTriangles, chunk);
    ASSERT_NE(chunk.vertexData, nullptr);
    ASSERT_NE(chunk.record, nullptr);
    auto* base = static_cast<std::uint8_t*>(chunk.vertexData);
    // Order 64 (stride 16), 40 (stride 8), 24 (stride 12): offsets 0, 64 and
    // 108 (104 rounded up to 12); 132 bytes asked as 9 vertices of 16.
    EXPECT_EQ(jobs[1].output.vertexData, base);
    EXPECT_EQ(jobs[2].output.vertexData, base + 64);
    EXPECT_EQ(jobs[0].output.vertexData, base + 108);
    // Indices are placed in the same sorted order as the vertices: job 2 takes 6 indices, or 12
    // bytes, from the start, and job 0 follows at byte 12. Job 1 has none and gets a null pointer
    // instead of an empty range.
    EXPECT_EQ(jobs[2].output.indexData, chunk.indexData);
    EXPECT_EQ(jobs[1].output.indexData, nullptr);
    EXPECT_EQ(jobs[0].output.indexData, reinterpret_cast<std::uint8_t*>(chunk.indexData) + 12);
    EXPECT_EQ(jobs[0].output.vertexBytes, 24u);
    EXPECT_EQ(jobs[0].output.indexBytes, 6u);

    // Record 1 was placed first as the largest, and completing it releases the chunk with its
    // final sizes. The stride is the largest one, 132 / 16 = 8.25 rounds up to 9 vertices, and 3 +
    // 0 + 6 gives 9 indices.
    m_Device->CompleteSkinningJob(records[1].fence);
    EXPECT_EQ(chunk.record->stride, 16u);
    EXPECT_EQ(chunk.record->vertexCount, 9u);
    EXPECT_EQ(chunk.record->indexCount, 9u);
    // The first job's fence released the chunk; the others have nothing.
    m_Device->CompleteAllSkinningJobs();
    EXPECT_EQ(chunk.record->vertexCount, 9u);
}

TEST_F(GfxDeviceSkinningTest, UpTo127ArgJobsAreSortedBySizeAndLongerListsKeepTheirOrder)
{
    // The two counts lie on either side of the limit for sorting.
    for (const int count : {127, 128})
    {
        // Sized once up front, because the records keep pointers into it and growing it would move
        // the jobs.
        std::vector<FillJob> jobs(static_cast<std::size_t>(count));
        std::vector<SkinningJobRecord> records;
        for (int i = 0; i < count; ++i)
        {
            records.push_back(Record(jobs[static_cast<std::size_t>(i)], static_cast<std::uint8_t>(i)));
            records.back().vertexStride = 4;
            // Sizes grow with the index, so sorting puts the last job at the start of the chunk,
            // while an unsorted list leaves the first job there.
            records.back().vertexCount = static_cast<std::uint32_t>(i + 1);
        }
        ChunkHandle chunk;
        m_Device->ScheduleSkinningJobsWithArg(RunFillJob, records.data(), count, kPrimitiveTriangles, chunk);
        ASSERT_NE(chunk.vertexData, nullptr);
        const bool firstIsLast = jobs.back().output.vertexData == chunk.vertexData;
        const bool firstIsFirst = jobs.front().output.vertexData == chunk.vertexData;
        EXPECT_EQ(firstIsLast, count == 127) << count;
        EXPECT_EQ(firstIsFirst, count == 128) << count;
        m_Device->CompleteAllSkinningJobs();
        // The jobs ran: each one's bytes hold its own value.
        for (int i = 0; i < count; ++i)
        {
            // Even the smallest job has one vertex of 4 bytes, so its first byte exists. It would
            // hold another job's value if two ranges overlapped.
            const auto* written = static_cast<const std::uint8_t*>(jobs[static_cast<std::size_t>(i)].output.vertexData);
            EXPECT_EQ(written[0], static_cast<std::uint8_t>(i));
        }
        // Moves the dynamic VBO on to a new frame before the longer list asks for its chunk.
        m_Device->GetDynamicVBO()->NewFrame();
    }
}

TEST_F(GfxDeviceSkinningTest, CompletingAJobWithNothingMappedStillWaitsForIt)
{
    // The caller frees what the job reads once its fence completes.
    struct SlowJob
    {
        SkinningJobOutput output;
        // Atomic because a worker thread sets it and the test thread reads it.
        std::atomic<bool> done{false};
    } job;
    // No buffer is set, so completion has no write to end, and waiting is all that is left for it
    // to do.
    SkinningJobRecord record;
    record.fence = m_Device->GetSkinningFences().Allocate();
    record.output = &job.output;
    m_Device->ScheduleSkinningJobs(
        [](void* data) {
            // The delay makes it very likely that a completion which returned without waiting
            // would find the flag still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            static_cast<SlowJob*>(data)->done = true;
        },
        &record, 1);
    m_Device->CompleteSkinningJob(record.fence);
    EXPECT_TRUE(job.done);
}

TEST(SkinningJobScratchTest, MoreThan124JobsTakeTheirScratchFromTheHeap)
{
    // 124 is the largest count that stays off the heap and 125 the first that does not.
    EXPECT_FALSE(SkinningJobScratch(124).IsOnHeap());
    EXPECT_TRUE(SkinningJobScratch(125).IsOnHeap());
    // The scratch memory must start at a multiple of 16 bytes.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(SkinningJobScratch(2).data()) % 16, 0u);
}

TEST(GfxDeviceSkinningDestructionTest, TheBaseDestructorWaitsForPendingJobs)
{
    const bool ownsScheduler = !JobSchedulerExists();
    if (ownsScheduler)
    {
        SetJobSchedulerProcessorCountOverride(2);
        JobSchedulerCreate();
    }
    // Declared outside the device's scope, so the job's data is still there when the device is
    // destroyed and when the flag is read afterwards.
    struct SlowJob
    {
        SkinningJobOutput output;
        std::atomic<bool> done{false};
    } job;
    {
        // The plain device is used because SkinningJobsDevice completes its jobs in its own
        // destructor, which would hide whether the base waits.
        MemoryBufferGfxDevice device;
        SkinningJobRecord record;
        record.fence = device.GetSkinningFences().Allocate();
        record.output = &job.output;
        // The job is left pending on purpose: no completion is called before the closing brace
        // destroys the device.
        device.ScheduleSkinningJobs(
            [](void* data) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                static_cast<SlowJob*>(data)->done = true;
            },
            &record, 1);
    }
    EXPECT_TRUE(job.done);
    if (ownsScheduler)
    {
        // Runs after the device is gone, since its destructor still needs the scheduler to finish
        // the job.
        JobSchedulerDestroy();
        SetJobSchedulerProcessorCountOverride(-1);
    }
}
} // namespace
