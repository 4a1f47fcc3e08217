// The CPU pixel blitter: copy, convert, scale, clear and flip rectangular
// pixel buffers. Every conversion between layouts and every CPU resize of
// texture pixels ends here. Plain functions over caller-owned memory: no
// locks, any thread, as long as no two calls write the same pixels.
//
// A buffer without width, height or data makes every operation do nothing.
// Pairs of layouts without a conversion (RG16 against any other layout, None)
// leave the destination untouched.
#pragma once

#include "Runtime/GfxDevice/image/PixelBuffer.h"

struct ColorRGBA32;

enum BlitMode
{
    kBlitCopy = 0,     // copy or convert the top-left overlap, no scaling
    kBlitNearest = 1,  // scale with nearest sampling when the sizes differ
    kBlitBilinear = 2, // scale bilinearly when the sizes differ
};

void BlitPixels(const PixelBuffer& destination, const PixelBuffer& source, BlitMode mode);

// Copies or converts the source into the destination with the source's
// top-left pixel at (x, y), clipped to the destination.
void BlitPixelsAt(const PixelBuffer& destination, std::int64_t x, std::int64_t y,
                  const PixelBuffer& source);

// Bits of the ClearPixels flags.
enum ClearPixelsFlags
{
    kClearPixelsColor = 1 << 0,
    kClearPixelsAlpha = 1 << 1,
};

// Sets the colour and/or alpha fields of every pixel, keeping the others.
// Float and half layouts are refused with an error.
void ClearPixels(const PixelBuffer& buffer, const ColorRGBA32& color, int flags);

// Reverses the row order in place.
void FlipPixelsVertically(const PixelBuffer& buffer);
