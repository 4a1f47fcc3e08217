/*
 * Pins down the exact bytes that colour conversion, parsing, gradient blending and the gamma
 * curves produce. Colours are packed with red in the lowest byte, and most expectations compare
 * whole colours or words, so a change in rounding shows up as a failure. For gradients, separate
 * colour and alpha keys are merged into one table of positions, packed colours and span
 * reciprocals, and direct evaluation must agree with that table at each of its positions. Tables
 * are filled with a marker byte before their first build, which lets the tests see which entries
 * the builder leaves alone.
 */
#include "Runtime/Base/Math/Color/ColorString.h"

#include "MathTestSupport.h"
#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Base/Math/Color/Gradient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

TEST(ColorRGBA32, BytesInMemoryOrderWordLittleEndian)
{
    const ColorRGBA32 c(0x11, 0x22, 0x33, 0x44);
    // Red is the first byte in memory and so the lowest byte of the word on a little-endian
    // machine; alpha is the highest.
    EXPECT_EQ(c.GetWord(), 0x44332211u);
    EXPECT_EQ(ColorRGBA32::FromWord(0x44332211u), c);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255).GetWord(), 0xFFFFFFFFu);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&c);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
}

// Quantizing clamps first, so out-of-range and NaN channels stay in 0..255
// instead of wrapping through the byte conversion.
TEST(ConvertColorToRGBA32, ClampsThenRoundsHalfUp)
{
    // 0.5 x 255 + 0.5 = 128 exactly, so a half rounds up, while -1 and 2 are clamped to 0 and 255.
    const ColorRGBA32 c = ConvertColorToRGBA32(ColorRGBAf(0.5f, -1.0f, 2.0f, 1.0f));
    EXPECT_EQ(c, ColorRGBA32(128, 0, 255, 255));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN becomes 0. 0.998 x 255 + 0.5 = 254.99, which is cut to 254 and not raised to 255.
    EXPECT_EQ(ConvertColorToRGBA32(ColorRGBAf(nan, 0.0f, 1.0f / 255.0f, 0.998f)),
              ColorRGBA32(0, 0, 1, 254));
    EXPECT_EQ(QuantizeUnitFloat(0.5f, 63), 32); // 31.5 + 0.5 lands exactly on 32
    // 0.49 x 31 + 0.5 = 15.69, cut to 15.
    EXPECT_EQ(QuantizeUnitFloat(0.49f, 31), 15);
}

TEST(ParseColorString, HexFormsNamesAndFailures)
{
    // Three or four hex digits are doubled, so the 8 in "#f008" becomes 0x88 = 136, and "#FF00" is
    // read as four channels with alpha 0. Six digits imply alpha 255; five or nine are refused.
    // Names ignore case but must match in full, and "grey" is known while "gray" is not. Each
    // failure expects opaque white.
    struct Case
    {
        const char* text;
        bool ok;
        ColorRGBA32 color;
    } cases[] = {
        {"#F00", true, ColorRGBA32(255, 0, 0, 255)},
        {"#f008", true, ColorRGBA32(255, 0, 0, 136)},
        {"#FF000080", true, ColorRGBA32(255, 0, 0, 128)},
        {"#FF00", true, ColorRGBA32(255, 255, 0, 0)},
        {"#12aBcD", true, ColorRGBA32(0x12, 0xAB, 0xCD, 255)},
        {"Red", true, ColorRGBA32(255, 0, 0, 255)},
        {"RED", true, ColorRGBA32(255, 0, 0, 255)},
        {"red", true, ColorRGBA32(255, 0, 0, 255)},
        {"LightBlue", true, ColorRGBA32(173, 216, 230, 255)},
        {"grey", true, ColorRGBA32(128, 128, 128, 255)},
        {"magenta", true, ColorRGBA32(255, 0, 255, 255)},
        {"#12345", false, ColorRGBA32(255, 255, 255, 255)},
        {"#GG0000", false, ColorRGBA32(255, 255, 255, 255)},
        {"#", false, ColorRGBA32(255, 255, 255, 255)},
        {"#FF0000801", false, ColorRGBA32(255, 255, 255, 255)},
        {"#FF 000", false, ColorRGBA32(255, 255, 255, 255)},
        {"reds", false, ColorRGBA32(255, 255, 255, 255)},
        {"gray", false, ColorRGBA32(255, 255, 255, 255)},
        {"", false, ColorRGBA32(255, 255, 255, 255)},
    };
    for (const Case& c : cases)
    {
        // Starts from a colour that no case expects, so a parser that leaves the output unwritten
        // fails the comparison.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(ParseColorString(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.color) << c.text;
    }
    // The length is the view's, not the terminator's: "#F00" inside longer text.
    ColorRGBA32 out;
    EXPECT_TRUE(ParseColorString(std::string_view("#F00>text", 4), out));
    EXPECT_EQ(out, ColorRGBA32(255, 0, 0, 255));
}

namespace
{
// Colour and alpha keys share m_Keys: entry i holds the RGB of colour key i and the alpha of alpha
// key i, which may lie at different times. Both lists must be in rising time order and hold at
// most eight keys. Entries past a list keep the default gradient's values, so the counts decide
// what is valid.
Gradient MakeGradient(std::initializer_list<std::pair<std::uint16_t, ColorRGBA32>> colors,
                      std::initializer_list<std::pair<std::uint16_t, std::uint8_t>> alphas)
{
    Gradient g;
    int i = 0;
    for (const auto& [time, color] : colors)
    {
        g.m_Keys[i].r = color.r;
        g.m_Keys[i].g = color.g;
        g.m_Keys[i].b = color.b;
        g.m_ColorTimes[i++] = time;
    }
    g.m_NumColorKeys = std::uint8_t(i);
    i = 0;
    for (const auto& [time, alpha] : alphas)
    {
        g.m_Keys[i].a = alpha;
        g.m_AlphaTimes[i++] = time;
    }
    g.m_NumAlphaKeys = std::uint8_t(i);
    return g;
}

GradientEvaluationTable EmptyTable()
{
    GradientEvaluationTable table;
    // Makes each unwritten 32-bit entry read 0xEEEEEEEE, which the tests look for, and gives
    // padding the same bytes so that whole tables can be compared.
    std::memset(&table, 0xEE, sizeof(table));
    return table;
}
} // namespace

TEST(Gradient, DefaultIsTwoWhiteOpaqueKeys)
{
    const Gradient g;
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.m_Keys[0].GetWord(), 0xFFFFFFFFu);
    EXPECT_EQ(g.m_Keys[1].GetWord(), 0xFFFFFFFFu);
    // Keys past the default two are zero, not white.
    EXPECT_EQ(g.m_Keys[2].GetWord(), 0u);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
    EXPECT_EQ(g.m_AlphaTimes[1], 65535);
    EXPECT_EQ(g.m_AlphaTimes[2], 0);

    GradientEvaluationTable table = EmptyTable();
    Gradient::BuildEvaluationTable(g, table);
    // Two colour and two alpha keys share their times, so they merge into two entries, not four.
    EXPECT_EQ(table.m_Count, 2u);
    EXPECT_EQ(table.m_Colors[0], 0xFFFFFFFFu);
    EXPECT_EQ(table.m_Colors[1], 0xFFFFFFFFu);
    // Entry i belongs to the span from position i - 1 to i, so entry 0 has none. The value is 2^24
    // divided by the span, cut, plus one: for 65535 that is 256 + 1 = 257.
    EXPECT_EQ(table.m_SpanReciprocals[1], 0x1000000u / 65535u + 1u);
    EXPECT_EQ(table.m_SpanReciprocals[0], 0xEEEEEEEEu); // never written
}

TEST(Gradient, TableMergesKeysAndBlendsChannels)
{
    // Red to blue; alpha opaque, clear at the middle, opaque again.
    const Gradient g = MakeGradient({{0, ColorRGBA32(255, 0, 0)}, {65535, ColorRGBA32(0, 0, 255)}},
                                    {{0, 255}, {32768, 0}, {65535, 255}});
    GradientEvaluationTable table = EmptyTable();
    Gradient::BuildEvaluationTable(g, table);
    ASSERT_EQ(table.m_Count, 3u);
    EXPECT_EQ(table.m_Positions[0], 0u);
    EXPECT_EQ(table.m_Positions[1], 32768u);
    EXPECT_EQ(table.m_Positions[2], 65535u);
    // Spans of 32768 and 32767 both give 512 + 1 = 513.
    EXPECT_EQ(table.m_SpanReciprocals[1], 0x1000000u / 32768u + 1u);
    EXPECT_EQ(table.m_SpanReciprocals[2], 0x1000000u / 32767u + 1u);
    EXPECT_EQ(ColorRGBA32::FromWord(table.m_Colors[0]), ColorRGBA32(255, 0, 0, 255));
    // There is no colour key at the middle, so red falling from 255 and blue rising to 255 are
    // blended to 127.5 and both cut to 127. Alpha has its own key here and is exactly 0.
    EXPECT_EQ(ColorRGBA32::FromWord(table.m_Colors[1]), ColorRGBA32(127, 0, 127, 0));
    EXPECT_EQ(ColorRGBA32::FromWord(table.m_Colors[2]), ColorRGBA32(0, 0, 255, 255));
    EXPECT_EQ(table.m_Positions[3], 0xEEEEEEEEu); // beyond the count: untouched

    // Rising green, falling alpha, interleaved key positions.
    const Gradient rising = MakeGradient(
        {{0, ColorRGBA32(0, 0, 0)}, {20000, ColorRGBA32(0, 200, 0)}, {65535, ColorRGBA32(0, 0, 0)}},
        {{0, 200}, {10000, 100}, {65535, 0}});
    Gradient::BuildEvaluationTable(rising, table);
    ASSERT_EQ(table.m_Count, 4u);
    const std::uint32_t positions[4] = {0, 10000, 20000, 65535};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(table.m_Positions[i], positions[i]);
    // Position 10000 is an alpha key, so alpha is exactly 100, while green is halfway to 200.
    EXPECT_EQ(ColorRGBA32::FromWord(table.m_Colors[1]), ColorRGBA32(0, 100, 0, 100));
    // Alpha is 10000 / 55535 of the way from 100 to 0. Exact arithmetic gives 81.99, but with the
    // fraction cut to 46/256 it is 82.03, which rounds down to the expected 82.
    EXPECT_EQ(ColorRGBA32::FromWord(table.m_Colors[2]), ColorRGBA32(0, 200, 0, 82));
    EXPECT_EQ(ColorRGBA32::FromWord(table.m_Colors[3]), ColorRGBA32(0, 0, 0, 0));
}

TEST(Gradient, KeyCountLimits)
{
    // Eight distinct keys of each kind fill all 16 merged positions.
    Gradient full;
    full.m_NumColorKeys = full.m_NumAlphaKeys = 8;
    for (int i = 0; i < 8; ++i)
    {
        // Alpha times sit 4000 after the colour times, so no two coincide. The last colour key is
        // at 56000 and the last alpha key at 60000, both within 16 bits; the final entry therefore
        // holds the last red, 7 x 30 = 210.
        full.m_ColorTimes[i] = std::uint16_t(i * 8000);
        full.m_AlphaTimes[i] = std::uint16_t(i * 8000 + 4000);
        full.m_Keys[i] = ColorRGBA32(std::uint8_t(i * 30), 0, 0, std::uint8_t(255 - i * 30));
    }
    GradientEvaluationTable table = EmptyTable();
    Gradient::BuildEvaluationTable(full, table);
    ASSERT_EQ(table.m_Count, 16u);
    for (int i = 1; i < 16; ++i)
        EXPECT_LT(table.m_Positions[i - 1], table.m_Positions[i]);
    EXPECT_EQ(ColorRGBA32::FromWord(table.m_Colors[15]).r, 210); // past the last colour key

    // Equal colour and alpha times are stored once.
    Gradient same;
    // Reuses the table that held 16 entries, so the count must be set anew by each build.
    Gradient::BuildEvaluationTable(same, table);
    EXPECT_EQ(table.m_Count, 2u);

    // Fewer than two colour keys: white colour, alpha still blended.
    Gradient oneColor = MakeGradient({{0, ColorRGBA32(10, 20, 30)}}, {{0, 0}, {65535, 255}});
    Gradient::BuildEvaluationTable(oneColor, table);
    EXPECT_EQ(ColorRGBA32::FromWord(table.m_Colors[1]), ColorRGBA32(255, 255, 255, 255));

    // Counts above 8 can only come from stored data: reported, and the table
    // is built from the eight keys that exist.
    ConsoleCapture console;
    Gradient corrupt = full;
    corrupt.m_NumColorKeys = 200;
    GradientEvaluationTable clamped = EmptyTable();
    Gradient::BuildEvaluationTable(corrupt, clamped);
    EXPECT_TRUE(console.Contains("Gradient has 200 colour keys"));
    // The table still holds the one-colour gradient, so it is rebuilt from the valid eight-key one
    // for comparison.
    Gradient::BuildEvaluationTable(full, table);
    // Compares unwritten entries and padding as well. That works because both tables began with
    // the same fill and this build overwrites all 16 positions left by the smaller gradients.
    EXPECT_EQ(std::memcmp(&clamped, &table, sizeof(table)), 0);
}

TEST(Gradient, PackedMixBlendsEachChannelRoundingDown)
{
    // The factor f counts in 256ths, so 256, not 255, selects the second colour in full. All four
    // channels are mixed in one word, and no channel may carry into or borrow from its neighbour:
    // at f = 64 a falling 0xFF gives 191.25, cut to 0xBF, beside a rising 0x00 that gives 63.75,
    // cut to 0x3F.
    struct Case
    {
        std::uint32_t lo, hi, f, expected;
    };
    const Case cases[] = {
        {0x00000000u, 0xFFFFFFFFu, 128, 0x7F7F7F7Fu},  // 255 / 2 rounded down
        {0x00000000u, 0xFFFFFFFFu, 255, 0xFEFEFEFEu},  // 255 x 255 / 256: never the top
        {0x00000000u, 0xFFFFFFFFu, 256, 0xFFFFFFFFu},
        {0x11223344u, 0xFFFFFFFFu, 0, 0x11223344u},
        {0xFFFFFFFFu, 0x00000000u, 128, 0x7F7F7F7Fu},  // 255 - 127.5 rounded down
        {0x00FF00FFu, 0xFF00FF00u, 64, 0x3FBF3FBFu},   // falling and rising lanes side by side
        {0x80402010u, 0x10204080u, 128, 0x48303048u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MixPackedColors(c.lo, c.hi, c.f), c.expected)
            << std::hex << c.lo << " " << c.hi << " " << std::dec << c.f;
}

TEST(Gradient, DirectEvaluationMatchesTheTableAtItsKeys)
{
    const Gradient g = MakeGradient(
        {{0, ColorRGBA32(0, 0, 0)}, {20000, ColorRGBA32(0, 200, 0)}, {65535, ColorRGBA32(0, 0, 0)}},
        {{0, 200}, {10000, 100}, {65535, 0}});
    GradientEvaluationTable table = EmptyTable();
    Gradient::BuildEvaluationTable(g, table);
    // Demands equality to the bit, so both paths must round alike, including the 82 that alpha
    // takes at position 20000. A change to the blending in one path needs the same change in the
    // other.
    for (std::uint32_t i = 0; i < table.m_Count; ++i)
        EXPECT_EQ(g.Evaluate(table.m_Positions[i]).GetWord(), table.m_Colors[i]);

    // Between keys: green 200 x (5000 / 20000) = 50; alpha 200 - 100 / 2 = 150.
    EXPECT_EQ(g.Evaluate(5000), ColorRGBA32(0, 50, 0, 150));
    // Outside the keys' span the end keys hold.
    Gradient late = MakeGradient({{30000, ColorRGBA32(9, 9, 9)}, {40000, ColorRGBA32(90, 90, 90)}},
                                 {{30000, 10}, {40000, 20}});
    EXPECT_EQ(late.Evaluate(0), ColorRGBA32(9, 9, 9, 10));
    EXPECT_EQ(late.Evaluate(65535), ColorRGBA32(90, 90, 90, 20));

    // Fewer than two keys of a kind: white colour, opaque alpha.
    const Gradient noAlpha = MakeGradient({{0, ColorRGBA32(0, 0, 0)}, {65535, ColorRGBA32(0, 0, 0)}},
                                          {{0, 7}});
    EXPECT_EQ(noAlpha.Evaluate(100), ColorRGBA32(0, 0, 0, 255));
    const Gradient noColor = MakeGradient({{0, ColorRGBA32(0, 0, 0)}}, {{0, 0}, {65535, 0}});
    EXPECT_EQ(noColor.Evaluate(100), ColorRGBA32(255, 255, 255, 0));
}

// Each branch of both curves, including the boundaries and values past 1.
TEST(ColorSpace, GammaAndLinearBranches)
{
    // 0.04045 is the end of the straight part, value / 12.92. 0.5 lies on the sRGB power curve,
    // ((0.5 + 0.055) / 1.055)^2.4 = 0.214. Above 1 a plain power of 2.2 applies: 2^2.2 = 4.5948,
    // where the sRGB formula would give about 4.95.
    struct Case
    {
        float gamma;
        float linear;
    };
    const Case cases[] = {
        {0.0f, 0.0f},        {0.04045f, 0.04045f / 12.92f}, {0.5f, 0.21404114f},
        {1.0f, 1.0f},        {2.0f, 4.5947934f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GammaToLinearSpace(c.gamma), c.linear, 1e-6f) << c.gamma;
    // Negative input gives 0 instead of following the straight part below zero.
    EXPECT_EQ(LinearToGammaSpace(-0.5f), 0.0f);
    EXPECT_FLOAT_EQ(LinearToGammaSpace(0.003f), 12.92f * 0.003f);
    EXPECT_NEAR(LinearToGammaSpace(0.5f), 0.7353606f, 1e-5f);
    // Takes the linear value of gamma 0.5 back again, with a wider tolerance than the checks
    // beside it.
    EXPECT_NEAR(LinearToGammaSpace(0.21404114f), 0.5f, 1e-4f);
    // Past 1 the inverse is the plain power too: 4^(1 / 2.2) = 1.8779.
    EXPECT_NEAR(LinearToGammaSpace(4.0f), 1.8778619f, 1e-5f);
}
