/*
 * Checks what a UTF16String holds and whether it owns it. Text converted from UTF-8 or copied from
 * another string lives in an owned block, script text is only pointed at, and empty text has
 * neither block nor pointer. The tests switch one object between these states, since each switch
 * must drop the former block and set the owner flag anew.
 */
#include "Runtime/Base/Strings/UTF16String.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// For empty text GetText is null and the length 0, which gives an empty range.
std::vector<std::uint16_t> Units(const UTF16String& s)
{
    return std::vector<std::uint16_t>(s.GetText(), s.GetText() + s.GetLength());
}
} // namespace

TEST(UTF16String, ConvertsUTF8AndOwnsTheCopy)
{
    UTF16String s("h\xC3\xA9\xE2\x82\xAC");
    EXPECT_TRUE(s.IsOwner());
    EXPECT_EQ(Units(s), (std::vector<std::uint16_t>{'h', 0x00E9, 0x20AC}));

    UTF16String empty("");
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(empty.GetText(), nullptr);
    EXPECT_FALSE(empty.IsOwner());
    EXPECT_EQ(UTF16String(nullptr).GetLength(), 0);
}

TEST(UTF16String, InvalidUTF8GivesLengthZero)
{
    // The valid letters before the bad sequence are lost too: the conversion fails as a whole.
    UTF16String s("ab\xC0\x80");
    EXPECT_EQ(s.GetLength(), 0);
    // The block stays with the string and is freed with it.
    EXPECT_TRUE(s.IsOwner());
}

TEST(UTF16String, CopyAndAssignmentMakeOwnedCopies)
{
    UTF16String a("abc");
    UTF16String b(a);
    EXPECT_NE(b.GetText(), a.GetText());
    EXPECT_EQ(Units(b), Units(a));
    EXPECT_TRUE(b.IsOwner());

    UTF16String c("something else");
    c = a;
    EXPECT_EQ(Units(c), Units(a));
    c = c;
    EXPECT_EQ(Units(c), Units(a));

    UTF16String fromEmpty("x");
    fromEmpty = UTF16String("");
    EXPECT_EQ(fromEmpty.GetLength(), 0);
    EXPECT_FALSE(fromEmpty.IsOwner());
}

TEST(UTF16String, ScriptStringsAreBorrowedNotCopied)
{
    // No terminator follows the units, so the length has to come from the view.
    const std::uint16_t managed[] = {'h', 'i', '!'};
    ScriptStringView script = {managed, 3};

    UTF16String s("owned text");
    s.AssignScriptString(&script);
    EXPECT_EQ(s.GetText(), managed);
    EXPECT_EQ(s.GetLength(), 3);
    // The units belong to the array above, so the string must not free them.
    EXPECT_FALSE(s.IsOwner());

    // A copy of a borrowed text owns its units.
    UTF16String copy(s);
    EXPECT_NE(copy.GetText(), managed);
    EXPECT_TRUE(copy.IsOwner());
    EXPECT_EQ(Units(copy), Units(s));

    ScriptStringView emptyScript = {managed, 0};
    s.AssignScriptString(&emptyScript);
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(s.GetText(), nullptr);
    copy.AssignScriptString(nullptr);
    EXPECT_EQ(copy.GetLength(), 0);
    EXPECT_FALSE(copy.IsOwner());
}
