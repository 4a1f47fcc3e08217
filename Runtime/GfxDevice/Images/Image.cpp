/*
 * Manages uncompressed pixel images and copies padded block-compressed data. An Image owns its
 * buffer, while an ImageReference only describes pixels held elsewhere, and the free functions
 * work on either. Work on pixels goes through a conversion to PixelBuffer and on to the blit
 * functions, and images without data are skipped before that. Buffers come from one allocation
 * helper and are released by Free; Adopt then records the new buffer along with its size and
 * format, so the two are used in that order.
 */
#include "Runtime/GfxDevice/Images/Image.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/GfxDevice/image/BlitPixels.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// Row bytes of a packed image, or -1 when the size or format gives no data
// (row bytes are stored in 32 bits).
std::int64_t GetPackedRowBytes(int width, int height, TextureFormat format)
{
    if (width <= 0 || height <= 0 || !IsImageFormat(format))
        return -1;
    const std::int64_t rowBytes = std::int64_t(width) * GetImageBytesPerPixel(format);
    return rowBytes <= std::numeric_limits<std::int32_t>::max() ? rowBytes : -1;
}

std::uint8_t* AllocateImageBuffer(int height, std::int64_t rowBytes)
{
    // The product is formed in size_t, as height times row bytes can exceed 32 bits. The buffer
    // must be released with the same kMemNewDelete label, as Free does.
    const std::size_t bytes = std::size_t(height) * std::size_t(rowBytes) + GetImageBufferPadding();
    return static_cast<std::uint8_t*>(
        MemoryAllocateWithOptions(bytes, 16, kMemNewDelete, kAllocateOptionNone, "", __LINE__));
}

PixelBuffer ToPixelBuffer(const ImageReference& image)
{
    // An image without data yields a buffer that was never initialised with a size or pointer.
    PixelBuffer buffer;
    if (image.HasData())
        buffer.Init(std::uint64_t(image.GetWidth()), std::uint64_t(image.GetHeight()),
                    image.GetRowBytes(), TextureFormatToPixelLayout(image.GetFormat()),
                    image.GetImageData());
    return buffer;
}
} // namespace

bool IsImageFormat(TextureFormat format)
{
    // The range tests depend on the order of the format enum: a format added between the end
    // points is accepted as an image format without any change here.
    return (format >= kTexFormatAlpha8 && format <= kTexFormatBGR24) ||
           (format >= kTexFormatRGBA4444 && format <= kTexFormatRG16) ||
           format == kTexFormatRGBFloat || format == kTexFormatABGR32;
}

int GetImageBytesPerPixel(TextureFormat format)
{
    return format == kTexFormatABGR32 ? 4 : GetBytesPerPixel(format);
}

PixelLayout TextureFormatToPixelLayout(TextureFormat format)
{
    // A format without a case maps to kPixelLayoutNone, so a format newly accepted by
    // IsImageFormat needs its own case here to be blitted.
    switch (format)
    {
    case kTexFormatAlpha8:
        return kPixelLayoutAlpha8;
    case kTexFormatARGB4444:
        return kPixelLayoutARGB4444;
    case kTexFormatRGB24:
        return kPixelLayoutRGB24;
    case kTexFormatRGBA32:
        return kPixelLayoutRGBA32;
    case kTexFormatARGB32:
        return kPixelLayoutARGB32;
    case kTexFormatARGBFloat:
        return kPixelLayoutARGBFloat;
    case kTexFormatRGB565:
        return kPixelLayoutRGB565;
    case kTexFormatBGR24:
        return kPixelLayoutBGR24;
    case kTexFormatRGBA4444:
        return kPixelLayoutRGBA4444;
    case kTexFormatBGRA32:
        return kPixelLayoutBGRA32;
    case kTexFormatRHalf:
        return kPixelLayoutRHalf;
    case kTexFormatRGHalf:
        return kPixelLayoutRGHalf;
    case kTexFormatRGBAHalf:
        return kPixelLayoutRGBAHalf;
    case kTexFormatRFloat:
        return kPixelLayoutRFloat;
    case kTexFormatRGFloat:
        return kPixelLayoutRGFloat;
    case kTexFormatRGBAFloat:
        return kPixelLayoutRGBAFloat;
    case kTexFormatRG16:
        return kPixelLayoutRG16;
    case kTexFormatRGBFloat:
        return kPixelLayoutRGBFloat;
    case kTexFormatABGR32:
        return kPixelLayoutABGR32;
    default:
        return kPixelLayoutNone;
    }
}

ImageReference::ImageReference(int width, int height, int rowBytes, TextureFormat format,
                               void* data)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
{
    // Size, format and row bytes are kept even when the data pointer is refused, so callers can
    // still ask what was requested. The row bytes are taken as given and not checked against the
    // width.
    if (data != nullptr && width > 0 && height > 0 && IsImageFormat(format))
        m_Data = static_cast<std::uint8_t*>(data);
}

Image::Image(int width, int height, TextureFormat format)
{
    // Records size and format first, so an image whose size or format is not valid still reports
    // them, with no buffer behind it.
    Adopt(nullptr, width, height, format);
    const std::int64_t rowBytes = GetPackedRowBytes(width, height, format);
    if (rowBytes >= 0)
        m_Data = AllocateImageBuffer(height, rowBytes);
}

Image::~Image()
{
    Free();
}

void Image::Free()
{
    if (m_Data != nullptr)
        MemoryFree(m_Data, kMemNewDelete);
    // Size and format stay as they were; clearing the pointer keeps a second Free from releasing
    // the buffer twice.
    m_Data = nullptr;
}

// Takes ownership of the buffer without releasing the old one, because Reformat may pass in the
// very buffer the image already holds. A caller replacing a buffer must call Free first.
void Image::Adopt(std::uint8_t* buffer, int width, int height, TextureFormat format)
{
    const std::int64_t rowBytes = GetPackedRowBytes(width, height, format);
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = std::int32_t(rowBytes >= 0 ? rowBytes : 0);
    m_Data = buffer;
}

// Changes size and format but does not convert the pixels; a kept buffer holds its old bytes under
// the new description.
void Image::Reformat(int width, int height, TextureFormat format, bool exactSize)
{
    const std::int64_t rowBytes = GetPackedRowBytes(width, height, format);
    if (rowBytes < 0)
    {
        Free();
        Adopt(nullptr, width, height, format);
        return;
    }
    // Sizes follow from the current description, not from what was allocated. Going from 64 x 64
    // RGBA32 (16388 bytes) to 32 x 32 (4100) keeps the buffer unless exactSize is set, but going
    // back to 64 x 64 then allocates, since the image now counts as 4100.
    const std::int64_t oldSize =
        std::int64_t(m_Height) * m_RowBytes + GetImageBytesPerPixel(m_Format);
    const std::int64_t newSize = std::int64_t(height) * rowBytes + GetImageBytesPerPixel(format);
    const bool keep = m_Data != nullptr && (exactSize ? oldSize == newSize : oldSize >= newSize);
    std::uint8_t* buffer = m_Data;
    if (!keep)
    {
        Free();
        buffer = AllocateImageBuffer(height, rowBytes);
    }
    Adopt(buffer, width, height, format);
}

void Image::CopyFrom(const ImageReference& source, bool exactSize)
{
    // Copying an image onto itself has nothing to do.
    if (&source == this)
        return;
    Reformat(source.GetWidth(), source.GetHeight(), source.GetFormat(), exactSize);
    BlitImage(*this, source, kBlitCopy);
}

void Image::ResampleFrom(const ImageReference& source, int width, int height, TextureFormat format,
                         int mode)
{
    const std::int64_t rowBytes = GetPackedRowBytes(width, height, format);
    // The target is built in a separate buffer, so the source pixels stay intact for the whole
    // blit. A size or format that is not valid gives no buffer, and the image ends up empty with
    // that size and format recorded.
    std::uint8_t* buffer = rowBytes >= 0 ? AllocateImageBuffer(height, rowBytes) : nullptr;
    if (buffer != nullptr)
        BlitImage(ImageReference(width, height, int(rowBytes), format, buffer), source, mode);
    Free(); // the source may be this image: it is read before its buffer goes
    Adopt(buffer, width, height, format);
}

void Image::Resample(int width, int height, TextureFormat format, int mode)
{
    // With nothing to change, the mode is ignored and the pixels stay untouched.
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    ResampleFrom(*this, width, height, format, mode);
}

void BlitImage(const ImageReference& destination, const ImageReference& source, int mode)
{
    if (!destination.HasData() || !source.HasData())
        return;
    BlitPixels(ToPixelBuffer(destination), ToPixelBuffer(source), BlitMode(mode));
}

void BlitImageAt(const ImageReference& destination, int x, int y, const ImageReference& source)
{
    if (!destination.HasData() || !source.HasData())
        return;
    BlitPixelsAt(ToPixelBuffer(destination), x, y, ToPixelBuffer(source));
}

void ClearImage(const ImageReference& image, const ColorRGBA32& color, int flags)
{
    if (image.HasData())
        ClearPixels(ToPixelBuffer(image), color, flags);
}

void FlipImageVertically(const ImageReference& image)
{
    if (image.HasData())
        FlipPixelsVertically(ToPixelBuffer(image));
}

// Returns a view into the same pixels, not a copy: writes through it change the image, and it is
// valid only while that buffer lives.
ImageReference GetSubImage(const ImageReference& image, int x, int y, int width, int height)
{
    if (!image.HasData())
        return ImageReference(0, 0, 0, image.GetFormat(), nullptr);
    // 64-bit sums: a requested size near INT_MAX must not wrap.
    const std::int64_t x0 = x < 0 ? 0 : std::min(x, image.GetWidth());
    const std::int64_t y0 = y < 0 ? 0 : std::min(y, image.GetHeight());
    // The size is cut at the far edge: x 95 with width 10 in an image 100 wide leaves 5. A
    // negative x moves the start to 0 without shortening the width, so x -3 with width 10 gives
    // columns 0 to 9.
    std::int64_t w = std::min<std::int64_t>(x0 + width, image.GetWidth()) - x0;
    std::int64_t h = std::min<std::int64_t>(y0 + height, image.GetHeight()) - y0;
    // A negative size counts as 0, and ImageReference then refuses the data pointer, so the result
    // is empty.
    if (w < 1)
        w = 0;
    if (h < 1)
        h = 0;
    std::uint8_t* data = image.GetRowPtr(int(y0)) + x0 * GetImageBytesPerPixel(image.GetFormat());
    // The row bytes stay those of the whole image, so stepping a row in the view skips the pixels
    // outside it.
    return ImageReference(int(w), int(h), image.GetRowBytes(), image.GetFormat(), data);
}

// Repeats the last used column to the right and the last used row downwards, so that filtering at
// the border of the used area picks up matching colours.
void PadImageEdges(const ImageReference& image, int usedWidth, int usedHeight)
{
    if (!image.HasData())
        return;
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    ORVIX_CHECK_VOID(usedWidth >= 1 && usedWidth <= width && usedHeight >= 1 &&
                         usedHeight <= height,
                     "Used size %d x %d does not fit the image of %d x %d", usedWidth, usedHeight,
                     width, height);
    const std::size_t bytes = std::size_t(GetImageBytesPerPixel(image.GetFormat()));
    for (int y = 0; y < usedHeight; ++y)
    {
        std::uint8_t* row = image.GetRowPtr(y);
        // The check above guarantees at least one used column, so this does not point before the
        // row.
        const std::uint8_t* last = row + std::size_t(usedWidth - 1) * bytes;
        for (int x = usedWidth; x < width; ++x)
            std::memcpy(row + std::size_t(x) * bytes, last, bytes);
    }
    // The rows below take the used part of the last used row and then its corner pixel, which
    // gives the same result as that row after its own padding.
    const std::uint8_t* lastRow = image.GetRowPtr(usedHeight - 1);
    const std::uint8_t* corner = lastRow + std::size_t(usedWidth - 1) * bytes;
    for (int y = usedHeight; y < height; ++y)
    {
        std::uint8_t* row = image.GetRowPtr(y);
        std::memcpy(row, lastRow, std::size_t(usedWidth) * bytes);
        for (int x = usedWidth; x < width; ++x)
            std::memcpy(row + std::size_t(x) * bytes, corner, bytes);
    }
}

// Any format not listed counts as 16 bytes per block, so this is only meaningful for
// block-compressed formats.
int GetPaddedCopyBlockBytes(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatETC1_RGB:
    case kTexFormatATC_RGB:
    case kTexFormatEAC_R11:
    case kTexFormatEAC_R11_SIGNED:
    case kTexFormatETC2_RGB8:
    case kTexFormatETC2_RGB8_A1: return 8;
    default: return 16;
    }
}

void CopyCompressedImagePadded(TextureFormat format, const void* source, int sourceWidth,
                               int sourceHeight, void* destination, int destinationWidth,
                               int destinationHeight, bool zeroFill)
{
    if (source == nullptr || destination == nullptr || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    // Besides keeping the copy in bounds, this keeps the unsigned pitch difference and the row
    // difference below from going negative.
    ORVIX_CHECK_VOID(sourceWidth <= destinationWidth && sourceHeight <= destinationHeight,
                     "Compressed image of %d x %d does not fit %d x %d", sourceWidth, sourceHeight,
                     destinationWidth, destinationHeight);
    const std::size_t blockBytes = std::size_t(GetPaddedCopyBlockBytes(format));
    // Sizes round up to whole blocks of 4 x 4 pixels. A 10 x 10 DXT1 image has 3 blocks per row,
    // or 24 bytes, and 3 block rows; a 16 x 16 destination has 32 bytes per row and 4 rows.
    const std::size_t sourcePitch = blockBytes * std::size_t((sourceWidth + 3) / 4);
    const std::size_t destinationPitch = blockBytes * std::size_t((destinationWidth + 3) / 4);
    const int sourceRows = (sourceHeight + 3) / 4;
    const int destinationRows = (destinationHeight + 3) / 4;
    const std::uint8_t* from = static_cast<const std::uint8_t*>(source);
    std::uint8_t* to = static_cast<std::uint8_t*>(destination);
    for (int row = 0; row < sourceRows; ++row)
    {
        std::uint8_t* out = to + std::size_t(row) * destinationPitch;
        std::memcpy(out, from + std::size_t(row) * sourcePitch, sourcePitch);
        // Clears the blocks to the right of the source, 8 bytes per row in that example. Without
        // zeroFill the extra blocks keep what they held.
        if (zeroFill)
            std::memset(out + sourcePitch, 0, destinationPitch - sourcePitch);
    }
    // Clears the block rows below the source, one row of 32 bytes in the same example.
    if (zeroFill)
        std::memset(to + std::size_t(sourceRows) * destinationPitch, 0,
                    std::size_t(destinationRows - sourceRows) * destinationPitch);
}
