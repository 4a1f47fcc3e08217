// The device's resource paths on the framework layer over lavapipe (headless),
// each beside memcpy of the same bytes in the same run: a 1024 x 1024 RGB24
// upload (converted to RGBA and written into the texture), and one frame of
// 1,000 draws' constants through the ring (a 128-byte block set, its
// built-in matrix written, bound and copied forward per draw).
#include "MetalPrograms/Triangle.vert.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"
#include "bench/Support/MetalBenchDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Two device paths are timed on one shared Bench: repeated uploads into a single texture, and the
// preparation of shader constants for many draws inside a frame. The uploads run outside RunFrame,
// while the constants go through it because they belong to a frame's command stream. The memcpy
// baselines work purely on the Bench's byte vectors and never call the device.
constexpr int kSide = 1024;
constexpr int kDraws = 1000;
constexpr std::int32_t kBlockBytes = 128;

struct Bench
{
    // Stops early without a device, leaving the pointers null and the vectors empty.
    Bench() : metal(64)
    {
        if (metal.device == nullptr)
            return;
        layer = metal.layer;
        device = metal.device.get();
        // Three bytes a pixel give 1024 * 1024 * 3 = 3,145,728 bytes; the four-byte buffer below
        // takes 4,194,304.
        pixels.assign(static_cast<std::size_t>(kSide) * kSide * 3, 0x5A);
        converted.assign(static_cast<std::size_t>(kSide) * kSide * 4, 0);
        texture = device->CreateTextureID();
        // The same call that BM_UploadRGB24 repeats. Doing it once here means the timed uploads go
        // to a texture that has already been filled at this size and format.
        device->UploadTexture2D(texture, 2, pixels.data(), pixels.size(), kSide, kSide,
                                kTexFormatRGB24, 1, 0, 0, 0);
        program.reset(GpuProgramMetal::Create(std::string(kMetalProgram_Triangle_vert).c_str()));
        const std::int32_t buffer = params.AddConstantBuffer(900, 72);
        params.AddVectorParam("_Tint", 901, 0, kMetalConstantFloat, 4, buffer, nullptr);
        // Called after the buffer and the vector parameter have been added.
        params.MakeReady();
        params.GetBuiltinMatrixParams()[kShaderMatMVP].location = 8;
        data.assign(16, 0);
        // Room for one block per draw, 1000 * 128 = 128,000 bytes.
        blocks.assign(static_cast<std::size_t>(kDraws) * kBlockBytes, 0);
    }
    // The texture is deleted through the device, so this has to happen before metal goes; as the
    // first member, metal is destroyed last.
    ~Bench()
    {
        if (device != nullptr)
            device->DeleteTexture(texture);
        program.reset();
    }

    MetalBenchDevice metal;
    std::shared_ptr<mtl::Device> layer;
    GfxDeviceMetal* device = nullptr;
    std::vector<std::uint8_t> pixels, converted;
    TextureID texture = 0;
    std::unique_ptr<GpuProgramMetal> program;
    GpuProgramParameters params{kGfxRendererMetal};
    std::vector<std::uint8_t> data, blocks;
};

Bench& Get()
{
    static Bench bench;
    return bench;
}

void BM_UploadRGB24(benchmark::State& state)
{
    Bench& bench = Get();
    if (bench.device == nullptr)
    {
        state.SkipWithError("no GPU device");
        return;
    }
    // Source, size and format stay the same throughout, so each iteration repeats the full upload
    // of the image.
    for (auto _ : state)
        bench.device->UploadTexture2D(bench.texture, 2, bench.pixels.data(), bench.pixels.size(),
                                      kSide, kSide, kTexFormatRGB24, 1, 0, 0, 0);
    // Cleared after the loop, which keeps the clearing out of the measured time.
    bench.layer->clearCommandLog();
}
BENCHMARK(BM_UploadRGB24)->Unit(benchmark::kMicrosecond);

// Baseline: the RGBA bytes of the upload copied once.
void BM_UploadBytesMemcpy(benchmark::State& state)
{
    Bench& bench = Get();
    for (auto _ : state)
    {
        std::memcpy(bench.converted.data(), bench.pixels.data(), bench.pixels.size());
        // Makes the compiler treat the copied bytes as read, so the memcpy cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UploadBytesMemcpy)->Unit(benchmark::kMicrosecond);

void BM_RingConstants(benchmark::State& state)
{
    Bench& bench = Get();
    if (bench.device == nullptr)
    {
        state.SkipWithError("no GPU device");
        return;
    }
    GfxDeviceMetal& device = *bench.device;
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const std::uint8_t* data[kShaderTypeCount] = {};
    // Only the vertex stage gets a program, parameters and data; the other slots stay null.
    programs[kShaderVertex] = bench.program.get();
    params[kShaderVertex] = &bench.params;
    data[kShaderVertex] = bench.data.data();
    for (auto _ : state)
        bench.metal.RunFrame(
            [&]
            {
                for (int draw = 0; draw < kDraws; ++draw)
                {
                    // Setting the shaders again for each draw hands the constants over anew, and
                    // BeforeDrawCall then does the work due before a draw. No draw is issued, so
                    // the loop measures preparation alone.
                    device.SetShadersThreadable(programs, params, data);
                    device.BeforeDrawCall();
                }
            });
}
BENCHMARK(BM_RingConstants)->Unit(benchmark::kMicrosecond);

// Baseline: the same 1,000 blocks copied with memcpy.
void BM_RingBytesMemcpy(benchmark::State& state)
{
    Bench& bench = Get();
    for (auto _ : state)
    {
        // Starts at 1 because each block is copied from the one before it: draw 1 copies bytes 0
        // to 127 into 128 to 255. Neighbouring blocks do not overlap, as memcpy requires.
        for (int draw = 1; draw < kDraws; ++draw)
            std::memcpy(bench.blocks.data() + static_cast<std::size_t>(draw) * kBlockBytes,
                        bench.blocks.data() + static_cast<std::size_t>(draw - 1) * kBlockBytes,
                        kBlockBytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RingBytesMemcpy)->Unit(benchmark::kMicrosecond);
} // namespace
BENCHMARK_MAIN();
