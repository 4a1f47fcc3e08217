// Texture records of the device (kept in the device-wide native texture map
// under their texture IDs), their pool, and the format tables of textures,
// render surfaces and read-back.
#pragma once

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

#include <cstdint>
#include <memory>

// One texture ID's framework texture and sampler settings. The texture is
// held through one heap-held strong reference so that a record stays 16
// bytes and 255 of them fill a page.
struct MetalTextureRecord
{
    mtl::Texture* Texture() const { return retained != nullptr ? retained->get() : nullptr; }
    const std::shared_ptr<mtl::Texture>& Shared() const;
    // Replaces the texture (null releases it).
    void SetTexture(std::shared_ptr<mtl::Texture> texture);

    std::shared_ptr<mtl::Texture>* retained = nullptr;
    // With the four bytes after it, the sampler-cache key.
    std::uint32_t zero = 0;
    // 0 point, 1 bilinear, 2 trilinear.
    std::uint8_t filter = 0;
    // 0 repeat, 1 clamp.
    std::uint8_t wrap = 0;
    std::uint8_t anisotropy = 0;
    // Bit 0: the texture has mip maps (as last given by SetTextureParams).
    std::uint8_t flags = 0;
};
static_assert(sizeof(MetalTextureRecord) == 16, "255 records fill a 4 KiB page");

// Records come from 4 KiB pages of 255; pages are released only when the
// pool is destroyed (at shutdown, through the start-up registrar).
namespace MetalTextureRecordPool
{
// A record with settings 0 and no texture; null when no page can be had.
MetalTextureRecord* Allocate();
// Releases the record's texture and returns it to its page.
void Release(MetalTextureRecord* record);
void Create();
void Destroy();
// Pages held (tests).
int PageCount();
} // namespace MetalTextureRecordPool

// The record registered for a texture ID, null when none.
MetalTextureRecord* FindMetalTextureRecord(std::int32_t texture);

// Pixel format of a texture format (sRGB for colour space 1), and the format
// its data is converted to before upload (the format itself when none).
mtl::PixelFormat TextureFormatToMetalPixelFormat(TextureFormat format, int colorSpace);
TextureFormat MetalUploadFormat(TextureFormat format);
// Levels made and uploaded: the smallest mips below a compressed format's
// minimum size are dropped.
int MetalUploadLevelCount(TextureFormat format, int dimension, int mipCount);
// Pixel format of a render-texture colour format (sRGB column with srgb).
mtl::PixelFormat RenderTextureFormatToMetalPixelFormat(int format, bool srgb);
// Depth texture format of a depth format (Invalid for none).
mtl::PixelFormat DepthFormatToMetalPixelFormat(int depthFormat);
// Texture format of pixels read from a texture of the pixel format, or
// kTexFormatNone when the device does not read that format back.
TextureFormat MetalReadbackFormat(mtl::PixelFormat format);
