/*
 * Computes the grading strips and writes them as PNG files. GradingStripColour defines the
 * transform, GradingStripPixels runs it over the grid of colours and rounds to bytes, and
 * WriteGradingStripPng encodes those bytes in memory before it writes the file.
 */
#include "tests/Scripts/Game/ImageEffects/Support/GradingStrips.h"

#include "Runtime/Textures/ImageCodecs/ImageWriters.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace EffectTests
{
Rgba GradingStripColour(GradingStripKind kind, float r, float g, float b)
{
    const bool warm = kind == GradingStripKind::kWarm;
    return Rgba{std::clamp((warm ? 1.08f : 0.9f) * r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f),
                std::clamp((warm ? 0.9f : 1.1f) * b, 0.0f, 1.0f), 1.0f};
}

std::vector<std::uint8_t> GradingStripPixels(GradingStripKind kind)
{
    std::vector<std::uint8_t> pixels(
        static_cast<std::size_t>(kGradingStripWidth * kGradingStripHeight * 3));
    for (int y = 0; y < kGradingStripHeight; ++y)
        for (int x = 0; x < kGradingStripWidth; ++x)
        {
            // Both uses of x are whole-number operations. At x = 100, y = 31 the colour is red
            // 4/31, green 1, blue 3/31, which the warm strip stores as 36, 255, 22.
            const Rgba c = GradingStripColour(kind, (x % 32) / 31.0f, y / 31.0f, (x / 32) / 31.0f);
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * kGradingStripWidth + x) * 3)];
            // Alpha is left out. The clamp has already kept each channel within 0..1, so the
            // rounded value fits a byte.
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = static_cast<std::uint8_t>(std::lround(c[ch] * 255.0f));
        }
    return pixels;
}

const char* GradingStripFileName(GradingStripKind kind)
{
    return kind == GradingStripKind::kWarm ? "grading-warm.png" : "grading-cold.png";
}

bool WriteGradingStripPng(GradingStripKind kind, const std::string& path, std::string& error)
{
    const std::vector<std::uint8_t> pixels = GradingStripPixels(kind);
    std::string bytes;
    // The callback appends, so the encoder may hand over its output in several pieces.
    const bool encoded = WritePngImage(
        pixels.data(), kGradingStripWidth, kGradingStripHeight, kGradingStripWidth * 3,
        kTexFormatRGB24, &bytes,
        [](void* user, const void* data, std::size_t count)
        { static_cast<std::string*>(user)->append(static_cast<const char*>(data), count); });
    std::ofstream file(path, std::ios::binary);
    // A path that did not open makes the write fail too, so one message covers encoding, opening
    // and writing.
    if (!encoded || !file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
} // namespace EffectTests
