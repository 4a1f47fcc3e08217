// The release list: order by position, unpositioned entries by dotted
// version numbers, the text operators, equality with its hash, and the
// compiled history ending with the current build.
#include "Scripts/Game/Boot/BundleVersionHistory.h"
#include "Scripts/Game/Boot/TrackedBundleVersionInfo.h"

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/Objects/ScriptText.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
using namespace KelvandorTests;
using Kelvandor::BundleVersionHistory;
using Kelvandor::TrackedBundleVersionInfo;
using System::String;

// Each call builds a new object, so two entries made from the same arguments can only match by
// value, not by identity.
TrackedBundleVersionInfo* Entry(const char* version, std::int32_t index)
{
    return ScriptNew<TrackedBundleVersionInfo>(ScriptStringNew(version), index);
}

class BundleVersionTest : public GameScriptTest
{
};

TEST_F(BundleVersionTest, CompareUsesIndicesUnlessBothAreNegative)
{
    struct Case
    {
        const char* a;
        std::int32_t aIndex;
        const char* b;
        std::int32_t bIndex;
        // The exact result wanted from Compare(a, b): -1, 0 or 1. Negated, it is also the result
        // wanted with the operands swapped.
        std::int32_t expected;
    };
    // The rows fall in two groups. With at least one index at zero or above, the indices alone
    // decide, so 9.9 at -1 ranks below 1.0.0 at 1. With both at -1 the components are compared as
    // numbers, so 1.2 ranks below 1.10 because 2 is less than 10.
    const Case cases[] = {
        {"1.51.0", 52, "1.52.0", 53, -1},
        {"9.0", 53, "1.0", 52, 1}, // texts not consulted
        {"9.0", 5, "1.0", 5, 0},
        {"9.9", -1, "1.0.0", 1, -1}, // one index negative: indices only
        {"x", 3, "y", -1, 1},
        {"1.2", -1, "1.10", -1, -1},  // numbers, not text
        {"1.2", -1, "1.2.0", -1, -1}, // a missing component is lower
        {"1.2.0.0", -1, "1.2.0", -1, 1},
        {"2.0.1.7", -1, "2.0.1.7", -1, 0},
        {"3.0", -1, "2.99.99.99", -1, 1},
    };
    for (const Case& test : cases)
    {
        TrackedBundleVersionInfo* a = Entry(test.a, test.aIndex);
        TrackedBundleVersionInfo* b = Entry(test.b, test.bIndex);
        EXPECT_EQ(test.expected, TrackedBundleVersionInfo::Compare(a, b))
            << test.a << " vs " << test.b;
        // Swapping the operands must flip the sign, otherwise the order would depend on which side
        // an entry stands.
        EXPECT_EQ(-test.expected, TrackedBundleVersionInfo::Compare(b, a))
            << test.b << " vs " << test.a;
        // The named methods and the operators must all agree with the sign of Compare. For an
        // expected 0, IsAtLeast, Equals, >= and <= hold while IsOlderThan, !=, > and < do not.
        EXPECT_EQ(test.expected >= 0, a->IsAtLeast(b)) << test.a;
        EXPECT_EQ(test.expected < 0, a->IsOlderThan(b)) << test.a;
        EXPECT_EQ(test.expected == 0, a->Equals(b)) << test.a;
        EXPECT_EQ(test.expected == 0, TrackedBundleVersionInfo::op_Equality(a, b));
        EXPECT_EQ(test.expected != 0, TrackedBundleVersionInfo::op_Inequality(a, b));
        EXPECT_EQ(test.expected > 0, TrackedBundleVersionInfo::op_GreaterThan(a, b));
        EXPECT_EQ(test.expected < 0, TrackedBundleVersionInfo::op_LessThan(a, b));
        EXPECT_EQ(test.expected >= 0, TrackedBundleVersionInfo::op_GreaterThanOrEqual(a, b));
        EXPECT_EQ(test.expected <= 0, TrackedBundleVersionInfo::op_LessThanOrEqual(a, b));
    }
    TrackedBundleVersionInfo* some = Entry("1.0", 1);
    // Null ranks below an existing entry and equals another null, so Compare accepts null on
    // either side without raising.
    EXPECT_EQ(0, TrackedBundleVersionInfo::Compare(nullptr, nullptr));
    EXPECT_EQ(-1, TrackedBundleVersionInfo::Compare(nullptr, some));
    EXPECT_EQ(1, TrackedBundleVersionInfo::Compare(some, nullptr));
}

TEST_F(BundleVersionTest, EntriesMadeWithoutArgumentsCompareByTextAndSitBelowTheFirstRelease)
{
    auto* first = ScriptNew<TrackedBundleVersionInfo>();
    auto* second = ScriptNew<TrackedBundleVersionInfo>();
    // The default index is negative, which is what sends two such entries to the comparison by
    // version numbers.
    EXPECT_EQ(-1, first->index);
    EXPECT_EQ(0, TrackedBundleVersionInfo::Compare(first, second));
    // The other entry keeps its default text 0.0, so this compares 0.0 with 0.1 and gives -1.
    second->version = ORVIX_STR("0.1");
    EXPECT_EQ(-1, TrackedBundleVersionInfo::Compare(first, second)) << "by version numbers";
    first->version = ORVIX_STR("99.0");
    // Only the first operand has a negative index here, so 99.0 is not weighed against the
    // release's text and -1 simply loses to the release's position.
    EXPECT_EQ(-1, TrackedBundleVersionInfo::Compare(first, BundleVersionHistory::version1))
        << "the index decides, whatever the texts say";
}

TEST_F(BundleVersionTest, VersionTextsThatAreNotDottedNumbersRaiseFormatException)
{
    // A version needs two to four components, each a plain non-negative number. The list breaks
    // this with one or five components, letters, an empty component, a minus sign, an empty text,
    // a trailing space, and a number above the 32-bit limit of 2147483647, which also raises
    // FormatException instead of an overflow exception.
    const char* bad[] = {"1", "1.2.3.4.5", "a.b", "1..2", "1.-2", "", "1.2 ", "1.99999999999"};
    for (const char* text : bad)
        EXPECT_EQ(
            "System.FormatException",
            RaisedClass([&]
                        { TrackedBundleVersionInfo::Compare(Entry(text, -1), Entry("1.0", -1)); }))
            << '"' << text << '"';
    // The same malformed text raises nothing when an index is set: 2 against 1 decides before a
    // text would be parsed.
    EXPECT_EQ(1, TrackedBundleVersionInfo::Compare(Entry("a.b", 2), Entry("c", 1)))
        << "indices only";
}

TEST_F(BundleVersionTest, EqualsRefusesOtherObjectsAndEqualEntriesHashAlike)
{
    TrackedBundleVersionInfo* entry = Entry("1.0", 4);
    // A string holding the very same version text is still refused by Equals, although the
    // equality operator has an overload that accepts strings.
    EXPECT_FALSE(entry->Equals(ORVIX_STR("1.0")));
    EXPECT_FALSE(entry->Equals(nullptr));

    auto* set = ScriptNew<System::Collections::Generic::HashSet<TrackedBundleVersionInfo*>>();
    EXPECT_TRUE(set->Add(Entry("1.3.0", 7)));
    // The set finds the duplicate only if both entries hash alike, so the hash of a positioned
    // entry must depend on its index and leave the text out.
    EXPECT_FALSE(set->Add(Entry("another text", 7))) << "same index: equal, so one entry";
    EXPECT_TRUE(set->Add(Entry("2.0", -1)));
    EXPECT_TRUE(set->Add(Entry("2.0.0", -1))) << "a missing component is lower: not equal";
    // The three are index 7, then 2.0 and 2.0.0 without a position.
    EXPECT_EQ(3, set->get_Count());
    EXPECT_TRUE(set->Contains(Entry("2.0", -1)));
    EXPECT_TRUE(set->Contains(Entry("ignored", 7)));
    // The component 02 parses to 2, so the hash has to come from the parsed numbers; hashing the
    // raw text would separate two entries that Compare calls equal.
    EXPECT_EQ(Entry("1.2.0", -1)->GetHashCode(), Entry("1.02.0", -1)->GetHashCode())
        << "equal numbers";
}

TEST_F(BundleVersionTest, TextOperatorsCompareTheVersionTextOnEitherSide)
{
    // The index 10 plays no part below, since a string has no position to compare it with.
    TrackedBundleVersionInfo* entry = Entry("1.5.0", 10);
    String* same = ORVIX_STR("1.5.0");
    String* higher = ORVIX_STR("1.6.0");
    EXPECT_TRUE(TrackedBundleVersionInfo::op_Equality(entry, same));
    EXPECT_TRUE(TrackedBundleVersionInfo::op_Equality(same, entry));
    EXPECT_FALSE(TrackedBundleVersionInfo::op_Inequality(entry, same));
    EXPECT_TRUE(TrackedBundleVersionInfo::op_LessThan(entry, higher));
    // With the string on the left the operands change places, so this is the mirror of the line
    // above and must not reuse its result unchanged.
    EXPECT_TRUE(TrackedBundleVersionInfo::op_GreaterThan(higher, entry));
    EXPECT_TRUE(TrackedBundleVersionInfo::op_LessThanOrEqual(entry, same));
    EXPECT_TRUE(TrackedBundleVersionInfo::op_GreaterThanOrEqual(same, entry));
    EXPECT_FALSE(TrackedBundleVersionInfo::op_GreaterThanOrEqual(entry, higher));
    EXPECT_FALSE(TrackedBundleVersionInfo::op_LessThan(higher, entry));
    EXPECT_TRUE(TrackedBundleVersionInfo::op_Inequality(higher, entry));
}

TEST_F(BundleVersionTest, HistoryHoldsTheFiftyThreeReleasesEndingWithTheCurrentBuild)
{
    TrackedBundleVersionInfo* current = BundleVersionHistory::Current();
    ASSERT_NE(nullptr, current);
    EXPECT_EQ(53, current->index);
    EXPECT_EQ(53, BundleVersionHistory::LatestIndex());
    EXPECT_EQ(static_cast<TrackedBundleVersionInfo*>(BundleVersionHistory::version53), current);
    auto* history = static_cast<BundleVersionHistory*>(BundleVersionHistory::instance)->history;
    ASSERT_EQ(53, history->get_Count());
    // Indices count from 1 and list items from 0, so release 53 sits at item 52.
    EXPECT_EQ(current, history->get_Item(52));
    for (std::int32_t i = 0; i < history->get_Count(); ++i)
    {
        // Pins each index to its place in the list, which rules out gaps, duplicates and swapped
        // entries.
        EXPECT_EQ(i + 1, history->get_Item(i)->index);
        if (i > 0)
        {
            // The version texts rise too: compared as unpositioned versions.
            auto* earlier =
                ScriptNew<TrackedBundleVersionInfo>(history->get_Item(i - 1)->version, -1);
            // Both copies get index -1 because the real indices would otherwise decide and the
            // texts would go unchecked. A result of -1 means strictly rising, so two neighbours
            // may not share a version.
            auto* later = ScriptNew<TrackedBundleVersionInfo>(history->get_Item(i)->version, -1);
            EXPECT_EQ(-1, TrackedBundleVersionInfo::Compare(earlier, later)) << i;
        }
    }
    EXPECT_EQ("1.52.0 (53)", ScriptStringToUTF8(current->ToString()));
    // Shows the defaults of an entry made without arguments: text 0.0 and index -1.
    EXPECT_EQ("0.0 (-1)", ScriptStringToUTF8(ScriptNew<TrackedBundleVersionInfo>()->ToString()));
}
} // namespace
