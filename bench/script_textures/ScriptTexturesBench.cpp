// Pixel access of a 1024 x 1024 ARGB32 texture from script code, each beside
// the native Texture2D function it ends in on the same texture, and memcpy
// of the same bytes, in the same run:
// - GetPixels (a new managed Color array each call) against
//   Texture2D::GetPixels into a kept buffer;
// - SetPixels32 against Texture2D::SetAllPixels32 of the same colours.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kSide = 1024;
constexpr int kPixels = kSide * kSide;

// The engine's classes, the scripting bridge with the texture bodies, and the
// recording device, made once before the first benchmark.
bool StartTextureBench()
{
    if (!StartScriptingManagerForBench("OrvixEngine.dll"))
        return false;
    RegisterScriptBindings();
    static RecordingGfxDevice s_Device;
    s_Device.recordUploadPixels = false;
    SetGfxDevice(&s_Device);
    SetRealGfxDevice(&s_Device);
    RecordingGfxDevice::SetTextureCaps(2, false, 4096);
    return true;
}

// One script-made texture for the whole run (static storage is scanned).
OrvixEngine::Texture2D* SharedTexture()
{
    static OrvixEngine::Texture2D* s_Texture =
        ScriptNew<OrvixEngine::Texture2D>(kSide, kSide, OrvixEngine::TextureFormat::ARGB32, false);
    return s_Texture;
}

Texture2D& NativeOf(OrvixEngine::Texture2D* texture)
{
    return *static_cast<Texture2D*>(texture->m_CachedPtr);
}

ScriptArray<OrvixEngine::Color32>* Gradient32()
{
    auto* colors = ScriptArrayNew<OrvixEngine::Color32>(kPixels);
    for (std::int32_t i = 0; i < kPixels; ++i)
        colors->AtUnchecked(i) = OrvixEngine::Color32{std::uint8_t(i), std::uint8_t(i >> 8),
                                                      std::uint8_t(i >> 16), 255};
    return colors;
}

void BM_ScriptGetPixels(benchmark::State& state)
{
    OrvixEngine::Texture2D* texture = SharedTexture();
    for (auto _ : state)
        benchmark::DoNotOptimize(texture->GetPixels());
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_ScriptGetPixels)->Unit(benchmark::kMillisecond);

void BM_NativeGetPixels(benchmark::State& state)
{
    Texture2D& texture = NativeOf(SharedTexture());
    std::vector<ColorRGBAf> colors(kPixels);
    for (auto _ : state)
    {
        texture.GetPixels(0, 0, kSide, kSide, 0, colors.data(), 0);
        benchmark::DoNotOptimize(colors.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_NativeGetPixels)->Unit(benchmark::kMillisecond);

void BM_ScriptSetPixels32(benchmark::State& state)
{
    OrvixEngine::Texture2D* texture = SharedTexture();
    ScriptArray<OrvixEngine::Color32>* colors = Gradient32();
    for (auto _ : state)
    {
        texture->SetPixels32(colors);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_ScriptSetPixels32)->Unit(benchmark::kMillisecond);

void BM_NativeSetAllPixels32(benchmark::State& state)
{
    Texture2D& texture = NativeOf(SharedTexture());
    std::vector<ColorRGBA32> colors(kPixels);
    std::memcpy(static_cast<void*>(colors.data()), Gradient32()->Data(),
                colors.size() * sizeof(ColorRGBA32));
    for (auto _ : state)
    {
        texture.SetAllPixels32(0, colors.data(), kPixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_NativeSetAllPixels32)->Unit(benchmark::kMillisecond);

// The floor: the texture's bytes copied once.
void BM_MemcpyTextureBytes(benchmark::State& state)
{
    std::vector<std::uint8_t> from(std::size_t(kPixels) * 4, 7);
    std::vector<std::uint8_t> to(from.size());
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_MemcpyTextureBytes)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if (!StartTextureBench())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    return 0;
}
