// Temporary render textures over 1,000 frames of 8 requests each, to the
// recording device (which keeps no pixels):
// - through the temporary pool: acquire 8, release them, age the pool;
// - the baseline: create and destroy a render texture for every request.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kFrames = 1000;
constexpr int kRequestsPerFrame = 8;
// Image effects ask for a few sizes: full, half and quarter screen.
constexpr int kSides[kRequestsPerFrame] = {512, 512, 256, 256, 128, 128, 512, 256};

// The engine keeps a pointer to the device member, so this object must stay at one address for as
// long as textures are made. World() holds it as a function static for that reason.
struct BenchWorld
{
    BenchWorld()
    {
        StartEngineBaseForTests();
        // The registry and the classes have to be ready before any render texture object can be
        // made, and the device is set before the pool is created.
        CreateObjectRegistry();
        RegisterEngineClasses();
        InitializeAllClasses();
        PostInitializeAllClasses();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        RecordingGfxDevice::SetRenderTextureCaps(RenderTextureTestCaps());
        ShaderTextureServices services;
        services.getActiveColorSpace = [] { return 0; };
        SetShaderTextureServices(services);
        TempRenderTexturePool::Create();
    }
    // The device's records would otherwise grow with every frame.
    void ForgetRecords()
    {
        device.createdSurfaces.clear();
        device.surfaceCalls.clear();
        device.textureParams.clear();
        device.freedTextureIDs.clear();
        device.textureNames.clear();
    }
    RecordingGfxDevice device;
};

BenchWorld& World()
{
    static BenchWorld s_World;
    return s_World;
}

void BM_TempPoolFrames(benchmark::State& state)
{
    BenchWorld& world = World();
    // Fetched after World(), whose constructor creates the pool; on a first run the other order
    // would find none.
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    RenderTexture* textures[kRequestsPerFrame] = {};
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // All eight are held before any is released, so requests of equal size cannot share a
            // texture within a frame: three of 512, three of 256 and two of 128 need eight
            // separate ones.
            for (int i = 0; i < kRequestsPerFrame; ++i)
                textures[i] = pool.Acquire(kSides[i], kSides[i], kDepthFormatNone,
                                           kRTFormatColor8888, 0, kRTReadWriteLinear, 1);
            for (RenderTexture* texture : textures)
                pool.Release(texture);
            // Ageing comes after the releases, once per frame, so this frame's textures are
            // already back in the pool when it runs.
            pool.AgeFreeTextures(TempRenderTexturePool::kDefaultMaximumAge);
        }
        // Clearing once per pass rather than per frame keeps the cost of pausing the timer small
        // beside 8,000 requests, while the records still stop growing after 1,000 frames.
        state.PauseTiming();
        world.ForgetRecords();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kRequestsPerFrame);
}
BENCHMARK(BM_TempPoolFrames)->Unit(benchmark::kMillisecond);

void BM_CreateDestroyPerRequest(benchmark::State& state)
{
    // Needed for more than the records: the first call starts the engine that
    // NewRenderTextureObject relies on.
    BenchWorld& world = World();
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (int i = 0; i < kRequestsPerFrame; ++i)
            {
                RenderTexture* texture =
                    NewRenderTextureObject(kMemBaseObject, kAfterLoadCreatedAtRuntime);
                // Size and depth format go in before Create, which makes the surfaces from them.
                texture->SetWidth(kSides[i]);
                texture->SetHeight(kSides[i]);
                texture->SetDepthFormat(kDepthFormatNone);
                texture->Create();
                // Destroyed at once, so this side holds one texture at a time where the pool side
                // holds eight.
                DestroyObjectNow(texture);
            }
        }
        state.PauseTiming();
        world.ForgetRecords();
        state.ResumeTiming();
    }
    // Counted per request, as on the pool side, so the two item rates compare directly.
    state.SetItemsProcessed(state.iterations() * kFrames * kRequestsPerFrame);
}
BENCHMARK(BM_CreateDestroyPerRequest)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
