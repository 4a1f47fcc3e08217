// The job scheduler: group life cycle, the worker loop, waiting with help,
// and the free functions of JobScheduler.h.
//
// [SECTION] Process-wide state
// [SECTION] Records: allocation and recycling
// [SECTION] Scheduler life cycle
// [SECTION] Groups and jobs
// [SECTION] Waiting and helping
// [SECTION] Worker loop
// [SECTION] Free functions
#include "Runtime/Base/Jobs/JobScheduler.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Jobs/Internal/JobSchedulerCore.h"
#include "Runtime/Base/Jobs/Internal/JobSpinWait.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Base/Threads/Thread.h"

#include <unistd.h>

#include <algorithm>
#include <new>

// [SECTION] Process-wide state

namespace
{
// Finished groups (through their nodes) and finished job nodes, shared by
// every scheduler life; created before the scheduler and freed after it.
AtomicStack* s_FreeGroupNodes = nullptr;
AtomicStack* s_FreeJobs = nullptr;
JobScheduler* s_Scheduler = nullptr;
// -1: ask the platform.
std::atomic<int> s_ProcessorCountOverride{-1};

constexpr const char* kWorkerThreadName = "OrvixWorker";

// A for-each body is kept in a job's JobFunction slot and converted back
// before the call; the detour through void (*)() is the sanctioned cast
// between unrelated function pointer types.
template <class To, class From> To FromErasedFunction(From function)
{
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(function));
}

int QueryProcessorCountForJobs()
{
    int forced = s_ProcessorCountOverride.load();
    if (forced >= 0)
        return forced;
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 0;
}

// [SECTION] Records: allocation and recycling

void* AllocateRecord(std::size_t size)
{
    void* memory = MemoryAllocate(size, kMemThread, 16, "", __LINE__);
    if (memory == nullptr)
        OrvixFatal("out of memory for job scheduler records");
    return memory;
}

JobInfo* TakeFreeJob()
{
    if (AtomicNode* node = s_FreeJobs->Pop())
        return static_cast<JobInfo*>(node);
    return new (AllocateRecord(sizeof(JobInfo))) JobInfo();
}

// A group with its node; a recycled one keeps its (even) tag.
JobGroup* TakeFreeGroup()
{
    AtomicQueueNode* node = static_cast<AtomicQueueNode*>(s_FreeGroupNodes->Pop());
    JobGroup* group;
    if (node != nullptr)
    {
        group = GetGroupOfNode(node);
        node->SetPayload(1, nullptr);
        node->SetPayload(2, nullptr);
    }
    else
    {
        node = new (AllocateRecord(sizeof(AtomicQueueNode))) AtomicQueueNode();
        group = new (AllocateRecord(sizeof(JobGroup))) JobGroup();
        group->m_ListAndTag.Store(PointerCounter{nullptr, 0});
        node->SetPayload(0, group);
    }
    group->m_Node = node;
    node->SetNext(nullptr);
    return group;
}

void FreeRecycledRecords()
{
    AtomicNode* node = s_FreeGroupNodes->PopAll();
    while (node != nullptr)
    {
        AtomicNode* next = node->Next();
        AtomicQueueNode* groupNode = static_cast<AtomicQueueNode*>(node);
        JobGroup* group = GetGroupOfNode(groupNode);
        group->~JobGroup();
        MemoryFree(group, kMemThread);
        groupNode->~AtomicQueueNode();
        MemoryFree(groupNode, kMemThread);
        node = next;
    }
    node = s_FreeJobs->PopAll();
    while (node != nullptr)
    {
        AtomicNode* next = node->Next();
        static_cast<JobInfo*>(node)->~JobInfo();
        MemoryFree(node, kMemThread);
        node = next;
    }
}

void* JobSchedulerWorkerLoop(void* scheduler)
{
    static_cast<JobScheduler*>(scheduler)->WorkerLoop();
    return nullptr;
}
} // namespace

// [SECTION] Scheduler life cycle

JobScheduler::JobScheduler(unsigned workerCount, int processorMaskBase, const char* threadName)
    : m_ReadyStack(CreateAtomicStack()), m_WorkerQueue(CreateAtomicQueue()),
      m_MainThreadQueue(CreateAtomicQueue()), m_NoDependencyGroup(nullptr), m_NoDependencyTag(0),
      m_WorkerCount(workerCount), m_WakeCounter(workerCount), m_Quit(0), m_Taking(0)
{
    m_NoDependencyGroup = CreateGroup(0, JobWaitHandle(), JobGroupDesc());
    m_NoDependencyTag = static_cast<std::uint32_t>(m_NoDependencyGroup->LoadTag() + 2);

    if (workerCount == 0)
        return;
    m_Workers = std::make_unique<Thread[]>(workerCount);
    for (unsigned i = 0; i < workerCount; ++i)
    {
        std::int32_t mask = kThreadAnyProcessor;
        if (processorMaskBase >= 0)
            mask = static_cast<std::int32_t>(1u << ((processorMaskBase + i) % 32));
        m_Workers[i].m_Name = threadName;
        if (!ThreadRun(m_Workers[i], JobSchedulerWorkerLoop, this, 0, mask))
        {
            // ThreadRun reported it. Go on with the workers that run, so the
            // count never promises a worker that would take queued groups.
            m_WorkerCount.store(i);
            break;
        }
    }
}

JobScheduler::~JobScheduler()
{
    Shutdown();
}

void JobScheduler::Shutdown()
{
    if (m_Quit.exchange(1) != 0)
        return;
    unsigned workerCount = GetWorkerCount();
    for (unsigned i = 0; i < workerCount; ++i)
        m_WakeCounter.Signal();
    for (unsigned i = 0; i < workerCount; ++i)
    {
        ThreadWaitForExit(m_Workers[i], 1);
        ThreadDestroy(m_Workers[i]);
    }
    m_Workers.reset();

    while (ExecuteMainThreadJobs())
    {
    }
    // The worker queue may still hold finished groups (their jobs were run by
    // a helping thread) whose queued mark only a dequeue drops: drop it here,
    // so they are recycled and freed below instead of lost with the queue.
    while (AtomicQueueNode* node = m_WorkerQueue->Dequeue())
    {
        JobGroup* group = GetGroupOfNode(node);
        group->m_Node = node;
        ReleaseQueuedMark(group);
    }

    // Groups and jobs still unfinished are not run; they stay with whoever
    // holds their handles, as do their records.
    s_FreeGroupNodes->Push(m_NoDependencyGroup->m_Node);
    m_NoDependencyGroup = nullptr;
    FreeRecycledRecords();
    DestroyAtomicStack(m_ReadyStack);
    DestroyAtomicQueue(m_WorkerQueue);
    DestroyAtomicQueue(m_MainThreadQueue);
    m_ReadyStack = nullptr;
    m_WorkerQueue = nullptr;
    m_MainThreadQueue = nullptr;
}

JobWaitHandle JobScheduler::GetNoDependencyHandle() const
{
    JobWaitHandle handle;
    handle.m_Group = m_NoDependencyGroup;
    handle.m_Tag = m_NoDependencyTag;
    return handle;
}

void JobScheduler::WakeWorkers(unsigned jobCount)
{
    unsigned wakes = std::min(jobCount, GetWorkerCount());
    for (unsigned i = 0; i < wakes; ++i)
        m_WakeCounter.Signal();
}

// [SECTION] Groups and jobs

JobGroup* JobScheduler::CreateGroup(unsigned jobCount, const JobWaitHandle& dependency,
                                    const JobGroupDesc& desc)
{
    JobGroup* group = TakeFreeGroup();
    group->m_CompletionFunction = desc.completion;
    group->m_CompletionData = desc.completionData;
    if (dependency.m_Group != nullptr)
    {
        group->m_Dependency = dependency.m_Group;
        group->m_DependencyTag = dependency.m_Tag;
    }
    else
    {
        // Null only while the no-dependency group itself is being made.
        group->m_Dependency = m_NoDependencyGroup;
        group->m_DependencyTag = m_NoDependencyTag;
    }
    group->m_Mode.store(kJobScheduleQueued, std::memory_order_relaxed);

    if (jobCount == 0)
    {
        group->m_Pending.store(0, std::memory_order_relaxed);
        group->m_LastJob = nullptr;
        return group;
    }

    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    for (unsigned i = 0; i < jobCount; ++i)
    {
        JobInfo* job = TakeFreeJob();
        if (desc.jobs != nullptr)
        {
            job->m_Function = desc.jobs[i].function;
            job->m_UserData = desc.jobs[i].userData;
        }
        else
        {
            job->m_Function = desc.function;
            job->m_UserData = desc.userData;
        }
        job->m_Index = desc.forEach ? (i | kJobIndexForm) : 0;
        job->m_Group = group;
        job->SetNext(nullptr);
        if (last != nullptr)
            last->SetNext(job);
        else
            first = job;
        last = job;
    }
    group->m_LastJob = last;
    group->m_Pending.store(jobCount, std::memory_order_relaxed);
    // Publishes the fields above to whoever takes the list.
    group->m_ListAndTag.Store(PointerCounter{first, group->LoadTag()});
    return group;
}

JobGroup* JobScheduler::CreateBatchGroup(JobFunction function, void* userData,
                                         const JobWaitHandle& dependency)
{
    JobGroupDesc desc;
    desc.function = function;
    desc.userData = userData;
    JobGroup* group = CreateGroup(1, dependency, desc);
    group->m_Pending.fetch_or(kJobGroupQueuedMark);
    return group;
}

JobWaitHandle JobScheduler::ScheduleGroup(JobGroup* group, int mode)
{
    PointerCounter list = group->m_ListAndTag.Load();
    JobInfo* first = static_cast<JobInfo*>(list.pointer);
    if (first == nullptr)
    {
        // Nothing to run: the group goes straight back (its tag is unchanged
        // and even) and the caller gets the empty handle.
        RecycleGroup(group);
        return JobWaitHandle();
    }
    std::uint32_t jobCount = group->m_Pending.load(std::memory_order_relaxed);
    group->m_Mode.store(mode, std::memory_order_relaxed);

    JobWaitHandle handle;
    handle.m_Group = group;
    handle.m_Tag = static_cast<std::uint32_t>(list.counter + 2);

    // After the push or enqueue below the group may finish and be recycled
    // at any moment: nothing of it is touched afterwards.
    if (mode == kJobScheduleReady)
    {
        group->m_ListAndTag.Store(PointerCounter{nullptr, list.counter + 1});
        m_ReadyStack->PushAll(first, group->m_LastJob);
        WakeWorkers(jobCount);
    }
    else
    {
        group->m_Pending.fetch_or(kJobGroupQueuedMark);
        AtomicQueueNode* node = group->m_Node;
        if (mode == kJobScheduleMainThread)
        {
            m_MainThreadQueue->Enqueue(node);
        }
        else
        {
            m_WorkerQueue->Enqueue(node);
            WakeWorkers(jobCount);
        }
    }
    return handle;
}

void JobScheduler::KickGroupNodes(AtomicQueueNode* first, AtomicQueueNode* last, unsigned jobCount)
{
    m_WorkerQueue->EnqueueAll(first, last);
    WakeWorkers(jobCount);
}

void JobScheduler::RecycleGroup(JobGroup* group)
{
    s_FreeGroupNodes->Push(group->m_Node);
}

bool JobScheduler::ExecuteJob(JobInfo* job, std::uint64_t finalTag, std::uint32_t decrement)
{
    JobGroup* group = job->m_Group;
    if (group->m_Dependency != m_NoDependencyGroup && group->m_Dependency != nullptr)
        HelpUntilDone(group->m_Dependency, group->m_DependencyTag);

    if (job->m_Index & kJobIndexForm)
    {
        JobForEachFunction function = FromErasedFunction<JobForEachFunction>(job->m_Function);
        function(job->m_UserData, job->m_Index & ~kJobIndexForm);
    }
    else
    {
        job->m_Function(job->m_UserData);
    }

    std::uint32_t pending = group->m_Pending.fetch_sub(decrement) - decrement;
    bool completed = (pending & kJobGroupPendingMask) == 0;
    if (completed)
    {
        if (group->m_CompletionFunction != nullptr)
            group->m_CompletionFunction(group->m_CompletionData);
        // From here waiters see the group done. While the queued mark is
        // still set, whoever drops it recycles the group, after this store.
        group->m_ListAndTag.Store(PointerCounter{nullptr, finalTag});
        if (pending == 0)
            RecycleGroup(group);
    }
    s_FreeJobs->Push(job);
    return completed;
}

JobInfo* JobScheduler::TakeJobList(JobGroup* group, PointerCounter expected,
                                   std::uint32_t decrement, bool pushRest, bool* hadMore)
{
    JobInfo* first = static_cast<JobInfo*>(expected.pointer);
    if (first != nullptr && group->m_ListAndTag.CompareExchange(
                                expected, PointerCounter{nullptr, expected.counter + 1}))
    {
        JobInfo* second = first->NextJob();
        if (hadMore != nullptr)
            *hadMore = second != nullptr;
        if (pushRest && second != nullptr)
            m_ReadyStack->PushAll(second, group->m_LastJob);
        return first;
    }
    // Someone else took the list (or it was empty). A caller that held the
    // queued mark still has to drop it.
    if (decrement & kJobGroupQueuedMark)
        ReleaseQueuedMark(group);
    return nullptr;
}

void JobScheduler::ReleaseQueuedMark(JobGroup* group)
{
    // Adding bit 31 to a value that has it set clears it (32-bit wrap).
    std::uint32_t pending = group->m_Pending.fetch_add(kJobGroupQueuedMark) + kJobGroupQueuedMark;
    if (pending != 0)
        return;
    // The last job may still be between its count and its tag store; the
    // group's next life must start from the final (even) tag.
    JobSpinWait spin;
    while (group->AcquireState() & 1)
        spin.Spin();
    RecycleGroup(group);
}

int JobScheduler::TryExecuteGroup(JobGroup* group, JobInfo* expectedFirst,
                                  std::uint64_t expectedTag, std::uint32_t decrement)
{
    bool hadMore = false;
    JobInfo* first =
        TakeJobList(group, PointerCounter{expectedFirst, expectedTag}, decrement, true, &hadMore);
    if (first == nullptr)
        return 0;
    ExecuteJob(first, expectedTag + 2, decrement);
    return hadMore ? -1 : 1;
}

bool JobScheduler::RunReadyJob(JobInfo* job)
{
    // The group's list was taken (tag T + 1) and cannot move on while this
    // job is unfinished.
    return ExecuteJob(job, job->m_Group->LoadTag() + 1, 1);
}

JobInfo* JobScheduler::PopJobOfGroup(JobGroup* group, std::uint32_t handleTag)
{
    JobInfo* found = nullptr;
    JobInfo* asideFirst = nullptr;
    JobInfo* asideLast = nullptr;
    unsigned asideCount = 0;
    while (AtomicNode* node = m_ReadyStack->Pop())
    {
        JobInfo* job = static_cast<JobInfo*>(node);
        if (job->m_Group == group && static_cast<std::uint32_t>(group->LoadTag()) == handleTag - 1)
        {
            found = job;
            break;
        }
        job->SetNext(nullptr);
        if (asideLast != nullptr)
            asideLast->SetNext(job);
        else
            asideFirst = job;
        asideLast = job;
        ++asideCount;
    }
    if (asideCount != 0)
    {
        // Workers may have gone to sleep while these were set aside.
        m_ReadyStack->PushAll(asideFirst, asideLast);
        WakeWorkers(asideCount);
    }
    return found;
}

// [SECTION] Waiting and helping

void JobScheduler::HelpUntilDone(JobGroup* group, std::uint32_t tag)
{
    PointerCounter list = group->m_ListAndTag.Load();
    if (!IsJobGroupPending(list.counter, tag))
        return;

    JobSpinWait spin;
    if (group->m_Mode.load(std::memory_order_relaxed) == kJobScheduleMainThread)
    {
        // Only the main thread may take a main-thread group; other threads
        // help only with jobs of it that are already on the ready stack.
        bool onMainThread = CurrentThreadIsMainThread();
        while (IsJobGroupPending(group->LoadTag(), tag) ||
               IsJobGroupPending(group->AcquireState(), tag))
        {
            if (onMainThread)
            {
                if (ExecuteMainThreadJobs())
                    continue;
            }
            else if (JobInfo* job = PopJobOfGroup(group, tag))
            {
                if (RunReadyJob(job))
                    return;
                continue;
            }
            spin.Spin();
        }
        return;
    }

    if (static_cast<std::uint32_t>(list.counter) == tag - 2 &&
        TryExecuteGroup(group, static_cast<JobInfo*>(list.pointer), list.counter, 1) > 0)
        return;

    while (static_cast<std::uint32_t>(group->LoadTag()) == tag - 1 ||
           static_cast<std::uint32_t>(group->AcquireState()) == tag - 1)
    {
        if (JobInfo* job = PopJobOfGroup(group, tag))
        {
            if (RunReadyJob(job))
                return;
            spin.Reset();
            continue;
        }
        spin.Spin();
    }
}

void JobScheduler::WaitForGroup(JobGroup* group, std::uint32_t tag)
{
    if (group != nullptr)
        HelpUntilDone(group, tag);
    // Without workers nobody else empties the worker queue: each wait
    // retires one group from it, so queued-and-finished groups get recycled.
    if (GetWorkerCount() == 0)
        RetireOneQueuedGroup();
}

void JobScheduler::RetireOneQueuedGroup()
{
    AtomicQueueNode* node = m_WorkerQueue->Dequeue();
    if (node == nullptr)
        return;
    JobGroup* group = GetGroupOfNode(node);
    group->m_Node = node;
    PointerCounter list = group->m_ListAndTag.Load();
    JobInfo* first = static_cast<JobInfo*>(list.pointer);
    if (first != nullptr &&
        group->m_ListAndTag.CompareExchange(list, PointerCounter{nullptr, list.counter + 1}))
        m_ReadyStack->PushAll(first, group->m_LastJob);
    ReleaseQueuedMark(group);
}

bool JobScheduler::ExecuteMainThreadJobs()
{
    AtomicQueueNode* node = m_MainThreadQueue->Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = GetGroupOfNode(node);
    group->m_Node = node;
    PointerCounter list = group->m_ListAndTag.Load();
    JobInfo* job = TakeJobList(group, list, kJobDecrementReleasingMark, false, nullptr);
    // A main-thread group normally holds one job; should it hold more, they
    // all run here rather than on a worker.
    std::uint32_t decrement = kJobDecrementReleasingMark;
    while (job != nullptr)
    {
        JobInfo* next = job->NextJob();
        ExecuteJob(job, list.counter + 2, decrement);
        decrement = 1;
        job = next;
    }
    return true;
}

// [SECTION] Worker loop

bool JobScheduler::TakeQueuedGroup()
{
    m_Taking.fetch_add(1);
    AtomicQueueNode* node = m_WorkerQueue->Dequeue();
    if (node == nullptr)
    {
        m_Taking.fetch_sub(1);
        return false;
    }
    // The dequeue hands back a different node carrying the group: it becomes
    // the group's node.
    JobGroup* group = GetGroupOfNode(node);
    group->m_Node = node;
    PointerCounter list = group->m_ListAndTag.Load();
    JobInfo* first = TakeJobList(group, list, kJobDecrementReleasingMark, true, nullptr);
    // The rest of the list is on the ready stack now; sleeping is safe again
    // for the other workers while the first job runs.
    m_Taking.fetch_sub(1);
    if (first != nullptr)
        ExecuteJob(first, list.counter + 2, kJobDecrementReleasingMark);
    return true;
}

bool JobScheduler::ExecuteOneQueuedJob()
{
    if (AtomicNode* node = m_ReadyStack->Pop())
    {
        RunReadyJob(static_cast<JobInfo*>(node));
        return true;
    }
    return TakeQueuedGroup();
}

void JobScheduler::WorkerLoop()
{
    JobSpinWait spin;
    while (m_Quit.load() == 0)
    {
        if (AtomicNode* node = m_ReadyStack->Pop())
        {
            RunReadyJob(static_cast<JobInfo*>(node));
            spin.Reset();
            continue;
        }
        if (TakeQueuedGroup())
        {
            spin.Reset();
            continue;
        }
        if (m_Taking.load() == 0)
        {
            m_WakeCounter.Wait();
            spin.Reset();
        }
        else
        {
            spin.Spin();
        }
    }
}

// [SECTION] Free functions

namespace
{
// Waits for the group the handle still refers to and empties it. False, with
// a report, when the handle holds an open fence-combiner record.
bool WaitForOldGroup(JobWaitHandle& handle, const char* caller)
{
    if (handle.m_Group == nullptr)
        return true;
    ORVIX_PRECONDITION((handle.m_Tag & 1) == 0, false,
                       "%s: the handle holds an open JobFenceCombiner (call "
                       "JobFenceCombiner::End first)",
                       caller);
    s_Scheduler->WaitForGroup(handle.m_Group, handle.m_Tag);
    handle.m_Group = nullptr;
    return true;
}

// The dependency a new group gets from a depends-on handle.
bool ResolveDependency(const JobWaitHandle& dependsOn, JobWaitHandle& dependency,
                       const char* caller)
{
    ORVIX_PRECONDITION(dependsOn.m_Group == nullptr || (dependsOn.m_Tag & 1) == 0, false,
                       "%s: the depends-on handle holds an open JobFenceCombiner", caller);
    dependency = dependsOn.m_Group != nullptr ? dependsOn : s_Scheduler->GetNoDependencyHandle();
    return true;
}

void ScheduleNewGroup(JobWaitHandle& handle, int count, const JobWaitHandle& dependsOn,
                      const JobGroupDesc& desc, int mode, const char* caller)
{
    ORVIX_PRECONDITION(s_Scheduler != nullptr, , "%s: the job scheduler does not exist", caller);
    ORVIX_PRECONDITION(count >= 0 && static_cast<std::uint32_t>(count) <= kJobGroupPendingMask, ,
                       "%s: job count %d out of range", caller, count);
    JobWaitHandle dependency;
    if (!ResolveDependency(dependsOn, dependency, caller))
        return;
    if (!WaitForOldGroup(handle, caller))
        return;
    if (count == 0)
        return;
    JobGroup* group = s_Scheduler->CreateGroup(static_cast<unsigned>(count), dependency, desc);
    handle = s_Scheduler->ScheduleGroup(group, mode);
}
} // namespace

void JobSchedulerCreate()
{
    ORVIX_PRECONDITION(s_Scheduler == nullptr, , "JobSchedulerCreate: the scheduler exists");
    // A platform that reports no processors is treated as having one.
    int processors = std::max(QueryProcessorCountForJobs(), 1);
    unsigned workers = std::min(static_cast<unsigned>(processors - 1), kMaxJobWorkerCount);
    s_FreeGroupNodes = CreateAtomicStack();
    s_FreeJobs = CreateAtomicStack();
    void* memory =
        MemoryAllocate(sizeof(JobScheduler), kMemJobScheduler, alignof(JobScheduler), "", __LINE__);
    if (memory == nullptr)
        OrvixFatal("out of memory creating the job scheduler");
    s_Scheduler = new (memory) JobScheduler(workers, -1, kWorkerThreadName);
}

void JobSchedulerDestroy()
{
    if (s_Scheduler == nullptr)
        return;
    s_Scheduler->~JobScheduler();
    MemoryFree(s_Scheduler, kMemJobScheduler);
    s_Scheduler = nullptr;
    DestroyAtomicStack(s_FreeGroupNodes);
    DestroyAtomicStack(s_FreeJobs);
    s_FreeGroupNodes = nullptr;
    s_FreeJobs = nullptr;
}

bool JobSchedulerExists()
{
    return s_Scheduler != nullptr;
}

JobScheduler* GetJobScheduler()
{
    return s_Scheduler;
}

unsigned GetJobWorkerCount()
{
    ORVIX_PRECONDITION(s_Scheduler != nullptr, 0, "GetJobWorkerCount: no job scheduler");
    return s_Scheduler->GetWorkerCount();
}

void SetJobSchedulerProcessorCountOverride(int count)
{
    s_ProcessorCountOverride.store(count < 0 ? -1 : count);
}

void ScheduleJob(JobWaitHandle& handle, JobFunction function, void* userData, int mode)
{
    ScheduleJobDepends(handle, function, userData, JobWaitHandle(), mode);
}

void ScheduleJobDepends(JobWaitHandle& handle, JobFunction function, void* userData,
                        const JobWaitHandle& dependsOn, int mode)
{
    JobGroupDesc desc;
    desc.function = function;
    desc.userData = userData;
    ScheduleNewGroup(handle, 1, dependsOn, desc, mode, "ScheduleJob");
}

void ScheduleJobForEach(JobWaitHandle& handle, JobForEachFunction function, void* userData,
                        int count, JobCompletionFunction completion, int mode)
{
    ScheduleJobForEachDepends(handle, function, userData, count, JobWaitHandle(), completion, mode);
}

void ScheduleJobForEachDepends(JobWaitHandle& handle, JobForEachFunction function, void* userData,
                               int count, const JobWaitHandle& dependsOn,
                               JobCompletionFunction completion, int mode)
{
    JobGroupDesc desc;
    desc.function = FromErasedFunction<JobFunction>(function);
    desc.userData = userData;
    desc.forEach = true;
    desc.completion = completion;
    desc.completionData = userData;
    ScheduleNewGroup(handle, count, dependsOn, desc, mode, "ScheduleJobForEach");
}

void ScheduleDifferentJobs(JobWaitHandle& handle, const JobFunctionAndData* jobs, int count,
                           int mode)
{
    ScheduleDifferentJobsDepends(handle, jobs, count, JobWaitHandle(), mode);
}

void ScheduleDifferentJobsDepends(JobWaitHandle& handle, const JobFunctionAndData* jobs, int count,
                                  const JobWaitHandle& dependsOn, int mode)
{
    if (count == 0)
        return;
    ORVIX_PRECONDITION(jobs != nullptr, , "ScheduleDifferentJobs: no job list");
    JobGroupDesc desc;
    desc.jobs = jobs;
    ScheduleNewGroup(handle, count, dependsOn, desc, mode, "ScheduleDifferentJobs");
}

void SyncFence(JobWaitHandle& handle)
{
    if (handle.m_Group == nullptr)
        return;
    ORVIX_PRECONDITION(s_Scheduler != nullptr, , "SyncFence: the job scheduler does not exist");
    WaitForOldGroup(handle, "SyncFence");
}

bool ExecuteMainThreadJobs()
{
    ORVIX_PRECONDITION(s_Scheduler != nullptr, false,
                       "ExecuteMainThreadJobs: the job scheduler does not exist");
    return s_Scheduler->ExecuteMainThreadJobs();
}

bool ExecuteOneQueuedJob()
{
    if (s_Scheduler == nullptr)
        return false;
    return s_Scheduler->ExecuteOneQueuedJob();
}
