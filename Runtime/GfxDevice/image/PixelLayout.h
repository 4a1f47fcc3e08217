// Pixel layouts of the CPU blitter: how the channels of one pixel sit in
// memory. Integer layouts are one little-endian word of 8, 16, 24 or 32 bits
// whose channels are the bits of their masks; float and half layouts hold one
// 32-bit float or 16-bit half per channel, the mask's single bit naming the
// channel's slot. The table is constant; any thread may read it.
#pragma once

#include <cstdint>

enum PixelLayout : std::uint32_t
{
    kPixelLayoutNone = 0,
    kPixelLayoutAlpha8 = 1,
    kPixelLayoutRGB565 = 4,
    kPixelLayoutBGR24 = 5,
    kPixelLayoutRGB24 = 6,
    kPixelLayoutARGB4444 = 8,
    kPixelLayoutRGBA4444 = 9,
    kPixelLayoutBGRA32 = 10, // bytes B, G, R, A
    kPixelLayoutRGBA32 = 11, // bytes R, G, B, A
    kPixelLayoutARGB32 = 12, // bytes A, R, G, B
    kPixelLayoutABGR32 = 13, // bytes A, B, G, R
    kPixelLayoutRG16 = 15,
    kPixelLayoutRFloat = 16,
    kPixelLayoutRGFloat = 17,
    kPixelLayoutRGBFloat = 18,
    kPixelLayoutRGBAFloat = 19,
    kPixelLayoutARGBFloat = 20, // slots A, R, G, B
    kPixelLayoutRHalf = 21,
    kPixelLayoutRGHalf = 22,
    kPixelLayoutRGBAHalf = 23,
};

// Entries of the layout table; values 2, 3, 7 and 14 are empty entries.
constexpr std::uint32_t kPixelLayoutCount = 24;

// Bits of PixelLayoutInfo::m_KindAndBits.
enum : std::uint32_t
{
    kPixelBitsPerPixelMask = 0xFFFF,
    kPixelKindSingleChannel = 1u << 27, // Alpha8: A is alpha, B an intensity field
    kPixelKindMasked = 1u << 28,
    kPixelKindFloat = 1u << 29,
    kPixelKindHalf = 1u << 30,
    kPixelKindInteger = 1u << 31,
};

enum PixelChannel
{
    kPixelChannelR = 0,
    kPixelChannelG = 1,
    kPixelChannelB = 2,
    kPixelChannelA = 3,
};

struct PixelLayoutInfo
{
    std::uint32_t m_KindAndBits;
    std::uint32_t m_Masks[4];  // R, G, B, A; zero for a channel the layout lacks
    std::uint8_t m_Widths[4];  // bits set in each mask
    std::uint8_t m_TopBits[4]; // highest set bit of each mask (0 for none)

    constexpr std::uint32_t GetBitsPerPixel() const
    {
        return m_KindAndBits & kPixelBitsPerPixelMask;
    }
    constexpr std::uint32_t GetBytesPerPixel() const { return GetBitsPerPixel() / 8; }
    constexpr bool IsInteger() const { return (m_KindAndBits & kPixelKindInteger) != 0; }
    constexpr bool IsFloat() const { return (m_KindAndBits & kPixelKindFloat) != 0; }
    constexpr bool IsHalf() const { return (m_KindAndBits & kPixelKindHalf) != 0; }
    constexpr bool IsFloatOrHalf() const
    {
        return (m_KindAndBits & (kPixelKindFloat | kPixelKindHalf)) != 0;
    }
    constexpr bool HasChannel(int channel) const { return m_Masks[channel] != 0; }
};

// The table entry of a layout; a value outside the table gives the empty
// entry of kPixelLayoutNone.
const PixelLayoutInfo& GetPixelLayoutInfo(PixelLayout layout);
