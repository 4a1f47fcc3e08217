/*
 * Keeps allocator counters in a table of atomic cells, one row per thread and one column per
 * owner. A thread's first Add lands in AddSlow, which takes a free row; the row goes back when the
 * thread ends, and threads that find none write to the last row together. Add and AddSlow change
 * the thread's own cell and call RaisePeak once its used passes its ceiling. Sum and RaisePeak
 * read the rows below s_RowsUsed plus the shared one. AcquireOwner comes before a column's first
 * count and ReleaseOwner after its last.
 */
#include "Runtime/Base/Memory/Internal/AllocatorStatShards.h"

#include "Runtime/Base/Sync/Mutex.h"

typedef AllocatorStatShards::Cell Cell;
typedef AllocatorStatShards::Row Row;
static_assert(sizeof(Cell) == 32);

AllocatorStatShards::Row AllocatorStatShards::s_Rows[AllocatorStatShards::kMaxRows + 1];
// As an unsigned value -1 lies far above kMaxRows, so Add sends a thread without a row to AddSlow.
thread_local constinit int t_AllocatorStatRow = -1;

namespace
{
constexpr int kSharedRow = AllocatorStatShards::kMaxRows;
constexpr int kNoRow = -1;

std::atomic<bool> s_RowTaken[AllocatorStatShards::kMaxRows];
// Rows ever taken: rows at and above it are all zero.
std::atomic<int> s_RowsUsed{0};
std::atomic<bool> s_OwnerTaken[AllocatorStatShards::kMaxOwners];

// Gives the row back when its thread ends; its counts stay, as part of the
// totals, for the next thread that takes it.
struct RowRelease
{
    int row = kNoRow;
    ~RowRelease()
    {
        if (row == kNoRow)
            return;
        // Must come before the store below: once the row is free another thread may write to it,
        // so late counts of this thread go to the shared row.
        t_AllocatorStatRow = kSharedRow;
        s_RowTaken[row].store(false, std::memory_order_release);
    }
};
thread_local RowRelease t_RowRelease;

int TakeRow()
{
    for (int row = 0; row < AllocatorStatShards::kMaxRows; ++row)
    {
        // The load skips taken rows without writing to them. The exchange settles a race for one
        // row, and its acquire pairs with the release in ~RowRelease, so the new writer sees the
        // counts left there.
        if (s_RowTaken[row].load(std::memory_order_relaxed) ||
            s_RowTaken[row].exchange(true, std::memory_order_acquire))
            continue;
        int used = s_RowsUsed.load(std::memory_order_relaxed);
        // Raises the mark and never lowers it: with used 3 and row 5 it becomes 6, but if another
        // thread has already made it 8 the loop ends.
        while (used <= row && !s_RowsUsed.compare_exchange_weak(used, row + 1))
        {
        }
        t_RowRelease.row = row;
        t_AllocatorStatRow = row;
        return row;
    }
    t_AllocatorStatRow = kSharedRow;
    return kSharedRow;
}

void Bump(std::atomic<std::int64_t>& cell, std::int64_t delta, bool shared)
{
    // A row with a single writer needs no atomic add, as no other thread changes the cell between
    // load and store.
    if (shared)
        cell.fetch_add(delta, std::memory_order_relaxed);
    else
        cell.store(cell.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

int RowsInUse()
{
    return s_RowsUsed.load(std::memory_order_acquire);
}

template <class Visit> void ForEachCell(int owner, Visit visit)
{
    int rows = RowsInUse();
    for (int row = 0; row < rows; ++row)
        visit(AllocatorStatShards::s_Rows[row].cells[owner]);
    visit(AllocatorStatShards::s_Rows[kSharedRow].cells[owner]);
}
} // namespace

// With a peak of 1000 and three cells using 300, 200 and 100, share is 400 / 3 = 133 and the
// ceilings become 433, 333 and 233, together 999. At a new peak share is 0, so the next rise in
// any row comes back here. The shared cell is always visited, so cells is at least 1.
void AllocatorStatShards::RaisePeak(int owner, std::atomic<std::uint64_t>& peak, Mutex& peakLock)
{
    AutoLock lock(peakLock);
    std::int64_t total = 0;
    int cells = 0;
    ForEachCell(owner,
                [&](Cell& cell)
                {
                    total += cell.used.load(std::memory_order_relaxed);
                    ++cells;
                });
    std::int64_t highest = static_cast<std::int64_t>(peak.load(std::memory_order_relaxed));
    if (total > highest)
    {
        highest = total;
        peak.store(static_cast<std::uint64_t>(total), std::memory_order_relaxed);
    }
    // The ceilings add up to at most the peak.
    const std::int64_t share = (highest - total) / cells;
    ForEachCell(owner,
                [&](Cell& cell)
                {
                    cell.ceiling.store(cell.used.load(std::memory_order_relaxed) + share,
                                       std::memory_order_relaxed);
                });
}

int AllocatorStatShards::AcquireOwner()
{
    for (int owner = 0; owner < kMaxOwners; ++owner)
    {
        if (!s_OwnerTaken[owner].exchange(true, std::memory_order_acq_rel))
            return owner;
    }
    return -1;
}

void AllocatorStatShards::ReleaseOwner(int owner)
{
    if (owner < 0)
        return;
    ForEachCell(owner,
                [](Cell& cell)
                {
                    cell.used.store(0, std::memory_order_relaxed);
                    cell.count.store(0, std::memory_order_relaxed);
                    cell.overhead.store(0, std::memory_order_relaxed);
                    cell.ceiling.store(0, std::memory_order_relaxed);
                });
    // Freed after the zeroing, so the next AcquireOwner to get this slot starts from 0.
    s_OwnerTaken[owner].store(false, std::memory_order_release);
}

void AllocatorStatShards::AddSlow(int owner, std::int64_t usedDelta, std::int32_t countDelta,
                                  std::int64_t overheadDelta, std::atomic<std::uint64_t>& peak,
                                  Mutex& peakLock)
{
    int row = t_AllocatorStatRow;
    if (row == kNoRow)
        row = TakeRow();
    const bool shared = row == kSharedRow;
    Cell& cell = s_Rows[row].cells[owner];
    Bump(cell.count, countDelta, shared);
    if (overheadDelta != 0)
        Bump(cell.overhead, overheadDelta, shared);
    if (usedDelta == 0)
        return;
    std::int64_t used;
    if (shared)
        used = cell.used.fetch_add(usedDelta, std::memory_order_relaxed) + usedDelta;
    else
    {
        used = cell.used.load(std::memory_order_relaxed) + usedDelta;
        cell.used.store(used, std::memory_order_relaxed);
    }
    if (usedDelta > 0 && used > cell.ceiling.load(std::memory_order_relaxed))
        RaisePeak(owner, peak, peakLock);
}

AllocatorStatShards::Totals AllocatorStatShards::Sum(int owner)
{
    Totals totals;
    ForEachCell(owner,
                [&](Cell& cell)
                {
                    totals.used += cell.used.load(std::memory_order_relaxed);
                    totals.count += cell.count.load(std::memory_order_relaxed);
                    totals.overhead += cell.overhead.load(std::memory_order_relaxed);
                });
    return totals;
}
