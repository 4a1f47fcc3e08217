/*
 * Computes the byte size of mip levels and of whole chains in 64-bit arithmetic. GetMipLevelSize
 * holds the rule of each format family, GetMipLevelOffset adds up the levels before a given one,
 * and GetCompleteImageSize asks for the offset just past the last level. Sides are clamped before
 * they enter the arithmetic.
 */
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"

#include <algorithm>
#include <bit>

namespace
{
std::uint64_t Side(int side)
{
    // A negative side converted directly would become a huge unsigned number.
    return side > 0 ? std::uint64_t(side) : 0;
}

// Blocks of n x n pixels, partial blocks counted whole.
std::uint64_t BlockCount(std::uint64_t w, std::uint64_t h, std::uint64_t n)
{
    // A 5 x 5 level with n = 4 takes 2 x 2 = 4 blocks.
    return ((w + n - 1) / n) * ((h + n - 1) / n);
}

// Side of ASTC blocks for formats 48-59, 0 for any other format.
std::uint64_t AstcBlockSide(TextureFormat format)
{
    static constexpr std::uint8_t kSides[6] = {4, 5, 6, 8, 10, 12};
    if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGB_12x12)
        return kSides[format - kTexFormatASTC_RGB_4x4];
    if (format >= kTexFormatASTC_RGBA_4x4 && format <= kTexFormatASTC_RGBA_12x12)
        return kSides[format - kTexFormatASTC_RGBA_4x4];
    return 0;
}

// Level i side of a chain; past 31 halvings every side is 1.
int MipSide(int side, int level)
{
    // Shifting a 32-bit int by 32 or more is undefined, so deep levels are answered without a
    // shift.
    return level >= 31 ? 1 : std::max(1, side >> level);
}
} // namespace

std::uint64_t GetBytesFromWidthAndFormat(int width, TextureFormat format)
{
    return Side(width) * std::uint64_t(GetBytesPerPixel(format));
}

std::uint64_t GetMipLevelSize(int width, int height, TextureFormat format)
{
    const std::uint64_t w = Side(width);
    const std::uint64_t h = Side(height);
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatATC_RGB:
        return BlockCount(w, h, 4) * 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA:
        return BlockCount(w, h, 4) * 16;
    case kTexFormatPVRTC_RGB_2BPP:
    case kTexFormatPVRTC_RGBA_2BPP:
        // A 4 x 4 level at 2 bits is sized as 16 x 8: (16 * 2 * 8 + 7) / 8 = 32 bytes.
        return (std::max<std::uint64_t>(w, 16) * 2 * std::max<std::uint64_t>(h, 8) + 7) / 8;
    case kTexFormatPVRTC_RGB_4BPP:
    case kTexFormatPVRTC_RGBA_4BPP:
        return (std::max<std::uint64_t>(w, 8) * 4 * std::max<std::uint64_t>(h, 8) + 7) / 8;
    // A 5 x 5 ETC1 level gives (5 * 4 * 5 + 7) / 8 = 13 bytes.
    case kTexFormatETC1_RGB:
    case kTexFormatEAC_R11:
    case kTexFormatEAC_R11_SIGNED:
    case kTexFormatETC2_RGB8:
    case kTexFormatETC2_RGB8_A1:
        // Half a byte per pixel of the raised size, not whole blocks.
        return (std::max<std::uint64_t>(w, 4) * 4 * std::max<std::uint64_t>(h, 4) + 7) / 8;
    case kTexFormatEAC_RG11:
    case kTexFormatEAC_RG11_SIGNED:
    case kTexFormatETC2_RGBA8:
        return std::max<std::uint64_t>(w, 4) * std::max<std::uint64_t>(h, 4);
    case kTexFormatRG16:
        return w * h * 2;
    default:
        break;
    }
    if (const std::uint64_t side = AstcBlockSide(format))
        return BlockCount(w, h, side) * 16;
    return h * GetBytesFromWidthAndFormat(width, format);
}

std::uint64_t GetMipLevelOffset(int width, int height, TextureFormat format, int level)
{
    // MipSide raises a side to at least 1, so an empty image has to be caught before the loop.
    if (width <= 0 || height <= 0 || level <= 0)
        return 0;
    std::uint64_t offset = 0;
    for (int i = 0; i < level; ++i)
        offset += GetMipLevelSize(MipSide(width, i), MipSide(height, i), format);
    return offset;
}

std::uint64_t GetCompleteImageSize(int width, int height, TextureFormat format)
{
    // The offset of the level after the last is the sum of them all: 4 x 2 RGBA32 has 3 levels, 32
    // + 8 + 4 = 44 bytes.
    return GetMipLevelOffset(width, height, format, CalculateMipMapCount(width, height, 1));
}

int CalculateMipMapCount(int width, int height, int depth)
{
    // A largest side of 256 has bit width 9, hence 9 levels; a negative side turns into a large
    // unsigned number and gives 32.
    const std::uint32_t largest =
        std::max({std::uint32_t(width), std::uint32_t(height), std::uint32_t(depth)});
    return int(std::bit_width(largest));
}
