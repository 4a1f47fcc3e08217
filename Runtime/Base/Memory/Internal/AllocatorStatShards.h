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
    // (under peakLock).
    static void Add(int owner, std::int64_t usedDelta, std::int32_t countDelta,
                    std::int64_t overheadDelta, std::atomic<std::uint64_t>& peak, Mutex& peakLock);

    struct Totals
    {
        std::int64_t used = 0;
        std::int64_t count = 0;
        std::int64_t overhead = 0;
    };
    static Totals Sum(int owner);
};
