/*
 * Runs the string helpers and the version packer against small tables of input and expected
 * output. Many rows are edge cases: empty text, missing parts, stray characters and bytes above
 * 0x7F. Where a function writes to a caller's buffer, the buffer is filled beforehand so that
 * written and untouched bytes can be told apart.
 */
#include "Runtime/Base/Strings/StringUtilities.h"
#include "Runtime/Base/Strings/VersionNumber.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

TEST(StringConversions, IntToStringAndStringToLong)
{
    EXPECT_EQ(IntToString(-42), "-42");
    EXPECT_EQ(IntToString(INT_MIN), "-2147483648");
    // Leading blanks are skipped and parsing stops at the first character that is not a digit.
    EXPECT_EQ(StringToLong("  -17abc"), -17);
    EXPECT_EQ(StringToLong("x1"), 0);
}

TEST(SimpleStringToFloat, AcceptsSignDigitsAndFractionOnly)
{
    struct Case
    {
        const char* text;
        float value;
        int used;
    };
    // The last column counts the characters consumed. "-1.25e3" stops before the exponent after 5,
    // a leading blank stops parsing at once, and a lone sign counts as 1 although the value is 0.
    const Case cases[] = {
        {"-1.25e3", -1.25f, 5}, {"+.5", 0.5f, 3},         {"7.", 7.0f, 2}, {"123", 123.0f, 3},
        {"0.125x", 0.125f, 5},  {" 1", 0.0f, 0},          {"", 0.0f, 0},   {"-", 0.0f, 1},
        {"abc", 0.0f, 0},       {"3.14159", 3.14159f, 7},
    };
    for (const Case& c : cases)
    {
        // Starts at a value no case expects, so a count left unwritten would show up.
        int used = -1;
        EXPECT_FLOAT_EQ(SimpleStringToFloat(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    EXPECT_FLOAT_EQ(SimpleStringToFloat("2.5", nullptr), 2.5f);
}

TEST(HexStrings, DecodeAndEncode)
{
    std::uint8_t bytes[2] = {};
    // The count is in output bytes, not digits: 2 bytes take 4 characters.
    HexStringToBytes("0aFF", 2, bytes);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xFF);

    // Not validated: 'g' counts as 'g' - 87 = 16, so "1g" is 1 * 16 + 16.
    HexStringToBytes("1g", 1, bytes);
    EXPECT_EQ(bytes[0], 0x20);

    const std::uint8_t in[] = {0x01, 0xAB};
    EXPECT_EQ(BytesToHexString(in, 2), "01ab");
    // The fifth character must survive, which shows that no terminating NUL is written after the
    // four digits.
    char out[5] = {'x', 'x', 'x', 'x', 'x'};
    BytesToHexString(in, 2, out);
    EXPECT_EQ(std::string(out, 5), "01abx");
    EXPECT_EQ(BytesToHexString(in, 0), "");
}

TEST(HexStrings, ShortTextIsNotReadPastItsEndAndUncoveredBytesAreZero)
{
    // Prefilled with 0x55 so that the zeros below must have been written by the call. The odd "c"
    // has no partner and its byte becomes 0 as well.
    std::uint8_t bytes[4] = {0x55, 0x55, 0x55, 0x55};
    HexStringToBytes("abc", 4, bytes);
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0x00);
}

TEST(StringComposition, ConcatenateAndTrim)
{
    EXPECT_EQ(ConcatenateStrings("ab", "cd"), "abcd");
    EXPECT_EQ(ConcatenateStringAndCString(std::string("ab"), ""), "ab");

    EXPECT_EQ(TrimString("  ab  ", " "), "ab");
    EXPECT_EQ(TrimString("   ", " "), "");
    EXPECT_EQ(TrimString("", " "), "");
    EXPECT_EQ(TrimString("\t a b\n", " \t\n"), "a b");
    // An empty set of characters trims nothing.
    EXPECT_EQ(TrimString("  ab  ", ""), "  ab  ");
}

TEST(SplitString, SkipsEmptyPiecesAndHonoursThePartLimit)
{
    struct Case
    {
        const char* text;
        int maxParts;
        std::vector<std::string> parts;
    };
    // A limit of 0 or less means no limit. Otherwise the last part takes the rest of the text as
    // it is, separators included: "a,,b,c" with limit 2 gives "a" and ",b,c". Empty pieces do not
    // count towards the limit, so ",,a,b" still yields two parts, and an empty rest is dropped, as
    // "a," shows.
    const Case cases[] = {
        {"a,,b,c", 0, {"a", "b", "c"}},
        {"a,,b,c", -1, {"a", "b", "c"}},
        {"a,,b,c", 2, {"a", ",b,c"}},
        {"a,b,c,d", 3, {"a", "b", "c,d"}},
        {",,a,b", 2, {"a", "b"}},
        {"a,b,", 0, {"a", "b"}},
        {"a,", 2, {"a"}},
        {"a,,b", 1, {"a,,b"}},
        {"", 1, {}},
        {"", 0, {}},
        {",,,", 0, {}},
        {"abc", 0, {"abc"}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> out;
        SplitString(c.text, ',', out, c.maxParts);
        EXPECT_EQ(out, c.parts) << '"' << c.text << "\" max " << c.maxParts;
    }
}

TEST(StringComparison, BytesCompareUnsignedAndCaseFolding)
{
    EXPECT_TRUE(BeginsWith("abc", ""));
    EXPECT_TRUE(BeginsWith("abc", "ab"));
    EXPECT_FALSE(BeginsWith("ab", "abc"));

    EXPECT_EQ(StrCmp("abc", "abc"), 0);
    EXPECT_EQ(StrCmp("abc", "abd"), 'c' - 'd');
    // The shorter text ends first, so its NUL is compared with 'c': 0 - 'c'.
    EXPECT_EQ(StrCmp("ab", "abc"), -'c');
    // Bytes above 0x7F compare as unsigned values.
    EXPECT_GT(StrCmp("\xC3", "a"), 0);

    EXPECT_LT(CompareStringsIgnoreCase("ABC", "abd"), 0);
    EXPECT_EQ(CompareStringsIgnoreCase("HeLLo", "hello"), 0);
    // '_' (0x5F) sorts after 'A' only once 'A' is folded to 'a' (0x61).
    EXPECT_LT(CompareStringsIgnoreCase("_", "A"), 0);
    EXPECT_GT(CompareStringsIgnoreCase("\xC3", "A"), 0);
}

TEST(StringUtilities, AsciiToLowerInPlaceFoldsOnlyAsciiCapitals)
{
    // The last row passes its length explicitly, because the embedded NUL would otherwise end the
    // string; folding must carry on past it.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Resources/Orvix_Builtin.PNG", "resources/orvix_builtin.png"},
        // The bytes just outside 'A'-'Z', digits and UTF-8 sequences stay.
        {"@[`{09", "@[`{09"},
        {"\xC3\x89T\xC3\xA9", "\xC3\x89t\xC3\xA9"},
        {std::string("A\0B", 3), std::string("a\0b", 3)},
    };
    for (const auto& [input, expected] : cases)
    {
        std::string text = input;
        AsciiToLowerInPlace(text);
        EXPECT_EQ(expected, text) << input;
    }
}

TEST(VersionStringToNumber, PacksDigitsStageAndRevision)
{
    struct Case
    {
        const char* text;
        std::uint32_t packed;
    };
    // Decimal digits are stored one per hex digit: two for the major number, one each for minor
    // and patch, one for the stage, three for the revision. "7.4.2p3" gives 07, 4, 2, A, 003.
    // "5.2" without a stage gets 8, the same as 'f', and so ranks above "5.2b1" with its 6. Stage
    // letters may be capitals, and a fourth revision digit is dropped: "r1234" keeps 123.
    const Case cases[] = {
        {"7.4.2p3", 0x0742A003u},
        {"10.1", 0x10108000u},
        {"5.2b1", 0x05206001u},
        {"5.2", 0x05208000u},
        {"", 0u},
        {"5", 0x05008000u},
        {"5.", 0x05008000u},
        {"4.6.1.", 0x04618000u},
        {"3.5.7f12", 0x03578012u},
        {"1.6.0", 0x01608000u},
        {"2.0a123", 0x02004123u},
        {"2.0r1234", 0x02008123u},
        {"9.1.0d4", 0x09102004u},
        {"4.2.0x7", 0x04200007u},
        {"91.0", 0x91008000u},
        {"19", 0x01000000u},
        {"80.0", 0x80008000u},
        {"1.1.1P1", 0x0111A001u},
        {"1.1.1B2", 0x01116002u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionStringToNumber(c.text), c.packed) << c.text;
    // Null gives 0, the same as empty text.
    EXPECT_EQ(VersionStringToNumber(nullptr), 0u);
}
