// PNG and JPEG through the engine, each beside the library's plain calls on
// the same bytes: decoding a 512 x 512 PNG and JPEG, and encoding a PNG at
// level 1. The image is a smooth gradient with noise, so neither codec meets
// a trivial case.
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/Textures/ImageCodecs/ImageDecoder.h"
#include "Runtime/Textures/ImageCodecs/ImageEncoding.h"
#include "Runtime/Textures/ImageCodecs/ImageWriters.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace
{
// Compares the engine's PNG and JPEG codecs with direct libpng and libjpeg calls on one generated
// 512 x 512 picture. The pixels, the PNG file and the JPEG file are each made on first use and
// kept in function statics, so both sides of a decoding pair read identical bytes. Decoders write
// into a buffer allocated before the loop, while encoders start from an empty output in each
// iteration. The plain decoders store rows bottom-up, as the engine is asked to do, to keep the
// memory layout comparable.
constexpr int kSide = 512;
using Bytes = std::vector<std::uint8_t>;

Bytes MakeRgba()
{
    // The fixed seed gives the same noise in each run, so file sizes and timings can be compared
    // between runs.
    std::mt19937 random(46);
    Bytes pixels(std::size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            std::uint8_t* p = &pixels[(std::size_t(y) * kSide + x) * 4];
            // The gradient reaches 255 at x = 511 and the noise adds up to 7, so the cast can
            // wrap: 262 is stored as 6.
            p[0] = std::uint8_t(x / 2 + random() % 8);
            p[1] = std::uint8_t(y / 2 + random() % 8);
            p[2] = std::uint8_t((x + y) / 4 + random() % 8);
            p[3] = 255;
        }
    return pixels;
}

const Bytes& Rgba()
{
    static const Bytes pixels = MakeRgba();
    return pixels;
}

// Output callback shared by the libpng writer and WriteJpegImage. The user pointer must be a Bytes
// that outlives the write; data is added at its end, so it should start empty.
void Append(void* user, const void* bytes, std::size_t count)
{
    Bytes& out = *static_cast<Bytes*>(user);
    out.insert(out.end(), static_cast<const std::uint8_t*>(bytes),
               static_cast<const std::uint8_t*>(bytes) + count);
}

// Plain libpng write at level 1, top row first.
Bytes PlainPngWrite(const Bytes& rgba)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out, [](png_structp p, png_bytep d, std::size_t n) { Append(png_get_io_ptr(p), d, n); },
        nullptr);
    // Set before the first row is written, since the rows are compressed as they are passed in.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y)
        png_write_row(png, &rgba[std::size_t(y) * kSide * 4]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

const Bytes& PngFile()
{
    static const Bytes file = PlainPngWrite(Rgba());
    return file;
}

const Bytes& JpegFile()
{
    static const Bytes file = [] {
        Bytes rgb;
        // Drops the alpha byte: each step of four source bytes yields three, giving tightly packed
        // rows of 512 * 3 = 1536 bytes.
        for (std::size_t i = 0; i < Rgba().size(); i += 4)
            rgb.insert(rgb.end(), {Rgba()[i], Rgba()[i + 1], Rgba()[i + 2]});
        Bytes out;
        WriteJpegImage(rgb.data(), kSide, kSide, kSide * 3, 90, &out, Append);
        return out;
    }();
    return file;
}

// Read cursor over bytes it does not own; it stands in for a file position when libpng pulls data.
struct PlainSource
{
    const Bytes* bytes;
    std::size_t at;
};

void BM_PngDecodeEngine(benchmark::State& state)
{
    Bytes pixels(std::size_t(kSide) * kSide * 4);
    for (auto _ : state)
    {
        // Source and decoder are made anew for each iteration, so decoding starts from the first
        // byte and their setup is part of the time.
        MemoryByteSource source{PngFile().data(), PngFile().size()};
        PngDecoder decoder;
        decoder.SetSource(&source, ReadMemoryByteSource);
        decoder.Decode(pixels.data(), kSide * 4, kDecodeBottomUp, kTexFormatRGBA32);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_PngDecodeEngine);

void BM_PngDecodePlainLibpng(benchmark::State& state)
{
    Bytes pixels(std::size_t(kSide) * kSide * 4);
    std::vector<png_bytep> rows(kSide);
    // PNG row 0 points at the last buffer row, offset 511 * 2048 = 1046528, and row 511 at offset
    // 0, which gives the bottom-up layout without a separate flip. The pointers hold as long as
    // pixels is not resized.
    for (int y = 0; y < kSide; ++y)
        rows[std::size_t(y)] = &pixels[std::size_t(kSide - 1 - y) * kSide * 4];
    for (auto _ : state)
    {
        PlainSource source{&PngFile(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_read_fn(png, &source, [](png_structp p, png_bytep d, std::size_t n) {
            PlainSource& s = *static_cast<PlainSource*>(png_get_io_ptr(p));
            std::memcpy(d, s.bytes->data() + s.at, n);
            // libpng asks for the file in successive pieces; without this step each request would
            // get the same bytes again.
            s.at += n;
        });
        png_read_info(png, info);
        png_read_image(png, rows.data());
        // Reads past the image data to the end of the file; the null info means that trailing
        // chunk data is not kept.
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_PngDecodePlainLibpng);

void BM_JpegDecodeEngine(benchmark::State& state)
{
    Bytes pixels(std::size_t(kSide) * kSide * 3);
    for (auto _ : state)
    {
        MemoryByteSource source{JpegFile().data(), JpegFile().size()};
        JpegDecoder decoder;
        decoder.SetSource(&source, ReadMemoryByteSource);
        decoder.Decode(pixels.data(), kSide * 3, kDecodeBottomUp, kTexFormatRGB24);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_JpegDecodeEngine);

void BM_JpegDecodePlainLibjpeg(benchmark::State& state)
{
    Bytes pixels(std::size_t(kSide) * kSide * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        // The error manager has to be in place before jpeg_create_decompress, which may already
        // report errors through it.
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, JpegFile().data(), JpegFile().size());
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height)
        {
            // output_scanline counts rows already delivered and is advanced by
            // jpeg_read_scanlines, so it must be read before the call. Row 0 lands at 511 * 1536 =
            // 784896, the last row at 0.
            JSAMPROW row = &pixels[std::size_t(kSide - 1 - int(info.output_scanline)) * kSide * 3];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_JpegDecodePlainLibjpeg);

void BM_PngEncodeEngine(benchmark::State& state)
{
    // The image is filled once before timing; the loop measures encoding and the growth of a new
    // output array.
    Image image(kSide, kSide, kTexFormatRGBA32);
    std::memcpy(image.GetImageData(), Rgba().data(), Rgba().size());
    for (auto _ : state)
    {
        dynamic_array<std::uint8_t> out(kMemTempAlloc);
        EncodeImageToPNG(image, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PngEncodeEngine);

void BM_PngEncodePlainLibpng(benchmark::State& state)
{
    for (auto _ : state)
    {
        Bytes out = PlainPngWrite(Rgba());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PngEncodePlainLibpng);
} // namespace

BENCHMARK_MAIN();
