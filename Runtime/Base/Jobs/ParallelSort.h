// ParallelSort: an introspective quicksort that hands up to four large
// sub-ranges to the job scheduler. The pivot is the median of three (a ninther
// above 64 entries), ranges of at most 31 entries are finished by insertion
// sort, and a range that exhausts its depth budget is heap-sorted. The thread
// that starts the sort partitions in line and hands the larger side of a split
// to a job while slots are left; a clean-up job waits for those jobs, and
// Wait waits for the clean-up job.
//
// The result equals std::sort's only when the comparator is a total order
// (ties would otherwise land differently depending on the split). The data
// and the ParallelSort object must outlive Wait; the destructor waits. Start and Wait on one thread; without a scheduler
// everything is sorted in line.
#pragma once

#include "Runtime/Base/Jobs/JobScheduler.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace ParallelSortDetail
{
enum
{
    kInsertionLimit = 31,
    kNintherThreshold = 64,
    kMaxJobs = 4,
};
}

// floor(log2(count)) - 5 clamped to 0..4: no jobs below 64 entries, four from 512.
inline int GetParallelSortJobCount(int count)
{
    int log2 = -1;
    for (unsigned value = count > 0 ? static_cast<unsigned>(count) : 0u; value != 0; value >>= 1)
        ++log2;
    const int jobs = log2 - 5;
    return jobs < 0 ? 0 : (jobs > ParallelSortDetail::kMaxJobs ? ParallelSortDetail::kMaxJobs : jobs);
}

template <class T, class Less> class ParallelSort
{
public:
    ParallelSort() = default;
    ParallelSort(const ParallelSort&) = delete;
    ParallelSort& operator=(const ParallelSort&) = delete;
    ~ParallelSort() { Wait(); }

    // Waits for an earlier sort of this object first.
    void Start(T* data, int count, const Less& less) { StartSort(data, count, less, JobSchedulerExists()); }
    // The same sort, all of it on the calling thread.
    void SortInLine(T* data, int count, const Less& less) { StartSort(data, count, less, false); }

    void Wait() { SyncFence(m_CleanUp); }

    // How many sub-ranges went to jobs.
    int GetJobsStarted() const
    {
        const int claimed = m_Claimed.load(std::memory_order_relaxed);
        return claimed < m_JobLimit ? claimed : m_JobLimit;
    }

private:
    void StartSort(T* data, int count, const Less& less, bool useJobs)
    {
        Wait();
        m_Data = data;
        m_Count = count;
        m_Less = less;
        m_JobLimit = useJobs ? GetParallelSortJobCount(m_Count) : 0;
        m_Claimed.store(0, std::memory_order_relaxed);
        if (m_Count > 1)
            SortRange(0, m_Count, m_Count, true);
        if (GetJobsStarted() > 0)
            ScheduleJob(m_CleanUp, &CleanUpJob, this, kJobScheduleQueued);
    }

    struct RangeJob
    {
        ParallelSort* sort;
        int begin;
        int end;
        int budget;
        JobWaitHandle fence;
    };

    static void SortRangeJob(void* userData)
    {
        RangeJob& job = *static_cast<RangeJob*>(userData);
        job.sort->SortRange(job.begin, job.end, job.budget, false);
    }

    static void CleanUpJob(void* userData)
    {
        ParallelSort& sort = *static_cast<ParallelSort*>(userData);
        const int started = sort.GetJobsStarted();
        for (int i = 0; i < started; ++i)
            SyncFence(sort.m_Jobs[i].fence);
    }

    bool IndexLess(int a, int b) const { return m_Less(m_Data[a], m_Data[b]); }

    int MedianOfThree(int a, int b, int c) const
    {
        if (IndexLess(a, b))
            return IndexLess(b, c) ? b : (IndexLess(a, c) ? c : a);
        return IndexLess(a, c) ? a : (IndexLess(b, c) ? c : b);
    }

    int ChoosePivot(int begin, int end) const
    {
        const int count = end - begin;
        const int middle = begin + count / 2;
        if (count <= ParallelSortDetail::kNintherThreshold)
            return MedianOfThree(begin, middle, end - 1);
        const int step = count / 8;
        return MedianOfThree(MedianOfThree(begin, begin + step, begin + 2 * step),
                             MedianOfThree(middle - step, middle, middle + step),
                             MedianOfThree(end - 1 - 2 * step, end - 1 - step, end - 1));
    }

    // Hoare partition around the pivot moved to begin: afterwards
    // [begin, split] holds nothing above it and (split, end) nothing below,
    // both non-empty.
    int Partition(int begin, int end)
    {
        std::swap(m_Data[begin], m_Data[ChoosePivot(begin, end)]);
        const T pivot = m_Data[begin];
        int i = begin - 1;
        int j = end;
        for (;;)
        {
            do
                ++i;
            while (m_Less(m_Data[i], pivot));
            do
                --j;
            while (m_Less(pivot, m_Data[j]));
            if (i >= j)
                return j;
            std::swap(m_Data[i], m_Data[j]);
        }
    }

    void InsertionSort(int begin, int end)
    {
        for (int i = begin + 1; i < end; ++i)
        {
            T value = std::move(m_Data[i]);
            int j = i;
            for (; j > begin && m_Less(value, m_Data[j - 1]); --j)
                m_Data[j] = std::move(m_Data[j - 1]);
            m_Data[j] = std::move(value);
        }
    }

    bool TryHandOff(int begin, int end, int budget)
    {
        if (m_JobLimit == 0 || m_Claimed.load(std::memory_order_relaxed) >= m_JobLimit)
            return false;
        const int slot = m_Claimed.fetch_add(1, std::memory_order_relaxed);
        if (slot >= m_JobLimit)
            return false;
        RangeJob& job = m_Jobs[slot];
        job.sort = this;
        job.begin = begin;
        job.end = end;
        job.budget = budget;
        ScheduleJob(job.fence, &SortRangeJob, &job, kJobScheduleQueued);
        return true;
    }

    // handOff: the starting thread may give sub-ranges to jobs.
    void SortRange(int begin, int end, int budget, bool handOff)
    {
        while (end - begin > ParallelSortDetail::kInsertionLimit)
        {
            if (budget <= 0)
            {
                std::make_heap(m_Data + begin, m_Data + end, m_Less);
                std::sort_heap(m_Data + begin, m_Data + end, m_Less);
                return;
            }
            budget = (budget >> 1) + (budget >> 2);
            const int split = Partition(begin, end) + 1;
            const bool leftLarger = split - begin > end - split;
            const int largeBegin = leftLarger ? begin : split;
            const int largeEnd = leftLarger ? split : end;
            const int smallBegin = leftLarger ? split : begin;
            const int smallEnd = leftLarger ? end : split;
            if (handOff && largeEnd - largeBegin > ParallelSortDetail::kInsertionLimit &&
                TryHandOff(largeBegin, largeEnd, budget))
            {
                begin = smallBegin;
                end = smallEnd;
                continue;
            }
            // Recurse on the smaller side so the stack stays logarithmic.
            SortRange(smallBegin, smallEnd, budget, handOff);
            begin = largeBegin;
            end = largeEnd;
        }
        InsertionSort(begin, end);
    }

    T* m_Data = nullptr;
    int m_Count = 0;
    Less m_Less{};
    int m_JobLimit = 0;
    std::atomic<int> m_Claimed{0};
    RangeJob m_Jobs[ParallelSortDetail::kMaxJobs] = {};
    JobWaitHandle m_CleanUp;
};
