// The parallel sort against std::sort with the same total comparator, on 0,
// 2 and 8 workers, across the sizes where it switches strategy (insertion,
// ninther, job hand-off) and on inputs that stress the pivot choice.
#include "Runtime/Base/Jobs/ParallelSort.h"

#include "JobTestSupport.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
// Equality compares both fields, so a vector comparison also catches a wrong order among equal
// keys. Records that tie in RecordLess are identical in value, so the unstable order of ties
// cannot make two correct sorts differ.
struct Record
{
    std::uint32_t key;
    std::int32_t index;

    bool operator==(const Record&) const = default;
};

// Few distinct keys, so most decisions fall to the index.
struct RecordLess
{
    bool operator()(const Record& a, const Record& b) const
    {
        if (a.key != b.key)
            return a.key < b.key;
        return a.index < b.index;
    }
};

enum Pattern
{
    kRandom,
    kSorted,
    kReversed,
    kOrganPipe,
    // Serves as the loop bound of the pattern test, so a new pattern must be inserted above it.
    kPatternCount
};

std::vector<Record> MakeRecords(int count, Pattern pattern)
{
    // The seed depends on count and pattern alone, so a failing case yields the same records on
    // the next run: 64 sorted records use seed 64 x 31 + 1 = 1985.
    std::mt19937 random(static_cast<unsigned>(count) * 31u + static_cast<unsigned>(pattern));
    std::vector<Record> records(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t key = random() % 7u;
        if (pattern == kSorted)
            key = static_cast<std::uint32_t>(i);
        else if (pattern == kReversed)
            key = static_cast<std::uint32_t>(count - i);
        else if (pattern == kOrganPipe)
            key = static_cast<std::uint32_t>(i < count / 2 ? i : count - i);
        records[static_cast<std::size_t>(i)] = {key, static_cast<std::int32_t>(random() % 1000u)};
    }
    return records;
}

class ParallelSortTest : public JobSchedulerWithWorkers
{
};

TEST_P(ParallelSortTest, EqualsStdSortForEverySizeAndPattern)
{
    for (int count : {0, 63, 64, 511, 512, 5000})
    {
        for (int pattern = 0; pattern < kPatternCount; ++pattern)
        {
            std::vector<Record> expected = MakeRecords(count, static_cast<Pattern>(pattern));
            std::vector<Record> actual = expected;
            std::sort(expected.begin(), expected.end(), RecordLess());

            ParallelSort<Record, RecordLess> sort;
            sort.Start(actual.data(), count, RecordLess());
            // The sort works in place on the vector's storage, so its elements may be read or
            // freed only after this wait.
            sort.Wait();
            // Just an upper bound: for counts 0 and 63 it is zero, so no job may start there.
            EXPECT_EQ(sort.GetJobsStarted() <= GetParallelSortJobCount(count), true);
            EXPECT_EQ(actual, expected) << "count " << count << " pattern " << pattern;
        }
    }
}

TEST_P(ParallelSortTest, LongRandomListUsesJobs)
{
    std::vector<Record> records = MakeRecords(5000, kRandom);
    ParallelSort<Record, RecordLess> sort;
    sort.Start(records.data(), 5000, RecordLess());
    sort.Wait();
    // Runs with 0 workers too, so jobs must be handed off even when the waiting thread has to run
    // them.
    EXPECT_GT(sort.GetJobsStarted(), 0);
    EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), RecordLess()));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Workers, ParallelSortTest, ::testing::Values(0u, 2u, 8u),
                         JobTest::WorkerCountName);

TEST(ParallelSortJobCount, FollowsLog2OfTheCountClampedToFour)
{
    // Below the clamp the result is floor(log2(count)) - 5, but not less than 0: 63 gives 5 - 5 =
    // 0, 128 gives 7 - 5 = 2, and 1 << 20 would give 15 but is held at 4.
    const struct
    {
        int count;
        int jobs;
    } cases[] = {{0, 0}, {1, 0}, {63, 0}, {64, 1}, {127, 1}, {128, 2}, {256, 3}, {511, 3}, {512, 4}, {1 << 20, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(GetParallelSortJobCount(c.count), c.jobs) << c.count;
}

TEST(ParallelSortWithoutScheduler, SortsInLine)
{
    // A plain TEST creates no scheduler. 600 records would be allowed four jobs, so the zero below
    // shows that the missing scheduler, not the size, keeps the sort on the calling thread.
    std::vector<Record> records = MakeRecords(600, kRandom);
    std::vector<Record> expected = records;
    std::sort(expected.begin(), expected.end(), RecordLess());
    ParallelSort<Record, RecordLess> sort;
    sort.Start(records.data(), 600, RecordLess());
    sort.Wait();
    EXPECT_EQ(sort.GetJobsStarted(), 0);
    EXPECT_EQ(records, expected);
}
