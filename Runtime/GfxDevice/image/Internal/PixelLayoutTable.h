// The layout table as a compile-time constant, so the row converters can be
// instantiated per layout with their masks folded in. Other libraries use
// GetPixelLayoutInfo.
#pragma once

#include "Runtime/GfxDevice/image/PixelLayout.h"

#include <array>
#include <bit>

namespace PixelLayoutTableDetail
{
// Widths and top bits come from the masks, as the table is defined by
// (bits per pixel, masks, kind) alone.
constexpr PixelLayoutInfo MakeInfo(std::uint32_t bits, std::uint32_t r, std::uint32_t g,
                                   std::uint32_t b, std::uint32_t a, std::uint32_t kind)
{
    // For integer layouts the masks are bit masks of the pixel word. For float and half layouts
    // they are 1 << slot, so the top bit yields the slot number and the width is just 1.
    PixelLayoutInfo info{};
    info.m_KindAndBits = kind | bits;
    const std::uint32_t masks[4] = {r, g, b, a};
    for (int c = 0; c < 4; ++c)
    {
        info.m_Masks[c] = masks[c];
        info.m_Widths[c] = std::uint8_t(std::popcount(masks[c]));
        // RGB565 green, 0x07E0, has width 6 and top bit 10. An absent channel also gets 0, the
        // same as a channel in bit or slot 0, so readers must test for the channel before using
        // this value.
        info.m_TopBits[c] = masks[c] ? std::uint8_t(std::bit_width(masks[c]) - 1) : 0;
    }
    return info;
}

// Entries are assigned by enumerator, so their order here is free. An enumerator without a line
// keeps a zeroed entry.
constexpr std::array<PixelLayoutInfo, kPixelLayoutCount> MakeTable()
{
    constexpr std::uint32_t kInt = kPixelKindInteger | kPixelKindMasked;
    constexpr std::uint32_t kFloat = kPixelKindMasked | kPixelKindFloat;
    constexpr std::uint32_t kHalf = kPixelKindMasked | kPixelKindHalf;
    std::array<PixelLayoutInfo, kPixelLayoutCount> t{};
    t[kPixelLayoutAlpha8] = MakeInfo(8, 0, 0, 0, 0xFF, kPixelKindInteger | kPixelKindSingleChannel);
    t[kPixelLayoutRGB565] = MakeInfo(16, 0xF800, 0x07E0, 0x001F, 0, kInt);
    // The masks apply to the little-endian word, so the lowest mask is the first byte in memory:
    // BGR24 stores blue first.
    t[kPixelLayoutBGR24] = MakeInfo(24, 0xFF0000, 0x00FF00, 0x0000FF, 0, kInt);
    t[kPixelLayoutRGB24] = MakeInfo(24, 0x0000FF, 0x00FF00, 0xFF0000, 0, kInt);
    // The 4444 names read from the high bits of the word down, unlike the 24- and 32-bit names,
    // which follow byte order in memory. ARGB4444 has alpha at the top, ARGB32 has it at the
    // bottom.
    t[kPixelLayoutARGB4444] = MakeInfo(16, 0x0F00, 0x00F0, 0x000F, 0xF000, kInt);
    t[kPixelLayoutRGBA4444] = MakeInfo(16, 0xF000, 0x0F00, 0x00F0, 0x000F, kInt);
    t[kPixelLayoutBGRA32] = MakeInfo(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, kInt);
    t[kPixelLayoutRGBA32] = MakeInfo(32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, kInt);
    t[kPixelLayoutARGB32] = MakeInfo(32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF, kInt);
    t[kPixelLayoutABGR32] = MakeInfo(32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF, kInt);
    t[kPixelLayoutRG16] = MakeInfo(16, 0xFF00, 0x00FF, 0, 0, kInt);
    t[kPixelLayoutRFloat] = MakeInfo(32, 1, 0, 0, 0, kFloat);
    t[kPixelLayoutRGFloat] = MakeInfo(64, 1, 2, 0, 0, kFloat);
    t[kPixelLayoutRGBFloat] = MakeInfo(96, 1, 2, 4, 0, kFloat);
    t[kPixelLayoutRGBAFloat] = MakeInfo(128, 1, 2, 4, 8, kFloat);
    // Alpha is in slot 0 and the colours follow in slots 1 to 3.
    t[kPixelLayoutARGBFloat] = MakeInfo(128, 2, 4, 8, 1, kFloat);
    t[kPixelLayoutRHalf] = MakeInfo(16, 1, 0, 0, 0, kHalf);
    t[kPixelLayoutRGHalf] = MakeInfo(32, 1, 2, 0, 0, kHalf);
    t[kPixelLayoutRGBAHalf] = MakeInfo(64, 1, 2, 4, 8, kHalf);
    return t;
}
} // namespace PixelLayoutTableDetail

// One object shared by the files that include this header, and usable in constant expressions.
inline constexpr std::array<PixelLayoutInfo, kPixelLayoutCount> kPixelLayoutTable =
    PixelLayoutTableDetail::MakeTable();
