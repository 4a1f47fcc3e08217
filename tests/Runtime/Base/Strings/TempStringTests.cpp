/*
 * Pins the storage rules of TempString through its public calls and its raw bytes. Up to 22
 * characters sit inside the object, longer text moves to a 16-byte aligned block, and appending
 * crosses from one form to the other. The tests build strings on both sides of that edge and
 * compare form, capacity and content. Two death checks cover the length limit, and the last test
 * covers the free functions that format and join.
 */
#include "Runtime/Base/Strings/TempString.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
// The byte layout seen from outside: the last byte has its top bit clear in
// the short form and set in the long form.
bool IsLongForm(const TempString& s)
{
    unsigned char bytes[sizeof(TempString)];
    std::memcpy(bytes, static_cast<const void*>(&s), sizeof(bytes));
    return (bytes[23] & 0x80) != 0;
}

// Death tests match stderr; the console writes to stdout.
bool ConsoleToStderr(int, const char* format, va_list args)
{
    std::vfprintf(stderr, format, args);
    return false;
}
} // namespace

TEST(TempString, ShortFormHoldsUpTo22CharactersInPlace)
{
    TempString empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_STREQ(empty.c_str(), "");

    std::string text(22, 'x');
    TempString s(text.c_str());
    EXPECT_FALSE(IsLongForm(s));
    EXPECT_EQ(s.size(), 22u);
    EXPECT_EQ(s.capacity(), 22u);
    EXPECT_EQ(std::string_view(s), text);
    // Terminated in place, the length in the last byte.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&s);
    EXPECT_EQ(bytes[22], 0);
    EXPECT_EQ(bytes[23], 22);
}

TEST(TempString, LongFormAllocatesLengthPlus16RoundedDownTo16)
{
    struct Case
    {
        std::size_t length;
        std::size_t capacity;
    };
    // The block takes (length + 16) & ~15 bytes and one is kept for the terminator: 23 gives 39,
    // cut to 32, so capacity 31; 100 gives 116, cut to 112, so 111.
    const Case cases[] = {{23, 31}, {31, 31}, {32, 47}, {47, 47}, {100, 111}};
    for (const Case& c : cases)
    {
        std::string text(c.length, 'q');
        TempString s(text.c_str(), text.size());
        EXPECT_TRUE(IsLongForm(s));
        EXPECT_EQ(s.capacity(), c.capacity) << c.length;
        EXPECT_EQ(std::string_view(s), text);
        EXPECT_EQ(s.c_str()[c.length], '\0');
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.c_str()) % 16, 0u);
    }
}

TEST(TempString, AppendGrowsByDoublingAndKeepsText)
{
    TempString s("0123456789");
    s.Append("abcdefghijkl", 12); // 22: still in place
    EXPECT_FALSE(IsLongForm(s));
    s.Append("!", 1); // 23: max(44, 23) -> (44 + 16) & ~15 = 48 bytes
    EXPECT_TRUE(IsLongForm(s));
    EXPECT_EQ(s.capacity(), 47u);
    EXPECT_EQ(std::string_view(s), "0123456789abcdefghijkl!");

    std::string expected(s);
    for (int i = 0; i < 30; ++i)
    {
        s.Append("ab", 2);
        expected += "ab";
    }
    // Passing 47 characters: max(2 * 47, 49) = 94 -> (94 + 16) & ~15 = 96 bytes.
    EXPECT_EQ(std::string_view(s), expected);
    // The text ends at 83 characters, so the block grew just once in the loop, on the append that
    // needed 49.
    EXPECT_EQ(s.capacity(), 95u);

    // A large append beyond doubling takes its own size.
    std::string big(500, 'z');
    // 583 characters exceed twice 95, so the block is (583 + 16) & ~15 = 592 bytes.
    s.Append(big);
    expected += big;
    EXPECT_EQ(std::string_view(s), expected);
    EXPECT_EQ(s.capacity(), ((expected.size() + 16) & ~std::size_t(15)) - 1);
}

TEST(TempString, SelfAppendAndCopiesAreSafe)
{
    TempString s("abcdefghijklmnopqrstuvwxyz");
    // 52 characters do not fit a capacity of 31, so the source lies in the very block being
    // replaced and must be read before that block is released.
    s.Append(s.c_str(), s.size());
    EXPECT_EQ(std::string_view(s), "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz");

    TempString small("abc");
    small.Append(small.c_str(), 3);
    EXPECT_EQ(std::string_view(small), "abcabc");

    TempString copy(s);
    copy = copy;
    EXPECT_EQ(std::string_view(copy), std::string_view(s));
    EXPECT_NE(copy.c_str(), s.c_str());

    TempString moved(std::move(copy));
    EXPECT_EQ(std::string_view(moved), std::string_view(s));
    EXPECT_TRUE(copy.empty());

    // Source and destination overlap: the three characters start two places into the string's own
    // text.
    s.Init(s.c_str() + 2, 3);
    EXPECT_EQ(std::string_view(s), "cde");
}

TEST(TempString, LengthAboveTheMaximumIsFatal)
{
    // The statement runs in a child process, so its console hook does not reach other tests. The
    // source holds one character, so the length must be checked before copying.
    EXPECT_DEATH(
        {
            SetConsolePrintHook(ConsoleToStderr);
            TempString s;
            s.Init("x", TempString::kMaxLength + 1);
        },
        "TempString length 2147483632 exceeds the maximum");
    // 3 + (kMaxLength - 2) is kMaxLength + 1, hence the same number in the message.
    EXPECT_DEATH(
        {
            SetConsolePrintHook(ConsoleToStderr);
            TempString s("abc");
            s.Append("x", TempString::kMaxLength - 2);
        },
        "TempString length 2147483632 exceeds the maximum");
}

TEST(TempString, FormatAndJoin)
{
    EXPECT_EQ(std::string_view(FormatTempString("%d-%s", 7, "x")), "7-x");
    std::string longText(12000, 'k');
    // Long output is cut, not refused: 12000 characters come back as 10239.
    EXPECT_EQ(FormatTempString("%s", longText.c_str()).size(), 10239u);

    // The separator appears only when both sides have text.
    EXPECT_EQ(std::string_view(JoinWithSeparator(TempString(""), '/', TempString("x"))), "x");
    EXPECT_EQ(std::string_view(JoinWithSeparator(TempString("a"), '/', TempString(""))), "a");
    EXPECT_EQ(std::string_view(JoinWithSeparator(TempString("a"), '/', TempString("b"))), "a/b");
    EXPECT_EQ(std::string_view(JoinWithSeparator(TempString(""), '/', TempString(""))), "");
}
