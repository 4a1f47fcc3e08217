// The colour formats of render targets and the format sets that decide depth
// rendering and filtering of half and float targets. Stateless; any thread.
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
};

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
