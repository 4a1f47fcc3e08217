// The pixel blitter's hot paths at 1024 x 1024, each beside its baseline in
// the same run: memcpy of the destination's bytes and a plain per-pixel loop
// for conversions, a flat 2 x 2 average for bilinear halving, and the
// compiler's _Float16 cast for the float-to-half conversion.
#include "Runtime/GfxDevice/image/BlitPixels.h"
#include "Runtime/GfxDevice/image/HalfFloat.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
// The side is a power of two, so halving it is exact: 512 x 512 pixels of 4 bytes take 1,048,576
// bytes, the same number as kPixels. The halving benchmarks size their output with that equality.
constexpr std::uint64_t kSide = 1024;
constexpr std::uint64_t kPixels = kSide * kSide;

std::vector<std::uint8_t> RandomBytes(std::size_t count)
{
    // The fixed seed makes the bytes depend on the count alone, so a blit and its plain loop with
    // equally long inputs read identical data.
    std::mt19937 random(35);
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes)
        byte = std::uint8_t(random());
    return bytes;
}

// Wraps the vector's storage as a square image with tightly packed rows, for example 4,096 bytes
// from row to row at 1024 RGBA32 pixels. The vector has to outlive the view and must not be
// resized while the view is in use.
PixelBuffer View(std::vector<std::uint8_t>& bytes, std::uint64_t side, PixelLayout layout)
{
    PixelBuffer buffer;
    buffer.Init(side, side, std::int64_t(side * GetPixelLayoutInfo(layout).GetBytesPerPixel()),
                layout, bytes.data());
    return buffer;
}

// The first call lets the buffer's address escape and the second makes the compiler assume all
// escaped memory is read. Both are needed: without the escape the clobber need not cover this
// buffer, and the writes under test could be dropped.
void KeepOutput(std::vector<std::uint8_t>& out)
{
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

// Buffers and views are set up before the timed loop, so an iteration holds only the blit and
// KeepOutput.
void RunBlit(benchmark::State& state, PixelLayout sourceLayout, std::uint64_t sourceSide,
             PixelLayout destinationLayout, std::uint64_t destinationSide, BlitMode mode)
{
    std::vector<std::uint8_t> in =
        RandomBytes(sourceSide * sourceSide * GetPixelLayoutInfo(sourceLayout).GetBytesPerPixel());
    std::vector<std::uint8_t> out(destinationSide * destinationSide *
                                  GetPixelLayoutInfo(destinationLayout).GetBytesPerPixel());
    const PixelBuffer source = View(in, sourceSide, sourceLayout);
    const PixelBuffer destination = View(out, destinationSide, destinationLayout);
    for (auto _ : state)
    {
        BlitPixels(destination, source, mode);
        KeepOutput(out);
    }
    // The rate counts destination bytes only. RGB24 to RGBA32 reads 3 MiB and writes 4 MiB per
    // iteration and reports 4 MiB, which keeps it comparable with the plain loop and the memcpy.
    state.SetBytesProcessed(state.iterations() * std::int64_t(out.size()));
}

// --- Conversions into RGBA32 (both go in two steps through BGRA32) ------------

void BM_BlitRGB24ToRGBA32(benchmark::State& state)
{
    // Equal sides on both ends leave no scaling, so the time is the layout conversion alone.
    RunBlit(state, kPixelLayoutRGB24, kSide, kPixelLayoutRGBA32, kSide, kBlitCopy);
}
BENCHMARK(BM_BlitRGB24ToRGBA32);

void BM_PlainLoopRGB24ToRGBA32(benchmark::State& state)
{
    std::vector<std::uint8_t> in = RandomBytes(kPixels * 3);
    std::vector<std::uint8_t> out(kPixels * 4);
    for (auto _ : state)
    {
        for (std::uint64_t i = 0; i < kPixels; ++i)
        {
            out[i * 4 + 0] = in[i * 3 + 0];
            out[i * 4 + 1] = in[i * 3 + 1];
            out[i * 4 + 2] = in[i * 3 + 2];
            // The source has no alpha, so each pixel is written as opaque.
            out[i * 4 + 3] = 255;
        }
        KeepOutput(out);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(out.size()));
}
BENCHMARK(BM_PlainLoopRGB24ToRGBA32);

void BM_BlitRGB565ToRGBA32(benchmark::State& state)
{
    RunBlit(state, kPixelLayoutRGB565, kSide, kPixelLayoutRGBA32, kSide, kBlitCopy);
}
BENCHMARK(BM_BlitRGB565ToRGBA32);

void BM_PlainLoopRGB565ToRGBA32(benchmark::State& state)
{
    std::vector<std::uint8_t> in = RandomBytes(kPixels * 2);
    std::vector<std::uint8_t> out(kPixels * 4);
    for (auto _ : state)
    {
        for (std::uint64_t i = 0; i < kPixels; ++i)
        {
            // The low byte comes first: bytes 0x00, 0xF8 give 0xF800, which is full red with no
            // green or blue.
            const std::uint32_t p = std::uint32_t(in[i * 2]) | std::uint32_t(in[i * 2 + 1]) << 8;
            // Red needs no mask because p is below 65536, so the shift leaves at most 31.
            const std::uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            // Repeating the top bits in the low ones stretches 5 bits over the full 8-bit range:
            // 31 becomes 248 | 7 = 255, 16 becomes 132 and 0 stays 0. A bare shift would stop at
            // 248.
            out[i * 4 + 0] = std::uint8_t(r << 3 | r >> 2);
            // Green has 6 bits, so its shifts differ: 63 becomes 252 | 3 = 255.
            out[i * 4 + 1] = std::uint8_t(g << 2 | g >> 4);
            out[i * 4 + 2] = std::uint8_t(b << 3 | b >> 2);
            out[i * 4 + 3] = 255;
        }
        KeepOutput(out);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(out.size()));
}
BENCHMARK(BM_PlainLoopRGB565ToRGBA32);

// The bytes both conversions write: a 1024 x 1024 RGBA32 image.
void BM_MemcpyRGBA32Image(benchmark::State& state)
{
    std::vector<std::uint8_t> in = RandomBytes(kPixels * 4);
    std::vector<std::uint8_t> out(kPixels * 4);
    for (auto _ : state)
    {
        std::memcpy(out.data(), in.data(), out.size());
        KeepOutput(out);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(out.size()));
}
BENCHMARK(BM_MemcpyRGBA32Image);

// --- Bilinear 1024 to 512 --------------------------------------------------------

void BM_BilinearHalveRGBA32(benchmark::State& state)
{
    RunBlit(state, kPixelLayoutRGBA32, kSide, kPixelLayoutRGBA32, kSide / 2, kBlitBilinear);
}
BENCHMARK(BM_BilinearHalveRGBA32);

// Halving puts every sample exactly between four pixels: the same result as
// averaging pairs horizontally, then vertically, with truncation.
void BM_PlainLoopBoxHalveRGBA32(benchmark::State& state)
{
    std::vector<std::uint8_t> in = RandomBytes(kPixels * 4);
    std::vector<std::uint8_t> out(kPixels);
    const std::uint64_t half = kSide / 2;
    for (auto _ : state)
    {
        for (std::uint64_t y = 0; y < half; ++y)
        {
            // Output row y reads source rows 2y and 2y + 1, so the last one, 511, ends on rows
            // 1022 and 1023.
            const std::uint8_t* row0 = in.data() + (2 * y) * kSide * 4;
            const std::uint8_t* row1 = row0 + kSide * 4;
            std::uint8_t* o = out.data() + y * half * 4;
            for (std::uint64_t x = 0; x < half; ++x)
            {
                for (int c = 0; c < 4; ++c)
                {
                    // One output pixel spans two source pixels, hence 8 bytes per x and 4 to the
                    // neighbour. The sum is made in int, so 255 + 255 does not wrap.
                    const unsigned top = (row0[8 * x + c] + row0[8 * x + 4 + c]) >> 1;
                    const unsigned bottom = (row1[8 * x + c] + row1[8 * x + 4 + c]) >> 1;
                    // Truncating at both stages matters: pairs 1, 0 and 1, 2 give 0 and 1, then 0,
                    // where a single average of the four would give 1.
                    o[4 * x + c] = std::uint8_t((top + bottom) >> 1);
                }
            }
        }
        KeepOutput(out);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(out.size()));
}
BENCHMARK(BM_PlainLoopBoxHalveRGBA32);

void BM_MemcpyHalvedImage(benchmark::State& state)
{
    std::vector<std::uint8_t> in = RandomBytes(kPixels);
    std::vector<std::uint8_t> out(kPixels);
    for (auto _ : state)
    {
        std::memcpy(out.data(), in.data(), out.size());
        KeepOutput(out);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(out.size()));
}
BENCHMARK(BM_MemcpyHalvedImage);

// --- Float to half, a million values ----------------------------------------------

std::vector<float> SampleFloats()
{
    // A fixed seed again, so both float benchmarks convert the same values.
    std::mt19937 random(3);
    // The range goes past 65504, the largest finite half, so some inputs take the overflow path.
    std::uniform_real_distribution<float> value(-70000.0f, 70000.0f);
    std::vector<float> floats(1 << 20);
    // About half the values are scaled down to a magnitude of at most 7, which mixes small
    // exponents with large ones in an unpredictable order.
    for (float& f : floats)
        f = value(random) * (random() % 2 ? 1.0f : 1e-4f);
    return floats;
}

void BM_HalfFromFloatRounded(benchmark::State& state)
{
    const std::vector<float> in = SampleFloats();
    std::vector<std::uint16_t> out(in.size());
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = HalfFromFloatRounded(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Both conversions report values per second, so their rates compare directly.
    state.SetItemsProcessed(state.iterations() * std::int64_t(in.size()));
}
BENCHMARK(BM_HalfFromFloatRounded);

// The same loop over the same input as the benchmark above, so the two differ only in how each
// value is converted.
void BM_Float16CastLoop(benchmark::State& state)
{
    const std::vector<float> in = SampleFloats();
    std::vector<_Float16> out(in.size());
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = _Float16(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(in.size()));
}
BENCHMARK(BM_Float16CastLoop);
} // namespace

BENCHMARK_MAIN();
