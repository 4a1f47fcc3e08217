// Single pixels of every image format: 8-bit and float reads and writes,
// the truncating half writes, and the refused formats.
#include "Runtime/GfxDevice/Images/PixelAccess.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/Images/Image.h"

#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
typedef std::vector<std::uint8_t> Bytes;

Bytes FloatBytes(std::initializer_list<float> values)
{
    Bytes bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

Bytes HalfBytes(std::initializer_list<std::uint16_t> values)
{
    Bytes bytes;
    for (std::uint16_t v : values)
    {
        bytes.push_back(std::uint8_t(v));
        bytes.push_back(std::uint8_t(v >> 8));
    }
    return bytes;
}

constexpr float kNibble = 0.06666667f;
} // namespace

TEST(ReadPixel, EveryReadableFormat)
{
    struct Case
    {
        TextureFormat format;
        Bytes pixel;
        ColorRGBA32 read32;
        ColorRGBAf readFloat;
    } cases[] = {
        {kTexFormatAlpha8, {7}, {255, 255, 255, 7}, {1, 1, 1, 7 / 255.0f}},
        {kTexFormatARGB4444,
         {0x34, 0x12},
         {34, 51, 68, 17},
         {2 * kNibble, 3 * kNibble, 4 * kNibble, kNibble}},
        {kTexFormatRGBA4444,
         {0x34, 0x12},
         {17, 34, 51, 68},
         {kNibble, 2 * kNibble, 3 * kNibble, 4 * kNibble}},
        {kTexFormatRGB24, {1, 2, 255}, {1, 2, 255, 255}, {1 / 255.0f, 2 / 255.0f, 1, 1}},
        {kTexFormatBGR24, {1, 2, 255}, {255, 2, 1, 255}, {1, 2 / 255.0f, 1 / 255.0f, 1}},
        {kTexFormatRGBA32, {1, 2, 3, 255}, {1, 2, 3, 255}, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 1}},
        {kTexFormatARGB32, {255, 2, 3, 4}, {2, 3, 4, 255}, {2 / 255.0f, 3 / 255.0f, 4 / 255.0f, 1}},
        {kTexFormatBGRA32, {1, 2, 255, 0}, {255, 2, 1, 0}, {1, 2 / 255.0f, 1 / 255.0f, 0}},
        // R 16, G 33, B 1: 0x8421
        {kTexFormatRGB565,
         {0x21, 0x84},
         {132, 134, 8, 255},
         {16 * 0.032258064f, 33 * 0.015873017f, 0.032258064f, 1}},
        {kTexFormatARGBFloat,
         FloatBytes({0.25f, 1, 0, 0.5f}),
         {255, 0, 128, 64},
         {1, 0, 0.5f, 0.25f}},
        {kTexFormatRHalf, HalfBytes({0x3800}), {128, 255, 255, 255}, {0.5f, 1, 1, 1}},
        {kTexFormatRGHalf, HalfBytes({0x3C00, 0xC000}), {255, 0, 255, 255}, {1, -2, 1, 1}},
        {kTexFormatRGBAHalf,
         HalfBytes({0x0001, 0x3400, 0x7C00, 0x8000}),
         {0, 64, 255, 0},
         {0x1p-24f, 0.25f, INFINITY, -0.0f}},
        {kTexFormatRFloat, FloatBytes({0.5f}), {128, 255, 255, 255}, {0.5f, 1, 1, 1}},
        {kTexFormatRGFloat, FloatBytes({3, 0.2f}), {255, 51, 255, 255}, {3, 0.2f, 1, 1}},
        {kTexFormatRGBFloat, FloatBytes({0.5f, 2, -1}), {128, 255, 0, 255}, {0.5f, 2, -1, 1}},
        {kTexFormatRGBAFloat,
         FloatBytes({0, 0.5f, 1, 0.1f}),
         {0, 128, 255, 26},
         {0, 0.5f, 1, 0.1f}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ReadPixel32(c.pixel.data(), c.format), c.read32) << "format " << c.format;
        EXPECT_EQ(ReadPixelFloat(c.pixel.data(), c.format), c.readFloat) << "format " << c.format;
    }
}

TEST(WritePixel, EveryWritableFormat)
{
    struct Case
    {
        TextureFormat format;
        ColorRGBA32 color32;
        Bytes written32;
        ColorRGBAf colorFloat;
        Bytes writtenFloat;
    } cases[] = {
        {kTexFormatAlpha8, {1, 2, 3, 200}, {200}, {0, 0, 0, 0.5f}, {128}},
        // top four bits; q(c, 15): 0.5 -> 8, 0.2 -> 3
        {kTexFormatARGB4444,
         {0x80, 0x10, 0x3F, 0xFF},
         {0x13, 0xF8},
         {1, 0.5f, 0, 0.2f},
         {0x80, 0x3F}},
        {kTexFormatRGBA4444,
         {0x80, 0x10, 0x3F, 0xFF},
         {0x3F, 0x81},
         {1, 0.5f, 0, 0.2f},
         {0x03, 0xF8}},
        {kTexFormatRGB24, {1, 2, 3, 4}, {1, 2, 3}, {1, 0.5f, -1, 1}, {255, 128, 0}},
        {kTexFormatBGR24, {1, 2, 3, 4}, {3, 2, 1}, {1, 0.5f, -1, 1}, {0, 128, 255}},
        {kTexFormatRGBA32, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 0.5f, -1, 2}, {255, 128, 0, 255}},
        {kTexFormatARGB32, {1, 2, 3, 4}, {4, 1, 2, 3}, {1, 0.5f, -1, 0}, {0, 255, 128, 0}},
        {kTexFormatBGRA32, {1, 2, 3, 4}, {3, 2, 1, 4}, {1, 0.5f, 0, NAN}, {0, 128, 255, 0}},
        {kTexFormatABGR32, {1, 2, 3, 4}, {4, 3, 2, 1}, {1, 0.5f, 0, 1}, {255, 0, 128, 255}},
        // 0.5 x 63 + 0.5 is exactly 32: green 32, not 31
        {kTexFormatRGB565, {0xFF, 0x80, 0x08, 0}, {0x01, 0xFC}, {1.5f, 0.5f, -1, 1}, {0x00, 0xFC}},
        {kTexFormatRFloat,
         {51, 0, 0, 0},
         FloatBytes({51 * (1.0f / 255.0f)}),
         {-3, 9, 9, 9},
         FloatBytes({-3})},
        {kTexFormatRGBAFloat,
         {0, 255, 0, 0},
         FloatBytes({0, 255 * (1.0f / 255.0f), 0, 0}),
         {1, 2, 3, 4},
         FloatBytes({1, 2, 3, 4})},
        {kTexFormatRGBFloat,
         {0, 0, 255, 0},
         FloatBytes({0, 0, 255 * (1.0f / 255.0f)}),
         {1, 2, 3, 4},
         FloatBytes({1, 2, 3})},
        // halves truncate: 65520 -> 0x7BFF (rounding gives infinity),
        // 1 + 7 / 8192 -> 0x3C00 (rounding gives 0x3C01)
        {kTexFormatRHalf,
         {255, 0, 0, 0},
         HalfBytes({0x3C00}),
         {65520, 9, 9, 9},
         HalfBytes({0x7BFF})},
        {kTexFormatRGHalf,
         {0, 255, 0, 0},
         HalfBytes({0, 0x3C00}),
         {0x1.0038p0f, -2, 9, 9},
         HalfBytes({0x3C00, 0xC000})},
        {kTexFormatRGBAHalf,
         {0, 0, 0, 255},
         HalfBytes({0, 0, 0, 0x3C00}),
         {1e-8f, 1, 0.5f, 1e6f},
         HalfBytes({0, 0x3C00, 0x3800, 0x7C00})},
    };
    for (const Case& c : cases)
    {
        Bytes pixel(c.written32.size() + 1, 0xCD);
        WritePixel32(pixel.data(), c.color32, c.format);
        EXPECT_EQ(Bytes(pixel.begin(), pixel.end() - 1), c.written32) << "format " << c.format;
        EXPECT_EQ(pixel.back(), 0xCD) << "format " << c.format;
        pixel.assign(c.writtenFloat.size() + 1, 0xCD);
        WritePixelFloat(pixel.data(), c.colorFloat, c.format);
        EXPECT_EQ(Bytes(pixel.begin(), pixel.end() - 1), c.writtenFloat) << "format " << c.format;
        EXPECT_EQ(pixel.back(), 0xCD) << "format " << c.format;
    }
    Bytes argbFloat(16, 0xCD);
    WritePixelFloat(argbFloat.data(), ColorRGBAf(1, 2, 3, 4), kTexFormatARGBFloat);
    EXPECT_EQ(argbFloat, FloatBytes({4, 1, 2, 3}));
}

TEST(PixelAccess, RefusedFormatsReportAndLeaveThePixelAlone)
{
    ReportCapture log;
    Bytes pixel(16, 0xCD);
    WritePixel32(pixel.data(), ColorRGBA32(1, 2, 3, 4), kTexFormatARGBFloat);
    WritePixelFloat(pixel.data(), ColorRGBAf(1, 2, 3, 4), kTexFormatRG16);
    WritePixel32(pixel.data(), ColorRGBA32(1, 2, 3, 4), kTexFormatDXT1);
    EXPECT_EQ(pixel, Bytes(16, 0xCD));
    EXPECT_EQ(log.CountContaining("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, "
                                  "Alpha8 or one of float formats"),
              3);

    EXPECT_EQ(ReadPixel32(pixel.data(), kTexFormatABGR32), ColorRGBA32(0, 0, 0, 0));
    EXPECT_EQ(ReadPixelFloat(pixel.data(), kTexFormatRG16), ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(ReadPixelFloat(pixel.data(), kTexFormatABGR32), ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(
        log.CountContaining("Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, "
                            "RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported "
                            "compressed formats."),
        3);
}
