// The two lookup strips of the grading showcase, Data/Effects/Luts/*.png:
// 1024 x 32 (32 slices, slice = blue, column = red, row = green, steps of
// 1/31), each texel the transform of its colour clamped to 0..1 and rounded
// to 8 bits:
//   warm: (1.08 r, g, 0.9 b)      cold: (0.9 r, g, 1.1 b)
// The strips' test checks that the committed files are this output; with
// ORVIX_WRITE_GRADING_STRIPS set to a folder it writes them there first.
#pragma once

#include "tests/Scripts/Game/ImageEffects/Support/ReferenceImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace EffectTests
{
enum class GradingStripKind
{
    kWarm,
    kCold,
};

inline constexpr int kGradingStripWidth = 1024;
inline constexpr int kGradingStripHeight = 32;

// The transform of one colour, clamped.
Rgba GradingStripColour(GradingStripKind kind, float r, float g, float b);
// RGB24 bytes, row 0 (green 0) first.
std::vector<std::uint8_t> GradingStripPixels(GradingStripKind kind);
// The file name under Data/Effects/Luts/.
const char* GradingStripFileName(GradingStripKind kind);
// The strip as a PNG file; false with the reason.
bool WriteGradingStripPng(GradingStripKind kind, const std::string& path, std::string& error);
} // namespace EffectTests
