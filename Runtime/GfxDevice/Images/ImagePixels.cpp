/*
 * Reads and writes single pixels, bilinear samples and rectangles in the raw bytes of one image.
 * Single-pixel access brings coordinates into range with FixCoordinates and then addresses the
 * pixel through an ImageReference, while rectangle access refuses anything out of range and walks
 * the rows itself. Rectangle loops are instantiated per format from a compile-time tag. Compressed
 * data takes its own path: DecodeCompressedRegion decodes the whole image into scratch memory and
 * copies out the part asked for. Nothing is kept between calls, so each compressed read decodes
 * again.
 */
#include "Runtime/GfxDevice/Images/ImagePixels.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/Images/Internal/PixelFormatAccess.h"
#include "Runtime/GfxDevice/Images/Internal/TempImageBuffer.h"
#include "Runtime/GfxDevice/Images/PVRTCDecompression.h"
#include "Runtime/GfxDevice/Images/PixelAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

using namespace PixelFormatAccess;

namespace
{
// What failed reads give: defined, never memory that was not written.
constexpr ColorRGBAf kUnreadColor(0.0f, 0.0f, 0.0f, 0.0f);

// The remainder takes the sign of value, so a negative one is moved up by size: with size 4, -1
// gives 3, -5 gives 3 and 5 gives 1.
int WrapCoordinate(int value, int size)
{
    // Guards the remainder below against division by zero.
    if (size <= 0)
        return 0;
    const int wrapped = value % size;
    return wrapped < 0 ? wrapped + size : wrapped;
}

int ClampCoordinate(int value, int size)
{
    // With size 4, 7 gives 3 and -2 gives 0. An empty side also gives 0, which is not a valid
    // index, so callers still need their own check for data.
    return (size < 1 || value < 0) ? 0 : std::min(value, size - 1);
}

// Changes x and y in place. Both are handled as soon as one is outside, which leaves an inside one
// unchanged under either rule.
void FixCoordinates(int& x, int& y, int width, int height, bool clamp)
{
    if (x >= 0 && x < width && y >= 0 && y < height)
        return;
    if (clamp)
    {
        x = ClampCoordinate(x, width);
        y = ClampCoordinate(y, height);
    }
    else
    {
        x = WrapCoordinate(x, width);
        y = WrapCoordinate(y, height);
    }
}

// A range test: it relies on the PVRTC values lying next to each other in the enum, with these two
// as first and last.
bool IsPVRTCFormat(TextureFormat format)
{
    return format >= kTexFormatPVRTC_RGB_2BPP && format <= kTexFormatPVRTC_RGBA_4BPP;
}

// A packed reference over raw level data; without data when the row bytes
// would not fit their 32-bit field.
ImageReference MakePackedReference(const void* data, int width, int height, TextureFormat format)
{
    // Multiplied in 64 bits so the test below sees the true size: 2^29 pixels of 4 bytes make
    // 2^31, one more than the field can hold.
    const std::int64_t rowBytes = std::int64_t(width) * GetImageBytesPerPixel(format);
    if (rowBytes > std::numeric_limits<std::int32_t>::max())
        return ImageReference();
    // ImageReference holds a mutable pointer, hence the cast. The result must only be read from,
    // since the caller passed const data.
    return ImageReference(width, height, int(rowBytes), format, const_cast<void*>(data));
}

ColorRGBAf ToFloatColor(const ColorRGBA32& c)
{
    return ColorRGBAf(c.r / kByteScale, c.g / kByteScale, c.b / kByteScale, c.a / kByteScale);
}

// Texture coordinates far outside the image (or NaN) are pinned to a range
// the integer floor can hold; such samples carry no position anyway.
float PinSampleCoordinate(float value)
{
    constexpr float kLimit = 1073741824.0f; // 2^30
    // Written as a negated comparison so that NaN, which fails every comparison, also enters this
    // branch and becomes 0.
    if (!(value > -kLimit))
        return std::isnan(value) ? 0.0f : -kLimit;
    return std::min(value, kLimit);
}

// The far edges are summed in 64 bits, so a huge x plus a width cannot overflow into a small
// number. An edge equal to the image side is still inside: x 6 with width 2 fits an image 8 wide.
bool IsRectangleOutside(int width, int height, int x, int y, int blockWidth, int blockHeight)
{
    const std::int64_t right = std::int64_t(x) + blockWidth;
    const std::int64_t bottom = std::int64_t(y) + blockHeight;
    return x < 0 || y < 0 || right < 0 || bottom < 0 || right > width || bottom > height;
}

// Reads a rectangle into ColorRGBAf or ColorRGBA32 colours.
template <class Out>
bool ReadRectangle(const void* data, int width, int height, TextureFormat format, int x, int y,
                   int blockWidth, int blockHeight, Out* colors)
{
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ReportImageError("Width and height must be positive");
        return false;
    }
    if (IsRectangleOutside(width, height, x, y, blockWidth, blockHeight))
    {
        // Each failed test replaces the text: the last one applied is reported.
        char message[256] = "Texture rectangle is out of bounds";
        // With x -1 and a rectangle that also runs past the bottom, the text names the bottom
        // edge.
        if (x < 0)
            std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)",
                          x);
        if (y < 0)
            std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)",
                          y);
        if (std::int64_t(x) + blockWidth > width)
            std::snprintf(message, sizeof(message),
                          "Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth,
                          width);
        if (std::int64_t(y) + blockHeight > height)
            std::snprintf(message, sizeof(message),
                          "Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight,
                          height);
        ReportImageError(message);
        return false;
    }
    // Null pointers fail without a message, unlike the checks above.
    if (data == nullptr || colors == nullptr)
        return false;

    const std::size_t count = std::size_t(blockWidth) * std::size_t(blockHeight);
    // Compressed formats must leave here, because the code below addresses pixels by a fixed
    // number of bytes each.
    if (IsCompressedTextureFormat(format))
    {
        if constexpr (std::is_same_v<Out, ColorRGBA32>)
            return DecodeCompressedRegion(data, width, height, format, x, y, blockWidth,
                                          blockHeight, colors);
        else
        {
            // The decoder only produces ColorRGBA32, so float output goes through a scratch
            // buffer. Converting after the decode has succeeded leaves colors untouched on
            // failure.
            TempImageBuffer decoded(count * sizeof(ColorRGBA32));
            ColorRGBA32* pixels = decoded.As<ColorRGBA32>();
            if (!DecodeCompressedRegion(data, width, height, format, x, y, blockWidth, blockHeight,
                                        pixels))
                return false;
            for (std::size_t i = 0; i < count; ++i)
                colors[i] = ToFloatColor(pixels[i]);
            return true;
        }
    }

    const std::size_t bytesPerPixel = std::size_t(GetImageBytesPerPixel(format));
    // Raw level data has no row padding, so the stride follows from the width alone.
    const std::size_t rowBytes = std::size_t(width) * bytesPerPixel;
    const std::uint8_t* base = static_cast<const std::uint8_t*>(data);
    return VisitImageFormat(
        format,
        [&](auto tag) -> bool
        {
            // The tag carries the format as a type, which makes it a constant usable in if
            // constexpr and as a template argument.
            constexpr TextureFormat F = decltype(tag)::value;
            // The formats rectangles can be read from. The list differs from the one in
            // SetImagePixels: BGRA32 is only here, and the one- and two-channel half and float
            // formats are only there.
            constexpr bool kListed = F == kTexFormatAlpha8 || F == kTexFormatRGB24 ||
                                     F == kTexFormatRGBA32 || F == kTexFormatARGB32 ||
                                     F == kTexFormatRGB565 || F == kTexFormatBGRA32 ||
                                     F == kTexFormatRGBAHalf || F == kTexFormatRGBAFloat;
            if constexpr (F == kTexFormatRGBAFloat && std::is_same_v<Out, ColorRGBAf>)
            {
                // Stored as the colours are laid out: whole rows at once.
                static_assert(sizeof(ColorRGBAf) == 16);
                // One copy per row is needed because the image stride is width pixels while colors
                // is packed at blockWidth pixels.
                for (int j = 0; j < blockHeight; ++j)
                    std::memcpy(colors + std::size_t(j) * std::size_t(blockWidth),
                                base + std::size_t(y + j) * rowBytes + std::size_t(x) * 16,
                                std::size_t(blockWidth) * 16);
                return true;
            }
            else if constexpr (kListed)
            {
                const std::size_t kBytes = bytesPerPixel;
                Out* out = colors;
                for (int j = 0; j < blockHeight; ++j)
                {
                    // Recomputed for each row to skip the pixels outside the rectangle. In RGB24
                    // with width 8, x 2 and y 1 start at 1 * 24 + 2 * 3 = byte 30.
                    const std::uint8_t* p =
                        base + std::size_t(y + j) * rowBytes + std::size_t(x) * kBytes;
                    for (int i = 0; i < blockWidth; ++i, p += kBytes)
                    {
                        if constexpr (std::is_same_v<Out, ColorRGBA32>)
                            *out++ = Read32<F>(p);
                        else
                            *out++ = ReadFloat<F>(p);
                    }
                }
                return true;
            }
            ReportImageError(kUnsupportedReadFormatMessage);
            return false;
        });
}
} // namespace

// The cost depends on the image and not on the region: one pixel of a 256 x 256 image still
// decodes all 65536. Prefer one larger region over many small calls.
bool DecodeCompressedRegion(const void* data, int width, int height, TextureFormat format, int x,
                            int y, int regionWidth, int regionHeight, ColorRGBA32* colors)
{
    if (data == nullptr || colors == nullptr || width <= 0 || height <= 0 || regionWidth <= 0 ||
        regionHeight <= 0)
        return false;
    if (!IsPVRTCFormat(format))
    {
        // No CPU decoder for this family: fail instead of handing out an
        // unwritten buffer.
        char message[96];
        std::snprintf(message, sizeof(message),
                      "Reading pixels of compressed texture format %d is not supported", format);
        ReportImageError(message);
        return false;
    }
    TempImageBuffer decoded(std::size_t(width) * std::size_t(height) * sizeof(ColorRGBA32));
    const ColorRGBA32* pixels = decoded.As<ColorRGBA32>();
    // Decoding into scratch first means a refused size leaves colors unwritten.
    if (!DecompressPVRTC(format, width, height, data, width, decoded.As<ColorRGBA32>()))
        return false;
    for (int j = 0; j < regionHeight; ++j)
    {
        // Regions may cross the edge here and wrap: x 3 with regionWidth 2 in an image 4 wide
        // reads columns 3 and 0. Rectangles from ReadRectangle are already bounds-checked and
        // never wrap.
        const std::size_t row = std::size_t(WrapCoordinate(y + j, height)) * std::size_t(width);
        for (int i = 0; i < regionWidth; ++i)
            *colors++ = pixels[row + std::size_t(WrapCoordinate(x + i, width))];
    }
    return true;
}

void SetImagePixel(const ImageReference& image, int x, int y, bool clamp, const ColorRGBAf& color)
{
    // Must come before FixCoordinates: only with data are both sides above 0, so that the fixed
    // coordinates name a real pixel.
    if (!image.HasData())
        return;
    FixCoordinates(x, y, image.GetWidth(), image.GetHeight(), clamp);
    WritePixelFloat(image.GetRowPtr(y) + std::size_t(x) * GetImageBytesPerPixel(image.GetFormat()),
                    color, image.GetFormat());
}

// Neither clamps nor wraps, so callers must bring the coordinates into range first, as
// GetImagePixel does.
ColorRGBAf ReadImagePixel(const ImageReference& image, int x, int y)
{
    if (!image.HasData())
        return kUnreadColor;
    ORVIX_CHECK(x >= 0 && x < image.GetWidth() && y >= 0 && y < image.GetHeight(), kUnreadColor,
                "Pixel (%d, %d) is outside the image of %d x %d", x, y, image.GetWidth(),
                image.GetHeight());
    return ReadPixelFloat(image.GetRowPtr(y) +
                              std::size_t(x) * GetImageBytesPerPixel(image.GetFormat()),
                          image.GetFormat());
}

ColorRGBAf GetImagePixel(const void* data, int width, int height, TextureFormat format, bool clamp,
                         int x, int y)
{
    // For an empty image this yields (0, 0). The read still fails, as neither the decoder nor a
    // reference accepts a side of 0.
    FixCoordinates(x, y, width, height, clamp);
    if (IsCompressedTextureFormat(format))
    {
        ColorRGBA32 pixel;
        if (!DecodeCompressedRegion(data, width, height, format, x, y, 1, 1, &pixel))
            return kUnreadColor;
        return ToFloatColor(pixel);
    }
    return ReadImagePixel(MakePackedReference(data, width, height, format), x, y);
}

// Scales (u, v) to pixels, splits each into a whole part and a fraction, and blends four
// neighbours by the fractions. With width 4, u 0.375 gives px 1.5, an even mix of columns 1 and 2.
// At u 1, px is 4 with fraction 0, which reads column 3 when clamped and column 0 when wrapped.
ColorRGBAf GetImagePixelBilinear(const void* data, int width, int height, TextureFormat format,
                                 bool clamp, float u, float v)
{
    const float px = PinSampleCoordinate(float(width) * u);
    const float py = PinSampleCoordinate(float(height) * v);
    // The cast truncates towards zero, so negative values are first lowered by almost 1 to get a
    // floor: -0.25 gives -1 and a fraction of 0.75. A whole negative value can land one lower with
    // fraction 1, which puts full weight on the same pixel.
    const int ix = int(px < 0.0f ? px - 0.99999994f : px);
    const int iy = int(py < 0.0f ? py - 0.99999994f : py);
    const float fx = px - float(ix);
    const float fy = py - float(iy);

    ColorRGBAf corners[4]; // (ix, iy), (ix + 1, iy), (ix, iy + 1), (ix + 1, iy + 1)
    // The pinning to 2^30 keeps ix + 1 and iy + 1 from overflowing.
    const bool isInside = ix >= 0 && ix + 1 < width && iy >= 0 && iy + 1 < height;
    if (IsCompressedTextureFormat(format) && isInside)
    {
        // One 2 x 2 read decodes the image once instead of four times. It needs all corners
        // inside, because GetImagePixels refuses rectangles that cross an edge.
        if (!GetImagePixels(data, width, height, format, ix, iy, 2, 2, corners))
            return kUnreadColor;
    }
    else
    {
        // Bit 0 of i picks the column and bit 1 the row, matching the order of corners. Each
        // corner is clamped or wrapped on its own.
        for (int i = 0; i < 4; ++i)
            corners[i] =
                GetImagePixel(data, width, height, format, clamp, ix + (i & 1), iy + (i >> 1));
    }
    const float gx = 1.0f - fx;
    const float gy = 1.0f - fy;
    // Blends along x in both rows, then along y. The weights sum to 1: fx 0.25 and fy 0.5 give
    // 0.375, 0.125, 0.375 and 0.125.
    const auto blend = [&](float c00, float c10, float c01, float c11)
    { return (c00 * gx + c10 * fx) * gy + (c01 * gx + c11 * fx) * fy; };
    return ColorRGBAf(blend(corners[0].r, corners[1].r, corners[2].r, corners[3].r),
                      blend(corners[0].g, corners[1].g, corners[2].g, corners[3].g),
                      blend(corners[0].b, corners[1].b, corners[2].b, corners[3].b),
                      blend(corners[0].a, corners[1].a, corners[2].a, corners[3].a));
}

// All checks, including the one for the format in the visitor, come before the first write, so a
// refused call leaves the image as it was.
bool SetImagePixels(void* data, int width, int height, TextureFormat format, int x, int y,
                    int blockWidth, int blockHeight, int arrayLength, const ColorRGBAf* colors)
{
    if (IsCompressedTextureFormat(format))
    {
        ReportImageError(kUnsupportedWriteFormatMessage);
        return false;
    }
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ReportImageError("Width and height must be positive");
        return false;
    }
    // The product is taken in 64 bits, since 65536 x 65536 would not fit an int. A longer array is
    // accepted and its extra colours are ignored.
    if (std::int64_t(arrayLength) < std::int64_t(blockWidth) * blockHeight)
    {
        ReportImageError("Array size must be at least width*height");
        return false;
    }
    if (IsRectangleOutside(width, height, x, y, blockWidth, blockHeight))
    {
        ReportImageError("Texture rectangle is out of bounds");
        return false;
    }
    if (data == nullptr || colors == nullptr)
        return false;

    const std::size_t bytesPerPixel = std::size_t(GetImageBytesPerPixel(format));
    const std::size_t rowBytes = std::size_t(width) * bytesPerPixel;
    std::uint8_t* base = static_cast<std::uint8_t*>(data);
    return VisitImageFormat(format,
                            [&](auto tag) -> bool
                            {
                                // As in ReadRectangle, the format becomes a constant, so each
                                // format compiles to its own loop.
                                constexpr TextureFormat F = decltype(tag)::value;
                                // The float formats store their first one, two or four channels,
                                // which is what WriteFloat does for them.
                                constexpr bool kListed =
                                    F == kTexFormatAlpha8 || F == kTexFormatRGB24 ||
                                    F == kTexFormatRGBA32 || F == kTexFormatARGB32 ||
                                    F == kTexFormatRGB565 || F == kTexFormatRHalf ||
                                    F == kTexFormatRGHalf || F == kTexFormatRGBAHalf ||
                                    F == kTexFormatRFloat || F == kTexFormatRGFloat ||
                                    F == kTexFormatRGBAFloat;
                                if constexpr (F == kTexFormatRGBAFloat)
                                {
                                    // Whole rows at once: the layout is the colours'.
                                    for (int j = 0; j < blockHeight; ++j)
                                        std::memcpy(base + std::size_t(y + j) * rowBytes +
                                                        std::size_t(x) * 16,
                                                    colors +
                                                        std::size_t(j) * std::size_t(blockWidth),
                                                    std::size_t(blockWidth) * 16);
                                    return true;
                                }
                                else if constexpr (kListed)
                                {
                                    const std::size_t kBytes = bytesPerPixel;
                                    // Runs on across rows without a reset because the colours are
                                    // densely packed, while p is recomputed from the image stride
                                    // for each row.
                                    const ColorRGBAf* in = colors;
                                    for (int j = 0; j < blockHeight; ++j)
                                    {
                                        std::uint8_t* p = base + std::size_t(y + j) * rowBytes +
                                                          std::size_t(x) * kBytes;
                                        for (int i = 0; i < blockWidth; ++i, p += kBytes)
                                            WriteFloat<F>(p, *in++);
                                    }
                                    return true;
                                }
                                // Reached by formats outside the list, before any byte is written.
                                ReportImageError(kUnsupportedWriteFormatMessage);
                                return false;
                            });
}

bool GetImagePixels(const void* data, int width, int height, TextureFormat format, int x, int y,
                    int blockWidth, int blockHeight, ColorRGBAf* colors)
{
    // The type of colors selects the ReadFloat variant, or plain row copies for RGBAFloat.
    return ReadRectangle(data, width, height, format, x, y, blockWidth, blockHeight, colors);
}

bool GetImagePixels32(const void* data, int width, int height, TextureFormat format, int x, int y,
                      int blockWidth, int blockHeight, ColorRGBA32* colors)
{
    // Selects the Read32 variant, where compressed data is decoded straight into colors without
    // the float conversion.
    return ReadRectangle(data, width, height, format, x, y, blockWidth, blockHeight, colors);
}
