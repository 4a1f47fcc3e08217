// ClearPixels and FlipPixelsVertically: in-place edits of one buffer.
#include "Runtime/GfxDevice/image/BlitPixels.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/image/Internal/BlitInternal.h"
#include "Runtime/GfxDevice/image/Internal/PixelWords.h"

#include <algorithm>

namespace
{
// The value is ORed in, so it must have no bits outside writeMask; they would otherwise mix with
// the bits being kept.
template <std::uint32_t Bytes>
void MaskedFill(const PixelBuffer& buffer, std::uint32_t value, std::uint32_t writeMask)
{
    const std::uint32_t kept = ~writeMask;
    for (std::uint64_t y = 0; y < buffer.m_Height; ++y)
    {
        std::uint8_t* pixel = buffer.GetRow(y);
        for (std::uint64_t x = 0; x < buffer.m_Width; ++x, pixel += Bytes)
            StorePixelWord<Bytes>(pixel, value | (LoadPixelWord<Bytes>(pixel) & kept));
    }
}
} // namespace

// Packs the colour into one pixel word and a mask of the fields to write, then runs the fill for
// the layout's pixel size. Layouts that are neither float nor integer are left untouched.
void ClearPixels(const PixelBuffer& buffer, const ColorRGBA32& color, int flags)
{
    if (buffer.IsEmpty())
        return;
    const PixelLayoutInfo& info = GetPixelLayoutInfo(buffer.m_Layout);
    if (info.IsFloatOrHalf())
    {
        ReportPixelError(kClearFloatMessage);
        return;
    }
    if (!info.IsInteger())
        return;

    // An 8-bit channel goes into its field with its top bit on the field's top
    // bit; the bits below the field are dropped.
    std::uint32_t value = 0;
    std::uint32_t writeMask = 0;
    auto place = [&](int channel, std::uint32_t value8)
    {
        const std::uint32_t mask = info.m_Masks[channel];
        // A channel the layout lacks adds nothing to the value or the mask.
        if (mask == 0)
            return;
        const int width = info.m_Widths[channel];
        // For a 5-bit field with top bit 15, the value 200 becomes 200 >> 3 = 25, shifted left by
        // 15 + 1 - 5 = 11, which gives 0xC800.
        value |= ((value8 >> (8 - width)) << (info.m_TopBits[channel] + 1 - width)) & mask;
        writeMask |= mask;
    };
    if (info.m_KindAndBits & kPixelKindSingleChannel)
    {
        if (flags & kClearPixelsColor)
        {
            // Each product is truncated before the sum, so white gives 76 + 149 + 29 = 254, not
            // 255.
            const std::uint32_t intensity = std::uint32_t(0.299f * color.r) +
                                            std::uint32_t(0.587f * color.g) +
                                            std::uint32_t(0.114f * color.b);
            place(kPixelChannelB, intensity);
        }
    }
    else if (flags & kClearPixelsColor)
    {
        place(kPixelChannelR, color.r);
        place(kPixelChannelG, color.g);
        place(kPixelChannelB, color.b);
    }
    if (flags & kClearPixelsAlpha)
        place(kPixelChannelA, color.a);
    // Nothing was selected, for example an alpha clear on a layout without alpha, so the pixels
    // need no rewriting.
    if (writeMask == 0)
        return;

    switch (info.GetBytesPerPixel())
    {
    case 1:
        MaskedFill<1>(buffer, value, writeMask);
        break;
    case 2:
        MaskedFill<2>(buffer, value, writeMask);
        break;
    case 3:
        MaskedFill<3>(buffer, value, writeMask);
        break;
    case 4:
        MaskedFill<4>(buffer, value, writeMask);
        break;
    default:
        break;
    }
}

void FlipPixelsVertically(const PixelBuffer& buffer)
{
    // A single row has nothing to swap, and the pointer walk below needs a positive stride, with
    // the last row at the higher address.
    if (buffer.IsEmpty() || buffer.m_RowBytes * std::int64_t(buffer.m_Height - 1) <= 0)
        return;
    // Only pixel bytes are swapped; padding between rows stays where it is.
    const std::uint64_t rowBytes =
        buffer.m_Width * GetPixelLayoutInfo(buffer.m_Layout).GetBytesPerPixel();
    if (rowBytes == 0)
        return;
    std::uint8_t* top = buffer.GetRow(0);
    std::uint8_t* bottom = buffer.GetRow(buffer.m_Height - 1);
    // With 5 rows, rows 0 and 4 and then 1 and 3 are swapped; the pointers then meet on row 2,
    // which stays.
    while (top < bottom)
    {
        std::swap_ranges(top, top + rowBytes, bottom);
        top += buffer.m_RowBytes;
        bottom -= buffer.m_RowBytes;
    }
}
