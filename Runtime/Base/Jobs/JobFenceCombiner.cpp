/*
 * Gathers group handles in a heap record that travels inside the caller's handle, disguised as a
 * group pointer. Begin allocates the record, each schedule call stores one more handle, and End
 * passes the record to a job. That job waits for the stored groups and frees the record, so
 * ownership leaves the caller at End.
 */
#include "Runtime/Base/Jobs/JobFenceCombiner.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Jobs/Internal/JobSchedulerCore.h"

#include <new>

namespace
{
// The odd tag marking a handle whose group pointer is really a record.
constexpr std::uint32_t kOpenRecordTag = 1;

// Lives in TempJobAlloc memory, the handles right after the header.
struct alignas(16) JobFenceRecord
{
    std::int32_t capacity;
    // Slots filled so far, and so the index of the next free one.
    std::int32_t count;
    std::int32_t started;

    // The header's three 4-byte fields are padded to 16 bytes by its alignment, so the first
    // handle starts at byte 16.
    JobWaitHandle* Handles() { return reinterpret_cast<JobWaitHandle*>(this + 1); }
};

static_assert(sizeof(JobFenceRecord) % alignof(JobWaitHandle) == 0, "handles follow the header");

JobFenceRecord* GetOpenRecord(const JobWaitHandle& handle)
{
    // Tags in group handles are even, so tag 1 cannot be mistaken for a real group.
    if (handle.m_Group == nullptr || handle.m_Tag != kOpenRecordTag)
        return nullptr;
    return reinterpret_cast<JobFenceRecord*>(handle.m_Group);
}

// The body of the End job: runs on whichever thread takes it.
void WaitForRecordAndFree(void* userData)
{
    JobFenceRecord* record = static_cast<JobFenceRecord*>(userData);
    JobScheduler* scheduler = GetJobScheduler();
    JobWaitHandle* handles = record->Handles();
    // WaitForGroup helps run the group's jobs, so the thread running this job does useful work
    // while it waits.
    for (std::int32_t i = 0; i < record->count; ++i)
        scheduler->WaitForGroup(handles[i].m_Group, handles[i].m_Tag);
    // Must follow the loop, because the handles being waited on lie in this same block.
    record->~JobFenceRecord();
    MemoryFree(record, kMemTempJobAlloc);
}
} // namespace

namespace JobFenceCombiner
{
void Begin(JobWaitHandle& handle, int capacity)
{
    ORVIX_PRECONDITION(JobSchedulerExists(), , "JobFenceCombiner::Begin: no job scheduler");
    ORVIX_PRECONDITION(capacity >= 0, , "JobFenceCombiner::Begin: negative capacity %d", capacity);
    SyncFence(handle);
    if (handle.m_Group != nullptr)
        return; // SyncFence refused an open record and reported it.

    // Widened before multiplying, so the product is not computed in int. A capacity of 0 gives a
    // bare header.
    std::size_t size =
        sizeof(JobFenceRecord) + static_cast<std::size_t>(capacity) * sizeof(JobWaitHandle);
    void* memory = MemoryAllocate(size, kMemTempJobAlloc, 16, "", __LINE__);
    if (memory == nullptr)
        OrvixFatal("out of memory for a job fence record");
    JobFenceRecord* record = new (memory) JobFenceRecord();
    record->capacity = capacity;
    record->count = 0;
    record->started = 0;
    for (int i = 0; i < capacity; ++i)
        new (&record->Handles()[i]) JobWaitHandle();

    handle.m_Group = reinterpret_cast<JobGroup*>(record);
    handle.m_Tag = kOpenRecordTag;
}

void ScheduleJobForEach(JobWaitHandle& handle, JobForEachFunction function, void* userData,
                        int count, const JobWaitHandle& dependsOn, JobCompletionFunction completion,
                        int mode)
{
    JobFenceRecord* record = GetOpenRecord(handle);
    ORVIX_PRECONDITION(record != nullptr, ,
                       "JobFenceCombiner::ScheduleJobForEach: the handle holds no open record");
    JobWaitHandle scheduled;
    ScheduleJobForEachDepends(scheduled, function, userData, count, dependsOn, completion, mode);
    // The group is scheduled before the room check, so its jobs run even on overflow. With
    // capacity 2, the third call finds count 2 and waits here.
    if (record->count >= record->capacity)
        SyncFence(scheduled); // Nothing may be left unwaited once the handle is done.
    ORVIX_CHECK_VOID(record->count < record->capacity,
                     "JobFenceCombiner::ScheduleJobForEach: record full (capacity %d); the group "
                     "was waited for at once",
                     record->capacity);
    record->Handles()[record->count++] = scheduled;
}

void End(JobWaitHandle& handle, int mode)
{
    JobFenceRecord* record = GetOpenRecord(handle);
    ORVIX_PRECONDITION(record != nullptr, ,
                       "JobFenceCombiner::End: the handle holds no open record");
    // Cleared first because ScheduleJob refuses a handle with an odd tag; the local pointer still
    // holds the record.
    handle = JobWaitHandle();
    // Written before scheduling: afterwards the job may free the record at any moment, so nothing
    // here may touch it.
    record->started = 1;
    ScheduleJob(handle, WaitForRecordAndFree, record, mode);
}
} // namespace JobFenceCombiner
