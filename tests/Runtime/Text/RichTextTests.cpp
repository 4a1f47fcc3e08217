// The markup parser over a table of texts with the records each must give,
// and the format stack the layout walks.
#include "Runtime/Text/RichText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{
// Widens one byte to one UTF-16 unit, so the offsets in the tables equal positions in the literal.
// This holds for ASCII only; a multi-byte UTF-8 character would become several units.
std::u16string MarkupUnits(const char* text)
{
    std::u16string out;
    for (const char* c = text; *c != '\0'; ++c)
        out += static_cast<char16_t>(static_cast<unsigned char>(*c));
    return out;
}

// Runs the parser with an explicit length. The records are returned after the unit string is gone,
// so callers compare numbers and values, not text.
std::vector<TextFormatChange> Parse(const char* text)
{
    const std::u16string units = MarkupUnits(text);
    std::vector<TextFormatChange> changes;
    ParseRichTextTags(reinterpret_cast<const std::uint16_t*>(units.data()), static_cast<int>(units.size()), changes);
    return changes;
}

// One record as the tables spell it. The start and length cover the tag itself, brackets included,
// in UTF-16 units, and not the text between the tags. A closing record repeats the bits of its
// opening tag with 0x8000 added, so bold opens as 0x1 and closes as 0x8001.
struct Expected
{
    int start;
    int length;
    int flags;
};

struct MarkupCase
{
    const char* text;
    std::vector<Expected> records;
};

// Names each case by its text, so the test names stay the same from run to run.
void PrintTo(const MarkupCase& c, std::ostream* out)
{
    *out << c.text;
}

class RichTextTable : public ::testing::TestWithParam<MarkupCase>
{
};
} // namespace

TEST_P(RichTextTable, GivesTheRecordsInOrder)
{
    const MarkupCase& c = GetParam();
    const std::vector<TextFormatChange> changes = Parse(c.text);
    // The sizes must match before the loop, which indexes the expected records by the parsed
    // count; an assertion stops here instead of reading past their end.
    ASSERT_EQ(changes.size(), c.records.size()) << c.text;
    for (std::size_t i = 0; i < changes.size(); ++i)
    {
        EXPECT_EQ(changes[i].start, c.records[i].start) << c.text << " #" << i;
        EXPECT_EQ(changes[i].length, c.records[i].length) << c.text << " #" << i;
        EXPECT_EQ(changes[i].flags, c.records[i].flags) << c.text << " #" << i;
    }
}

// In the first case "<b>" fills units 0 to 2 and "Word" 3 to 6, so the closing tag starts at 7
// with length 4. The quad has no closing tag in the text, yet gives two records: the whole 56-unit
// tag, then an empty closing one at the same start. Its 0x38 is size 0x8, material 0x10 and 0x20
// for the quad itself.
INSTANTIATE_TEST_SUITE_P(
    Markup, RichTextTable,
    ::testing::Values(
        MarkupCase{"<b>Word</b> rest", {{0, 3, 0x1}, {7, 4, 0x8001}}},
        MarkupCase{"a<i>b</i>", {{1, 3, 0x2}, {5, 4, 0x8002}}},
        MarkupCase{"<COLOR=Red>x</color>", {{0, 11, 0x4}, {12, 8, 0x8004}}},
        MarkupCase{"<size=20>x</size>", {{0, 9, 0x8}, {10, 7, 0x8008}}},
        MarkupCase{"<material=2>x</material>", {{0, 12, 0x10}, {13, 11, 0x8010}}},
        // Crossed tags do not nest: the whole text is plain.
        MarkupCase{"<b><i>x</b></i>", {}},
        // "bold" is no tag, so nothing opens and the closing b has no partner.
        MarkupCase{"<bold>x</b>", {}},
        MarkupCase{"<bold>x", {}},
        // A closing color tag cannot carry a value: no tag, so the opening stays open.
        MarkupCase{"<color=red>x</color=red>", {}},
        // An unclosed size tag makes the text plain.
        MarkupCase{"<size=12>text", {}},
        MarkupCase{"<quad material=1 size=20 x=0.5 y=0 width=0.5 height=0.5>", {{0, 56, 0x38}, {0, 0, 0x8038}}},
        MarkupCase{"a < b > c", {}},
        MarkupCase{"<", {}}));

TEST(RichText, ColourValuesParseOrGiveOpaqueWhite)
{
    struct ColourCase
    {
        const char* text;
        ColorRGBA32 colour;
    };
    // Short hex doubles its digits, so F00 is 255, 0, 0, and an eight-digit value ends in alpha,
    // 0x80 being 128. Quotes and letter case make no difference. An unknown name still counts as a
    // colour tag and must give both records.
    const ColourCase cases[] = {
        {"<color=#F00>x</color>", ColorRGBA32(255, 0, 0, 255)},
        {"<color='red'>x</color>", ColorRGBA32(255, 0, 0, 255)},
        {"<color=\"Red\">x</color>", ColorRGBA32(255, 0, 0, 255)},
        {"<color=#FF000080>x</color>", ColorRGBA32(255, 0, 0, 128)},
        {"<color=chartreuse>x</color>", ColorRGBA32(255, 255, 255, 255)},
        {"<COLOR=red>x</COLOR>", ColorRGBA32(255, 0, 0, 255)},
    };
    for (const ColourCase& c : cases)
    {
        const std::vector<TextFormatChange> changes = Parse(c.text);
        // Stops before changes[0] is read, which would be out of range if the tag had been taken
        // as plain text.
        ASSERT_EQ(changes.size(), 2u) << c.text;
        EXPECT_EQ(changes[0].flags, kFormatColor) << c.text;
        const ColorRGBA32 got = changes[0].colour;
        EXPECT_EQ(got.r, c.colour.r) << c.text;
        EXPECT_EQ(got.g, c.colour.g) << c.text;
        EXPECT_EQ(got.b, c.colour.b) << c.text;
        EXPECT_EQ(got.a, c.colour.a) << c.text;
    }
}

TEST(RichText, QuadReadsItsAttributes)
{
    const std::vector<TextFormatChange> changes =
        Parse("ab<quad material=1 size=20 x=0.5 y=0 width=0.5 height=0.25 color=#00FF00>cd");
    ASSERT_EQ(changes.size(), 2u);
    const TextFormatChange& quad = changes[0];
    EXPECT_EQ(quad.start, 2);
    // The colour attribute adds 0x4 to the 0x38 that a quad with a size and a material has.
    EXPECT_EQ(quad.flags, 0x3C);
    EXPECT_EQ(quad.material, 1);
    EXPECT_EQ(quad.size, 20);
    EXPECT_FLOAT_EQ(quad.quadX, 0.5f);
    EXPECT_FLOAT_EQ(quad.quadY, 0.0f);
    EXPECT_FLOAT_EQ(quad.quadWidth, 0.5f);
    EXPECT_FLOAT_EQ(quad.quadHeight, 0.25f);
    EXPECT_EQ(quad.colour.g, 255);
    EXPECT_EQ(quad.colour.r, 0);
    // The closing copy covers nothing, so the next character is text again.
    EXPECT_EQ(changes[1].start, 2);
    EXPECT_EQ(changes[1].length, 0);
    // The tag is 71 units long and starts after "ab", so 2 + 71 = 73 is the index of "c", the
    // first unit after it.
    EXPECT_EQ(quad.start + quad.length, 73);
}

TEST(RichText, SizeValuesTakeTheLeadingDigits)
{
    // Text after the digits is ignored, and a value with no digits gives 0 while the tag itself
    // still counts. Indexing [0] relies on that record being there.
    EXPECT_EQ(Parse("<size=-12px>x</size>")[0].size, -12);
    EXPECT_EQ(Parse("<size=px>x</size>")[0].size, 0);
    EXPECT_EQ(Parse("<size='30'>x</size>")[0].size, 30);
}

TEST(TextFormatStack, OpeningPushesChangesAndClosingPopsButNeverTheBase)
{
    // The base entry has size 14 and style 0; the assertions below return to these values once
    // everything is popped.
    TextFormatStack stack(ColorRGBA32(1, 2, 3, 4), 14, 0);
    TextFormatChange bold;
    bold.flags = kFormatBold;
    TextFormatChange sized;
    sized.flags = kFormatSize | kFormatItalic;
    sized.size = 30;
    stack.Apply(bold);
    stack.Apply(sized);
    // Style bits add up over the levels, bold 1 and italic 2 giving 3, while the colour, which
    // neither change sets, comes from the base.
    EXPECT_EQ(stack.Top().style, 3);
    EXPECT_EQ(stack.Top().size, 30);
    EXPECT_EQ(stack.Top().colour.a, 4);
    TextFormatChange close;
    // One closing record removes one level even though it carries two flags, so size falls back to
    // 14 and italic goes while bold stays.
    close.flags = kFormatClosing | kFormatSize | kFormatItalic;
    stack.Apply(close);
    EXPECT_EQ(stack.Top().style, 1);
    EXPECT_EQ(stack.Top().size, 14);
    // The first of these pops the bold level, although its flags name size and italic; the second
    // finds only the base and leaves it in place.
    stack.Apply(close);
    stack.Apply(close);
    EXPECT_EQ(stack.Depth(), 1);
    EXPECT_EQ(stack.Top().style, 0);
}
