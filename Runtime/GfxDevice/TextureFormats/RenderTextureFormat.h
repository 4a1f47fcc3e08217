// The vocabulary of render targets: colour formats with their accounting
// sizes and the sets that decide depth rendering and filtering of half and
// float targets, depth-buffer formats, and the read/write (colour space)
// choice of temporary targets. Stateless; any thread.
#pragma once

#include <cstdint>

typedef std::int32_t RenderTextureFormat;

enum : RenderTextureFormat
{
    kRTFormatColor8888 = 0,
    kRTFormatDepth = 1,
    kRTFormatColorHalf4 = 2,
    kRTFormatShadowMap = 3,
    kRTFormatColor565 = 4,
    kRTFormatColor4444 = 5,
    kRTFormatColor1555 = 6,
    kRTFormatDefault = 7,
    kRTFormatColor1010102 = 8,
    kRTFormatDefaultHDR = 9,
    kRTFormatFormat10 = 10,
    kRTFormatColorFloat4 = 11,
    kRTFormatColorFloat2 = 12,
    kRTFormatColorHalf2 = 13,
    kRTFormatColorFloat1 = 14,
    kRTFormatColorHalf1 = 15,
    kRTFormatColor8 = 16,
    kRTFormatColorInt4 = 17,
    kRTFormatColorInt2 = 18,
    kRTFormatColorInt1 = 19,
    kRTFormatColorBGRA8 = 20,
    kRTFormatFormat21 = 21,
    kRTFormatCount = 22,
};

constexpr bool IsValidRTFormat(RenderTextureFormat format)
{
    return format >= 0 && format < kRTFormatCount;
}

// Depth and shadow-map targets.
constexpr bool IsDepthRTFormat(RenderTextureFormat format)
{
    return format == kRTFormatDepth || format == kRTFormatShadowMap;
}

// Filtered only when the device can filter half-float targets.
constexpr bool IsHalfOrDepthRTFormat(RenderTextureFormat format)
{
    return IsDepthRTFormat(format) || format == kRTFormatColorHalf4 ||
           format == kRTFormatColorHalf2 || format == kRTFormatColorHalf1;
}

// Filtered only when the device can filter float targets.
constexpr bool IsFloatRTFormat(RenderTextureFormat format)
{
    return format == kRTFormatColorFloat4 || format == kRTFormatColorFloat2 ||
           format == kRTFormatColorFloat1;
}

// Bytes per pixel in render-texture memory accounting (Default counts 4,
// DefaultHDR 8); 0 outside the enumeration.
constexpr int GetRTFormatBytesPerPixel(RenderTextureFormat format)
{
    constexpr std::int8_t kBytes[kRTFormatCount] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8,
                                                    16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4};
    return IsValidRTFormat(format) ? kBytes[format] : 0;
}

typedef std::int32_t DepthBufferFormat;

enum : DepthBufferFormat
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2,
    kDepthFormatCount = 3,
};

constexpr bool IsValidDepthFormat(DepthBufferFormat format)
{
    return format >= 0 && format < kDepthFormatCount;
}

// 0, 16 or 24; 0 outside the enumeration.
constexpr int GetDepthFormatBits(DepthBufferFormat format)
{
    return format == kDepthFormat16 ? 16 : format == kDepthFormat24 ? 24 : 0;
}

// 0, 2 or 4 bytes per pixel in accounting.
constexpr int GetDepthFormatBytesPerPixel(DepthBufferFormat format)
{
    return format == kDepthFormat16 ? 2 : format == kDepthFormat24 ? 4 : 0;
}

// The scripts' depth-bit request: 0 or less none, up to 16 Depth16, else Depth24.
constexpr DepthBufferFormat DepthFormatFromBits(int bits)
{
    return bits <= 0 ? kDepthFormatNone : bits <= 16 ? kDepthFormat16 : kDepthFormat24;
}

typedef std::int32_t RenderTextureReadWrite;

enum : RenderTextureReadWrite
{
    // Follows the player's colour space.
    kRTReadWriteDefault = 0,
    kRTReadWriteLinear = 1,
    kRTReadWriteSRGB = 2,
};
