/*
 * Splits item counts into contiguous pieces for jobs. One path picks a job count from workers and
 * items, then cuts even ranges. The other packs items into fixed-capacity blocks, with a cursor
 * that carries the partly filled block from one call to the next.
 */
#include "Runtime/Base/Jobs/JobRanges.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Jobs/JobScheduler.h"

#include <algorithm>

namespace
{
// Rounds up for a numerator of 0 or more and a positive denominator: 10 over 4 gives 13 / 4 = 3.
// The 64-bit sum cannot overflow for int inputs.
std::int64_t CeilDivide(std::int64_t numerator, std::int64_t denominator)
{
    return (numerator + denominator - 1) / denominator;
}
} // namespace

int GetJobRangeCount(int itemCount, int minimumItemsPerJob)
{
    ORVIX_CHECK(minimumItemsPerJob >= 1, GetJobRangeCount(itemCount, 1),
                "GetJobRangeCount: minimum items per job %d is below 1; using 1",
                minimumItemsPerJob);
    unsigned workers = JobSchedulerExists() ? GetJobWorkerCount() : 0;
    if (workers == 0)
        return 1;
    // With 4 workers this allows 10 ranges; 100 items at 16 or more per job allow 7, so 7 wins
    // unless the fixed cap is lower.
    std::int64_t byWorkers = 2 * static_cast<std::int64_t>(workers) + 2;
    std::int64_t byItems = CeilDivide(std::max(itemCount, 0), minimumItemsPerJob);
    return static_cast<int>(std::min({byWorkers, byItems, std::int64_t(kMaxJobRanges)}));
}

int ConfigureJobRanges(JobRange* rangesOut, int itemCount, int minimumItemsPerJob)
{
    ORVIX_PRECONDITION(rangesOut != nullptr, 0, "ConfigureJobRanges: no output array");
    ORVIX_PRECONDITION(itemCount >= 0, 0, "ConfigureJobRanges: negative item count %d", itemCount);
    int jobCount = GetJobRangeCount(itemCount, minimumItemsPerJob);
    // Zero items need their own test, since without workers the job count is 1 even then.
    if (itemCount == 0 || jobCount == 0)
        return 0;
    std::int64_t itemsPerJob = CeilDivide(itemCount, jobCount);
    // Rounding up the size can leave fewer ranges than jobs: 9 items for 6 jobs give size 2 and 5
    // ranges, the last holding 1 item.
    int rangeCount = static_cast<int>(CeilDivide(itemCount, itemsPerJob));
    for (int i = 0; i < rangeCount; ++i)
    {
        std::int64_t start = i * itemsPerJob;
        rangesOut[i].startIndex = start;
        rangesOut[i].itemCount = std::min(itemsPerJob, itemCount - start);
        rangesOut[i].jobCount = rangeCount;
    }
    return rangeCount;
}

JobBlockAssignment AssignBlockRanges(JobBlockCursor& cursor, std::uint32_t itemCount,
                                     dynamic_array<JobBlockRange>& ranges,
                                     dynamic_array<std::uint32_t>& owners)
{
    JobBlockAssignment result{static_cast<std::uint32_t>(ranges.size()), 0};
    ORVIX_CHECK(cursor.blockCapacity > 0, result, "AssignBlockRanges: block capacity is 0");

    std::uint32_t start = 0;
    std::uint32_t left = itemCount;
    while (left > 0)
    {
        // A full block is replaced only when another item needs room, so no empty block is left at
        // the end. With capacity 8, 6 used and 12 new items, the runs are 2, 8 and 2, starting at
        // 0, 2 and 10.
        if (cursor.usedInBlock >= cursor.blockCapacity)
        {
            // The first run wraps the index from the largest value to 0.
            ++cursor.blockIndex;
            // Records the index of the run pushed just below, the block's first.
            cursor.blocks.push_back(JobBlock{static_cast<std::uint32_t>(ranges.size()), 0});
            cursor.usedInBlock = 0;
        }
        std::uint32_t count = std::min(cursor.blockCapacity - cursor.usedInBlock, left);
        ranges.push_back(JobBlockRange{start, count});
        // Keeps `owners` parallel to `ranges`, one entry per run.
        owners.push_back(cursor.ownerCounter);
        cursor.blocks[cursor.blockIndex].rangeCount += 1;
        cursor.usedInBlock += count;
        start += count;
        left -= count;
    }
    // Advances even for zero items, so each call that gets here uses up one owner number.
    cursor.ownerCounter += 1;
    result.rangeCount = static_cast<std::uint32_t>(ranges.size()) - result.firstRange;
    return result;
}
