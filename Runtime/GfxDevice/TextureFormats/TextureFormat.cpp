/*
 * Answers questions about texture formats from a byte table and from ranges of enumeration values.
 * Nearly all the predicates test runs of neighbouring values, so the numbering of the enumeration
 * is part of their logic: a format inserted or renumbered inside a run changes several answers at
 * once. The size functions build on the same predicates.
 */
#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

namespace
{
// Indexed by format value. Block-compressed formats have no per-pixel size.
constexpr std::uint8_t kBytesPerPixel[kTexFormatCount] = {
    0,  1, 2, 3,  4, 4, 16, 2, 3, 2, // 0-9
    0,  0, 0, 2,  4, 2, 4,  8, 4, 8, // 10-19
    16, 2, 0, 12,                    // 20-23
    0,  0, 0, 0,  0, 0,              // 24-29
    0,  0, 0, 0,  0, 0, 0,           // 30-36
    0,  0, 0, 0,                     // 37-40
    0,  0, 0, 0,  0, 0, 0,           // 41-47
    0,  0, 0, 0,  0, 0,              // 48-53
    0,  0, 0, 0,  0, 0,              // 54-59
    0,  0,                           // 60-61
};

// Both ends are included.
constexpr bool InRange(TextureFormat format, TextureFormat first, TextureFormat last)
{
    return format >= first && format <= last;
}

// The 4x4 block formats whose sides are aligned to whole blocks.
constexpr bool IsFourByFourBlockFormat(TextureFormat format)
{
    // The second range is 34-36 and starts after the PVRTC values 30-33; the third is 41-47 and
    // ends before ASTC at 48.
    return InRange(format, kTexFormatDXT1, kTexFormatDXT5) ||
           InRange(format, kTexFormatETC1_RGB, kTexFormatATC_RGBA) ||
           InRange(format, kTexFormatEAC_R11, kTexFormatETC2_RGBA8);
}
} // namespace

int GetBytesPerPixel(TextureFormat format)
{
    // The format is signed, so negative values have to be refused before the table is indexed.
    if (format < 0 || format >= kTexFormatCount)
        return 0;
    return kBytesPerPixel[format];
}

bool IsValidTextureFormat(TextureFormat format)
{
    // The unnamed values 22, 60 and 61 pass, while 23 (RGBFloat) lies between the ranges and
    // fails.
    return InRange(format, kTexFormatAlpha8, 22) ||
           InRange(format, kTexFormatPVRTC_RGB_2BPP, kTexFormatATC_RGBA) ||
           InRange(format, kTexFormatEAC_R11, 61);
}

bool IsCompressedTextureFormat(TextureFormat format)
{
    return InRange(format, kTexFormatDXT1, kTexFormatDXT5) ||
           InRange(format, kTexFormatPVRTC_RGB_2BPP, kTexFormatATC_RGBA) ||
           InRange(format, kTexFormatEAC_R11, kTexFormatASTC_RGBA_12x12);
}

bool HasAlphaTextureFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatARGB4444:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatARGBFloat:
    case kTexFormatAlpha16:
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatRGBA4444:
    case kTexFormatBGRA32:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat:
    case kTexFormatPVRTC_RGBA_2BPP:
    case kTexFormatPVRTC_RGBA_4BPP:
    case kTexFormatATC_RGBA:
    case kTexFormatETC2_RGB8_A1:
    case kTexFormatETC2_RGBA8:
        return true;
    default:
        // Of the ASTC values, 54-59 carry alpha and 48-53 do not.
        return InRange(format, kTexFormatASTC_RGBA_4x4, kTexFormatASTC_RGBA_12x12);
    }
}

bool IsFloatTextureFormat(TextureFormat format)
{
    return format == kTexFormatARGBFloat || format == kTexFormatRFloat ||
           format == kTexFormatRGFloat || format == kTexFormatRGBAFloat ||
           format == kTexFormatRGBFloat;
}

int GetTextureSizeAlignment(TextureFormat format)
{
    return IsFourByFourBlockFormat(format) ? 4 : 1;
}

int GetMinimumCompressedSize(TextureFormat format)
{
    // These minimums equal the widths to which GetMipLevelSize raises PVRTC levels: 16 at 2 bits
    // per pixel, 8 at 4.
    if (format == kTexFormatPVRTC_RGB_2BPP || format == kTexFormatPVRTC_RGBA_2BPP)
        return 16;
    if (format == kTexFormatPVRTC_RGB_4BPP || format == kTexFormatPVRTC_RGBA_4BPP)
        return 8;
    return IsFourByFourBlockFormat(format) ? 4 : 1;
}

int GetTextureDataPadding(TextureFormat format)
{
    // RGBA32 gets 4 spare bytes, RGB24 gets 3 and DXT1 none.
    return IsCompressedTextureFormat(format) ? 0 : GetBytesPerPixel(format);
}
