// libjpeg errors long-jump back into WriteJpegImage, which keeps no locals
// with destructors; the compressor and buffer are freed on both paths.
#include "Runtime/Textures/ImageCodecs/ImageWriters.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Textures/ImageCodecs/Internal/JpegErrors.h"

#include <cstring>

namespace
{
constexpr std::size_t kOutputBufferBytes = 65535;

// Lives in the compressor's permanent pool, with the base first so that the callbacks can cast the
// pointer libjpeg holds back to this struct. The buffer is allocated separately and freed by
// WriteJpegImage.
struct JpegDestination
{
    jpeg_destination_mgr base;
    JOCTET* buffer;
    std::size_t used;
    void* user;
    ImageWriteFunction write;
};

void InitDestination(j_compress_ptr info)
{
    JpegDestination& destination = *reinterpret_cast<JpegDestination*>(info->dest);
    destination.base.next_output_byte = destination.buffer;
    destination.base.free_in_buffer = kOutputBufferBytes;
}

// libjpeg calls this when the buffer is full and expects all of it to be written, whatever
// free_in_buffer says at that moment. Returning TRUE after the reset lets compression go on.
boolean EmptyOutputBuffer(j_compress_ptr info)
{
    JpegDestination& destination = *reinterpret_cast<JpegDestination*>(info->dest);
    destination.write(destination.user, destination.buffer, kOutputBufferBytes);
    destination.base.next_output_byte = destination.buffer;
    destination.base.free_in_buffer = kOutputBufferBytes;
    return TRUE;
}

// Only records the size of the last partial piece; WriteJpegImage writes it. With 65000 bytes
// still free, used becomes 535.
void TermDestination(j_compress_ptr info)
{
    JpegDestination& destination = *reinterpret_cast<JpegDestination*>(info->dest);
    destination.used = kOutputBufferBytes - destination.base.free_in_buffer;
}
} // namespace

bool WriteJpegImage(const void* pixels, int width, int height, int rowBytes, int quality,
                    void* user, ImageWriteFunction write)
{
    jpeg_compress_struct compress;
    JpegErrorManager errors;
    // Zeroed so that jpeg_destroy_compress finds a null memory manager if creation itself fails.
    std::memset(&compress, 0, sizeof(compress));
    std::memset(&errors, 0, sizeof(errors));
    JOCTET* buffer = static_cast<JOCTET*>(
        MemoryAllocate(kOutputBufferBytes, kMemMallocFree, 16, __FILE__, __LINE__));
    InstallJpegErrorManager(*reinterpret_cast<jpeg_common_struct*>(&compress), errors);
    // Set before the first libjpeg call that can fail. The buffer pointer is assigned earlier and
    // not changed afterwards, so its value is still defined after the jump.
    if (setjmp(errors.jump))
    {
        jpeg_destroy_compress(&compress);
        MemoryFree(buffer, kMemMallocFree);
        return false;
    }
    jpeg_create_compress(&compress);
    JpegDestination* destination = static_cast<JpegDestination*>((*compress.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&compress), JPOOL_PERMANENT, sizeof(JpegDestination)));
    destination->base.init_destination = InitDestination;
    destination->base.empty_output_buffer = EmptyOutputBuffer;
    destination->base.term_destination = TermDestination;
    destination->buffer = buffer;
    destination->used = 0;
    destination->user = user;
    destination->write = write;
    compress.dest = &destination->base;

    // A negative size becomes 0, which jpeg_start_compress rejects as an empty image, so the row
    // arithmetic below runs only with a height of at least 1.
    compress.image_width = static_cast<JDIMENSION>(width < 0 ? 0 : width);
    compress.image_height = static_cast<JDIMENSION>(height < 0 ? 0 : height);
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compress);
    // FALSE leaves quantisation values free to exceed 255 at low qualities instead of clamping
    // them to the baseline range.
    jpeg_set_quality(&compress, quality, FALSE);
    jpeg_start_compress(&compress, TRUE);
    // With 4 rows of 96 bytes this starts at offset 288 and steps back through 192 and 96 to 0.
    const JSAMPLE* row = static_cast<const JSAMPLE*>(pixels) +
                         static_cast<std::ptrdiff_t>(rowBytes) * (height - 1);
    while (compress.next_scanline < compress.image_height)
    {
        JSAMPROW pointer = const_cast<JSAMPLE*>(row);
        jpeg_write_scanlines(&compress, &pointer, 1);
        row -= rowBytes;
    }
    jpeg_finish_compress(&compress);
    // Has to come after the finish, which sets used, and before the destroy, which frees the
    // destination along with its pool.
    if (destination->used != 0)
        write(user, buffer, destination->used);
    jpeg_destroy_compress(&compress);
    MemoryFree(buffer, kMemMallocFree);
    return true;
}
