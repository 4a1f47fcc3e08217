/*
 * Pins the memory layout and behaviour of managed strings and arrays, which native code reaches
 * both through accessors and by fixed byte offsets. The string tests build objects from UTF-8 or
 * UTF-16 and compare their units, then check that the engine's own string type can share those
 * units without a copy. The array tests check where elements and length lie, how bad lengths and
 * indexes raise, and that each element class has one array class. Managed exceptions arrive as a
 * C++ wrapper, from which ScriptCatch extracts the expected class.
 */
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Base/Strings/UTF16String.h"
#include "TestClasses.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Copies by stored length and not up to a terminator, so a zero unit inside the string is kept and
// compared.
std::u16string Units(const System::String* string)
{
    return std::u16string(string->GetChars(), static_cast<std::size_t>(string->GetLength()));
}

struct Utf8Case
{
    const char* utf8;
    // Given explicitly because one case has a zero byte in the middle; strlen would stop there and
    // report 1, not 3.
    std::size_t length;
    std::u16string expected;
};

TEST(ScriptString, DecodesUTF8WithSurrogatePairsAndReplacesMalformedBytes)
{
    // Malformed input does not always give one replacement per byte. The cut-off pair E2 82
    // becomes a single U+FFFD, while the three bytes of the encoded surrogate become three.
    const Utf8Case cases[] = {
        {"", 0, u""},
        {"abc", 3, u"abc"},
        {"\xC3\xA9t\xC3\xA9", 5, u"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", 3, u"\u20AC"},
        // U+1F600 is one code point and two UTF-16 units.
        {"\xF0\x9F\x98\x80!", 5, u"\U0001F600!"},
        {"a\0b", 3, std::u16string(u"a\0b", 3)},
        // A lone continuation byte, a cut-off sequence, an encoded surrogate.
        {"\x80x", 2, u"\uFFFDx"},
        {"x\xE2\x82", 3, u"x\uFFFD"},
        {"\xED\xA0\x80", 3, u"\uFFFD\uFFFD\uFFFD"},
    };
    for (const Utf8Case& c : cases)
    {
        System::String* string = ScriptStringNewUTF8(c.utf8, c.length);
        ASSERT_NE(nullptr, string) << c.utf8;
        EXPECT_EQ(c.expected, Units(string)) << c.utf8;
        // A zero unit follows the text but is not counted in the length.
        EXPECT_EQ(u'\0', string->GetChars()[string->GetLength()]) << "terminated";
    }
}

TEST(ScriptString, LayoutIsHeaderLengthThenUnits)
{
    System::String* string = ScriptStringNew("hey");
    const char* base = reinterpret_cast<const char*>(string);
    std::int32_t length;
    // Reads the length by raw offset, as code that knows only the layout would, so moving the
    // field without updating the constant fails here.
    std::memcpy(&length, base + kScriptStringLengthOffset, sizeof(length));
    EXPECT_EQ(3, length);
    EXPECT_EQ(reinterpret_cast<const char*>(string->GetChars()), base + kScriptStringCharsOffset);
    EXPECT_EQ(ScriptClassOf<System::String>(), string->GetClass());
    EXPECT_STREQ("String", string->GetClass()->name);
}

// The engine string borrows the managed characters: it is not their owner and its text pointer is
// the string's own. The managed string must therefore outlive it.
TEST(ScriptString, ViewFeedsTheEngineUTF16StringWithoutCopying)
{
    System::String* string = ScriptStringNew("\xF0\x9F\x98\x80z");
    const ScriptStringView view = ScriptStringGetView(string);
    UTF16String text;
    text.AssignScriptString(&view);
    EXPECT_FALSE(text.IsOwner());
    // Two units for the surrogate pair plus one for z.
    EXPECT_EQ(3, text.GetLength());
    EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(string->GetChars()), text.GetText());

    // A null string yields an empty view and does not raise.
    const ScriptStringView null = ScriptStringGetView(nullptr);
    EXPECT_EQ(nullptr, null.characters);
    EXPECT_EQ(0, null.length);
}

TEST(ScriptString, EqualityConcatenationLiteralsAndCharacterAccess)
{
    System::String* a = ScriptStringNew("ab");
    System::String* b = ScriptStringNewUTF16(u"ab", 2);
    // Two separate objects with equal text, so the equality checks below cannot pass by comparing
    // addresses.
    EXPECT_NE(a, b);
    EXPECT_TRUE(System::String::Equals(a, b));
    EXPECT_TRUE(a->Equals(b)) << "virtual Equals is ordinal for strings";
    EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
    EXPECT_FALSE(System::String::Equals(a, nullptr));
    EXPECT_TRUE(System::String::Equals(nullptr, nullptr));
    EXPECT_EQ(u"abab", Units(System::String::Concat(a, b)));
    // Concat treats null as empty text.
    EXPECT_EQ(u"ab", Units(System::String::Concat(nullptr, a)));
    EXPECT_EQ(ORVIX_STR("lit"), ORVIX_STR("lit")) << "one literal, one object";
    EXPECT_EQ(u'b', a->get_Chars(1));
    // Index 2 equals the length. The terminator stored there is not reachable as a character.
    EXPECT_THROW(a->get_Chars(2), ZolvacExceptionWrapper);
    EXPECT_EQ(a, a->ToString());
}

// The hash is the same in every run and process (controls keep it as their
// ID hint): FNV-1a over the UTF-16 units, pinned here.
TEST(ScriptString, TheHashIsFnv1aOverTheUnits)
{
    // With no units to mix in, the result is the FNV-1a starting value 2166136261 seen as a signed
    // number: 2166136261 - 4294967296 = -2128831035.
    EXPECT_EQ(-2128831035, System::String::get_Empty()->GetHashCode());
    EXPECT_EQ(-468965076, ScriptStringNew("a")->GetHashCode());
    // Each 16-bit unit is mixed in as one step, not as two bytes: (2166136261 xor 233) * 16777619,
    // cut to 32 bits, is 1812687940.
    EXPECT_EQ(1812687940, ScriptStringNewUTF16(u"\u00e9", 1)->GetHashCode());
}

TEST(ScriptString, NegativeLengthRaisesOverflow)
{
    try
    {
        ScriptStringAllocate(-1);
        FAIL() << "no exception";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        EXPECT_NE(nullptr, ScriptCatch<System::OverflowException>(wrapper));
    }
}

// Checks the same addresses through Data, GetElementAddress and raw offsets. Element 3 of a 4-byte
// type lies at 32 + 3 * 4 = 44.
TEST(ScriptArray, ElementsStartAtByte32AndLengthSitsAtByte24)
{
    ScriptArray<std::int32_t>* numbers = ScriptArrayNew<std::int32_t>(5);
    char* base = reinterpret_cast<char*>(numbers);
    EXPECT_EQ(base + 32, reinterpret_cast<char*>(numbers->Data()));
    EXPECT_EQ(base + 32, numbers->GetElementAddress(0, 4));
    EXPECT_EQ(base + 32 + 3 * 4, numbers->GetElementAddress(3, 4));
    std::int32_t length;
    std::memcpy(&length, base + 24, sizeof(length));
    EXPECT_EQ(5, length);
    // A one-dimensional array carries no bounds record; its length field alone describes it.
    EXPECT_EQ(nullptr, numbers->m_Bounds);
    for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(0, numbers->At(i)) << "zero-filled";

    auto* vectors = ScriptArrayNew<Tests::Vec2>(2);
    EXPECT_EQ(static_cast<int>(sizeof(Tests::Vec2)), vectors->GetClass()->elementSize);
    EXPECT_EQ(base, reinterpret_cast<char*>(numbers)) << "unchanged";
    auto* strings = ScriptArrayNew<System::String*>(3);
    EXPECT_EQ(8, strings->GetClass()->elementSize);
    strings->At(2) = ScriptStringNew("x");
    // References take 8 bytes, so element 2 begins 16 bytes after the first.
    EXPECT_EQ(reinterpret_cast<char*>(strings) + 32 + 16, strings->GetElementAddress(2, 8));
}

TEST(ScriptArray, EmptyArraysAndBadLengths)
{
    EXPECT_EQ(0, ScriptArrayNew<float>(0)->Length());
    // The lengths are 64-bit so that 1 << 31, one above the largest 32-bit length, arrives as a
    // positive number and must be rejected for its size.
    for (std::int64_t length : {-1ll, -2147483648ll, 1ll << 31})
    {
        try
        {
            ScriptArrayNew<float>(length);
            FAIL() << length;
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            auto* overflow = ScriptCatch<System::OverflowException>(wrapper);
            ASSERT_NE(nullptr, overflow) << length;
            const ScriptStringView message = ScriptStringGetView(overflow->get_Message());
            EXPECT_EQ(std::u16string(u"Arithmetic operation resulted in an overflow."),
                      std::u16string(reinterpret_cast<const char16_t*>(message.characters),
                                     static_cast<std::size_t>(message.length)));
        }
    }
}

TEST(ScriptArray, IndexOutsideTheBoundsRaises)
{
    ScriptArray<double>* values = ScriptArrayNew<double>(2);
    values->At(1) = 2.5;
    EXPECT_EQ(2.5, values->At(1));
    // Covers below the start, the first index past the end, and a large one. With 8-byte elements,
    // 1 << 30 gives a byte offset of 8589934592, which would wrap to 0 in 32-bit arithmetic.
    for (std::int32_t index : {-1, 2, 1 << 30})
    {
        try
        {
            values->At(index);
            FAIL() << index;
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            EXPECT_NE(nullptr, ScriptCatch<System::IndexOutOfRangeException>(wrapper)) << index;
        }
    }
}

// Classes are compared by address, so the lookup by element class and the one through the C++ type
// must both return the same object.
TEST(ScriptArray, ArrayClassesAreMadeOncePerElementClass)
{
    ScriptClass* ints = ScriptArrayClassOf(ScriptClassOf<std::int32_t>());
    EXPECT_EQ(ints, ScriptArrayClassOf(ScriptClassOf<std::int32_t>()));
    EXPECT_EQ(ints, ScriptClassOf<ScriptArray<std::int32_t>>());
    EXPECT_STREQ("Int32[]", ints->name);
    EXPECT_STREQ("System", ints->namespaceName);
    EXPECT_EQ(kScriptTypeSzArray, ints->byvalType.code);
    EXPECT_EQ(ScriptClassOf<std::int32_t>(), ints->elementClass);
    EXPECT_FALSE(ints->hasReferences) << "primitive arrays are not scanned";
    EXPECT_TRUE(ScriptClassOf<ScriptArray<System::String*>>()->hasReferences);
    // Must exist before the rank 2 request, so that the report it causes is captured. That request
    // returns null and reports once; it does not raise.
    ReportCapture reports;
    EXPECT_EQ(nullptr, ScriptArrayClassOf(ScriptClassOf<std::int32_t>(), 2))
        << "multi-dimensional arrays are not supported";
    EXPECT_EQ(1, reports.CountContaining("arrays of rank 2 are not supported"));
}
} // namespace
