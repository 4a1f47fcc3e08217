// Splitting work into job-sized ranges. ConfigureJobRanges cuts one run of
// items into at most kMaxJobRanges ranges, sized for the current worker
// count; AssignBlockRanges cuts successive runs into fixed-capacity blocks
// (one job per block). Pure functions of their inputs and the worker count.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>

constexpr int kMaxJobRanges = 16;

struct JobRange
{
    std::int64_t startIndex;
    std::int64_t itemCount;
    // The number of ranges the run was cut into (the same in every record).
    std::int64_t jobCount;
};

// 1 without workers; otherwise min(2 * workers + 2, ceil(items / minimum), 16).
// A minimum below 1 is reported and taken as 1.
int GetJobRangeCount(int itemCount, int minimumItemsPerJob);
// Fills `rangesOut` (room for kMaxJobRanges) and returns the number of
// ranges: equal ranges of ceil(items / job count), the last one taking the
// remainder. No items give no ranges.
int ConfigureJobRanges(JobRange* rangesOut, int itemCount, int minimumItemsPerJob);

// One block: the ranges [firstRange, firstRange + rangeCount) of the ranges
// array.
struct JobBlock
{
    std::uint32_t firstRange;
    std::uint32_t rangeCount;
};

// A piece of one run: `count` items starting at `start` within the run.
struct JobBlockRange
{
    std::uint32_t start;
    std::uint32_t count;
};

// Where AssignBlockRanges left off. A new cursor has no open block (index
// and used count at the largest value), so the first run opens block 0.
struct JobBlockCursor
{
    explicit JobBlockCursor(std::uint32_t capacity) : blockCapacity(capacity) {}

    std::uint32_t blockIndex = UINT32_MAX;
    std::uint32_t usedInBlock = UINT32_MAX;
    // Grows by one per run; every range of a run records it as its owner.
    std::uint32_t ownerCounter = 0;
    dynamic_array<JobBlock> blocks;
    // Items per block.
    std::uint32_t blockCapacity;
};

struct JobBlockAssignment
{
    std::uint32_t firstRange;
    std::uint32_t rangeCount;
};

// Appends the ranges of one run of `itemCount` items, filling the current
// block first and opening new blocks as needed; each new range's owner (the
// cursor's owner counter) goes to `owners`. A block capacity of 0 is
// reported and nothing is appended.
JobBlockAssignment AssignBlockRanges(JobBlockCursor& cursor, std::uint32_t itemCount,
                                     dynamic_array<JobBlockRange>& ranges,
                                     dynamic_array<std::uint32_t>& owners);
