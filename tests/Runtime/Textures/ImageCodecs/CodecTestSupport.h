// Fixtures of the codec tests: files read whole, PNG chunks cut out, the
// simplified libpng API as an independent reader, small PNGs written with
// libpng itself, and JPEGs made and decoded by the libjpeg-turbo tools.
#pragma once

#include "Runtime/Textures/ImageCodecs/ImageDecoder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

using Bytes = std::vector<std::uint8_t>;

// A file that can't be opened gives an empty vector and no error, so callers must check the size.
// The stream buffer iterators take every byte as it is, whitespace included.
inline Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces an existing file. The stream closes on return, so a tool started afterwards sees all
// the bytes.
inline void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::uint32_t BigEndian32(const std::uint8_t* p)
{
    // Widened before shifting: a top byte of 0x80 or more would otherwise reach the sign bit of an
    // int.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

// The PNG without the chunks of the given types.
inline Bytes CutPngChunks(const Bytes& png, const std::vector<std::string>& types)
{
    // The 8-byte PNG signature comes before the first chunk and is always kept, so the input must
    // hold at least that much.
    Bytes out(png.begin(), png.begin() + 8);
    std::size_t at = 8;
    while (at + 12 <= png.size())
    {
        const std::size_t length = BigEndian32(&png[at]);
        const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        // Length, type and checksum take 12 bytes around the data: a 13-byte IHDR at 8 ends at 33.
        // Chunks are copied whole, so the checksums of those kept stay valid. The length is used
        // as it stands, so the input must be well formed.
        const std::size_t end = at + 12 + length;
        bool cut = false;
        for (const std::string& t : types)
            cut = cut || t == type;
        if (!cut)
            out.insert(out.end(), png.begin() + at, png.begin() + end);
        at = end;
    }
    return out;
}

inline bool HasPngChunk(const Bytes& png, const char* type)
{
    // Steps from chunk to chunk, so the same four letters inside chunk data don't count.
    for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + BigEndian32(&png[at]))
        if (std::memcmp(&png[at + 4], type, 4) == 0)
            return true;
    return false;
}

// Pixels by libpng's simplified API (format PNG_FORMAT_*), top-down.
inline Bytes SimplifiedRead(const Bytes& png, std::uint32_t format, int* width = nullptr,
                            int* height = nullptr)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    // Must come after the begin call, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it.
    image.format = format;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    if (width != nullptr)
        *width = int(image.width);
    if (height != nullptr)
        *height = int(image.height);
    return pixels;
}

struct DecodeResult
{
    // True until a decode has finished, so the early return below counts as a failure.
    bool error = true;
    int width = 0;
    int height = 0;
    Bytes pixels;
};

// Header and decode from memory into tightly packed rows.
inline DecodeResult DecodeWith(ImageDecoder& decoder, const Bytes& bytes, TextureFormat format,
                               int bytesPerPixel, std::uint32_t flags = 0)
{
    // The source is a local, so everything the decoder reads through it must be read before this
    // function returns.
    MemoryByteSource source{bytes.data(), bytes.size()};
    decoder.SetSource(&source, ReadMemoryByteSource);
    DecodeResult result;
    result.width = decoder.GetWidth();
    result.height = decoder.GetHeight();
    if (decoder.HasError())
        return result;
    // Filled with 0xEE so that bytes the decoder leaves unwritten don't pass for black or
    // transparent ones.
    result.pixels.assign(std::size_t(result.width) * result.height * bytesPerPixel, 0xEE);
    decoder.Decode(result.pixels.data(), result.width * bytesPerPixel, flags, format);
    result.error = decoder.HasError();
    return result;
}

// A PNG written by libpng's own writer from packed rows.
inline Bytes WritePngWithLibpng(int width, int height, int bitDepth, int colorType,
                                const std::vector<Bytes>& rows,
                                const std::vector<png_color>& palette = {},
                                const Bytes& transparency = {})
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands back &out as the io pointer, and each piece is appended to it. Memory needs no
    // flush, hence the empty second callback.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, std::size_t n) {
            Bytes& o = *static_cast<Bytes*>(png_get_io_ptr(p));
            o.insert(o.end(), data, data + n);
        },
        [](png_structp) {});
    // Header, palette and transparency must all be set before png_write_info, which writes them
    // out ahead of the pixels.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!transparency.empty())
        png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
    png_write_info(png, info);
    // Rows go in already packed: at 4 bits, one byte holds two pixels.
    for (const Bytes& row : rows)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline std::string TempPath(const std::string& name)
{
    // The process id keeps test runs in parallel apart; within one process the same name gives the
    // same path.
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/orvix_codecs_" +
           std::to_string(::getpid()) + "_" + name;
}

// RGB pixels of a binary PPM (P6, maxval 255).
inline Bytes ReadPpmPixels(const Bytes& ppm, int* width, int* height)
{
    int fields[3] = {};
    // Skips the "P6" mark; width, height and maxval follow as decimal text, with no comment lines
    // expected between them.
    std::size_t at = 2;
    for (int& field : fields)
    {
        while (at < ppm.size() && std::isspace(ppm[at]))
            ++at;
        while (at < ppm.size() && std::isdigit(ppm[at]))
            field = field * 10 + (ppm[at++] - '0');
    }
    *width = fields[0];
    *height = fields[1];
    // Exactly one whitespace byte ends the header. Skipping more could eat pixels whose value
    // happens to be that of a space.
    return Bytes(ppm.begin() + std::ptrdiff_t(at + 1), ppm.end());
}
