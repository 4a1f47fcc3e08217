// What the blitter's files share: scaling geometry, the scaled integer blit,
// the float/half blit and the error report of the pixel code.
#pragma once

#include "Runtime/GfxDevice/image/BlitPixels.h"

#include <cstdint>

// 16.16 fixed-point walk of one axis: destination pixel i samples source
// position start + i x step.
struct ScaleAxis
{
    std::uint64_t m_Start;
    std::uint64_t m_Step;
};

// Nearest: step = s / d, starting half a step in.
ScaleAxis GetNearestAxis(std::uint64_t sourceSize, std::uint64_t destinationSize);
// Bilinear: shrinking lines up pixel centres; otherwise the first and last
// pixels line up with the source's first and last.
ScaleAxis GetBilinearAxis(std::uint64_t sourceSize, std::uint64_t destinationSize);

// Integer layouts with different sizes, nearest or bilinear.
void BlitScaledIntegerPixels(const PixelBuffer& destination, const PixelBuffer& source,
                             BlitMode mode);

// Either layout float or half.
void BlitFloatPixels(const PixelBuffer& destination, const PixelBuffer& source, bool isScaling);

// Errors of the pixel code are reported without a file name.
void ReportPixelError(const char* message);

extern const char* const kBilinearFloatDifferentFormatsMessage;
extern const char* const kBilinearFloatRGBAOnlyMessage;
extern const char* const kClearFloatMessage;
