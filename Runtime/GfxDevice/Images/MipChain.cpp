/*
 * Fills a mip chain in place, each pass reading the level before it and writing the next one
 * directly behind. A flat level takes one bilinear blit. A level with two or more slices blits a
 * pair of them, one into the output and one into a scratch slice, and averages the two. Levels
 * have to be made in order, because every pass after the first reads pixels the previous pass
 * wrote.
 */
#include "Runtime/GfxDevice/Images/MipChain.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/Images/Internal/TempImageBuffer.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "Runtime/GfxDevice/image/BlitPixels.h"

#include <algorithm>
#include <optional>

void BuildMipChain(void* data, int width, int height, int depth, TextureFormat format)
{
    const int levels = CalculateMipMapCount(width, height, depth);
    // A single level or null data ends here without an error, before format and size are checked.
    if (levels <= 1 || data == nullptr)
        return;
    ORVIX_CHECK_VOID(IsImageFormat(format) && width > 0 && height > 0 && depth > 0,
                     "Can't build mip levels of format %d at %d x %d x %d", format, width, height,
                     depth);
    const std::size_t bytesPerPixel = std::size_t(GetImageBytesPerPixel(format));

    int w = width;
    int h = height;
    int d = depth;
    std::uint8_t* level = static_cast<std::uint8_t*>(data);
    // One output slice plus one pixel, made once for a volume chain.
    std::optional<TempImageBuffer> secondSlice;
    // Sized for level 1, the largest output slice, so all later levels fit too. An 8 x 8 base at 4
    // bytes per pixel takes 4 * 4 * 4 + 4 = 68 bytes.
    if (depth >= 2)
        secondSlice.emplace(std::size_t(std::max(width / 2, 1)) *
                                std::size_t(std::max(height / 2, 1)) * bytesPerPixel +
                            bytesPerPixel);

    for (int i = 1; i < levels; ++i)
    {
        // Sides stop at 1 while the others go on halving: 8 x 2, 4 x 1, 2 x 1, 1 x 1.
        const int nextW = std::max(w / 2, 1);
        const int nextH = std::max(h / 2, 1);
        const int nextD = std::max(d / 2, 1);
        const std::size_t sliceBytes = std::size_t(w) * std::size_t(h) * bytesPerPixel;
        const std::size_t nextSliceBytes = std::size_t(nextW) * std::size_t(nextH) * bytesPerPixel;
        // Skips all d slices of the current level: 8 x 4 x 2 at 4 bytes per pixel puts the next
        // level 256 bytes on.
        std::uint8_t* next = level + sliceBytes * std::size_t(d);
        const int rowBytes = int(std::size_t(w) * bytesPerPixel);
        const int nextRowBytes = int(std::size_t(nextW) * bytesPerPixel);
        // Volume chains come here too once their depth has shrunk to 1.
        if (d < 2)
        {
            BlitImage(ImageReference(nextW, nextH, nextRowBytes, format, next),
                      ImageReference(w, h, rowBytes, format, level), kBlitBilinear);
        }
        else
        {
            std::uint8_t* temp = secondSlice->As<std::uint8_t>();
            // With d at least 2, nextD is d / 2, so slice 2 * s + 1 stays inside the level. For d
            // = 5 slices 0 to 3 are read.
            for (int s = 0; s < nextD; ++s)
            {
                std::uint8_t* out = next + nextSliceBytes * std::size_t(s);
                BlitImage(
                    ImageReference(nextW, nextH, nextRowBytes, format, out),
                    ImageReference(w, h, rowBytes, format, level + sliceBytes * std::size_t(2 * s)),
                    kBlitBilinear);
                BlitImage(ImageReference(nextW, nextH, nextRowBytes, format, temp),
                          ImageReference(w, h, rowBytes, format,
                                         level + sliceBytes * std::size_t(2 * s + 1)),
                          kBlitBilinear);
                // Byte by byte whatever the format: exact for 8-bit channels.
                for (std::size_t b = 0; b < nextSliceBytes; ++b)
                    out[b] = std::uint8_t((out[b] + temp[b]) >> 1);
            }
        }
        level = next;
        w = nextW;
        h = nextH;
        d = nextD;
    }
}
