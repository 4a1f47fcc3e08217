// Sprite set-up on the CPU, beside plain baselines in the same run:
// - 1,000 quad sprites initialised and given their texture coordinates,
//   beside a plain loop writing the same four corners and coordinates;
// - a tight mesh traced from a 256 x 256 texture (a disc with a hole),
//   beside Texture2D::GetPixels32 of the same window, which it starts with.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Textures/Sprites/Sprite.h"
#include "Runtime/Textures/Sprites/SpriteMesh.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kSpriteCount = 1000;
constexpr int kTightSize = 256;

// Holds the one texture and the 1,000 sprites the benchmarks reuse. Building it once keeps object
// creation and pixel filling out of the timings.
struct SpriteBenchWorld
{
    SpriteBenchWorld()
    {
        StartEngineBaseForTests();
        // The registry comes first, then the classes are registered and initialised; only after
        // that, with a device in place, are the texture and sprites made.
        CreateObjectRegistry();
        RegisterEngineClasses();
        InitializeAllClasses();
        PostInitializeAllClasses();
        device.recordUploadPixels = false;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        RecordingGfxDevice::SetTextureCaps(2, false, 4096);
        texture = NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemTexture);
        texture->InitTexture(kTightSize, kTightSize, kTexFormatRGBA32, 0, 1, -1, 0);
        std::uint8_t* data = texture->GetSharedData()->GetData();
        // An opaque ring: outer radius 120, inner 40.
        for (int y = 0; y < kTightSize; ++y)
            for (int x = 0; x < kTightSize; ++x)
            {
                const int dx = x - kTightSize / 2, dy = y - kTightSize / 2;
                const int d2 = dx * dx + dy * dy;
                // Rows are packed at four bytes a pixel, so x = 10, y = 2 starts at byte (2 * 256
                // + 10) * 4 = 2,088.
                std::uint8_t* pixel = data + (static_cast<std::size_t>(y) * kTightSize + x) * 4;
                pixel[0] = pixel[1] = pixel[2] = 200;
                // Compares squared distances, so no root is needed: 100 pixels right of the centre
                // gives 10,000, between 1,600 and 14,400, and is opaque. The ring ends short of
                // the texture's edge, so a trace meets both an outer and an inner outline.
                pixel[3] = d2 < 120 * 120 && d2 > 40 * 40 ? 255 : 0;
            }
        for (int i = 0; i < kSpriteCount; ++i)
            sprites.push_back(NewSpriteObject(kCreateObjectDefault, kMemBaseObject));
    }
    RecordingGfxDevice device;
    Texture2D* texture = nullptr;
    std::vector<Sprite*> sprites;
};

SpriteBenchWorld& World()
{
    // Built by the first benchmark that asks, before its timed loop begins.
    static SpriteBenchWorld s_World;
    return s_World;
}

// The same sprites are set up again in each iteration, so from the second one on this measures
// setting up a sprite that already has its data.
void BM_QuadSpritesInitialize(benchmark::State& state)
{
    SpriteBenchWorld& world = World();
    for (auto _ : state)
    {
        for (int i = 0; i < kSpriteCount; ++i)
        {
            Sprite* sprite = world.sprites[static_cast<std::size_t>(i)];
            // The left edge moves through 0, 16, up to 112, and with a width of 64 the rectangle
            // stays inside the 256-pixel texture.
            const Rectf rect(static_cast<float>(i % 8) * 16, 0, 64, 64);
            sprite->Initialize(world.texture, rect, Vector2f(0.5f, 0.5f), 0, kSpriteMeshFullRect,
                               Vector4f(0, 0, 0, 0), 100.0f);
            // Part of the timed work: a sprite set up here gets its after-load step each time, as
            // the measured cost is the two together.
            sprite->OnAfterLoad(0);
        }
        benchmark::DoNotOptimize(world.sprites[0]->GetRenderData().vertices[0].uv);
    }
    state.SetItemsProcessed(state.iterations() * kSpriteCount);
}
BENCHMARK(BM_QuadSpritesInitialize);

// The baseline: the same corners and coordinates written by a plain loop.
void BM_QuadCornersPlainLoop(benchmark::State& state)
{
    // Allocated once before timing, so the baseline is pure arithmetic and stores.
    std::vector<SpriteVertex> vertices(static_cast<std::size_t>(kSpriteCount) * 4);
    for (auto _ : state)
    {
        for (int i = 0; i < kSpriteCount; ++i)
        {
            const float x = static_cast<float>(i % 8) * 16;
            SpriteVertex* quad = &vertices[static_cast<std::size_t>(i) * 4];
            for (int c = 0; c < 4; ++c)
            {
                // Bit 0 of c picks the right side and bit 1 the lower one, so the order is top
                // left, top right, bottom left, bottom right. 0.32 is half of 64 pixels at 100
                // pixels a unit.
                const float px = (c & 1) ? 0.32f : -0.32f;
                const float py = (c & 2) ? -0.32f : 0.32f;
                quad[c].pos = Vector3f(px, py, 0.0f);
                // Goes back from units to pixels, moves to the rectangle and divides by the
                // texture size. For i = 3 and c = 1 that gives (32 + 48 + 32) / 256 = 0.4375 and
                // (32 + 32) / 256 = 0.25.
                quad[c].uv =
                    Vector2f((px * 100 + x + 32) / kTightSize, (py * 100 + 32) / kTightSize);
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        // Together with the escaped pointer this makes the compiler carry out the stores, which
        // nothing else reads.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSpriteCount);
}
BENCHMARK(BM_QuadCornersPlainLoop);

void BM_TightMesh256(benchmark::State& state)
{
    SpriteBenchWorld& world = World();
    // Both arrays live outside the loop, so memory they already hold can be used again by later
    // iterations.
    dynamic_array<SpriteVertex> vertices(kMemDefault);
    dynamic_array<std::uint16_t> indices(kMemDefault);
    for (auto _ : state)
    {
        Rectf covered;
        Vector4f uvTransform;
        GenerateSpriteMesh(world.texture, Rectf(0, 0, kTightSize, kTightSize), Vector2f(0, 0), 0,
                           true, 0, 1, nullptr, 100.0f, -1.0f, &vertices, indices, &covered,
                           &uvTransform);
        benchmark::DoNotOptimize(indices.data());
    }
    // Reports the vertices left by the last call next to the time, so a change in speed can be
    // told apart from a change in the mesh produced.
    state.counters["vertices"] = static_cast<double>(vertices.size());
}
BENCHMARK(BM_TightMesh256)->Unit(benchmark::kMicrosecond);

// The baseline: reading the window's pixels, the first thing a trace does.
void BM_GetPixels32Window256(benchmark::State& state)
{
    SpriteBenchWorld& world = World();
    // Room for all 65,536 pixels, allocated before timing so the loop measures only the read.
    std::vector<ColorRGBA32> pixels(static_cast<std::size_t>(kTightSize) * kTightSize);
    for (auto _ : state)
    {
        // Mip level 0, the full-size image, which is the same window the trace above is given.
        world.texture->GetPixels32(0, pixels.data(), static_cast<int>(pixels.size()));
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_GetPixels32Window256)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
