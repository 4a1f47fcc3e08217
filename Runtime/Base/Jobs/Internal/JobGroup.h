// The scheduler's bookkeeping records. Jobs, groups and group nodes are
// recycled through process-wide free stacks and only freed at shut-down, so
// a stale handle or a thread that lost a race may still look at them: every
// field such a thread can read is atomic.
#pragma once

#include "Runtime/Base/Jobs/AtomicQueue.h"
#include "Runtime/Base/Jobs/JobScheduler.h"

#include <atomic>
#include <cstdint>

struct JobGroup;

enum : std::uint32_t
{
    // JobInfo::m_Index: the body takes (user data, index with this bit clear).
    kJobIndexForm = 0x80000000u,
    // JobGroup::m_Pending bits 0-30 count unfinished jobs; bit 31 is set
    // while a queue node or a batch still refers to the group, which keeps
    // the group from being recycled.
    kJobGroupQueuedMark = 0x80000000u,
    kJobGroupPendingMask = 0x7fffffffu,
    // The decrement of a job run by the thread that also drops the mark.
    kJobDecrementReleasingMark = kJobGroupQueuedMark + 1,
};

// One job; its link chains it into its group's list, the ready stack or the
// free stack.
struct alignas(16) JobInfo : AtomicNode
{
    // A JobForEachFunction when m_Index has kJobIndexForm.
    JobFunction m_Function;
    void* m_UserData;
    std::uint32_t m_Index;
    JobGroup* m_Group;

    JobInfo* NextJob() const { return static_cast<JobInfo*>(Next()); }
};

// Tag life of a group created with (even) tag T, whose handles hold T + 2:
// T scheduled, list not taken; T + 1 list taken, jobs running or ready;
// T + 2 finished (the next life starts from there).
struct alignas(16) JobGroup
{
    // (first job not yet taken, tag).
    AtomicPointerCounter m_ListAndTag;
    std::atomic<std::uint32_t> m_Pending;
    JobInfo* m_LastJob;
    JobCompletionFunction m_CompletionFunction;
    void* m_CompletionData;
    // The group's current queue node; its payload word 0 points back here.
    AtomicQueueNode* m_Node;
    // Never null: the scheduler's no-dependency group stands for none.
    JobGroup* m_Dependency;
    std::uint32_t m_DependencyTag;
    // Read by waiters that may hold a stale handle, hence atomic.
    std::atomic<std::int32_t> m_Mode;

    // A cheap read of the tag for polling. It does not order what the
    // group's jobs wrote before this thread's later reads: a thread that acts
    // on "finished" calls AcquireState first.
    std::uint64_t LoadTag() const { return m_ListAndTag.LoadCounter(); }
    // Reads the whole (list, tag) pair with the 16-byte atomic, pairing with
    // the store of the final tag: everything the jobs and the completion did
    // is visible afterwards.
    std::uint64_t AcquireState() const { return m_ListAndTag.Load().counter; }
};

// A group node is an AtomicQueueNode whose first payload word is its group.
inline JobGroup* GetGroupOfNode(const AtomicQueueNode* node)
{
    return static_cast<JobGroup*>(node->GetPayload(0));
}

// Whether a group in the state `tag` is still pending for a handle holding
// `handleTag` (tags compare in 32 bits, as handles keep them).
inline bool IsJobGroupPending(std::uint64_t tag, std::uint32_t handleTag)
{
    std::uint32_t tag32 = static_cast<std::uint32_t>(tag);
    return tag32 == handleTag - 2 || tag32 == handleTag - 1;
}
