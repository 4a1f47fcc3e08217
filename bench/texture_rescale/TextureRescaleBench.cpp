// Rescaling a 1024 x 1024 texture to 512 x 512 in place: the resampler's
// bilinear and point modes (bands on worker threads beside the calling
// thread, the texture read and written whole), each beside the same
// arithmetic over plain arrays in one loop on one thread. The processor
// count is reported as a counter.
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/Game/Utility/Tools/TextureResampler.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using Kelvandor::TextureResampler;
using OrvixEngine::Color;
using OrvixEngine::Texture2D;

// One world, built on first use, holds the script runtime, the recording device, a script texture
// and the source colours, and the four benchmarks share it. The resampler cases shrink that
// texture, so each iteration refills it with the clock stopped and times only the resampler call.
// The plain cases read the native copy of the colours and change nothing in the world, so they
// need no refill. All four report target pixels as items, which makes their rates directly
// comparable.
constexpr int kSide = 1024;
constexpr int kTarget = 512;

struct RescaleWorld
{
    // `ready` turns true only at the last step; if the runtime does not start, the early return
    // leaves the pointers null and the source empty.
    RescaleWorld()
    {
        if (!StartScriptingManagerForBench("Kelvandor.dll"))
            return;
        RegisterScriptBindings();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        source.resize(static_cast<std::size_t>(kSide) * kSide);
        // Red, green and blue repeat with periods of 251, 241 and 199, so neighbouring pixels
        // differ. At x = 300, for example, red is 49 / 250 = 0.196.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                source[static_cast<std::size_t>(y * kSide + x)] = Color{
                    static_cast<float>(x % 251) / 250.0f, static_cast<float>(y % 241) / 240.0f,
                    static_cast<float>((x + y) % 199) / 198.0f, 1.0f};
        pixels = ScriptArrayNew<Color>(kSide * kSide);
        std::copy(source.begin(), source.end(), pixels->Data());
        // The strong handle is taken before the next script allocation, so the array is already
        // held when the texture is made.
        pixelsHandle = ScriptStrongHandle(pixels);
        texture = ScriptNew<Texture2D>(kSide, kSide, OrvixEngine::TextureFormat::RGBAFloat, false);
        textureHandle = ScriptStrongHandle(texture);
        ready = true;
    }

    // The texture back at full size with the source pixels.
    void Refill()
    {
        // A resampler run leaves the texture at 512 x 512, so the size is restored first: the
        // array passed to SetPixels has 1024 x 1024 colours.
        texture->Internal_ResizeWH(kSide, kSide);
        texture->SetPixels(pixels, 0);
        texture->Apply();
    }

    // Declared first, so it is destroyed last, after the two handles below.
    RecordingGfxDevice device;
    std::vector<Color> source;
    ScriptArray<Color>* pixels = nullptr;
    Texture2D* texture = nullptr;
    ScriptStrongHandle pixelsHandle;
    ScriptStrongHandle textureHandle;
    bool ready = false;
};

RescaleWorld& World()
{
    static RescaleWorld s_World;
    return s_World;
}

Color Lerp(Color a, Color b, float t)
{
    // The weight is not clamped; callers here pass a fraction from 0 up to 1. From 0.2 to 0.6 at
    // 0.25 gives 0.3.
    return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                 a.a + (b.a - a.a) * t};
}

// Expands to a declaration and an early return, so it belongs at the top of a void benchmark whose
// parameter is named `state`, before the timing loop.
#define ORVIX_RESCALE_WORLD(world)                                                                 \
    RescaleWorld& world = World();                                                                 \
    if (!world.ready)                                                                              \
    {                                                                                              \
        state.SkipWithError("the script runtime did not start");                                   \
        return;                                                                                    \
    }

void BM_ResamplerBilinear(benchmark::State& state)
{
    ORVIX_RESCALE_WORLD(world)
    for (auto _ : state)
    {
        state.PauseTiming();
        world.Refill();
        state.ResumeTiming();
        TextureResampler::Bilinear(world.texture, kTarget, kTarget);
    }
    state.counters["processors"] = OrvixEngine::SystemInfo::get_processorCount();
    state.SetItemsProcessed(state.iterations() * kTarget * kTarget);
}
BENCHMARK(BM_ResamplerBilinear)->Unit(benchmark::kMillisecond);

// The same bilinear arithmetic over plain arrays, one thread.
void BM_PlainBilinear(benchmark::State& state)
{
    // This case makes no script calls, but the source array is filled only after the runtime
    // starts, so the ready check is needed here too.
    ORVIX_RESCALE_WORLD(world)
    std::vector<Color> target(static_cast<std::size_t>(kTarget) * kTarget);
    // About 1.998, from 1023 / 512. The last target row, 511, maps to about 1021.002, so the rows
    // read are 1021 and 1022 and the `+ 1` neighbours stay inside the source.
    const float ratio = 1.0f / (static_cast<float>(kTarget) / static_cast<float>(kSide - 1));
    for (auto _ : state)
    {
        const Color* src = world.source.data();
        for (int y = 0; y < kTarget; ++y)
        {
            const int yFloor = static_cast<int>(std::floor(static_cast<float>(y) * ratio));
            const Color* row1 = src + yFloor * kSide;
            const Color* row2 = row1 + kSide;
            // For y = 3 the source position is about 5.994: rows 5 and 6 are blended with a weight
            // of about 0.994 on row 6.
            const float yLerp = static_cast<float>(y) * ratio - static_cast<float>(yFloor);
            Color* out = target.data() + y * kTarget;
            for (int x = 0; x < kTarget; ++x)
            {
                const int xFloor = static_cast<int>(std::floor(static_cast<float>(x) * ratio));
                const float xLerp = static_cast<float>(x) * ratio - static_cast<float>(xFloor);
                out[x] = Lerp(Lerp(row1[xFloor], row1[xFloor + 1], xLerp),
                              Lerp(row2[xFloor], row2[xFloor + 1], xLerp), yLerp);
            }
        }
        // Together these two calls keep the compiler from dropping writes to an array that nothing
        // reads.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTarget * kTarget);
}
BENCHMARK(BM_PlainBilinear)->Unit(benchmark::kMillisecond);

void BM_ResamplerPoint(benchmark::State& state)
{
    ORVIX_RESCALE_WORLD(world)
    for (auto _ : state)
    {
        state.PauseTiming();
        world.Refill();
        state.ResumeTiming();
        TextureResampler::Point(world.texture, kTarget, kTarget);
    }
    state.counters["processors"] = OrvixEngine::SystemInfo::get_processorCount();
    state.SetItemsProcessed(state.iterations() * kTarget * kTarget);
}
BENCHMARK(BM_ResamplerPoint)->Unit(benchmark::kMillisecond);

void BM_PlainPoint(benchmark::State& state)
{
    ORVIX_RESCALE_WORLD(world)
    std::vector<Color> target(static_cast<std::size_t>(kTarget) * kTarget);
    const float ratio = static_cast<float>(kSide) / static_cast<float>(kTarget);
    for (auto _ : state)
    {
        const Color* src = world.source.data();
        for (int y = 0; y < kTarget; ++y)
        {
            // The row is cut to a whole number before the multiplication, so the start falls on a
            // row boundary: y = 3 gives 6 * 1024 = 6144, and x = 5 then reads index 6154.
            const int rowStart = static_cast<int>(ratio * static_cast<float>(y)) * kSide;
            Color* out = target.data() + y * kTarget;
            for (int x = 0; x < kTarget; ++x)
                out[x] = src[static_cast<int>(static_cast<float>(rowStart) +
                                              ratio * static_cast<float>(x))];
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTarget * kTarget);
}
BENCHMARK(BM_PlainPoint)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
