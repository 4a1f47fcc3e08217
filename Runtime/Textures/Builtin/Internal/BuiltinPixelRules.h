// The pixel rules and generator behind the built-in textures; the library's
// own files and its tests include it.
#pragma once

#include <cstdint>

// xorshift128 over four words; the random-rotation texture's only user.
struct BuiltinRandomGenerator
{
    std::uint32_t x, y, z, w;

    // x = seed, each next word 1812433253 x previous + 1 (mod 2^32).
    void Seed(std::uint32_t seed);
    // One step; returns the new w.
    std::uint32_t Next();
};
// The process-wide generator, seeded with 0 at start-up.
BuiltinRandomGenerator& GetBuiltinRandomGenerator();

// Pixel rules (x, y, width, height) as BuiltinPixelRule takes them.
std::uint32_t RandomRotationPixel(int x, int y, int width, int height);
std::uint32_t GrayscaleRampPixel(int x, int y, int width, int height);
std::uint32_t HaloPixel(int x, int y, int width, int height);
// Round and soft-edged: the default cookie of spot lights.
std::uint32_t SoftSpotCookiePixel(int x, int y, int width, int height);
std::uint32_t AttenuationPixel16(int x, int y, int width, int height);
std::uint32_t AttenuationPixel8(int x, int y, int width, int height);
std::uint32_t NHxRoughnessPixel16(int x, int y, int width, int height);
std::uint32_t NHxRoughnessPixel8(int x, int y, int width, int height);

// The dither masks: 16 slices of 4 x 4 bytes, slice s at bytes 16 s.
constexpr int kDitherMaskBytes = 256;
void BuildDitherMasks(std::uint8_t (&masks)[kDitherMaskBytes]);
