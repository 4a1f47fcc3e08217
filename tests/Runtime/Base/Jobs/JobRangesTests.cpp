/*
 * Checks two ways of dividing work: splitting one item count into job ranges, and packing
 * successive runs of items into blocks of fixed capacity. The first depends on the live
 * scheduler's worker count, so its tests create a scheduler before asking and destroy it
 * afterwards. The second needs no scheduler; its state travels in a cursor passed to each call,
 * and the results are appended to arrays shared by the calls. Bad arguments are checked through
 * captured console output.
 */
#include "Runtime/Base/Jobs/JobRanges.h"

#include "JobTestSupport.h"

#include <iterator>
#include <vector>

namespace
{
// One table row. The job count is an upper bound on the ranges, so rangeSizes may hold fewer
// entries than jobCount says.
struct RangeRow
{
    unsigned workers;
    int items;
    int minimumPerJob;
    int jobCount;                // GetJobRangeCount
    std::vector<int> rangeSizes; // ConfigureJobRanges
};

// With workers, the job count is the smallest of 2 * workers + 2, ceil(items / minimum) and 16.
// For 8 workers and 1000 items that is 16 jobs of ceil(62.5) = 63 items; fifteen of them cover 945
// and the last gets 55. Zero items give no ranges in either case, yet the job count is 1 without
// workers and 0 with them.
const RangeRow kRangeRows[] = {
    // Without workers everything is one range.
    {0, 1000, 10, 1, {1000}},
    {0, 1, 1, 1, {1}},
    {0, 0, 1, 1, {}},
    // 2 * 3 + 2 = 8 jobs of 125.
    {3, 1000, 10, 8, {125, 125, 125, 125, 125, 125, 125, 125}},
    // 2 * 1 + 2 = 4 jobs; ceil(10 / 4) = 3 per range, the last the remainder.
    {1, 10, 1, 4, {3, 3, 3, 1}},
    // The item minimum binds: ceil(25 / 10) = 3.
    {3, 25, 10, 3, {9, 9, 7}},
    // Never more than 16, however many workers.
    {8, 1000, 1, 16, {63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 55}},
    {20,
     100000,
     1,
     16,
     {6250, 6250, 6250, 6250, 6250, 6250, 6250, 6250, 6250, 6250, 6250, 6250, 6250, 6250, 6250,
      6250}},
    // Fewer ranges than jobs when the rounded-up size covers the items early:
    // min(6, 10, 16) = 6 jobs, ceil(10 / 6) = 2 per range, so 5 ranges.
    {2, 10, 1, 6, {2, 2, 2, 2, 2}},
    {2, 0, 1, 0, {}},
};
} // namespace

TEST(JobRanges, RangeCountAndRangesFollowTheWorkerCountTable)
{
    SetMainThreadID();
    for (const RangeRow& row : kRangeRows)
    {
        // The worker count is set when the scheduler is created, so each row needs a scheduler of
        // its own.
        JobTest::CreateScheduler(row.workers);
        SCOPED_TRACE(testing::Message() << row.workers << " workers, " << row.items
                                        << " items, minimum " << row.minimumPerJob);
        EXPECT_EQ(GetJobRangeCount(row.items, row.minimumPerJob), row.jobCount);

        // ConfigureJobRanges is not told the array's size, so the array must have room for the
        // maximum.
        JobRange ranges[kMaxJobRanges] = {};
        int count = ConfigureJobRanges(ranges, row.items, row.minimumPerJob);
        // This must stop the test on a mismatch, because the loop below indexes rangeSizes up to
        // count.
        ASSERT_EQ(count, static_cast<int>(row.rangeSizes.size()));
        // Ranges must follow each other from item 0 without gaps or overlaps.
        std::int64_t start = 0;
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(ranges[i].startIndex, start) << "range " << i;
            EXPECT_EQ(ranges[i].itemCount, row.rangeSizes[i]) << "range " << i;
            // Each range carries the number of ranges really made, for example 5 where
            // GetJobRangeCount answered 6.
            EXPECT_EQ(ranges[i].jobCount, count) << "range " << i;
            start += ranges[i].itemCount;
        }
        JobSchedulerDestroy();
    }
}

TEST(JobRanges, MinimumBelowOneIsReportedAndTakenAsOne)
{
    SetMainThreadID();
    JobTest::CreateScheduler(3);
    // The captured lines are shared between tests, so old ones could satisfy the check below.
    JobTest::CapturedLines().clear();
    SetConsolePrintHook(JobTest::CaptureConsole);
    // With the minimum taken as 1, three workers allow 8 jobs but 5 items need just 5.
    EXPECT_EQ(GetJobRangeCount(5, 0), 5);
    SetConsolePrintHook(nullptr);
    EXPECT_TRUE(JobTest::CapturedContains("minimum items per job 0"));
    JobSchedulerDestroy();
}

TEST(JobRanges, BlockRangesFillEachBlockThenOpenTheNext)
{
    // Each block holds 10 items. The cursor remembers the open block and its fill level between
    // calls, so the order of the runs below decides the result.
    JobBlockCursor cursor(10);
    dynamic_array<JobBlockRange> ranges;
    dynamic_array<std::uint32_t> owners;

    // Run 0: 4 items open block 0.
    JobBlockAssignment a = AssignBlockRanges(cursor, 4, ranges, owners);
    EXPECT_EQ(a.firstRange, 0u);
    EXPECT_EQ(a.rangeCount, 1u);
    // Run 1: 15 items: the 6 left in block 0, then 9 in a new block 1.
    JobBlockAssignment b = AssignBlockRanges(cursor, 15, ranges, owners);
    EXPECT_EQ(b.firstRange, 1u);
    EXPECT_EQ(b.rangeCount, 2u);
    // Run 2: empty, yet it takes an owner number.
    JobBlockAssignment c = AssignBlockRanges(cursor, 0, ranges, owners);
    EXPECT_EQ(c.rangeCount, 0u);
    // Run 3: 12 items: 1 in block 1, 10 in block 2, 1 in block 3.
    JobBlockAssignment d = AssignBlockRanges(cursor, 12, ranges, owners);
    EXPECT_EQ(d.firstRange, 3u);
    EXPECT_EQ(d.rangeCount, 3u);

    struct Expected
    {
        std::uint32_t start, count, owner;
    };
    // A start counts from the beginning of its own run, not of the block: run 3 continues at 0, 1
    // and 11. Owner 2 is absent because the empty run took that number without adding a range.
    const Expected expected[] = {{0, 4, 0}, {0, 6, 1},  {6, 9, 1},
                                 {0, 1, 3}, {1, 10, 3}, {11, 1, 3}};
    ASSERT_EQ(ranges.size(), std::size(expected));
    ASSERT_EQ(owners.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(ranges[i].start, expected[i].start) << i;
        EXPECT_EQ(ranges[i].count, expected[i].count) << i;
        EXPECT_EQ(owners[i], expected[i].owner) << i;
    }
    // A block lists its ranges as first index and count, and may mix runs: block 1 holds ranges 2
    // and 3, the 9 items of run 1 plus 1 of run 3.
    const JobBlock blocks[] = {{0, 2}, {2, 2}, {4, 1}, {5, 1}};
    ASSERT_EQ(cursor.blocks.size(), std::size(blocks));
    for (std::size_t i = 0; i < std::size(blocks); ++i)
    {
        EXPECT_EQ(cursor.blocks[i].firstRange, blocks[i].firstRange) << i;
        EXPECT_EQ(cursor.blocks[i].rangeCount, blocks[i].rangeCount) << i;
    }
    // Block 3 stays open with one item in it, so a further run would have 9 places left there.
    EXPECT_EQ(cursor.blockIndex, 3u);
    EXPECT_EQ(cursor.usedInBlock, 1u);
    EXPECT_EQ(cursor.ownerCounter, 4u);
}

TEST(JobRanges, BlockCapacityZeroIsReportedAndAppendsNothing)
{
    JobBlockCursor cursor(0);
    dynamic_array<JobBlockRange> ranges;
    dynamic_array<std::uint32_t> owners;
    JobTest::CapturedLines().clear();
    SetConsolePrintHook(JobTest::CaptureConsole);
    // A block of capacity 0 can take no item, so the run gets no ranges and a console report
    // instead.
    JobBlockAssignment result = AssignBlockRanges(cursor, 5, ranges, owners);
    SetConsolePrintHook(nullptr);
    EXPECT_EQ(result.rangeCount, 0u);
    EXPECT_TRUE(ranges.empty());
    EXPECT_TRUE(JobTest::CapturedContains("block capacity is 0"));
}
