// libjpeg errors long-jump back into the function that set the jump buffer,
// so those functions keep no locals with destructors.
#include "Runtime/Textures/ImageCodecs/ImageDecoder.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Textures/ImageCodecs/Internal/JpegErrors.h"

#include <cstring>
#include <new>

namespace
{
// The base must stay the first member: libjpeg keeps only a pointer to it, and FillInputBuffer
// casts that pointer back to the whole struct.
struct JpegSource
{
    jpeg_source_mgr base;
    ImageReadFunction read;
    void* user;
    // Refill buffer plus room for the end-of-image marker.
    JOCTET buffer[JpegDecoder::kRefillBytes + 2];
};

// Does nothing because ReadHeader has already filled the buffer by the time libjpeg calls it.
void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// Never suspends: it returns TRUE even at the end of the bytes, where each further call delivers
// just the two marker bytes.
boolean FillInputBuffer(j_decompress_ptr info)
{
    JpegSource& source = *reinterpret_cast<JpegSource*>(info->src);
    std::size_t n = source.read(source.user, source.buffer, JpegDecoder::kRefillBytes);
    // Keeps the buffer position within bounds if the reader reports more than it was asked for.
    if (n > JpegDecoder::kRefillBytes)
        n = JpegDecoder::kRefillBytes;
    // A short read is the end of the bytes: supply the end-of-image marker,
    // so a file cut before its last marker still ends cleanly.
    if (n < JpegDecoder::kRefillBytes)
    {
        // After a read of 1000 bytes the marker goes to positions 1000 and 1001 and libjpeg sees
        // 1002 bytes. The longest short read, 65535, ends at 65537, within the two spare bytes.
        source.buffer[n] = 0xFF;
        source.buffer[n + 1] = JPEG_EOI;
        n += 2;
    }
    source.base.next_input_byte = source.buffer;
    source.base.bytes_in_buffer = n;
    return TRUE;
}

// Discards whole buffers until the target lies in the current one. With 60 bytes buffered,
// skipping 100 drops those 60, refills and moves on 40. A skip past the end still finishes, since
// each refill yields at least the two marker bytes.
void SkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr& source = *info->src;
    std::size_t remaining = static_cast<std::size_t>(count);
    while (remaining > source.bytes_in_buffer)
    {
        remaining -= source.bytes_in_buffer;
        FillInputBuffer(info);
    }
    source.next_input_byte += remaining;
    source.bytes_in_buffer -= remaining;
}

// The extended colour spaces come from libjpeg-turbo, which writes 255 into the alpha byte itself.
// JCS_UNKNOWN stands for a format that cannot be produced, and DecodeRows tests for it before
// starting libjpeg.
J_COLOR_SPACE OutputColorSpace(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatRGB24: return JCS_RGB;
    case kTexFormatRGBA32: return JCS_EXT_RGBA;
    case kTexFormatARGB32: return JCS_EXT_ARGB;
    case kTexFormatBGR24: return JCS_EXT_BGR;
    case kTexFormatBGRA32: return JCS_EXT_BGRA;
    default: return JCS_UNKNOWN;
    }
}
} // namespace

JpegDecoder::~JpegDecoder()
{
    Destroy();
}

// The decompressor goes first because its err field points into the error manager. Clearing both
// pointers lets the destructor call this again after Decode or a failed header.
void JpegDecoder::Destroy()
{
    if (m_Decompress != nullptr)
    {
        jpeg_destroy_decompress(m_Decompress);
        m_Decompress->~jpeg_decompress_struct();
        MemoryFree(m_Decompress, kMemNewDelete);
        m_Decompress = nullptr;
    }
    if (m_ErrorManager != nullptr)
    {
        m_ErrorManager->~JpegErrorManager();
        MemoryFree(m_ErrorManager, kMemNewDelete);
        m_ErrorManager = nullptr;
    }
}

void JpegDecoder::ReadHeader()
{
    void* decompress = MemoryAllocate(sizeof(jpeg_decompress_struct), kMemNewDelete,
                                      alignof(jpeg_decompress_struct), __FILE__, __LINE__);
    void* errors = MemoryAllocate(sizeof(JpegErrorManager), kMemNewDelete,
                                  alignof(JpegErrorManager), __FILE__, __LINE__);
    std::memset(decompress, 0, sizeof(jpeg_decompress_struct));
    std::memset(errors, 0, sizeof(JpegErrorManager));
    m_Decompress = new (decompress) jpeg_decompress_struct;
    m_ErrorManager = new (errors) JpegErrorManager;
    // Installed before creation, since jpeg_create_decompress can already raise an error and keeps
    // the err pointer it finds.
    InstallJpegErrorManager(*reinterpret_cast<jpeg_common_struct*>(m_Decompress), *m_ErrorManager);
    if (setjmp(m_ErrorManager->jump))
    {
        Destroy();
        Fail();
        return;
    }
    jpeg_create_decompress(m_Decompress);

    // The permanent pool lasts until jpeg_destroy_decompress, so the source survives from the
    // header to the decode and needs no free of its own.
    JpegSource* source = static_cast<JpegSource*>((*m_Decompress->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(m_Decompress), JPOOL_PERMANENT, sizeof(JpegSource)));
    source->base.init_source = InitSource;
    source->base.fill_input_buffer = FillInputBuffer;
    source->base.skip_input_data = SkipInputData;
    source->base.resync_to_restart = jpeg_resync_to_restart;
    source->base.term_source = TermSource;
    source->read = m_Read;
    source->user = m_User;
    m_Decompress->src = &source->base;
    // Pool memory is not initialised and InitSource does nothing, so this first fill is what gives
    // libjpeg a valid read position and count.
    FillInputBuffer(m_Decompress);

    if (jpeg_read_header(m_Decompress, TRUE) != JPEG_HEADER_OK || m_Decompress->image_height == 0)
    {
        Destroy();
        Fail();
        return;
    }
    m_Width = static_cast<std::int32_t>(m_Decompress->image_width);
    m_Height = static_cast<std::int32_t>(m_Decompress->image_height);
}

// One decode per header: the decompressor is freed whatever the result, and a later call returns
// without touching the destination.
void JpegDecoder::Decode(void* destination, int rowBytes, std::uint32_t flags, TextureFormat format)
{
    if (m_Error || m_Decompress == nullptr)
        return;
    const bool ok = DecodeRows(destination, rowBytes, flags, format);
    Destroy();
    if (!ok)
        Fail();
}

bool JpegDecoder::DecodeRows(void* destination, int rowBytes, std::uint32_t flags,
                             TextureFormat format)
{
    const J_COLOR_SPACE space = OutputColorSpace(format);
    if (space == JCS_UNKNOWN)
        return false;
    // The jump buffer has to be set again here, because the one from ReadHeader refers to a call
    // that has returned. After a jump, Decode does the freeing.
    if (setjmp(m_ErrorManager->jump))
        return false;
    // Must be set after the header, which picks a default, and before the start, which fixes the
    // conversion.
    m_Decompress->out_color_space = space;
    jpeg_start_decompress(m_Decompress);
    // Output size follows the header; a scaled or resized output would not
    // fit the caller's rows.
    if (m_Decompress->output_width != static_cast<JDIMENSION>(m_Width) ||
        m_Decompress->output_height != static_cast<JDIMENSION>(m_Height))
        return false;
    std::uint8_t* base = static_cast<std::uint8_t*>(destination);
    const JDIMENSION height = m_Decompress->output_height;
    // jpeg_read_scanlines advances output_scanline itself, so the row is worked out before the
    // call. Bottom-up with height 4, scanline 0 goes to row 3 and scanline 3 to row 0.
    while (m_Decompress->output_scanline < height)
    {
        const JDIMENSION y = m_Decompress->output_scanline;
        const JDIMENSION row = (flags & kDecodeBottomUp) != 0 ? height - 1 - y : y;
        JSAMPROW pointer = base + static_cast<std::ptrdiff_t>(row) * rowBytes;
        jpeg_read_scanlines(m_Decompress, &pointer, 1);
    }
    // libjpeg raises an error here if scanlines are still unread, so the loop above has to run to
    // the full height.
    jpeg_finish_decompress(m_Decompress);
    return true;
}
