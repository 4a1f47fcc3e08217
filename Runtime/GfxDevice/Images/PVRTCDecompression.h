// CPU decoding of PVRTC (version 1, 2 and 4 bits per pixel) into RGBA32, for
// reading pixels of compressed textures and for devices without PVRTC
// support. Stateless; any thread.
#pragma once

#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

#include <cstdint>

struct ColorRGBA32;

// Decodes one level of a PVRTC format (30-33) into width x height pixels,
// rows rowLength pixels apart. The source holds max(width / block width, 2)
// x max(height / 4, 2) blocks of 8 bytes in twiddled order (block width 4 at
// 4 bpp, 8 at 2 bpp), GetMipLevelSize bytes. Sides must be powers of two: the
// block neighbourhood wraps around the block grid, and any other size would
// address blocks past the level's data, so it is refused with an error.
// Gives 1 on success; 0 (nothing written) for other formats and refused sizes.
int DecompressPVRTC(TextureFormat format, int width, int height, const void* source, int rowLength,
                    ColorRGBA32* destination);

// The two halves of a block's twiddled index in a grid of blocksX x blocksY
// blocks (both powers of two): the bits of x and y interleave (y at even
// positions) up to the smaller side, the larger side's high bits above them.
// The block index is their sum.
std::uint32_t TwiddleBlockIndexX(std::uint32_t blocksX, std::uint32_t blocksY, std::uint32_t x);
std::uint32_t TwiddleBlockIndexY(std::uint32_t blocksX, std::uint32_t blocksY, std::uint32_t y);
