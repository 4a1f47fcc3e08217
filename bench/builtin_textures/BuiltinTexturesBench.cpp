// The built-in textures' CPU work, to the recording device, beside memset of
// the same bytes in the same run:
// - InitializeBuiltinTextures: every built-in texture made, filled by its
//   pixel rule and uploaded (then destroyed, outside the timing);
// - a 64 x 64 x 64 RGBA32 volume: level 0 written from float colours, then
//   its volume mip chain rebuilt;
// - memset of the built-ins' pixel bytes, and of the volume's.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Runtime/Textures/Texture3D/Texture3D.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Compares the speed of creating textures on the CPU with plain memory writes of matching size.
// The texture benchmarks depend on World(), which starts the engine and installs the recording
// device on first use. The byte count of the built-ins comes from one trial creation that is
// cleaned up again; the creation benchmark and its memset baseline share that count, so their
// throughput figures compare directly.
constexpr int kVolumeSide = 64;

struct BenchWorld
{
    // The device is installed and its caps are set before the first texture is made. The engine is
    // handed the address of a member, so this object must stay in place while the device is in
    // use; World() keeps it as a function static.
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
        GetDeviceCaps().has3DTextures = true;
        GetDeviceCaps().textureFormatSupported[kTexFormatAlpha16] = true;
    }
    // Keeps the device's lists from growing from one iteration to the next.
    void ClearRecords()
    {
        device.textureUploads.clear();
        device.cubeUploads.clear();
        device.volumeUploads.clear();
        device.textureParams.clear();
        device.textureNames.clear();
    }
    RecordingGfxDevice device;
};

BenchWorld& World()
{
    static BenchWorld s_World;
    return s_World;
}

// Pixel bytes of every built-in texture (2D and cube blocks, volumes).
std::size_t BuiltinPixelBytes()
{
    std::size_t bytes = 0;
    for (int kind = 0; kind < kBuiltinTextureKindCount; ++kind)
    {
        Object* object = FindObjectInInstanceIDMap(GetBuiltinTextureInstanceID(BuiltinTexture(kind)));
        // A null object, or one of neither class, adds nothing, because both casts then give null.
        if (auto* volume = dynamic_cast<Texture3D*>(object))
            bytes += volume->GetImageDataSize();
        else if (auto* texture = dynamic_cast<Texture2D*>(object))
            bytes += texture->GetSharedData()->GetDataSize();
    }
    return bytes;
}

// Measured once, by making the textures outside any timing.
std::size_t BuiltinBytesOnce()
{
    // The initialiser of the static runs once, so only the first caller pays for the trial
    // creation. World() must come first, and the cleanup lets the timed loop create the textures
    // afresh.
    static const std::size_t s_Bytes = [] {
        World();
        InitializeBuiltinTextures();
        const std::size_t bytes = BuiltinPixelBytes();
        CleanupBuiltinTextures();
        World().ClearRecords();
        return bytes;
    }();
    return s_Bytes;
}

void InitializeBuiltins(benchmark::State& state)
{
    const std::size_t bytes = BuiltinBytesOnce();
    for (auto _ : state)
    {
        InitializeBuiltinTextures();
        state.PauseTiming();
        CleanupBuiltinTextures();
        World().ClearRecords();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}
BENCHMARK(InitializeBuiltins);

void MemsetBuiltinBaseline(benchmark::State& state)
{
    std::vector<std::uint8_t> bytes(BuiltinBytesOnce());
    for (auto _ : state)
    {
        std::memset(bytes.data(), 0x80, bytes.size());
        // Together with ClobberMemory this makes the written bytes count as used; without it the
        // compiler could drop the memset.
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(MemsetBuiltinBaseline);

void VolumeFillWithMips(benchmark::State& state)
{
    // Called for its side effect: a filter may run this benchmark alone, and the volume needs the
    // engine started.
    World();
    Texture3D* volume = NewTexture3DObject(kAfterLoadCreatedAtRuntime, kMemTexture);
    volume->InitTexture(kVolumeSide, kVolumeSide, kVolumeSide, kTexFormatRGBA32, true);
    const int texels = kVolumeSide * kVolumeSide * kVolumeSide;
    std::vector<ColorRGBAf> colors(std::size_t(texels), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    for (auto _ : state)
    {
        // Level 0 has to be written first, since the rebuild derives the smaller levels from it.
        volume->SetPixels(texels, colors.data(), 0);
        volume->RebuildMipMap();
        benchmark::DoNotOptimize(volume->GetImageData());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(volume->GetImageDataSize()));
    // Comes after the size has been read, as the volume is gone from here on.
    DestroyObjectNow(volume);
}
BENCHMARK(VolumeFillWithMips);

void MemsetVolumeBaseline(benchmark::State& state)
{
    // The full chain of a 64-texel side has 7 levels: 64, 32, 16, 8, 4, 2 and 1. Changing
    // kVolumeSide means changing this count too.
    const std::size_t bytes = std::size_t(Texture3D::GetDataSize(
        7, kVolumeSide, kVolumeSide, kVolumeSide, kTexFormatRGBA32));
    std::vector<std::uint8_t> target(bytes);
    for (auto _ : state)
    {
        std::memset(target.data(), 0x80, bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}
BENCHMARK(MemsetVolumeBaseline);
} // namespace

BENCHMARK_MAIN();
