// Color, Color32, Rect, LayerMask and ColorText: the colour constants and
// conversions bit for bit, the rectangle's edges and exact equality, and the
// layer mask over the name lookups (bodies registered here stand in for the
// engine's layer settings).
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/ColorText.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/Rect.h"

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "ScriptMathTestSupport.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
using OrvixEngine::Color;
using OrvixEngine::Color32;
using OrvixEngine::ColorText;
using OrvixEngine::LayerMask;
using OrvixEngine::Rect;
using OrvixEngine::Vector2;
using OrvixEngine::Vector4;

// Checks the value types through their script-facing functions with hand-computed inputs. Colours
// go through this macro, which evaluates its expression once and compares the four channels by bit
// pattern, so rounding differences and the sign of zero count. Byte conversions are checked at the
// clamping and truncation limits, and rectangles at their edges, with negative widths and with
// NaN. Equality is approximate for colours but exact for rectangles, and the tests hold each to
// its own rule.
#define EXPECT_COLOR_BITS(c, er, eg, eb, ea)                                                       \
    do                                                                                             \
    {                                                                                              \
        const Color colorValue_ = (c);                                                             \
        EXPECT_FLOAT_BITS(colorValue_.r, er);                                                      \
        EXPECT_FLOAT_BITS(colorValue_.g, eg);                                                      \
        EXPECT_FLOAT_BITS(colorValue_.b, eb);                                                      \
        EXPECT_FLOAT_BITS(colorValue_.a, ea);                                                      \
    } while (0)


TEST(Color, ConstantsAndConstructors)
{
    // The same colour is given as fractions of 255 and as decimal literals, so both spellings must
    // round to identical floats.
    EXPECT_COLOR_BITS(Color::get_yellow(), 1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f);
    EXPECT_COLOR_BITS(Color::get_yellow(), 1.0f, 0.921568632f, 0.0156862754f, 1.0f);
    EXPECT_COLOR_BITS(Color::get_clear(), 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_COLOR_BITS(Color::get_grey(), 0.5f, 0.5f, 0.5f, 1.0f);
    EXPECT_COLOR_BITS(Color::get_magenta(), 1.0f, 0.0f, 1.0f, 1.0f);
    Color opaque{0.0f, 0.0f, 0.0f, 0.0f};
    // The constructor without an alpha sets it to 1, overwriting the 0 the colour started with.
    opaque.Ctor(0.25f, 0.5f, 0.75f);
    EXPECT_COLOR_BITS(opaque, 0.25f, 0.5f, 0.75f, 1.0f);
}

TEST(Color, ArithmeticLerpEqualityAndHash)
{
    const Color a{0.5f, 0.25f, 1.0f, 1.0f};
    const Color b{0.25f, 0.25f, 0.5f, 0.5f};
    // Arithmetic does not clamp: blue and alpha reach 1.5 here, and doubling below gives 2.
    // Limiting to 0..1 happens only on conversion to bytes.
    EXPECT_COLOR_BITS(a + b, 0.75f, 0.5f, 1.5f, 1.5f);
    EXPECT_COLOR_BITS(a - b, 0.25f, 0.0f, 0.5f, 0.5f);
    EXPECT_COLOR_BITS(a * b, 0.125f, 0.0625f, 0.5f, 0.5f);
    EXPECT_COLOR_BITS(2.0f * a, 1.0f, 0.5f, 2.0f, 2.0f);
    // The factor is clamped to 0..1, so 3 gives exactly b and -3 exactly a, with no extrapolation.
    EXPECT_COLOR_BITS(Color::Lerp(a, b, 3.0f), 0.25f, 0.25f, 0.5f, 0.5f);
    EXPECT_COLOR_BITS(Color::Lerp(a, b, -3.0f), 0.5f, 0.25f, 1.0f, 1.0f);

    // The alphas differ by about 5e-6, which the approximate comparison accepts; the next line's
    // gap of about 1e-5 is already too large.
    EXPECT_TRUE(Color::Equality(Color{1.0f, 0.0f, 0.0f, 1.0f}, Color{1.0f, 0.0f, 0.0f, 1.000005f}));
    EXPECT_TRUE(Color::NotEquals(Color{1.0f, 0.0f, 0.0f, 1.0f}, Color{1.0f, 0.0f, 0.0f, 1.00001f}));
    Color red = Color::get_red();
    // Equals has no tolerance, so the pair accepted as equal above is refused here.
    EXPECT_FALSE(red.Equals_Impl(ScriptBoxValue(Color{1.0f, 0.0f, 0.0f, 1.000005f})));
    EXPECT_TRUE(red.Equals_Impl(ScriptBoxValue(Color::get_red())));
    Color c{1.0f, 0.5f, 0.25f, 1.0f};
    EXPECT_EQ(c.GetHashCode_Impl(), -740294656);
    // A colour hashes like a Vector4 with the same four components, so the two implementations
    // have to change together.
    EXPECT_EQ(c.GetHashCode_Impl(), V4(1.0f, 0.5f, 0.25f, 1.0f).GetHashCode_Impl());
    const Vector4 v = Color::ToVector4(c);
    EXPECT_TRUE(v.x == 1.0f && v.y == 0.5f && v.z == 0.25f && v.w == 1.0f);
    EXPECT_EQ(Text(ScriptToString(c)), "Color(1, 0.5, 0.25, 1)");
}

TEST(Color32, ConvertsByClampingAndTruncating)
{
    // 1.5 clamps to 1 and gives 255, and -0.2 clamps to 0. 0.5 times 255 is 127.5, which is cut to
    // 127 rather than rounded to 128.
    const Color32 bytes = Color32::FromColor(Color{1.5f, -0.2f, 0.5f, 1.0f});
    EXPECT_EQ(bytes.r, 255);
    EXPECT_EQ(bytes.g, 0);
    EXPECT_EQ(bytes.b, 127);
    EXPECT_EQ(bytes.a, 255);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN must come out as 0. 0.999 gives 254.745 and so 254, and 0.0039 gives 0.9945 and so 0:
    // only a full 1 reaches 255.
    const Color32 fromNaN = Color32::FromColor(Color{nan, 0.999f, 0.0039f, -0.0f});
    EXPECT_EQ(fromNaN.r, 0);
    EXPECT_EQ(fromNaN.g, 254);
    EXPECT_EQ(fromNaN.b, 0);
    EXPECT_EQ(fromNaN.a, 0);
    // Going back divides by 255, so the 127 made from 0.5 returns as 0.498039216 and a round trip
    // is not exact.
    EXPECT_COLOR_BITS(Color32::ToColor(Color32{255, 0, 127, 255}), 1.0f, 0.0f, 0.498039216f, 1.0f);
    EXPECT_EQ(Text(ScriptToString(Color32{1, 2, 3, 255})), "Color32(1, 2, 3, 255)");
}

TEST(ColorText, FormatsTheClampedTruncatedBytes)
{
    // Two hex digits per channel in the order red, green, blue, alpha: 2 clamps to FF, 0.999
    // truncates to 254 or FE, and the negative alpha clamps to 00.
    EXPECT_EQ(Text(ColorText::ToRGBAText(Color{2.0f, 0.999f, 0.0f, -1.0f})), "FFFE0000");
    EXPECT_EQ(Text(ColorText::ToRGBAText(Color{1.0f, 0.0f, 0.0f, 0.0f})),
              Text(ColorText::ToRGBAText(Color{2.0f, 0.0f, 0.0f, -0.5f})));
    // 0.0625 gives 15.9375 and so 0F, which also shows the leading zero is kept. 0.75 gives 191.25
    // and so BF.
    EXPECT_EQ(Text(ColorText::ToRGBAText(Color{0.0625f, 0.5f, 0.75f, 1.0f})), "0F7FBFFF");
}

TEST(Rect, EdgesKeepTheOppositeSide)
{
    Rect r{0.0f, 0.0f, 10.0f, 10.0f};
    // Moving the left edge to 2 keeps the right edge at 10, so the width shrinks to 8.
    r.set_xMin(2.0f);
    EXPECT_TRUE(r.x == 2.0f && r.y == 0.0f && r.width == 8.0f && r.height == 10.0f);
    // The top limit stays at 10 while the lower one moves to -5, so the height grows to 15.
    r.set_yMin(-5.0f);
    EXPECT_TRUE(r.y == -5.0f && r.height == 15.0f);
    // The maximum setters keep the position and change only the size: 4 - 2 gives width 2 and 5 -
    // (-5) gives height 10.
    r.set_xMax(4.0f);
    r.set_yMax(5.0f);
    EXPECT_TRUE(r.width == 2.0f && r.height == 10.0f);
    // The arguments are two corners, not a position and a size, so the size is 4 - 1 by 8 - 2.
    const Rect minMax = Rect::MinMaxRect(1.0f, 2.0f, 4.0f, 8.0f);
    EXPECT_TRUE(minMax.x == 1.0f && minMax.y == 2.0f && minMax.width == 3.0f &&
                minMax.height == 6.0f);
    Rect centred = minMax;
    const Vector2 center = centred.get_center();
    const Vector2 max = centred.get_max();
    EXPECT_TRUE(center.x == 2.5f && center.y == 5.0f && max.x == 4.0f && max.y == 8.0f);
    Rect copy{};
    copy.Ctor(minMax);
    EXPECT_TRUE(Rect::Equality(copy, minMax));
}

TEST(Rect, ContainsIsHalfOpenAndOverlapsIsStrict)
{
    Rect r{0.0f, 0.0f, 10.0f, 10.0f};
    // The minimum edges belong to the rectangle and the maximum edges do not, so rectangles side
    // by side never both contain a point on their shared edge.
    EXPECT_TRUE(r.Contains(Vector2{0.0f, 0.0f}));
    EXPECT_FALSE(r.Contains(Vector2{10.0f, 5.0f}));
    EXPECT_FALSE(r.Contains(Vector2{5.0f, 10.0f}));
    // The Vector3 form ignores z, so -100 makes no difference.
    EXPECT_TRUE(r.Contains(V3(9.99f, 9.99f, -100.0f)));
    // With a negative width the minimum x is 10 and the maximum is 0. No x is both at least 10 and
    // below 0, so such a rectangle contains nothing.
    Rect negative{10.0f, 0.0f, -10.0f, 10.0f};
    EXPECT_FALSE(negative.Contains(Vector2{5.0f, 5.0f}));
    EXPECT_FALSE(negative.Contains(Vector2{10.0f, 5.0f}));

    Rect unit{0.0f, 0.0f, 1.0f, 1.0f};
    // The rectangles share the edge at x = 1 but no area, and touching does not count as
    // overlapping.
    EXPECT_FALSE(unit.Overlaps(Rect{1.0f, 0.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(unit.Overlaps(Rect{0.5f, 0.5f, 1.0f, 1.0f}));
}

TEST(Rect, EqualityIsExactHashAndText)
{
    // A difference of about 1e-6 in the height is enough to make them unequal; there is no
    // tolerance as there is for colours.
    EXPECT_FALSE(Rect::Equality(Rect{0.0f, 0.0f, 1.0f, 1.0f}, Rect{0.0f, 0.0f, 1.0f, 1.000001f}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Rect withNaN{nan, 0.0f, 1.0f, 1.0f};
    // NaN makes a rectangle unequal to itself under the operators, while Equals treats two NaN
    // components as the same.
    EXPECT_TRUE(Rect::NotEquals(withNaN, withNaN));
    EXPECT_TRUE(withNaN.Equals_Impl(ScriptBoxValue(withNaN)));
    Rect r{1.0f, -2.0f, 3.0f, 4.0f};
    EXPECT_EQ(r.GetHashCode_Impl(), -289406976);
    EXPECT_EQ(Text(ScriptToString(r)), "Rect(x 1, y -2, width 3, height 4)");
}

// The name lookups and GetMask run against the engine's bodies in the
// binding tests.
TEST(LayerMask, TheValueIsTheMaskInt)
{
    // The mask is the raw bits, not a layer number: 0x30 has bits 4 and 5 set, and -1 has all 32
    // set and must survive the signed conversion.
    LayerMask mask = LayerMask::FromInt32(0x30);
    EXPECT_EQ(mask.get_value(), 0x30);
    mask.set_value(-1);
    EXPECT_EQ(LayerMask::ToInt32(mask), -1);
}
} // namespace
