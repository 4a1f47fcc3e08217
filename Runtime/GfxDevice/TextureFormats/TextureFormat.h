// The texture format enumeration and the pure per-format rules: bytes per
// pixel, which formats are valid, block-compressed, carry alpha or are float,
// size alignment and padding. Stateless; any thread.
#pragma once

#include <cstdint>

// A format is a plain signed 32-bit value: serialized files store it as one,
// and values without a name (22, 60, 61) must pass through unchanged.
typedef std::int32_t TextureFormat;

enum : TextureFormat
{
    kTexFormatNone = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatAlpha16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatRG16 = 21,
    kTexFormatRGBFloat = 23, // images only; not a valid texture format
    kTexFormatPVRTC_RGB_2BPP = 30,
    kTexFormatPVRTC_RGBA_2BPP = 31,
    kTexFormatPVRTC_RGB_4BPP = 32,
    kTexFormatPVRTC_RGBA_4BPP = 33,
    kTexFormatETC1_RGB = 34,
    kTexFormatATC_RGB = 35,
    kTexFormatATC_RGBA = 36,
    kTexFormatEAC_R11 = 41,
    kTexFormatEAC_R11_SIGNED = 42,
    kTexFormatEAC_RG11 = 43,
    kTexFormatEAC_RG11_SIGNED = 44,
    kTexFormatETC2_RGB8 = 45,
    kTexFormatETC2_RGB8_A1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_5x5 = 49,
    kTexFormatASTC_RGB_6x6 = 50,
    kTexFormatASTC_RGB_8x8 = 51,
    kTexFormatASTC_RGB_10x10 = 52,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_5x5 = 55,
    kTexFormatASTC_RGBA_6x6 = 56,
    kTexFormatASTC_RGBA_8x8 = 57,
    kTexFormatASTC_RGBA_10x10 = 58,
    kTexFormatASTC_RGBA_12x12 = 59,

    kTexFormatCount = 62, // entries of the bytes-per-pixel table
};

// Table value for 0-61: 0 for block-compressed and unnamed formats. Values
// outside the table give 0.
int GetBytesPerPixel(TextureFormat format);

// True for 1-22, 30-36 and 41-61.
bool IsValidTextureFormat(TextureFormat format);
// S3TC, PVRTC, ETC1, ATC, EAC, ETC2 and ASTC.
bool IsCompressedTextureFormat(TextureFormat format);
bool HasAlphaTextureFormat(TextureFormat format);
// 32-bit float channels only; the half formats answer false.
bool IsFloatTextureFormat(TextureFormat format);

// Texture sides are rounded up to a multiple of this: 4 for the 4x4 block
// formats (DXT, ETC, ATC, EAC), 1 for everything else, PVRTC and ASTC included.
int GetTextureSizeAlignment(TextureFormat format);
// Smallest side a decompressed level is given; devices skip smaller levels.
int GetMinimumCompressedSize(TextureFormat format);
// Bytes a texture data block is allocated beyond its content: one pixel for
// uncompressed formats, none for compressed ones.
int GetTextureDataPadding(TextureFormat format);
// Bytes an owned image buffer is allocated beyond rows x row bytes.
constexpr int GetImageBufferPadding()
{
    return 16;
}
