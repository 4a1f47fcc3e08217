/*
 * Checks who owns the text behind a ConstantString. Text found in the common string table is used
 * in place, other text gets a heap block that copies share, and a default string has neither. The
 * cases tell these apart by comparing c_str() pointers, because equal text alone would not show
 * whether a block is shared. The last case copies and releases one block from four threads at
 * once.
 */
#include "Runtime/Core/Transfer/ConstantString.h"

#include "Runtime/Base/Strings/CommonString.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
TEST(ConstantString, TableTextIsSharedWithTheCommonBlockAndNeverCounted)
{
    // The text comes from a separate buffer, so a name that merely kept the caller's pointer would
    // fail the comparison with the table's pointer.
    std::string text = "Transform";
    ConstantString name;
    name.Create(text.c_str(), kMemString);
    EXPECT_EQ(FindCommonString("Transform"), name.c_str());
    EXPECT_TRUE(name.IsShared());
    EXPECT_FALSE(name.IsHeapText());
    ConstantString copy(name);
    EXPECT_EQ(name.c_str(), copy.c_str());
}

TEST(ConstantString, DefaultIsTheEmptyStringWithoutAHeapBlock)
{
    ConstantString empty;
    EXPECT_STREQ("", empty.c_str());
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(empty.IsHeapText());
    EXPECT_FALSE(empty.IsShared());
}

TEST(ConstantString, SameTextCreatedTwiceMakesTwoBlocksAndCopiesShareOne)
{
    ConstantString a;
    ConstantString b;
    a.Create("Player Ship", kMemString);
    b.Create("Player Ship", kMemString);
    EXPECT_TRUE(a.IsHeapText());
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_TRUE(a == b);

    const char* block = a.c_str();
    {
        ConstantString copy(a);
        EXPECT_EQ(block, copy.c_str());
        a.Clear();
        // The copy still holds the block.
        EXPECT_STREQ("Player Ship", copy.c_str());
    }
    // A case variant of a table name is not the table's text.
    ConstantString lower;
    lower.Create("transform", kMemString);
    EXPECT_TRUE(lower.IsHeapText());
}

TEST(ConstantString, ReinterningItsOwnTextAndMovingAreSafe)
{
    ConstantString name;
    name.Create("Hero", kMemString);
    // The argument points into the block that name itself holds, so Create must not release that
    // block before it is done with the text.
    name.Create(name.c_str(), kMemString);
    EXPECT_STREQ("Hero", name.c_str());
    ConstantString moved(std::move(name));
    EXPECT_STREQ("Hero", moved.c_str());
    EXPECT_TRUE(name.empty());
    name = moved;
    EXPECT_EQ(name.c_str(), moved.c_str());
}

// Copies and releases of one shared block on several threads must leave the
// count exact: a lost update would free the block early or leak it.
TEST(ConstantString, CopiesOnManyThreadsKeepTheCountExact)
{
    ConstantString shared;
    shared.Create("shared across threads", kMemString);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&shared]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    // Each pass takes two references, one by construction and one by assignment,
                    // and drops both at the end of the scope: 16000 taken and 16000 released over
                    // the four threads.
                    ConstantString copy(shared);
                    ConstantString another;
                    another = copy;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_STREQ("shared across threads", shared.c_str());
}
} // namespace
