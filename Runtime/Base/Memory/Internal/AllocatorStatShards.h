// Statistics of a heap allocator split into one row per thread, so that the
// allocation path writes only its own thread's cache line: no lock and no
// shared read-modify-write. Totals are the sums over the rows (exact once
// no allocation is in flight). The peak stays exact as well: every row has a
// ceiling, the ceilings never add up to more than the peak, so while each
// row stays below its own the total cannot pass the peak; a row that passes
// its ceiling sums the rows under the allocator's lock, raises the peak and
// hands out the new headroom.
//
// Up to kMaxOwners allocators use shards at once; threads beyond kMaxRows
// share one row updated with atomic adds.
#pragma once

#include <atomic>
#include <cstdint>

class Mutex;

class AllocatorStatShards
{
public:
    static constexpr int kMaxOwners = 32;
    static constexpr int kMaxRows = 64;

    // -1 when every owner slot is taken (the caller keeps plain counters).
    static int AcquireOwner();
    // Zeroes the owner's counters in every row; the allocator is gone.
    static void ReleaseOwner(int owner);

    // Adds to the calling thread's row; a rise past its ceiling updates peak
    // (under peakLock). Inline for a thread that has its own row.
    static void Add(int owner, std::int64_t usedDelta, std::int32_t countDelta,
                    std::int64_t overheadDelta, std::atomic<std::uint64_t>& peak, Mutex& peakLock);

    struct Totals
    {
        std::int64_t used = 0;
        std::int64_t count = 0;
        std::int64_t overhead = 0;
    };
    static Totals Sum(int owner);

    // One cell per (row, owner): written by the row's thread only (plain
    // loads and stores), read by anyone for totals. The ceiling is also
    // written by a thread that raises the peak.
    struct Cell
    {
        std::atomic<std::int64_t> used{0};
        std::atomic<std::int64_t> count{0};
        std::atomic<std::int64_t> overhead{0};
        std::atomic<std::int64_t> ceiling{0};
    };
    struct alignas(64) Row
    {
        Cell cells[kMaxOwners];
    };
    // kMaxRows own rows and the shared one after them.
    static Row s_Rows[kMaxRows + 1];

private:
    // The rest of Add: a thread without a row yet, the shared row, a change
    // of the overhead, and raising the peak.
    static void AddSlow(int owner, std::int64_t usedDelta, std::int32_t countDelta,
                        std::int64_t overheadDelta, std::atomic<std::uint64_t>& peak,
                        Mutex& peakLock);
    static void RaisePeak(int owner, std::atomic<std::uint64_t>& peak, Mutex& peakLock);
};

// The calling thread's own row, or -1 before it took one (or kMaxRows: the
// shared row).
extern thread_local constinit int t_AllocatorStatRow;

inline void AllocatorStatShards::Add(int owner, std::int64_t usedDelta, std::int32_t countDelta,
                                     std::int64_t overheadDelta, std::atomic<std::uint64_t>& peak,
                                     Mutex& peakLock)
{
    const int row = t_AllocatorStatRow;
    if (static_cast<unsigned>(row) >= static_cast<unsigned>(kMaxRows) || overheadDelta != 0)
    {
        AddSlow(owner, usedDelta, countDelta, overheadDelta, peak, peakLock);
        return;
    }
    Cell& cell = s_Rows[row].cells[owner];
    cell.count.store(cell.count.load(std::memory_order_relaxed) + countDelta,
                     std::memory_order_relaxed);
    if (usedDelta == 0)
        return;
    const std::int64_t used = cell.used.load(std::memory_order_relaxed) + usedDelta;
    cell.used.store(used, std::memory_order_relaxed);
    if (usedDelta > 0 && used > cell.ceiling.load(std::memory_order_relaxed))
        RaisePeak(owner, peak, peakLock);
}
