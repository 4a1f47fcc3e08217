// A pixel buffer that owns its pixels: the blitter's temporary for two-step
// conversions and float scaling. Lives for one call.
#pragma once

#include "Runtime/GfxDevice/image/PixelBuffer.h"

#include <memory>

// Packed rows (row bytes = width x bytes per pixel) plus one spare pixel after
// the last row; not initialised. The pixels come from the global array
// allocation (label NewDelete).
class OwnedPixelBuffer : public PixelBuffer
{
public:
    OwnedPixelBuffer(std::uint64_t width, std::uint64_t height, PixelLayout layout)
    {
        const std::uint64_t bytesPerPixel = GetPixelLayoutInfo(layout).GetBytesPerPixel();
        m_Storage =
            std::make_unique_for_overwrite<std::uint8_t[]>(bytesPerPixel * (width * height + 1));
        Init(width, height, std::int64_t(width * bytesPerPixel), layout, m_Storage.get());
    }
    OwnedPixelBuffer(const OwnedPixelBuffer&) = delete;
    OwnedPixelBuffer& operator=(const OwnedPixelBuffer&) = delete;

private:
    std::unique_ptr<std::uint8_t[]> m_Storage;
};
