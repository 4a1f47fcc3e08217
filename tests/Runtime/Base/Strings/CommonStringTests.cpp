/*
 * Checks a block of NUL-terminated names laid end to end, and the hash index that maps equal text
 * to the block's own copy. Because of that mapping, two lookups of the same name can be compared
 * by pointer. Tests walk the block by stepping over each name and its NUL until they meet an empty
 * name.
 */
#include "Runtime/Base/Strings/CommonString.h"

#include "Runtime/Base/Strings/Internal/CommonStringIndex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(CommonStrings, BlockHoldsTheNamesAtTheirOffsets)
{
    const char* block = GetCommonStringBlockBegin();
    EXPECT_EQ(GetCommonStringBlockEnd() - block, 1043);
    struct Case
    {
        const char* name;
        int offset;
    };
    const Case cases[] = {
        {"AABB", 0},  {"AnimationClip", 5}, {"Array", 49},   {"Base", 55},
        {"int", 222}, {"m_Name", 427},      {"string", 840}, {"m_ScriptingClassIdentifier", 1015},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(block + c.offset, c.name) << c.offset;

    int names = 0;
    for (const char* p = block; *p != '\0'; p += std::strlen(p) + 1)
        ++names;
    EXPECT_EQ(names, kCommonStringCount);
    // The last name starts at 1015 and is 26 characters long, so its NUL is at 1041. The NUL at
    // 1042 is the empty name that ends the walk.
    EXPECT_EQ(block[1041], '\0');
    EXPECT_EQ(block[1042], '\0');
}

TEST(CommonStrings, EqualTextMapsToTheBlocksOwnCopy)
{
    for (const char* p = GetCommonStringBlockBegin(); *p != '\0'; p += std::strlen(p) + 1)
    {
        // A copy outside the block forces a lookup by text, since a pointer into the block would
        // simply be returned unchanged.
        std::string copy(p);
        EXPECT_EQ(FindCommonString(copy.c_str()), p) << copy;
    }
    std::string a("m_GameObject");
    std::string b("m_GameObject");
    EXPECT_EQ(FindCommonString(a.c_str()), FindCommonString(b.c_str()));
}

TEST(CommonStrings, UnknownTextNullAndPointersIntoTheBlock)
{
    EXPECT_EQ(FindCommonString("m_MyScriptField"), nullptr);
    // Lookup is case-sensitive: "AABB" is in the block, "aabb" is not.
    EXPECT_EQ(FindCommonString("aabb"), nullptr);
    EXPECT_EQ(FindCommonString("PPtr<"), nullptr);
    EXPECT_EQ(FindCommonString(nullptr), nullptr);
    // The empty name is the block's final NUL, at offset 1042.
    EXPECT_EQ(FindCommonString(std::string().c_str()), GetCommonStringBlockBegin() + 1042);

    // Inside the block: returned as it is, even mid-name.
    const char* midName = GetCommonStringBlockBegin() + 427 + 2; // "Name" of "m_Name"
    EXPECT_EQ(FindCommonString(midName), midName);
}

TEST(CommonStrings, IndexUsesTheElfHashAndTrimmedBuckets)
{
    // The ELF hash: "AABB" = ((0x41 * 16 + 0x41) * 16 + 0x42) * 16 + 0x42.
    EXPECT_EQ(CommonStringHash("AABB"), 0x45562u);
    EXPECT_EQ(CommonStringHash(""), 0u);
    // Long enough that the top nibble folds back in.
    EXPECT_EQ(CommonStringHash("m_ScriptingClassIdentifier"), 0x03761A22u);

    CommonStringIndex index;
    BuildCommonStringIndex(index);
    std::size_t total = 0;
    for (const CommonStringBucket& bucket : index.buckets)
    {
        // Buckets carry no spare capacity once the index is built.
        EXPECT_EQ(bucket.capacity(), bucket.size());
        const char* previous = nullptr;
        for (const CommonStringIndexEntry& entry : bucket)
        {
            EXPECT_EQ(entry.hash, CommonStringHash(entry.name));
            // A bucket's position is the hash modulo 19: "AABB" hashes to 284002, which leaves 9.
            EXPECT_EQ(&bucket - index.buckets, entry.hash % 19);
            EXPECT_LT(previous, entry.name); // block order
            previous = entry.name;
        }
        total += bucket.size();
    }
    EXPECT_EQ(total, 100u); // the 99 names and the empty one
    // An index built here gives the same pointer as the lookup without one, as both refer to the
    // same block.
    EXPECT_EQ(FindCommonString(index, "float"), FindCommonString("float"));
}
