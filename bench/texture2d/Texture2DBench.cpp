// Texture2D work on the CPU side of an upload, to the recording device (which
// keeps no pixels), beside memcpy of the same bytes in the same run:
// - create a 256 x 256 RGBA32 texture with its mip chain, upload, destroy;
// - copy on write of that texture's block while the device holds it;
// - draining a queue of 8 such textures (2 MiB: the throttled path);
// - memcpy of one texture's bytes, and of the queue's.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kSize = 256;
constexpr int kQueued = 8;

struct BenchWorld
{
    BenchWorld()
    {
        StartEngineBaseForTests();
        CreateObjectRegistry();
        RegisterEngineClasses();
        InitializeAllClasses();
        PostInitializeAllClasses();
        device.recordUploadPixels = false;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        RecordingGfxDevice::SetTextureCaps(2, false, 4096);
    }
    RecordingGfxDevice device;
};

BenchWorld& World()
{
    static BenchWorld s_World;
    return s_World;
}

Texture2D* MakeTexture()
{
    Texture2D* texture = NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemTexture);
    texture->InitTexture(kSize, kSize, kTexFormatRGBA32, kTextureCreateMipChain, 1, -1, 0);
    return texture;
}

std::size_t TextureBytes()
{
    return std::size_t(GetCompleteImageSize(kSize, kSize, kTexFormatRGBA32));
}

void CreateAndUpload(benchmark::State& state)
{
    World();
    for (auto _ : state)
    {
        Texture2D* texture = MakeTexture();
        texture->UploadOnly();
        DestroyObjectNow(texture);
        World().device.textureUploads.clear();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(TextureBytes()));
}
BENCHMARK(CreateAndUpload);

void CopyOnWrite(benchmark::State& state)
{
    World();
    Texture2D* texture = MakeTexture();
    for (auto _ : state)
    {
        SharedTextureData* held = texture->GetSharedData();
        held->AddRef(); // the device still reads the block
        texture->UnshareTextureData();
        held->Release(kMemTexture);
        benchmark::DoNotOptimize(texture->GetSharedData());
    }
    DestroyObjectNow(texture);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(TextureBytes()));
}
BENCHMARK(CopyOnWrite);

void DrainQueue(benchmark::State& state)
{
    World();
    std::vector<Texture2D*> textures;
    for (int i = 0; i < kQueued; ++i)
        textures.push_back(MakeTexture());
    for (auto _ : state)
    {
        state.PauseTiming();
        for (Texture2D* texture : textures)
            texture->OnAfterLoadThreaded();
        World().device.textureUploads.clear();
        state.ResumeTiming();
        UploadPendingTextures();
    }
    for (Texture2D* texture : textures)
        DestroyObjectNow(texture);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kQueued * std::int64_t(TextureBytes()));
}
BENCHMARK(DrainQueue)->Iterations(20);

void MemcpyBaseline(benchmark::State& state)
{
    const std::size_t bytes = TextureBytes() * std::size_t(state.range(0));
    std::vector<std::uint8_t> source(bytes, 0xCD);
    std::vector<std::uint8_t> target(bytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}
BENCHMARK(MemcpyBaseline)->Arg(1)->Arg(kQueued);
} // namespace

BENCHMARK_MAIN();
