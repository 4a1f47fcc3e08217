// The blooms on the GLES device of a headless Mesa context at 1280 x 720:
// BloomOptimized (resolution 0, two iterations) and Bloom (quality 1, two
// iterations, no flares), each a component on its own camera rendering into
// a 1280 x 720 target and run through that camera's image-filter chain,
// beside the same blit sequence issued as native BlitMaterialPass calls on
// the same materials, with temporaries of the same sizes from the same pool.
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "Scripts/Game/ImageEffects/Bloom/Bloom.h"
#include "Scripts/Game/ImageEffects/Bloom/BloomOptimized.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "bench/Support/CameraChainBench.h"
#include "bench/Support/EffectBenchDevice.h"
#include "bench/Support/EffectBenchShader.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectShaders.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
// The sizes of the temporaries below follow from these two: half is 640 x 360 and a quarter is 320
// x 180.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The script runtime with the game's image, shader services, the temporary
// pool and one Mesa device, with both blooms prepared by one frame each;
// null device when any step failed.
struct BloomBenchWorld
{
    // Any failed step returns early and leaves device null, which is how the benchmarks learn that
    // the world cannot be used. Members set before that point may be filled in, so device is the
    // one to test.
    BloomBenchWorld()
    {
        GfxDeviceGLES* mesa = StartEffectBenchDevice();
        if (mesa == nullptr)
            return;
        StartCameraChainsForBench();
        bool failed = false;
        // Each effect has its own camera, so that running one chain measures that effect alone.
        optimizedCamera = MakeChainCameraForBench("Optimized Bloom Camera", kWidth, kHeight);
        bloomCamera = MakeChainCameraForBench("Bloom Camera", kWidth, kHeight);
        if (optimizedCamera == nullptr || bloomCamera == nullptr)
            return;
        optimized = ChainCameraObject(*optimizedCamera)
                        ->AddComponent<Kelvandor::ImageEffects::BloomOptimized>();
        bloom = ChainCameraObject(*bloomCamera)->AddComponent<Kelvandor::ImageEffects::Bloom>();
        // The flag is shared by all five shader lookups and tested once after the last, so a
        // single missing shader is enough to give up.
        optimized->bloomShader = EffectBenchShader("ImageEffects/Bloom/Optimized", failed);
        // The native sequence has these two settings written into it as a quarter-size temporary
        // and a loop of two. A change here needs the same change there, or the two benchmarks no
        // longer do the same work.
        optimized->resolution = 0;
        optimized->blurIterations = 2;
        bloom->blendShader = EffectBenchShader("ImageEffects/Bloom/Blend", failed);
        bloom->flareShader = EffectBenchShader("ImageEffects/Bloom/LensFlare", failed);
        bloom->blurAndFlaresShader = EffectBenchShader("ImageEffects/Bloom/BlurAndFlares", failed);
        bloom->brightPassShader = EffectBenchShader("ImageEffects/Bloom/BrightPass", failed);
        // The native bloom likewise hard-codes this quality and iteration count, and it leaves out
        // the flare passes because the flare intensity is zero.
        bloom->quality = 1;
        bloom->blurIterations = 2;
        bloom->flareIntensity = 0.0f;
        if (failed)
            return;
        source = ScriptNew<OrvixEngine::RenderTexture>(kWidth, kHeight, 0);
        destination = ScriptNew<OrvixEngine::RenderTexture>(kWidth, kHeight, 0);
        // The struct refers to the two textures by plain pointers. The strong handles keep the
        // script objects from being collected while the benchmarks still use them.
        for (System::Object* kept :
             {static_cast<System::Object*>(source), static_cast<System::Object*>(destination)})
            handles.emplace_back(kept);
        // The frame has to be open before the two effects draw for the first time.
        mesa->BeginFrame();
        // The materials, made by each effect's first frame.
        optimized->OnRenderImage(source, destination);
        // The native benchmarks take the effects' materials from the components, so both effects
        // must have rendered once before those benchmarks fetch them.
        bloom->OnRenderImage(source, destination);
        // Each effect joined its camera's chain as the only filter.
        for (::Camera* camera : {optimizedCamera, bloomCamera})
            if (!HasOneChainFilter(*camera))
                return;
        // Set last, so a non-null device means that the shaders, the textures, the materials and
        // both chains are in place.
        device = mesa;
    }
    GfxDeviceGLES* device = nullptr;
    ::Camera* optimizedCamera = nullptr;
    ::Camera* bloomCamera = nullptr;
    Kelvandor::ImageEffects::BloomOptimized* optimized = nullptr;
    Kelvandor::ImageEffects::Bloom* bloom = nullptr;
    OrvixEngine::RenderTexture* source = nullptr;
    OrvixEngine::RenderTexture* destination = nullptr;
    std::vector<ScriptStrongHandle> handles;
};

BloomBenchWorld& World()
{
    // Built on the first call and shared by the four benchmarks. A failed setup is not tried
    // again; each benchmark then reports the error and stops.
    static BloomBenchWorld s_World;
    return s_World;
}

// Takes a colour-only texture from the shared pool. Each one has to go back through Release, or
// the pool would have to supply new textures in every iteration.
RenderTexture* Temporary(int width, int height, RenderTextureFormat format)
{
    return GetTempRenderTexturePool()->Acquire(width, height, kDepthFormatNone, format, 0,
                                               kRTReadWriteDefault, 1);
}

void Release(RenderTexture* texture)
{
    GetTempRenderTexturePool()->Release(texture);
}

// Clears all four channels to zero, alpha included. It also leaves the texture set as the blit
// target, so the next draw has to choose its own.
void ClearToBlack(RenderTexture* target)
{
    SetBlitTarget(target, 0);
    GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
}

// Declares world in the calling function and returns from that function when there is no device.
// It therefore stays a run of plain statements without a block around them, and it needs a void
// function whose benchmark state is called state.
#define ORVIX_BLOOM_WORLD(world)                                                                   \
    BloomBenchWorld& world = World();                                                              \
    if (world.device == nullptr)                                                                   \
    {                                                                                              \
        state.SkipWithError("no headless GLES device, a bloom shader missing or an effect not in " \
                            "its camera's chain");                                                 \
        return;                                                                                    \
    }

void BM_BloomOptimizedCameraChain(benchmark::State& state)
{
    ORVIX_BLOOM_WORLD(world)
    for (auto _ : state)
    {
        RenderThroughCameraChain(*world.optimizedCamera);
        // Finishing is inside the timed loop here and in the native versions, so each iteration is
        // measured up to the same point and includes its own rendering.
        world.device->FinishRendering();
    }
    // An item is one pixel of the full-size target, 921,600 per iteration, in all four benchmarks.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BloomOptimizedCameraChain)->Unit(benchmark::kMillisecond);

// The optimized bloom's sequence, native.
void BM_NativeBloomOptimizedSequence(benchmark::State& state)
{
    ORVIX_BLOOM_WORLD(world)
    auto* material = NativeOf<Orvix::Material>(world.optimized->bloomMaterial);
    auto* source = NativeOf<RenderTexture>(world.source);
    auto* destination = NativeOf<RenderTexture>(world.destination);
    // Property names are turned into IDs once, ahead of the loop, so the name lookups are not
    // timed.
    const std::int32_t parameter = GetPropertyNameID("_Parameter");
    const std::int32_t bloomImage = GetPropertyNameID("_BloomImage");
    // The temporaries take the source's own colour format, so no blit in between changes the
    // precision.
    const RenderTextureFormat format = static_cast<RenderTextureFormat>(source->GetColorFormat());
    // The factor 0.5 goes with the quarter-size temporaries: a blurSize of 3 would give a spread
    // of 1.5.
    const float spread = world.optimized->blurSize * 0.5f;
    for (auto _ : state)
    {
        // Holds the spread, an unused zero, the threshold and the intensity. It has to be set
        // again in each iteration, because the blur loop below leaves the material with the wider
        // spread of its last round.
        material->SetColor(parameter, ColorRGBAf(spread, 0.0f, world.optimized->threshold,
                                                 world.optimized->intensity));
        RenderTexture* r = Temporary(kWidth / 4, kHeight / 4, format);
        // Pass 1 takes the full-size source down to 320 x 180; the blur then works on a sixteenth
        // of the pixels.
        BlitMaterialPass(source, r, material, 1, true, 0);
        for (int i = 0; i < 2; ++i)
        {
            // The second round blurs wider by one: a spread of 1.5 becomes 2.5.
            material->SetColor(parameter,
                               ColorRGBAf(spread + static_cast<float>(i), 0.0f,
                                          world.optimized->threshold, world.optimized->intensity));
            RenderTexture* r2 = Temporary(kWidth / 4, kHeight / 4, format);
            BlitMaterialPass(r, r2, material, 2, true, 0);
            // A texture goes back to the pool as soon as the blit that reads it has been issued.
            // The next request has the same size and format and can reuse it, so no more than two
            // temporaries are held at a time.
            Release(r);
            r = Temporary(kWidth / 4, kHeight / 4, format);
            BlitMaterialPass(r2, r, material, 3, true, 0);
            Release(r2);
        }
        // Bound after the loop, because r is a different acquisition after each round. It is
        // released only after the final pass has read it.
        material->SetTexture(bloomImage, r);
        BlitMaterialPass(source, destination, material, 0, true, 0);
        Release(r);
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_NativeBloomOptimizedSequence)->Unit(benchmark::kMillisecond);

void BM_BloomCameraChain(benchmark::State& state)
{
    ORVIX_BLOOM_WORLD(world)
    for (auto _ : state)
    {
        RenderThroughCameraChain(*world.bloomCamera);
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BloomCameraChain)->Unit(benchmark::kMillisecond);

// The bloom's sequence at quality 1, two iterations, no flares, native.
void BM_NativeBloomSequence(benchmark::State& state)
{
    ORVIX_BLOOM_WORLD(world)
    Kelvandor::ImageEffects::Bloom& bloom = *world.bloom;
    auto* blend = NativeOf<Orvix::Material>(bloom.blendMaterial);
    auto* blur = NativeOf<Orvix::Material>(bloom.blurAndFlaresMaterial);
    auto* bright = NativeOf<Orvix::Material>(bloom.brightPassMaterial);
    auto* source = NativeOf<RenderTexture>(world.source);
    auto* destination = NativeOf<RenderTexture>(world.destination);
    const std::int32_t offsets = GetPropertyNameID("_Offsets");
    const std::int32_t threshold = GetPropertyNameID("_Threshold");
    const std::int32_t intensity = GetPropertyNameID("_Intensity");
    const std::int32_t secondImage = GetPropertyNameID("_SecondImage");
    // This sequence uses the default format for its temporaries, where the optimized one follows
    // the source.
    const RenderTextureFormat format = kRTFormatDefault;
    const int qw = kWidth / 4;
    const int qh = kHeight / 4;
    // About 1.78 here. It divides the horizontal blur offset further down.
    const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    for (auto _ : state)
    {
        RenderTexture* a = Temporary(qw, qh, format);
        RenderTexture* d = Temporary(kWidth / 2, kHeight / 2, format);
        // The source shrinks in two steps, 1280 x 720 to 640 x 360 to 320 x 180, both with pass 2.
        // Pass 6 then writes the quarter image from q into a, after which q and d are no longer
        // needed.
        BlitMaterialPass(source, d, blend, 2, true, 0);
        RenderTexture* q = Temporary(qw, qh, format);
        BlitMaterialPass(d, q, blend, 2, true, 0);
        BlitMaterialPass(q, a, blend, 6, true, 0);
        Release(q);
        Release(d);
        RenderTexture* b = Temporary(qw, qh, format);
        const float t = bloom.threshold;
        // The same threshold goes into all four components. Pass 1 then reads a and writes b, and
        // a becomes free to collect the blurred results.
        bright->SetColor(threshold, ColorRGBAf(t, t, t, t));
        BlitMaterialPass(a, b, bright, 1, true, 0);
        for (int i = 0; i < 2; ++i)
        {
            // The spread grows by a quarter per round: blurSpread / 512 in the first and 1.25
            // times that in the second.
            const float spread = (static_cast<float>(i) * 0.25f + 1.0f) * bloom.blurSpread / 512.0f;
            RenderTexture* tt = Temporary(qw, qh, format);
            // The vertical blur runs first, from b into tt. The material is shared by both
            // directions, so the offset must be set right before each blit.
            blur->SetColor(offsets, ColorRGBAf(0.0f, spread, 0.0f, 0.0f));
            BlitMaterialPass(b, tt, blur, 4, true, 0);
            Release(b);
            b = Temporary(qw, qh, format);
            // Taken as fractions of the image, the two offsets cover the same number of pixels:
            // spread * 720 vertically and spread / 1.78 * 1280, which is also spread * 720,
            // horizontally.
            blur->SetColor(offsets, ColorRGBAf(spread / aspect, 0.0f, 0.0f, 0.0f));
            BlitMaterialPass(tt, b, blur, 4, true, 0);
            Release(tt);
            // The first round replaces what a still holds from the downsampling. The second must
            // not clear it, because pass 10 draws its result onto the first one.
            if (i == 0)
            {
                ClearToBlack(a);
                Blit(b, a);
            }
            else
            {
                BlitMaterialPass(b, a, blend, 10, true, 0);
            }
        }
        // By now a holds the result of both rounds, so b can be reused: it is cleared and then
        // filled from a with pass 6.
        ClearToBlack(b);
        BlitMaterialPass(a, b, blend, 6, true, 0);
        blend->SetFloat(intensity, bloom.intensity);
        // The composite reads two images: the enlarged bloom as its blit source and the original
        // picture through this property, so both have to be set before the last pass.
        blend->SetTexture(secondImage, source);
        // Enlarges the bloom from 320 x 180 to 640 x 360 before the composite stretches it over
        // the full target.
        RenderTexture* u = Temporary(kWidth / 2, kHeight / 2, format);
        Blit(b, u);
        // The pass index is read from the component instead of being written out here, so the
        // composite follows the effect's own choice.
        BlitMaterialPass(u, destination, blend, bloom.compositePass, true, 0);
        Release(u);
        // The last three temporaries go back together, after the composite has been issued. With
        // d, q and each tt released earlier, every iteration returns all it took from the pool.
        Release(a);
        Release(b);
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_NativeBloomSequence)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
