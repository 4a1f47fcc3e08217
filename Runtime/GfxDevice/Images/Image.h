// Images described by a texture format: the non-owning ImageReference, the
// owning Image, and the whole-image operations the texture classes run on
// the CPU (blit, placed blit, clear, flip, sub-rectangles, edge padding).
// Formats map onto the blitter's pixel layouts; the pixels move there.
// Plain functions over caller-owned memory; any thread, no locks.
#pragma once

#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"
#include "Runtime/GfxDevice/image/PixelLayout.h"

#include <cstdint>

struct ColorRGBA32;

// Image-only format: bytes A, B, G, R. Never a texture format.
constexpr TextureFormat kTexFormatABGR32 = 1000;

// Alpha8 .. BGR24, RGBA4444 .. RG16, RGBFloat and ABGR32.
bool IsImageFormat(TextureFormat format);
// GetBytesPerPixel, plus 4 for ABGR32.
int GetImageBytesPerPixel(TextureFormat format);
// kPixelLayoutNone for anything that is not an image format.
PixelLayout TextureFormatToPixelLayout(TextureFormat format);

// A view of pixels owned elsewhere. It has data only when the pointer is not
// null, both sides are above 0 and the format is an image format; without
// data every operation on it does nothing.
class ImageReference
{
public:
    ImageReference() = default;
    ImageReference(int width, int height, int rowBytes, TextureFormat format, void* data);

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    std::uint8_t* GetImageData() const { return m_Data; }
    bool HasData() const { return m_Data != nullptr; }
    std::uint8_t* GetRowPtr(int y) const { return m_Data + std::int64_t(y) * m_RowBytes; }

protected:
    TextureFormat m_Format = kTexFormatNone;
    std::int32_t m_Width = 0;
    std::int32_t m_Height = 0;
    std::int32_t m_RowBytes = 0;
    std::uint8_t* m_Data = nullptr;
};

// An ImageReference that owns its packed rows (row bytes = width x bytes per
// pixel) plus GetImageBufferPadding bytes, 16-aligned, label NewDelete. A size
// or format that is not valid gives an image without data.
class Image : public ImageReference
{
public:
    Image() = default;
    Image(int width, int height, TextureFormat format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // New size and format; pixels are not kept. The buffer stays when it is
    // large enough (exactly as large with exactSize).
    void Reformat(int width, int height, TextureFormat format, bool exactSize);
    // Reformats to the source and copies its pixels; nothing for itself.
    void CopyFrom(const ImageReference& source, bool exactSize);
    // Blits the source (which may be this image) into a new buffer of the
    // given size and format, then adopts that buffer.
    void ResampleFrom(const ImageReference& source, int width, int height, TextureFormat format,
                      int mode);
    void Resample(int width, int height, TextureFormat format, int mode);

private:
    void Free();
    void Adopt(std::uint8_t* buffer, int width, int height, TextureFormat format);
};

// Modes 0 (copy or convert the top-left overlap), 1 (nearest scaling) and 2
// (bilinear scaling) of the blitter.
void BlitImage(const ImageReference& destination, const ImageReference& source, int mode);
// The source's top-left pixel lands at (x, y); clipped to the destination.
void BlitImageAt(const ImageReference& destination, int x, int y, const ImageReference& source);
// Flags: bit 0 colour, bit 1 alpha.
void ClearImage(const ImageReference& image, const ColorRGBA32& color, int flags);
void FlipImageVertically(const ImageReference& image);

// The part of (x, y, width, height) inside the image; a negative x or y is
// raised to 0 without shortening the requested size.
ImageReference GetSubImage(const ImageReference& image, int x, int y, int width, int height);

// Fills the columns right of usedWidth and the rows below usedHeight with
// copies of the last used column and row.
void PadImageEdges(const ImageReference& image, int usedWidth, int usedHeight);
// Bytes of one 4 x 4 block as CopyCompressedImagePadded counts them: 8 for
// DXT1, ETC1, ATC RGB, EAC R11 and the two ETC2 RGB formats, 16 otherwise.
int GetPaddedCopyBlockBytes(TextureFormat format);
// Copies block rows of compressed data into a larger block grid; with
// zeroFill the rest of the destination becomes 0. A source larger than the
// destination is refused.
void CopyCompressedImagePadded(TextureFormat format, const void* source, int sourceWidth,
                               int sourceHeight, void* destination, int destinationWidth,
                               int destinationHeight, bool zeroFill);
