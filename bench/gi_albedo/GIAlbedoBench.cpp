// The GI image post-processing beside plain loops: PostProcessGIImage of a
// 256 x 256 RGBA8 image (a quarter of the texels empty) with two dilation
// passes and one downsampling, beside a memcpy of the image and a plain
// 2 x 2 box filter over it.
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/Lighting/RealtimeGI/MetaPass/GIAlbedoRendering.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Times PostProcessGIImage on a generated image and sets two yardsticks beside it, a plain copy
// and a hand-written 2 x 2 average. MakeImage builds identical texels for each benchmark before
// its loop starts. All three report the 262144 bytes of the source image as processed, so their
// rates compare directly.
constexpr int kSize = 256;

// The texels depend on their position alone. In each 4 x 4 block the texels with x and y both
// below 3 are filled, so 9 of 16 have alpha 255 and 7 have alpha 0.
std::vector<std::uint8_t> MakeImage()
{
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(kSize * kSize * 4));
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            std::uint8_t* t = &texels[(static_cast<std::size_t>(y) * kSize + x) * 4];
            // With a side of 256 the coordinates end at 255 and fit a byte; a larger kSize would
            // make them wrap.
            t[0] = static_cast<std::uint8_t>(x);
            t[1] = static_cast<std::uint8_t>(y);
            t[2] = static_cast<std::uint8_t>(x ^ y);
            // Charts with gaps: every fourth column and row empty.
            t[3] = (x % 4 == 3 || y % 4 == 3) ? 0 : 255;
        }
    }
    return texels;
}

void BM_PostProcessGIImage(benchmark::State& state)
{
    std::vector<std::uint8_t> texels = MakeImage();
    // Refers to the vector's memory with rows of 1024 bytes, so texels has to outlive it.
    const ImageReference image(kSize, kSize, kSize * 4, kTexFormatRGBA32, texels.data());
    // 256 * 256 = 65536 bytes, which is exactly the 128 x 128 result at 4 bytes per texel.
    std::vector<std::uint8_t> destination(static_cast<std::size_t>(kSize * kSize));
    for (auto _ : state)
    {
        PostProcessGIImage(image, 1, 2, destination.data(), nullptr);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(texels.size()));
}
BENCHMARK(BM_PostProcessGIImage);

void BM_BaselineMemcpy(benchmark::State& state)
{
    const std::vector<std::uint8_t> texels = MakeImage();
    std::vector<std::uint8_t> destination(texels.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), texels.data(), texels.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(texels.size()));
}
BENCHMARK(BM_BaselineMemcpy);

void BM_BaselineBoxFilter(benchmark::State& state)
{
    const std::vector<std::uint8_t> texels = MakeImage();
    std::vector<std::uint8_t> destination(static_cast<std::size_t>(kSize * kSize));
    const int half = kSize / 2;
    const std::size_t row = static_cast<std::size_t>(kSize) * 4;
    for (auto _ : state)
    {
        for (int y = 0; y < half; ++y)
        {
            for (int x = 0; x < half; ++x)
            {
                // Two source texels take 8 bytes. For x = 3, y = 2 this is row 4, byte 4 * 1024 +
                // 24 = 4120, and b is the same place one row on; 2 * y + 1 is at most 255, so b
                // stays inside the image.
                const std::uint8_t* a = &texels[static_cast<std::size_t>(2 * y) * row +
                                                static_cast<std::size_t>(x) * 8];
                const std::uint8_t* b = a + row;
                std::uint8_t* out = &destination[(static_cast<std::size_t>(y) * half + x) * 4];
                // Averages all four channels alike, empty texels included, and rounds down. For
                // the alpha at x = 1, y = 0 the sum is 255 + 0 + 255 + 0 = 510, which gives 127.
                for (int c = 0; c < 4; ++c)
                    out[c] = static_cast<std::uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4]) >> 2);
            }
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(texels.size()));
}
BENCHMARK(BM_BaselineBoxFilter);
} // namespace

BENCHMARK_MAIN();
