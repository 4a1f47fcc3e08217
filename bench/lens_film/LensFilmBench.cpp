// Two lens and film effects on the GLES device of a headless Mesa context:
// a 1920 x 1080 NoiseAndGrain frame (510 grid quads, two random draws each,
// through the script GL calls) beside the same 510 quads with precomputed
// windows drawn by the device's immediate-mode calls, and a 1280 x 720
// TiltShift frame at quality 2 (on a camera) beside the same blit issued
// natively.
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Core/MatrixStack.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Scripts/Game/ImageEffects/Lens/LensEffects.h"
#include "Scripts/Game/ImageEffects/Lens/NoiseEffects.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "bench/Support/EffectBenchDevice.h"
#include "bench/Support/EffectBenchShader.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectShaders.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Prepares both effects, their textures and a camera in one shared world, then times each effect's
// script frame and a native equivalent of it. The world is built on first use, and its device
// pointer tells every benchmark whether to run or skip. The native versions draw with the
// materials the effects made, so they depend on the first frame that the world's constructor
// renders. Each timed iteration ends with FinishRendering, so both sides of a pair carry the same
// finishing cost.
constexpr int kGrainWidth = 1920;
constexpr int kGrainHeight = 1080;
constexpr int kTiltWidth = 1280;
constexpr int kTiltHeight = 720;
constexpr int kNoiseSize = 64;

// The script runtime, one Mesa device, both effects prepared by one frame
// each; null device when any step failed.
struct LensBenchWorld
{
    // Any early return leaves device null, which marks the whole world as unusable even if some
    // members are already set.
    LensBenchWorld()
    {
        GfxDeviceGLES* mesa = StartEffectBenchDevice();
        if (mesa == nullptr)
            return;
        // Shared by both shader lookups and checked once after the second.
        bool failed = false;
        grain = ScriptNew<Kelvandor::ImageEffects::NoiseAndGrain>();
        grain->Ctor();
        grain->grainShader = EffectBenchShader("ImageEffects/Noise/Grain", failed);
        // The tilt shift asks its camera for depth: it sits on one.
        if (GetCameraRegistryPtr() == nullptr)
            CreateCameraRegistry();
        Orvix::GameObject* eye = CreateTestGameObject("Lens Camera", true);
        if (eye == nullptr || AddComponentByName(*eye, "Camera", nullptr) == nullptr)
            return;
        tilt = WrapperOf<OrvixEngine::GameObject>(eye)
                   ->AddComponent<Kelvandor::ImageEffects::TiltShift>();
        if (tilt == nullptr)
            return;
        tilt->tiltShiftShader = EffectBenchShader("ImageEffects/Lens/TiltShift", failed);
        tilt->quality = 2;
        if (failed)
            return;
        noise = ScriptNew<OrvixEngine::Texture2D>(kNoiseSize, kNoiseSize,
                                                  OrvixEngine::TextureFormat::RGBA32, false);
        noise->Apply();
        grain->noiseTexture = noise;
        grainSource = ScriptNew<OrvixEngine::RenderTexture>(kGrainWidth, kGrainHeight, 0);
        grainDestination = ScriptNew<OrvixEngine::RenderTexture>(kGrainWidth, kGrainHeight, 0);
        tiltSource = ScriptNew<OrvixEngine::RenderTexture>(kTiltWidth, kTiltHeight, 0);
        tiltDestination = ScriptNew<OrvixEngine::RenderTexture>(kTiltWidth, kTiltHeight, 0);
        // Strong handles keep these objects alive for the collector as long as the world exists.
        // They are taken before the first frames below, which create more objects.
        for (System::Object* kept :
             {static_cast<System::Object*>(grain), static_cast<System::Object*>(tilt),
              static_cast<System::Object*>(noise), static_cast<System::Object*>(grainSource),
              static_cast<System::Object*>(grainDestination),
              static_cast<System::Object*>(tiltSource),
              static_cast<System::Object*>(tiltDestination)})
            handles.emplace_back(kept);
        // Must come before the first draw; the benchmarks do not call it again.
        mesa->BeginFrame();
        // The materials, made by each effect's first frame.
        grain->OnRenderImage(grainSource, grainDestination);
        tilt->OnRenderImage(tiltSource, tiltDestination);
        // The native blit draws with this material, so the world is of no use without it.
        if (tilt->tiltShiftMaterial == nullptr)
            return;
        // Set last, once every step above has succeeded.
        device = mesa;
    }
    GfxDeviceGLES* device = nullptr;
    Kelvandor::ImageEffects::NoiseAndGrain* grain = nullptr;
    Kelvandor::ImageEffects::TiltShift* tilt = nullptr;
    OrvixEngine::Texture2D* noise = nullptr;
    OrvixEngine::RenderTexture* grainSource = nullptr;
    OrvixEngine::RenderTexture* grainDestination = nullptr;
    OrvixEngine::RenderTexture* tiltSource = nullptr;
    OrvixEngine::RenderTexture* tiltDestination = nullptr;
    std::vector<ScriptStrongHandle> handles;
};

// Constructed on the first call and shared from then on; a failed set-up is kept, not tried again.
LensBenchWorld& World()
{
    static LensBenchWorld s_World;
    return s_World;
}

// Declares a reference with the given name in the calling function and returns from that function
// when there is no device. It needs a benchmark state called state in scope and a function
// returning void. As it expands to several statements, it cannot be the body of an if without
// braces.
#define ORVIX_LENS_WORLD(world)                                                                    \
    LensBenchWorld& world = World();                                                               \
    if (world.device == nullptr)                                                                   \
    {                                                                                              \
        state.SkipWithError("no headless GLES device or a lens shader missing");                   \
        return;                                                                                    \
    }

void BM_NoiseAndGrainFrame(benchmark::State& state)
{
    ORVIX_LENS_WORLD(world)
    for (auto _ : state)
    {
        world.grain->OnRenderImage(world.grainSource, world.grainDestination);
        world.device->FinishRendering();
    }
    // The grid is 1920 / 64 = 30 columns by 17 rows, which gives 510 quads.
    state.SetItemsProcessed(state.iterations() * 510);
}
BENCHMARK(BM_NoiseAndGrainFrame)->Unit(benchmark::kMillisecond);

// The same 510 quads with windows drawn once before the loop, through the
// device's immediate-mode calls on the same material and pass.
void BM_NativeGrainQuads(benchmark::State& state)
{
    ORVIX_LENS_WORLD(world)
    auto* material = NativeOf<Orvix::Material>(world.grain->grainMaterial);
    auto* source = NativeOf<RenderTexture>(world.grainSource);
    auto* destination = NativeOf<RenderTexture>(world.grainDestination);
    // One column is 64 pixels of the width: 1 / (1920 / 64) = 1/30.
    const float stepX = 1.0f / (static_cast<float>(kGrainWidth) / 64.0f);
    // Scaling by the aspect ratio keeps the quads square in pixels: 1/30 * 1920 / 1080 is about
    // 0.0593, or 64 of 1080 lines.
    const float stepY =
        stepX * (static_cast<float>(kGrainWidth) / static_cast<float>(kGrainHeight));
    // The width of one noise texel in texture coordinates, 1/64; each quad shows a window of this
    // size.
    const float tile = 1.0f / static_cast<float>(kNoiseSize);
    struct Quad
    {
        float x1, y1, x2, y2, u, v;
    };
    std::vector<Quad> quads;
    // The columns start at 0, 1/30 and so on while still left of 1. Within a column, rows are
    // added until one reaches 1: 16 rows end near 0.948, so a 17th is added and runs slightly past
    // the edge to about 1.007.
    for (float x1 = 0.0f; x1 < 1.0f; x1 += stepX)
    {
        float y1 = 0.0f;
        float y2 = 0.0f;
        do
        {
            y2 = y1 + stepY;
            // Rounds the random draw down to a texel edge, so a window covers a whole texel: 0.3
            // gives floor(19.2) = 19, and 19/64 = 0.296875.
            const float u = std::floor(kNoiseSize * OrvixEngine::Random::Range(0.0f, 1.0f)) * tile;
            const float v = std::floor(kNoiseSize * OrvixEngine::Random::Range(0.0f, 1.0f)) * tile;
            quads.push_back({x1, y1, x1 + stepX, y2, u, v});
            y1 = y2;
        } while (y2 < 1.0f);
    }
    // Looked up once here, so the loop does not pay for the name search.
    const std::int32_t mainTex = GetPropertyNameID("_MainTex");
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        SetRenderTextureActive(destination, 0, -1, 0);
        // The source has to be on the material before SetPass below, which readies the material
        // for drawing.
        material->SetTexture(mainTex, source);
        // Saves the current matrices, which the next call replaces. The pop after the quads must
        // match this push in every iteration, or the stack would grow.
        PushDeviceMatrices(device);
        // Lets the quads use coordinates from 0 to 1 across the target; their depth of 0.1 lies
        // inside the range -1 to 100.
        LoadFullScreenOrthoMatrix(false, device, -1.0f, 100.0f);
        // SetPass comes before ImmediateBegin because it returns the channel assignments that call
        // takes.
        const ChannelAssigns* channels =
            material->SetPass(0, GetGlobalShaderState(),
                              material->GetShader()->GetRuntimeShader()->GetActiveSubShaderIndex());
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (const Quad& q : quads)
        {
            // Both texture coordinates are given before each vertex, which takes the current ones.
            // Set 0 selects the noise window, while set 1 runs from 0 to 1 over the quad. The
            // corners go around the quad: (x1, y1), (x2, y1), (x2, y2), (x1, y2).
            device.ImmediateTexCoord(0, q.u, q.v, 0.0f);
            device.ImmediateTexCoord(1, 0.0f, 0.0f, 0.0f);
            device.ImmediateVertex(q.x1, q.y1, 0.1f);
            device.ImmediateTexCoord(0, q.u + tile, q.v, 0.0f);
            device.ImmediateTexCoord(1, 1.0f, 0.0f, 0.0f);
            device.ImmediateVertex(q.x2, q.y1, 0.1f);
            device.ImmediateTexCoord(0, q.u + tile, q.v + tile, 0.0f);
            device.ImmediateTexCoord(1, 1.0f, 1.0f, 0.0f);
            device.ImmediateVertex(q.x2, q.y2, 0.1f);
            device.ImmediateTexCoord(0, q.u, q.v + tile, 0.0f);
            device.ImmediateTexCoord(1, 0.0f, 1.0f, 0.0f);
            device.ImmediateVertex(q.x1, q.y2, 0.1f);
        }
        device.ImmediateEnd();
        PopDeviceMatrices(device);
        world.device->FinishRendering();
    }
    // Counts the quads really drawn, the same unit as the script frame, so the two item rates
    // compare directly.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(quads.size()));
}
BENCHMARK(BM_NativeGrainQuads)->Unit(benchmark::kMillisecond);

void BM_TiltShiftFrame(benchmark::State& state)
{
    ORVIX_LENS_WORLD(world)
    for (auto _ : state)
    {
        world.tilt->OnRenderImage(world.tiltSource, world.tiltDestination);
        world.device->FinishRendering();
    }
    // Items are pixels here, 1280 * 720 = 921,600 per frame. The product starts from the 64-bit
    // iteration count, so it is not computed in int.
    state.SetItemsProcessed(state.iterations() * kTiltWidth * kTiltHeight);
}
BENCHMARK(BM_TiltShiftFrame)->Unit(benchmark::kMillisecond);

void BM_NativeTiltShiftBlit(benchmark::State& state)
{
    ORVIX_LENS_WORLD(world)
    auto* material = NativeOf<Orvix::Material>(world.tilt->tiltShiftMaterial);
    auto* source = NativeOf<RenderTexture>(world.tiltSource);
    auto* destination = NativeOf<RenderTexture>(world.tiltDestination);
    const std::int32_t blurLimit = GetPropertyNameID("_BlurLimit");
    const std::int32_t areaSize = GetPropertyNameID("_AreaSize");
    for (auto _ : state)
    {
        // Both values are read from the effect itself, so the native blit uses the same settings
        // as the script frame.
        material->SetFloat(blurLimit, world.tilt->blurLimit);
        material->SetFloat(areaSize, world.tilt->areaSize);
        source->SetFilterMode(1);
        // The pass follows from the quality setting: quality 2 selects pass 4.
        BlitMaterialPass(source, destination, material, world.tilt->quality * 2, true, 0);
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kTiltWidth * kTiltHeight);
}
BENCHMARK(BM_NativeTiltShiftBlit)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
