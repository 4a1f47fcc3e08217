// The glyph-offset encoders: shifts per style, kept units, the one-pass tag
// rule, UTF-16 units and the refusal of codes past 65535.
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::GlyphOffsetEncoder;
using System::String;

using Units = std::vector<std::int32_t>;
using Encoder = String* (*)(String*);

// Each 32-bit unit is narrowed to 16 bits, so a case must stay within 0 to 65535; 65536 would wrap
// to 0. The length is passed apart from the data, so an empty list goes in as length 0.
String* Text(const Units& units)
{
    std::u16string text;
    for (std::int32_t unit : units)
        text.push_back(static_cast<char16_t>(unit));
    return ScriptStringNewUTF16(text.data(), static_cast<std::int32_t>(text.size()));
}

// Widens each UTF-16 unit to an integer, so a failed comparison prints codes instead of
// characters. The text is read without a null check: an encoder under test has to return a string.
Units UnitsOf(String* text)
{
    Units units;
    for (std::int32_t i = 0; i < text->GetLength(); ++i)
        units.push_back(text->GetChars()[i]);
    return units;
}

class GlyphOffsetEncoderTest : public GameScriptTest
{
};

// The expected codes are the input code plus the style's shift: 'x' is 120, so 40120 under 40000.
TEST_F(GlyphOffsetEncoderTest, EachStyleShiftsAllButItsKeptUnitsAndTags)
{
    struct Case
    {
        const char* what;
        // A plain function pointer, so that one table can drive all four encoders.
        Encoder encode;
        Units in;
        Units out;
    };
    const Units boldX = {'<', 'b', '>', 'x', '<', '/', 'b', '>'};
    // A comma takes the 20000 shift even under EncodeRange10000: ',' is 44 and becomes 20044,
    // while the '1' before it, 49, becomes 10049.
    const Case cases[] = {
        {"A under 40000", &GlyphOffsetEncoder::EncodeRange40000, {'A'}, {40065}},
        {"line feed kept under 40000",
         &GlyphOffsetEncoder::EncodeRange40000,
         {'A', 10, 'B'},
         {40065, 10, 40066}},
        {"CR, bar and icons kept under 40000",
         &GlyphOffsetEncoder::EncodeRange40000,
         {13, '|', 50000, 50001, 50005},
         {13, '|', 50000, 50001, 50005}},
        {"bold tag around x",
         &GlyphOffsetEncoder::EncodeRange40000,
         boldX,
         {'<', 'b', '>', 40120, '<', '/', 'b', '>'}},
        {"text after a tag shifted again",
         &GlyphOffsetEncoder::EncodeRange30000,
         {'<', 'i', '>', 'a'},
         {'<', 'i', '>', 30097}},
        {"line feed shifted under 30000", &GlyphOffsetEncoder::EncodeRange30000, {10}, {30010}},
        {"icons and bar kept under 30000",
         &GlyphOffsetEncoder::EncodeRange30000,
         {50000, 50001, '|'},
         {50000, 50001, '|'}},
        {"number with a comma",
         &GlyphOffsetEncoder::EncodeRange10000,
         {'1', ',', '2', '3', '4'},
         {10049, 20044, 10050, 10051, 10052}},
        {"bar kept, space shifted under 10000",
         &GlyphOffsetEncoder::EncodeRange10000,
         {'|', ' '},
         {'|', 10032}},
        {"icon 50000 under 10000", &GlyphOffsetEncoder::EncodeRange10000, {50000}, {60000}},
        {"no tags under 20000",
         &GlyphOffsetEncoder::EncodeRange20000,
         {'<', '|', ','},
         {20060, 20124, 20044}},
        {"unmatched '<' leaves the rest",
         &GlyphOffsetEncoder::EncodeRange40000,
         {'a', '<', 'b', 'c'},
         {40097, '<', 'b', 'c'}},
        {"lone '>' kept", &GlyphOffsetEncoder::EncodeRange10000, {'>', '5'}, {'>', 10053}},
        {"empty under 40000", &GlyphOffsetEncoder::EncodeRange40000, {}, {}},
        {"empty under 20000", &GlyphOffsetEncoder::EncodeRange20000, {}, {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.out, UnitsOf(test.encode(Text(test.in)))) << test.what;
}

// The limit is the largest UTF-16 unit, and it is tried from both sides for each style.
TEST_F(GlyphOffsetEncoderTest, ACodePast65535RaisesOverflowAndReturnsNothing)
{
    struct Case
    {
        const char* what;
        Encoder encode;
        std::int32_t highest; // the highest unit that still shifts
    };
    // Each limit is 65535 less the style's shift, for example 65535 - 40000 = 25535.
    const Case cases[] = {
        {"40000", &GlyphOffsetEncoder::EncodeRange40000, 25535},
        {"30000", &GlyphOffsetEncoder::EncodeRange30000, 35535},
        {"10000", &GlyphOffsetEncoder::EncodeRange10000, 55535},
        {"20000", &GlyphOffsetEncoder::EncodeRange20000, 45535},
    };
    for (const Case& test : cases)
    {
        // The last unit that fits lands exactly on 65535 in every style.
        EXPECT_EQ(Units{65535}, UnitsOf(test.encode(Text({test.highest})))) << test.what;
        // Assigned only if the encoder returns, so a null afterwards shows that the exception left
        // the call first.
        String* result = nullptr;
        EXPECT_EQ("System.OverflowException",
                  RaisedClass(
                      [&] {
                          // The valid 'a' comes first, so the failure happens with one unit
                          // already shifted; even then no partial text comes back.
                          result = test.encode(Text({'a', test.highest + 1}));
                      }))
            << test.what;
        EXPECT_EQ(nullptr, result) << test.what;
    }
    // EncodeRange20000 keeps no icon units, so 50000 + 20000 = 70000 overflows. The 40000 and
    // 30000 styles leave the same glyph unshifted.
    EXPECT_EQ("System.OverflowException",
              RaisedClass(
                  []
                  { GlyphOffsetEncoder::EncodeRange20000(GlyphOffsetEncoder::GlyphText50000()); }));
}

// Comparing whole unit lists also catches a glyph text with an extra unit before or after its
// code.
TEST_F(GlyphOffsetEncoderTest, SpecialGlyphsAreOneUnitEach)
{
    // The codes have gaps, with no entry for 50002 or 50006, so the pairs are written out instead
    // of being counted up.
    const std::vector<std::pair<String* (*)(), std::int32_t>> glyphs = {
        {&GlyphOffsetEncoder::GlyphText50000, 50000}, {&GlyphOffsetEncoder::GlyphText50001, 50001},
        {&GlyphOffsetEncoder::GlyphText50003, 50003}, {&GlyphOffsetEncoder::GlyphText50004, 50004},
        {&GlyphOffsetEncoder::GlyphText50005, 50005}, {&GlyphOffsetEncoder::GlyphText50007, 50007},
        {&GlyphOffsetEncoder::GlyphText50008, 50008}, {&GlyphOffsetEncoder::GlyphText50009, 50009},
        {&GlyphOffsetEncoder::GlyphText50010, 50010}, {&GlyphOffsetEncoder::GlyphText50011, 50011},
        {&GlyphOffsetEncoder::GlyphText50012, 50012}, {&GlyphOffsetEncoder::MarkerGlyph, 50013},
        {&GlyphOffsetEncoder::GlyphText50014, 50014},
    };
    for (const auto& [glyph, code] : glyphs)
        EXPECT_EQ(Units{code}, UnitsOf(glyph())) << code;
    // The character constants must agree with the one-unit texts of the same codes checked above.
    EXPECT_EQ(50000, GlyphOffsetEncoder::GlyphChar50000);
    EXPECT_EQ(50001, GlyphOffsetEncoder::GlyphChar50001);
}
} // namespace
