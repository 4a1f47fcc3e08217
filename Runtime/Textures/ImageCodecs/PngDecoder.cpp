// libpng errors long-jump back into the function that set the jump buffer,
// so those functions keep no locals with destructors; the row array lives in
// a member and is freed on every path.
#include "Runtime/Textures/ImageCodecs/ImageDecoder.h"

#include "Runtime/Base/Memory/Memory.h"

#include <png.h>

#include <csetjmp>

namespace
{
constexpr double kScreenGamma = 2.0;
} // namespace

PngDecoder::~PngDecoder()
{
    Destroy();
}

// Shared by the destructor and the failure paths. The row array is still set only when an error
// jumped out of a decode; the pointers are cleared so that a repeated call does nothing.
void PngDecoder::Destroy()
{
    if (m_Rows != nullptr)
    {
        MemoryFree(m_Rows, kMemNewDelete);
        m_Rows = nullptr;
    }
    if (m_Png != nullptr)
        png_destroy_read_struct(&m_Png, m_Info != nullptr ? &m_Info : nullptr, nullptr);
    m_Png = nullptr;
    m_Info = nullptr;
}

// libpng has no notion of a partial read, so a short one is an error, unlike in the JPEG decoder.
// png_error does not return: it jumps to whichever of ReadHeader or DecodeRows set the buffer
// last.
void PngDecoder::ReadCallback(png_structp png, png_bytep destination, std::size_t count)
{
    PngDecoder* self = static_cast<PngDecoder*>(png_get_io_ptr(png));
    if (self->Read(destination, count) < count)
        png_error(png, "Read Error");
}

void PngDecoder::ReadHeader()
{
    m_Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (m_Png != nullptr)
        m_Info = png_create_info_struct(m_Png);
    if (m_Png == nullptr || m_Info == nullptr)
    {
        Destroy();
        Fail();
        return;
    }
    if (setjmp(png_jmpbuf(m_Png)))
    {
        Destroy();
        Fail();
        return;
    }
    // The decoder registers itself as the user pointer, so it must stay at the same address while
    // libpng reads; copying is deleted.
    png_set_read_fn(m_Png, this, ReadCallback);
    // Reads the chunks up to the image data and stops there, leaving the transforms to be chosen
    // in DecodeRows once the target format is known.
    png_read_info(m_Png, m_Info);
    m_Width = static_cast<std::int32_t>(png_get_image_width(m_Png, m_Info));
    m_Height = static_cast<std::int32_t>(png_get_image_height(m_Png, m_Info));
}

void PngDecoder::Decode(void* destination, int rowBytes, std::uint32_t flags, TextureFormat format)
{
    if (m_Error || m_Png == nullptr)
        return;
    if (!DecodeRows(destination, rowBytes, flags, format))
    {
        Destroy();
        Fail();
    }
}

bool PngDecoder::DecodeRows(void* destination, int rowBytes, std::uint32_t flags,
                            TextureFormat format)
{
    // Replaces the jump target left by ReadHeader, whose call has returned. Decode frees
    // everything after a false result.
    if (setjmp(png_jmpbuf(m_Png)))
        return false;

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(m_Png, m_Info, &width, &height, &bitDepth, &colorType, &interlace, nullptr,
                 nullptr);
    // Looks at the colour type alone; transparency held in a tRNS chunk is turned into alpha
    // further down.
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    switch (format)
    {
    case kTexFormatBGRA32:
        png_set_bgr(m_Png);
        if (!hasAlpha)
            png_set_filler(m_Png, 0xFF, PNG_FILLER_AFTER);
        break;
    // Alpha comes first in memory here: an opaque filler byte is put before the colour, or the
    // file's own alpha is moved from the end to the front.
    case kTexFormatARGB32:
        if (!hasAlpha)
            png_set_filler(m_Png, 0xFF, PNG_FILLER_BEFORE);
        png_set_swap_alpha(m_Png);
        break;
    case kTexFormatRGBA32:
        if (!hasAlpha)
            png_set_filler(m_Png, 0xFF, PNG_FILLER_AFTER);
        break;
    default:
        return false;
    }

    // From here each step removes one way a file can differ from 8-bit colour: 16-bit samples,
    // packed pixels, palettes, small grey depths, tRNS transparency and grey itself.
    png_set_strip_16(m_Png);
    png_set_packing(m_Png);
    // Applies to chunks read from here on, as png_read_info has already gone through the earlier
    // ones.
    if (!m_CheckCrc)
        png_set_crc_action(m_Png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(m_Png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(m_Png);
    if (png_get_valid(m_Png, m_Info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(m_Png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(m_Png);
    double fileGamma = 0.0;
    // libpng raises samples to 1 / (file gamma x screen gamma): a file gamma of 0.5 gives 1 and no
    // change, while 0.45455 gives about 1.1.
    if (png_get_gAMA(m_Png, m_Info, &fileGamma))
        png_set_gamma(m_Png, kScreenGamma, fileGamma);

    // Returns 7 for an interlaced file and 1 otherwise. It must precede png_read_update_info,
    // which fixes the transforms and the row size checked next.
    const int passes = png_set_interlace_handling(m_Png);
    png_read_update_info(m_Png, m_Info);
    // The caller's destination holds width x height pixels of 4 bytes.
    if (png_get_rowbytes(m_Png, m_Info) > static_cast<std::size_t>(width) * 4)
        return false;

    m_Rows = static_cast<std::uint8_t**>(MemoryAllocate(sizeof(std::uint8_t*) * height,
                                                        kMemNewDelete, alignof(std::uint8_t*),
                                                        __FILE__, __LINE__));
    std::uint8_t* base = static_cast<std::uint8_t*>(destination);
    for (png_uint_32 y = 0; y < height; ++y)
    {
        // With height 4 and bottom-up set, file row 0 is pointed at destination row 3.
        const png_uint_32 row = (flags & kDecodeBottomUp) != 0 ? height - 1 - y : y;
        m_Rows[y] = base + static_cast<std::ptrdiff_t>(row) * rowBytes;
    }
    // Each pass gets the same row pointers, because a later pass fills in pixels among those the
    // earlier ones left.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(m_Png, m_Rows, nullptr, height);
    MemoryFree(m_Rows, kMemNewDelete);
    m_Rows = nullptr;
    png_read_end(m_Png, nullptr);
    return true;
}
