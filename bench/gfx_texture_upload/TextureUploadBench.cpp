// Texture uploads through the GLES device on Mesa's software rasterizer
// (headless), beside raw GL uploading the same level bytes in the same run:
// - a 512 x 512 RGBA32 image with its full mip chain through UploadTexture2D;
// - the same image as ARGB32, converted to RGBA32 on the CPU level by level;
// - glTexImage2D of every level of the RGBA32 bytes straight to GL.
// Each iteration ends with glFinish so every path pays for its copies.
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kSize = 512;

struct BenchDevice
{
    BenchDevice()
    {
        StartEngineBaseForTests();
        SetGLESDefaultSurfaceSize(64, 64);
        device.reset(static_cast<GfxDeviceGLES*>(CreateRealGfxDevice(kGfxRendererOpenGLES3x)));
        mipCount = CalculateMipMapCount(kSize, kSize, 1);
        rgba.resize(GetCompleteImageSize(kSize, kSize, kTexFormatRGBA32));
        for (std::size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = static_cast<std::uint8_t>(i * 7 + (i >> 11));
        argb.resize(rgba.size());
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        {
            argb[i] = rgba[i + 3];
            argb[i + 1] = rgba[i];
            argb[i + 2] = rgba[i + 1];
            argb[i + 3] = rgba[i + 2];
        }
    }
    std::unique_ptr<GfxDeviceGLES> device;
    int mipCount = 0;
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint8_t> argb;
};

BenchDevice& Bench()
{
    static BenchDevice s_Bench;
    return s_Bench;
}

void UploadThroughDevice(benchmark::State& state, int format)
{
    BenchDevice& bench = Bench();
    if (bench.device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    GfxDeviceGLES& device = *bench.device;
    const std::vector<std::uint8_t>& data = format == kTexFormatRGBA32 ? bench.rgba : bench.argb;
    const TextureID texture = device.CreateTextureID();
    for (auto _ : state)
    {
        device.UploadTexture2D(texture, 2, data.data(), data.size(), kSize, kSize, format, bench.mipCount, 0, 0, 0);
        device.GetApi().Functions().Finish();
    }
    device.DeleteTexture(texture);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}

void BM_UploadTexture2D_RGBA(benchmark::State& state)
{
    UploadThroughDevice(state, kTexFormatRGBA32);
}
BENCHMARK(BM_UploadTexture2D_RGBA)->Unit(benchmark::kMicrosecond);

void BM_UploadTexture2D_ConvertedARGB(benchmark::State& state)
{
    UploadThroughDevice(state, kTexFormatARGB32);
}
BENCHMARK(BM_UploadTexture2D_ConvertedARGB)->Unit(benchmark::kMicrosecond);

void BM_RawTexImage2D(benchmark::State& state)
{
    BenchDevice& bench = Bench();
    if (bench.device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    const GLFunctions& gl = bench.device->GetApi().Functions();
    GLuint name = 0;
    gl.GenTextures(1, &name);
    gl.BindTexture(GL_TEXTURE_2D, name);
    for (auto _ : state)
    {
        const std::uint8_t* level = bench.rgba.data();
        for (int i = 0; i < bench.mipCount; ++i)
        {
            const int side = std::max(1, kSize >> i);
            gl.TexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
            level += GetMipLevelSize(side, side, kTexFormatRGBA32);
        }
        gl.Finish();
    }
    gl.DeleteTextures(1, &name);
    bench.device->InvalidateState();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bench.rgba.size()));
}
BENCHMARK(BM_RawTexImage2D)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
