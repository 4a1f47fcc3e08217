// Byte sizes of texture mip levels, mip chains and rows, and the mip count of
// a size. Every reader and writer of texture data sizes its blocks with these,
// so stored files depend on the exact values. Stateless; any thread.
//
// Sizes are computed and returned in 64 bits: a single 16384 x 16384
// RGBAFloat level is exactly 2^32 bytes, which 32-bit arithmetic wraps to 0.
// Texture data blocks record their sizes in signed 32-bit fields; a caller
// checks a size with DoesTextureDataSizeFit before it stores or allocates it.
#pragma once

#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

#include <cstdint>

// Largest byte count a texture data block can record.
constexpr std::uint64_t kMaxTextureDataSize = 0x7FFFFFFF;

constexpr bool DoesTextureDataSizeFit(std::uint64_t sizeBytes)
{
    return sizeBytes <= kMaxTextureDataSize;
}

// Negative sides count as 0 in every function below.

// Row bytes of an uncompressed format: width x bytes per pixel.
std::uint64_t GetBytesFromWidthAndFormat(int width, TextureFormat format);

// Bytes of one level. The ETC, EAC and PVRTC rules raise the size to a minimum
// but do not round it to whole blocks; stored data is laid out that way.
std::uint64_t GetMipLevelSize(int width, int height, TextureFormat format);

// Bytes before `level` in a chain whose level i is max(1, w >> i) x
// max(1, h >> i); 0 for a zero side or a level of 0 or less.
std::uint64_t GetMipLevelOffset(int width, int height, TextureFormat format, int level);

// Bytes of a full chain down to 1 x 1.
std::uint64_t GetCompleteImageSize(int width, int height, TextureFormat format);

// 1 + floor(log2(max(width, height, depth))), the sides taken as unsigned
// 32-bit numbers; 0 when all three are 0.
int CalculateMipMapCount(int width, int height, int depth);
