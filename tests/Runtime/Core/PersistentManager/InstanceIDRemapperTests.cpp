// The instance-ID remapper on its own: allocation order, the jump after the
// global managers, preallocated ranges and removal.
#include "Runtime/Core/PersistentManager/InstanceIDRemapper.h"

#include "../Support/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// These tests pin down how pairs of file index and path ID become instance IDs and how an ID leads
// back to its pair. Each test starts with an empty remapper, so the expected numbers follow from
// the calls made so far: ordinary IDs rise in steps of two. The helper drops the success flag of
// the reverse lookup, so a failed lookup shows up only as a wrong location.
FileAndPathID Location(const InstanceIDRemapper& remapper, InstanceID instanceID)
{
    FileAndPathID location;
    remapper.InstanceIDToFileAndPathID(instanceID, location);
    return location;
}
} // namespace

TEST(InstanceIDRemapper, NewPairsGetEvenIDsFromTwoAndKeepThem)
{
    InstanceIDRemapper remapper;
    EXPECT_EQ(2, remapper.FileAndPathIDToInstanceID(0, 1));
    EXPECT_EQ(4, remapper.FileAndPathIDToInstanceID(0, 5));
    EXPECT_EQ(6, remapper.FileAndPathIDToInstanceID(1, 1));
    EXPECT_EQ(2, remapper.FileAndPathIDToInstanceID(0, 1)) << "a known pair keeps its ID";
    EXPECT_EQ(0, remapper.FileAndPathIDToInstanceID(-1, 1)) << "no file";
    EXPECT_EQ((FileAndPathID{1, 1}), Location(remapper, 6));

    // The odd starting value shows that a failed lookup resets the location to {-1, 0} and does
    // not leave it untouched. ID 8 is the next one due, so nothing maps to it yet.
    FileAndPathID location{7, 7};
    EXPECT_FALSE(remapper.InstanceIDToFileAndPathID(8, location));
    EXPECT_EQ((FileAndPathID{-1, 0}), location);

    remapper.SkipLowInstanceIDs();
    // The skip lifts the highest ID to 10000, and the next pair gets two more.
    EXPECT_EQ(10002, remapper.FileAndPathIDToInstanceID(0, 9));
    remapper.SkipLowInstanceIDs();
    EXPECT_EQ(10004, remapper.FileAndPathIDToInstanceID(0, 10)) << "skipping only raises";
}

TEST(InstanceIDRemapper, PreallocatedRangeIsArithmeticAndForgottenWhenCleared)
{
    InstanceIDRemapper remapper;
    remapper.FileAndPathIDToInstanceID(0, 1); // highest 2
    const std::int64_t pathIDs[] = {1, 7, 3};
    ASSERT_TRUE(remapper.PreallocateFile(3, pathIDs, 3));
    // The range starts two above the highest ID and ends at the largest path ID, wherever that
    // stands in the list: 4 + 2 * 7 = 18.
    EXPECT_EQ(4, remapper.GetPreallocatedStart());
    EXPECT_EQ(18, remapper.GetPreallocatedEnd());
    EXPECT_EQ(18, remapper.GetHighestInstanceID());

    EXPECT_EQ(10, remapper.FileAndPathIDToInstanceID(3, 3));
    // Path ID 0 is not in the list, yet it yields the start: only the arithmetic counts inside the
    // range.
    EXPECT_EQ(4, remapper.FileAndPathIDToInstanceID(3, 0));
    EXPECT_EQ((FileAndPathID{3, 7}), Location(remapper, 18));
    EXPECT_EQ(1u, remapper.GetMappedCount()) << "no map entries for the range";
    // Beyond the range, start + 2 * p would collide with IDs given later.
    EXPECT_EQ(0, remapper.FileAndPathIDToInstanceID(3, 8));

    remapper.ClearPreallocation();
    FileAndPathID location;
    EXPECT_FALSE(remapper.InstanceIDToFileAndPathID(10, location));
    // Clearing the range does not lower the highest ID, so the next one is 18 + 2.
    EXPECT_EQ(20, remapper.FileAndPathIDToInstanceID(3, 3)) << "now an ordinary new pair";
}

TEST(InstanceIDRemapper, PreallocationThatWouldOverflowIsRefused)
{
    MessageCapture capture;
    InstanceIDRemapper remapper;
    const std::int64_t huge[] = {std::int64_t(1) << 40};
    EXPECT_FALSE(remapper.PreallocateFile(0, huge, 1));
    EXPECT_EQ(1, capture.Count());
    // A refused range must leave no trace, or later IDs would start from a bad highest value.
    EXPECT_EQ(-1, remapper.GetPreallocatedFileIndex());
    EXPECT_EQ(0, remapper.GetHighestInstanceID());
}

TEST(InstanceIDRemapper, RemovingAFileOrAnIDForgetsOnlyThose)
{
    InstanceIDRemapper remapper;
    const InstanceID a = remapper.FileAndPathIDToInstanceID(1, 1);
    const InstanceID b = remapper.FileAndPathIDToInstanceID(1, 2);
    const InstanceID c = remapper.FileAndPathIDToInstanceID(2, 1);
    const InstanceID d = remapper.FileAndPathIDToInstanceID(0, 1);
    dynamic_array<InstanceID> freed(kMemTempAlloc);
    remapper.RemoveFile(1, &freed);
    EXPECT_EQ((std::vector<InstanceID>{a, b}), std::vector<InstanceID>(freed.begin(), freed.end()));
    FileAndPathID location;
    EXPECT_FALSE(remapper.InstanceIDToFileAndPathID(a, location));
    EXPECT_EQ((FileAndPathID{2, 1}), Location(remapper, c));
    remapper.RemoveInstanceID(d);
    EXPECT_FALSE(remapper.InstanceIDToFileAndPathID(d, location));
    // Two pairs went with file 1 and one with d, so c is left.
    EXPECT_EQ(1u, remapper.GetMappedCount());
    EXPECT_NE(a, remapper.FileAndPathIDToInstanceID(1, 1)) << "a removed pair gets a new ID";
}
