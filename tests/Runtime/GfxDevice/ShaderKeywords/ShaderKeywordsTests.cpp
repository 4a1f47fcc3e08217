/*
 * Exercises the shared keyword table, which maps names to indices, and the bit sets that
 * ShaderKeywordSet::Parse builds from it. Text goes in as names, the table hands out an index for
 * each, and the set switches on the matching bits; ToString and GetNames lead back from bits to
 * sorted names. The table is static state, so the fixture rebuilds it before each test and the
 * first new name gets index 31. Logged errors are caught through a callback, which lets the limit
 * test count them.
 */
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Global because the log callback is a plain function with no fixture pointer to reach. SetUp
// empties it.
std::vector<std::string> g_Errors;

void CaptureErrors(const char* message, const char*, LogType type)
{
    if (type == kLogTypeError)
        g_Errors.emplace_back(message);
}

// Every test starts from a fresh table holding only the built-in names.
class ShaderKeywords : public ::testing::Test
{
protected:
    // Cleanup has to come before Initialize so that names added by the previous test are gone and
    // new indices start at 31 again. The callback goes in last, so errors logged during the set-up
    // do not reach g_Errors.
    void SetUp() override
    {
        StartEngineBaseForTests();
        ShaderKeywordMap::Cleanup();
        ShaderKeywordMap::Initialize();
        ClearLogMessagesOnce();
        g_Errors.clear();
        SetLogTypeCallback(CaptureErrors, false);
    }
    // Without this, CaptureErrors would stay installed and go on collecting messages from whatever
    // runs next in the process.
    void TearDown() override { SetLogTypeCallback(nullptr, false); }

    static ShaderKeywordSet Parse(const char* text)
    {
        ShaderKeywordSet set;
        ShaderKeywordSet::Parse(text, set);
        return set;
    }
    static std::string ToString(const ShaderKeywordSet& set)
    {
        std::string text;
        ShaderKeywordSet::ToString(set, text);
        return text;
    }
};
} // namespace

TEST_F(ShaderKeywords, BuiltinsHoldFixedIndicesAndNewNamesFollowCaseSensitively)
{
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("SPOT"), 0);
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("FOG_EXP"), 21);
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("LOD_FADE_CROSSFADE"), 30);
    // The built-ins fill indices 0 to 30, so the count of 31 is also the next free index.
    EXPECT_EQ(ShaderKeywordMap::GetCount(), 31);
    // Keys are case-sensitive: "spot" is a new name.
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("spot"), 31);
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("MY_KEYWORD"), 32);
    // Asking again returns the index given the first time, even though another name was added in
    // between.
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("spot"), 31);
    EXPECT_STREQ(ShaderKeywordMap::GetName(31), "spot");
    EXPECT_STREQ(ShaderKeywordMap::GetName(1), "DIRECTIONAL");
    // Indices 31 and 32 are taken by now, so 33 is the first free one. 127 is the last index the
    // table can hold, and 128 is the first beyond it. All give an empty string, not null.
    for (int unassigned : {-1, 33, 127, 128, 1000})
        EXPECT_STREQ(ShaderKeywordMap::GetName(unassigned), "") << unassigned;
}

TEST_F(ShaderKeywords, ParseSplitsAtSpacesOnly)
{
    struct Case
    {
        const char* text;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"", {}},
        {"    ", {}},
        {"DIRECTIONAL FOG_EXP", {1, 21}},
        {"  FOG_EXP   DIRECTIONAL  ", {1, 21}},
        {"SPOT SPOT", {0}},
    };
    for (const Case& c : cases)
    {
        ShaderKeywordSet expected;
        // The expected set is built by index, so the comparison does not depend on Parse.
        for (int index : c.expected)
            expected.Enable(index);
        const ShaderKeywordSet parsed = Parse(c.text);
        EXPECT_TRUE(parsed == expected) << '"' << c.text << '"';
        // A repeated name sets the same bit again: "SPOT SPOT" counts 1.
        EXPECT_EQ(parsed.Count(), static_cast<int>(c.expected.size())) << '"' << c.text << '"';
    }

    // A tab belongs to the name: one new keyword, not two built-ins.
    const ShaderKeywordSet tabbed = Parse("SPOT\tPOINT");
    EXPECT_EQ(tabbed.Count(), 1);
    EXPECT_TRUE(tabbed.IsEnabled(31));
    EXPECT_STREQ(ShaderKeywordMap::GetName(31), "SPOT\tPOINT");

    // Parsing clears what the set held before.
    ShaderKeywordSet reused = Parse("POINT");
    ShaderKeywordSet::Parse("SPOT", reused);
    EXPECT_FALSE(reused.IsEnabled(3));
    EXPECT_TRUE(reused.IsEnabled(0));
}

TEST_F(ShaderKeywords, LongTextsParseThroughTheHeapScratch)
{
    // With the built-ins and separators around it the text is 8 + 2100 + 12 = 2120 characters. A
    // built-in on each side shows that splitting carries on correctly after the long name.
    const std::string longName(2100, 'K');
    const std::string text = "FOG_EXP " + longName + " DIRECTIONAL";
    const ShaderKeywordSet parsed = Parse(text.c_str());
    EXPECT_EQ(parsed.Count(), 3);
    EXPECT_TRUE(parsed.IsEnabled(1));
    EXPECT_TRUE(parsed.IsEnabled(21));
    EXPECT_EQ(ShaderKeywordMap::GetName(31), longName);
}

TEST_F(ShaderKeywords, ToStringSortsAndJoinsWithSingleSpaces)
{
    ShaderKeywordSet set;
    // Enabled in the opposite order to the expected text, so the order of the calls cannot decide
    // the output.
    set.Enable(21);
    set.Enable(1);
    EXPECT_EQ(ToString(set), "DIRECTIONAL FOG_EXP");
    EXPECT_EQ(ToString(Parse("FOG_EXP  DIRECTIONAL")), "DIRECTIONAL FOG_EXP");
    EXPECT_EQ(ToString(ShaderKeywordSet()), "");

    // A name that is a prefix of another sorts first; word 1 members count too.
    const ShaderKeywordSet prefixed = Parse("FOG_EXP2 FOG_EXP");
    // The old entry must disappear, because GetNames replaces the contents of the vector instead
    // of appending.
    std::vector<std::string> names = {"stale"};
    ShaderKeywordSet::GetNames(prefixed, names);
    EXPECT_EQ(names, (std::vector<std::string>{"FOG_EXP", "FOG_EXP2"}));
    ShaderKeywordSet high;
    // Index 100 is bit 36 of the second 64-bit word, so Count has to add up both words.
    high.Enable(100);
    high.Enable(0);
    EXPECT_EQ(high.Count(), 2);
    high.Disable(100);
    EXPECT_EQ(high.Count(), 1);
}

TEST_F(ShaderKeywords, KeywordOverTheLimitIsReportedOnceAndSharesTheLastIndex)
{
    // Fills the table with K31 to K127, 97 names. ASSERT stops at the first wrong index, since
    // everything below relies on a full table.
    for (int i = ShaderKeywordMap::GetCount(); i < kMaxShaderKeywords; ++i)
        ASSERT_EQ(ShaderKeywordMap::GetOrCreate(("K" + std::to_string(i)).c_str()), i);
    ASSERT_EQ(ShaderKeywordMap::GetCount(), 128);

    // The 129th name takes the last index, so switching it still switches a bit.
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("ONE_TOO_MANY"), 127);
    EXPECT_EQ(ShaderKeywordMap::GetCount(), 128);
    ASSERT_EQ(g_Errors.size(), 1u);
    // rfind with position 0 yields 0 only if the message starts with this text. The rest of the
    // keyword list is left open.
    EXPECT_EQ(g_Errors[0].rfind("Maximum number (128) of shader keywords exceeded, keyword ONE_TOO_MANY will be "
                                "ignored.\nYou will have to delete some shaders or make them use less keywords.\n"
                                "Keywords used in project now: DIRECTIONAL DIRECTIONAL_COOKIE",
                                0),
              0u)
        << g_Errors[0];

    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("ONE_TOO_MANY"), 127);
    EXPECT_EQ(g_Errors.size(), 1u);
    EXPECT_STREQ(ShaderKeywordMap::GetName(127), "K127") << "the name is not registered";

    // Parse meets the same limit: the unknown name sets bit 127, which K127 also uses, and SPOT
    // still sets bit 0.
    const ShaderKeywordSet parsed = Parse("ONE_TOO_MANY SPOT");
    EXPECT_TRUE(parsed.IsEnabled(127));
    EXPECT_TRUE(parsed.IsEnabled(0));
    EXPECT_EQ(parsed.Count(), 2);
    ShaderKeywordSet set;
    // A negative index is ignored both when setting and when asking.
    set.Enable(-1);
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_FALSE(set.IsEnabled(-1));

    // Names already in the table keep working at the limit.
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("K127"), 127);
}
