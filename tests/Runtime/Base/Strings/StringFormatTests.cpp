/*
 * Checks printf-style formatting into a std::string and into a caller's buffer, including where
 * each one cuts long output. The buffer version takes a va_list, so a small variadic wrapper
 * stands in front of it.
 */
#include "Runtime/Base/Strings/StringFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Argument 3 is the format and the values start at 4, which lets the compiler check calls to this
// wrapper as it does printf.
int FormatViaList(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

int FormatViaList(char* buffer, std::size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = VFormatToBuffer(buffer, size, format, args);
    va_end(args);
    return result;
}
} // namespace

TEST(FormatString, FormatsArguments)
{
    EXPECT_EQ(FormatString("%d-%s", 7, "x"), "7-x");
    EXPECT_EQ(FormatString("%s", ""), "");
    EXPECT_EQ(FormatString("%.3f|%5s|%x", 1.5, "ab", 255u), "1.500|   ab|ff");
}

TEST(FormatString, OutputBeyond10239CharactersIsCut)
{
    std::string longText(20000, 'a');
    std::string result = FormatString("%s", longText.c_str());
    EXPECT_EQ(result.size(), 10239u);
    EXPECT_EQ(result, longText.substr(0, 10239));

    // Exactly at the limit nothing is lost.
    std::string exact(10239, 'b');
    EXPECT_EQ(FormatString("%s", exact.c_str()), exact);
}

TEST(FormatString, TextFromDataIsPassedAsArgumentAndNotInterpreted)
{
    // The contract: data never becomes the format.
    const char* fromFile = "%s%n%d%%";
    EXPECT_EQ(FormatString("%s", fromFile), fromFile);
}

TEST(VFormatToBuffer, BehavesAsVsnprintf)
{
    char buffer[4];
    // The return value is the full length of 6, although only three digits and the NUL fit.
    EXPECT_EQ(FormatViaList(buffer, sizeof(buffer), "%d", 123456), 6);
    EXPECT_STREQ(buffer, "123");
}
