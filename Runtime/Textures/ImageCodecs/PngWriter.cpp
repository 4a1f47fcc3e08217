// libpng errors long-jump back into WritePngImage, which keeps no locals with
// destructors.
#include "Runtime/Textures/ImageCodecs/ImageWriters.h"

#include <png.h>

#include <csetjmp>

namespace
{
struct PngOutput
{
    void* user;
    ImageWriteFunction write;
};

// libpng passes its output here piece by piece; each piece goes straight to the caller, so bytes
// may have been delivered before a later error.
void WriteCallback(png_structp png, png_bytep bytes, std::size_t count)
{
    PngOutput* output = static_cast<PngOutput*>(png_get_io_ptr(png));
    output->write(output->user, bytes, count);
}

// Empty but needed: given a null flush function, libpng falls back to its own, which treats the
// user pointer as a stdio file.
void FlushCallback(png_structp) {}
} // namespace

bool WritePngImage(const void* pixels, int width, int height, int rowBytes, TextureFormat format,
                   void* user, ImageWriteFunction write)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng keeps a pointer to this local, so it has to live until the write struct is destroyed.
    PngOutput output{user, write};
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &output, WriteCallback, FlushCallback);
    png_set_compression_level(png, 1);
    // A zero or negative size raises a libpng error here, so the code below runs with a height of
    // at least 1. Anything but RGB24 is read as 4 bytes per pixel.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 format == kTexFormatRGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Starts at the last row; with 3 rows of 64 bytes the offsets are 128, 64 and 0.
    const png_byte* row = static_cast<const png_byte*>(pixels) +
                          static_cast<std::ptrdiff_t>(rowBytes) * (height - 1);
    for (int y = 0; y < height; ++y, row -= rowBytes)
        png_write_row(png, row);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
