// The image layer's hot paths, each beside its baseline in the same run:
// a 1024 x 1024 RGBA32 mip chain beside a plain 2 x 2 box-filter loop,
// PVRTC decoding of 512 x 512 at 4 bpp beside memcpy of the decoded size,
// and a 256 x 256 float rectangle read beside a plain conversion loop.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/Images/ImagePixels.h"
#include "Runtime/GfxDevice/Images/MipChain.h"
#include "Runtime/GfxDevice/Images/PVRTCDecompression.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
// Measures mip chain building, PVRTC decoding and byte-to-float pixel reads, each followed by a
// simple loop or memcpy that handles the same amount of output. Inputs come from a generator with
// a fixed seed, so equal sizes give equal bytes and a benchmark and its baseline see the same data
// where both read pixels. Buffers are allocated and filled before the timed loops, which overwrite
// the same destination in each iteration.
std::vector<std::uint8_t> RandomBytes(std::size_t count)
{
    std::mt19937 random(36);
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes)
        byte = std::uint8_t(random());
    return bytes;
}

constexpr int kMipSide = 1024;

void BM_BuildMipChainRGBA32(benchmark::State& state)
{
    std::vector<std::uint8_t> chain(GetCompleteImageSize(kMipSide, kMipSide, kTexFormatRGBA32));
    const std::vector<std::uint8_t> level0 = RandomBytes(std::size_t(kMipSide) * kMipSide * 4);
    std::memcpy(chain.data(), level0.data(), level0.size());
    for (auto _ : state)
    {
        BuildMipChain(chain.data(), kMipSide, kMipSide, 1, kTexFormatRGBA32);
        benchmark::DoNotOptimize(chain.data());
        // Together with DoNotOptimize on the pointer, this makes the compiler treat the buffer as
        // read, so the writes cannot be dropped as dead stores.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildMipChainRGBA32);

// Baseline: the same levels by a flat 2 x 2 average per byte.
void BM_BoxFilterLoopRGBA32(benchmark::State& state)
{
    // The levels lie back to back: 1024 x 1024 down to 1 x 1 is 1398101 pixels, or 5592404 bytes
    // at four bytes each.
    std::vector<std::uint8_t> chain(GetCompleteImageSize(kMipSide, kMipSide, kTexFormatRGBA32));
    const std::vector<std::uint8_t> level0 = RandomBytes(std::size_t(kMipSide) * kMipSide * 4);
    std::memcpy(chain.data(), level0.data(), level0.size());
    for (auto _ : state)
    {
        std::uint8_t* source = chain.data();
        // Ten passes, for sides 1024 down to 2, each writing the level of half that side. Halving
        // stays exact because kMipSide is a power of two.
        for (int side = kMipSide; side > 1; side /= 2)
        {
            const int next = side / 2;
            // The next level starts right behind the current one, for the first pass 1024 * 1024 *
            // 4 = 4194304 bytes on. Level 0 is only read, so each iteration starts from the same
            // data.
            std::uint8_t* out = source + std::size_t(side) * side * 4;
            for (int y = 0; y < next; ++y)
            {
                const std::uint8_t* row0 = source + std::size_t(2 * y) * side * 4;
                const std::uint8_t* row1 = row0 + std::size_t(side) * 4;
                for (int x = 0; x < next * 4; ++x)
                {
                    // x counts bytes, not pixels. For x = 5, green of output pixel 1, c is 8 + 1 =
                    // 9, and c + 4 = 13 is green of the source pixel to its right.
                    const int c = (x / 4) * 8 + (x % 4);
                    // The sum is an int of at most 1020, so it cannot overflow a byte before the
                    // division. The result is rounded down: 1 + 1 + 1 + 0 gives 0.
                    out[std::size_t(y) * next * 4 + x] =
                        std::uint8_t((row0[c] + row0[c + 4] + row1[c] + row1[c + 4]) / 4);
                }
            }
            // The level just written is the input of the next pass, so levels must be made from
            // large to small.
            source = out;
        }
        benchmark::DoNotOptimize(chain.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BoxFilterLoopRGBA32);

constexpr int kPVRTCSide = 512;

void BM_DecompressPVRTC4Bpp(benchmark::State& state)
{
    // At 4 bits per pixel the input is 131072 bytes, an eighth of the 1048576 bytes of decoded
    // pixels. Random bytes serve as blocks, so no real picture is needed.
    const std::vector<std::uint8_t> blocks = RandomBytes(
        std::size_t(GetMipLevelSize(kPVRTCSide, kPVRTCSide, kTexFormatPVRTC_RGBA_4BPP)));
    std::vector<ColorRGBA32> pixels(std::size_t(kPVRTCSide) * kPVRTCSide);
    for (auto _ : state)
    {
        DecompressPVRTC(kTexFormatPVRTC_RGBA_4BPP, kPVRTCSide, kPVRTCSide, blocks.data(),
                        kPVRTCSide, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DecompressPVRTC4Bpp);

// Baseline: writing the decoded size once.
void BM_MemcpyDecodedSize(benchmark::State& state)
{
    const std::vector<std::uint8_t> source = RandomBytes(std::size_t(kPVRTCSide) * kPVRTCSide * 4);
    std::vector<std::uint8_t> destination(source.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyDecodedSize);

constexpr int kRectSide = 256;

void BM_GetImagePixelsRGBA32(benchmark::State& state)
{
    const std::vector<std::uint8_t> pixels = RandomBytes(std::size_t(kRectSide) * kRectSide * 4);
    std::vector<ColorRGBAf> colors(std::size_t(kRectSide) * kRectSide);
    for (auto _ : state)
    {
        // The rectangle starts at 0, 0 and spans the full image, so 65536 colours are written, as
        // many as in the plain loop.
        GetImagePixels(pixels.data(), kRectSide, kRectSide, kTexFormatRGBA32, 0, 0, kRectSide,
                       kRectSide, colors.data());
        benchmark::DoNotOptimize(colors.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GetImagePixelsRGBA32);

// Baseline: the same conversion as a flat loop.
void BM_PlainByteToFloatLoop(benchmark::State& state)
{
    const std::vector<std::uint8_t> pixels = RandomBytes(std::size_t(kRectSide) * kRectSide * 4);
    std::vector<ColorRGBAf> colors(std::size_t(kRectSide) * kRectSide);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < colors.size(); ++i)
        {
            const std::uint8_t* p = pixels.data() + 4 * i;
            // Maps 0 to 0.0 and 255 to 1.0, keeping the channel order; a byte of 51 becomes 0.2.
            colors[i] = ColorRGBAf(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
        }
        benchmark::DoNotOptimize(colors.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainByteToFloatLoop);
} // namespace

BENCHMARK_MAIN();
