#include "Runtime/Base/Strings/UTFConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
struct Utf8Result
{
    bool ok;
    std::vector<std::uint16_t> units;
};

Utf8Result ToUTF16(const std::string& bytes)
{
    // One unit per byte, plus a guard unit that must stay untouched.
    std::vector<std::uint16_t> target(bytes.size() + 1, 0xBEEF);
    std::size_t count = 12345;
    bool ok = ConvertUTF8ToUTF16(bytes.data(), bytes.size(), target.data(), count);
    EXPECT_EQ(target[bytes.size()], 0xBEEF) << "wrote past one unit per byte";
    EXPECT_LE(count, bytes.size());
    target.resize(count);
    return {ok, target};
}

std::string ToUTF8(const std::vector<std::uint16_t>& units)
{
    std::string target(4 * units.size() + 1, '\x7F');
    std::size_t length = 12345;
    EXPECT_TRUE(ConvertUTF16ToUTF8(units.data(), units.size(), target.data(), length));
    EXPECT_EQ(target[4 * units.size()], '\x7F');
    target.resize(length);
    return target;
}
} // namespace

TEST(ConvertUTF8ToUTF16, WellFormedSequencesOfEveryLength)
{
    struct Case
    {
        std::string bytes;
        std::vector<std::uint16_t> units;
    };
    const Case cases[] = {
        {"", {}},
        {"A", {0x0041}},
        {"\x7F", {0x007F}},
        {"\xC2\x80", {0x0080}},
        {"\xDF\xBF", {0x07FF}},
        {"h\xC3\xA9!", {'h', 0x00E9, '!'}},
        {"\xE0\xA0\x80", {0x0800}},
        {"\xED\x9F\xBF", {0xD7FF}},
        {"\xEE\x80\x80", {0xE000}},
        {"\xEF\xBF\xBF", {0xFFFF}},
        {"\xE2\x82\xAC", {0x20AC}},
        // Supplementary planes become one replacement unit, not a pair.
        {"\xF0\x9F\x98\x80", {0xFFFD}},
        {"\xF0\x90\x80\x80x", {0xFFFD, 'x'}},
        {"\xF4\x8F\xBF\xBF", {0xFFFD}},
        {std::string("a\0b", 3), {'a', 0, 'b'}},
    };
    for (const Case& c : cases)
    {
        Utf8Result r = ToUTF16(c.bytes);
        EXPECT_TRUE(r.ok) << testing::PrintToString(c.bytes);
        EXPECT_EQ(r.units, c.units) << testing::PrintToString(c.bytes);
    }
}

TEST(ConvertUTF8ToUTF16, MalformedInputAnywhereFailsWithCountZero)
{
    const char* const cases[] = {
        "\xC0\x80",                  // overlong NUL
        "ab\xC1\xBF",                // overlong 2-byte
        "\xE0\x80\xAF",              // overlong 3-byte
        "\xF0\x80\x80\xAF",          // overlong 4-byte
        "\xED\xA0\x80",              // encoded high surrogate
        "\xED\xBF\xBF",              // encoded low surrogate
        "x\x80y",                    // stray continuation byte
        "\xBF",                      // stray continuation byte alone
        "\xC3\x28z",                 // lead followed by a non-continuation
        "\xE2\x28\xA1z",             // invalid second byte of three
        "\xE2\x82\x28z",             // invalid third byte of three
        "\xF0\x9F\x98\x28z",         // invalid fourth byte
        "\xF4\x90\x80\x80",          // above U+10FFFF
        "\xF5\x80\x80\x80",          // lead byte 0xF5
        "\xF8\x88\x80\x80\x80z",     // 5-byte form
        "\xFC\x84\x80\x80\x80\x80z", // 6-byte form
        "\xFEzzzzzzz",               // 0xFE is never legal
        "ok\xFF\x80\x80\x80\x80\x80",
    };
    for (const char* bytes : cases)
    {
        Utf8Result r = ToUTF16(bytes);
        EXPECT_FALSE(r.ok) << testing::PrintToString(std::string(bytes));
        EXPECT_TRUE(r.units.empty()) << testing::PrintToString(std::string(bytes));
    }
}

TEST(ConvertUTF8ToUTF16, SequenceCutOffAtTheEndIsDroppedWithoutReplacement)
{
    const struct
    {
        const char* bytes;
        std::vector<std::uint16_t> units;
    } cases[] = {
        {"ab\xE2\x82", {'a', 'b'}},
        {"\xC3", {}},
        {"a\xF0\x9F\x98", {'a'}},
        // Cut-off is decided before legality: the reference rules read the
        // sequence length from the lead byte alone.
        {"a\xE2\x41", {'a'}},
        {"a\xF8\x88", {'a'}},
    };
    for (const auto& c : cases)
    {
        Utf8Result r = ToUTF16(c.bytes);
        EXPECT_TRUE(r.ok) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(r.units, c.units) << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(ConvertUTF16ToUTF8, EncodesPairsAndUnpairedSurrogates)
{
    struct Case
    {
        std::vector<std::uint16_t> units;
        std::string bytes;
    };
    const Case cases[] = {
        {{}, ""},
        {{0x0041}, "A"},
        {{0x0080, 0x07FF}, "\xC2\x80\xDF\xBF"},
        {{0x0800, 0xFFFF}, "\xE0\xA0\x80\xEF\xBF\xBF"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        {{0xDC00}, "\xED\xB0\x80"},
        // A high surrogate not followed by a low one, and one as the last unit.
        {{0xD800, 'a'},
         "\xED\xA0\x80"
         "a"},
        {{'a', 0xDBFF}, "a\xED\xAF\xBF"},
        {{0xD800, 0xD800, 0xDC00}, "\xED\xA0\x80\xF0\x90\x80\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUTF8(c.units), c.bytes) << testing::PrintToString(c.units);
}

TEST(UTFConversion, BasicPlaneRoundTrips)
{
    std::vector<std::uint16_t> units;
    for (std::uint32_t c = 1; c <= 0xFFFF; c += 7)
    {
        if (c < 0xD800 || c > 0xDFFF)
            units.push_back(static_cast<std::uint16_t>(c));
    }
    std::string bytes = ToUTF8(units);
    Utf8Result back = ToUTF16(bytes);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.units, units);
}
