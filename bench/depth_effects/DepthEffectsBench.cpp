// The depth-based effects on the GLES device of a headless Mesa context at
// 1280 x 720, each on a camera's game object: GlobalFog through its
// OnRenderImage beside the same fog quad drawn by native immediate-mode
// calls with the same material, and ScreenSpaceAmbientObscurance (one blur
// round) beside its blits issued as native BlitMaterialPass calls with
// temporaries of the same sizes from the same pool, and CameraMotionBlur
// (filter 2: velocity, tiles, neighbours, reconstruction) on a camera of its
// own, run through that camera's image-filter chain, beside its four blits
// issued natively.
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Materials/Material/ImmediateDrawSlots.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "Scripts/Game/ImageEffects/Depth/CameraMotionBlur.h"
#include "Scripts/Game/ImageEffects/Depth/GlobalFog.h"
#include "Scripts/Game/ImageEffects/Depth/ScreenSpaceAmbientObscurance.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "bench/Support/CameraChainBench.h"
#include "bench/Support/EffectBenchDevice.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectShaders.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
namespace Effects = Kelvandor::ImageEffects;

// Loads one effect shader and returns its managed wrapper, or null when the load fails. The flag
// is only ever raised here, never cleared, so one bool can be passed to several calls and tested
// once at the end. The loader's error text is dropped.
OrvixEngine::Shader* EffectShader(const char* name, bool& failed)
{
    std::string error;
    ::Shader* shader = EffectTests::LoadEffectShader(name, error);
    failed = failed || shader == nullptr;
    return shader != nullptr
               ? reinterpret_cast<OrvixEngine::Shader*>(GetOrCreateManagedWrapper(shader))
               : nullptr;
}

// The runtime, one Mesa device and a camera's game object carrying both
// effects, each prepared by one frame; null device when any step failed.
struct DepthBenchWorld
{
    // Builds everything in dependency order and assigns device as the very last step. Every early
    // return therefore leaves device null, and that null is the one sign of failure the benchmarks
    // look at, whichever step gave up.
    DepthBenchWorld()
    {
        GfxDeviceGLES* mesa = StartEffectBenchDevice();
        if (mesa == nullptr)
            return;
        // Another user of the process may already have made the registry, so it is created only
        // when absent, ahead of the Camera component added below.
        if (GetCameraRegistryPtr() == nullptr)
            CreateCameraRegistry();
        Orvix::GameObject* eye = CreateTestGameObject("Bench Camera", true);
        if (eye == nullptr || AddComponentByName(*eye, "Camera", nullptr) == nullptr)
            return;
        auto* object = reinterpret_cast<OrvixEngine::GameObject*>(GetOrCreateManagedWrapper(eye));
        bool failed = false;
        fog = object->AddComponent<Effects::GlobalFog>();
        fog->fogShader = EffectShader("ImageEffects/Depth/GlobalFog", failed);
        obscurance = object->AddComponent<Effects::ScreenSpaceAmbientObscurance>();
        obscurance->obscuranceShader = EffectShader("ImageEffects/Depth/Obscurance", failed);
        // One round means one blur along each axis. BM_NativeObscuranceSequence hard-codes the
        // same two blur blits, so a change here has to be mirrored there or the pair no longer
        // measures equal work.
        obscurance->blurIterations = 1;
        StartCameraChainsForBench();
        // The motion blur gets its own camera so that its chain holds this one filter; the
        // HasOneChainFilter check below rejects the world if that is not so.
        motionCamera = MakeChainCameraForBench("Motion Blur Camera", kWidth, kHeight);
        if (motionCamera == nullptr)
            return;
        motion = ChainCameraObject(*motionCamera)->AddComponent<Effects::CameraMotionBlur>();
        motion->motionBlurShader = EffectShader("ImageEffects/Depth/MotionBlur", failed);
        // This filter choice is what the four blits of BM_NativeMotionBlurSequence reproduce.
        // Another filter would leave that benchmark compared with different work.
        motion->blurFilter = Effects::MotionBlurFilter::TiledReconstruction;
        if (failed || fog == nullptr || obscurance == nullptr || motion == nullptr)
            return;
        source = ScriptNew<OrvixEngine::RenderTexture>(kWidth, kHeight, 0);
        destination = ScriptNew<OrvixEngine::RenderTexture>(kWidth, kHeight, 0);
        // The world stores plain pointers, which own nothing. The strong handles are what hold
        // these script objects for the life of the world, so a script object added to the struct
        // needs an entry here too.
        for (System::Object* kept :
             {static_cast<System::Object*>(object), static_cast<System::Object*>(fog),
              static_cast<System::Object*>(obscurance), static_cast<System::Object*>(motion),
              static_cast<System::Object*>(source), static_cast<System::Object*>(destination)})
            handles.emplace_back(kept);
        // The preparing frame runs outside any timing. It leaves each effect with its material
        // created and filled, and the native benchmarks then draw with those same materials
        // instead of building their own.
        mesa->BeginFrame();
        fog->OnRenderImage(source, destination);
        obscurance->OnRenderImage(source, destination);
        // Nothing else in this constructor starts the component, so Start is called by hand before
        // its first image.
        motion->Start();
        motion->OnRenderImage(source, destination);
        if (fog->fogMaterial == nullptr || obscurance->obscuranceMaterial == nullptr ||
            motion->motionBlurMaterial == nullptr || !HasOneChainFilter(*motionCamera))
            return;
        // Assigned only after the materials and the filter chain have been checked, so a non-null
        // device vouches for the other pointers as well.
        device = mesa;
    }
    // Null until construction has fully succeeded; test it before using any other field.
    GfxDeviceGLES* device = nullptr;
    Effects::GlobalFog* fog = nullptr;
    Effects::ScreenSpaceAmbientObscurance* obscurance = nullptr;
    Effects::CameraMotionBlur* motion = nullptr;
    ::Camera* motionCamera = nullptr;
    OrvixEngine::RenderTexture* source = nullptr;
    OrvixEngine::RenderTexture* destination = nullptr;
    std::vector<ScriptStrongHandle> handles;
};

// Builds the world on the first call and hands the same one to every benchmark afterwards. Setup
// is thus paid once, a failed setup is not retried, and material values set by one benchmark are
// still there when the next one starts.
DepthBenchWorld& World()
{
    static DepthBenchWorld s_World;
    return s_World;
}

// Takes a colour target without depth from the shared pool. The caller has to pair each call with
// a Release, otherwise every iteration would take further textures instead of reusing earlier
// ones.
RenderTexture* Temporary(int width, int height, RenderTextureFormat format)
{
    return GetTempRenderTexturePool()->Acquire(width, height, kDepthFormatNone, format, 0,
                                               kRTReadWriteDefault, 1);
}

// A macro rather than a function because its return must leave the benchmark itself. It expects a
// benchmark::State called state in scope and declares the world reference under the given name.
// Without the return, the code after it would go on to use a half-built world.
#define ORVIX_DEPTH_WORLD(world)                                                                   \
    DepthBenchWorld& world = World();                                                              \
    if (world.device == nullptr)                                                                   \
    {                                                                                              \
        state.SkipWithError("no headless GLES device, camera or depth-effect shader");             \
        return;                                                                                    \
    }

// Times the script path of the fog. BM_NativeFogQuad is its counterpart, and the gap between the
// two is what the script layer adds.
void BM_GlobalFogFrame(benchmark::State& state)
{
    ORVIX_DEPTH_WORLD(world)
    for (auto _ : state)
    {
        world.fog->OnRenderImage(world.source, world.destination);
        // Both halves of a pair end each iteration with the same call, so neither gets away with
        // leaving its rendering queued for a later iteration.
        world.device->FinishRendering();
    }
    // An item is one output pixel: 1280 * 720 = 921600 per iteration, which makes the throughput
    // figures of all benchmarks here comparable.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_GlobalFogFrame)->Unit(benchmark::kMillisecond);

// The fog's quad with the material the effect left set up, native.
void BM_NativeFogQuad(benchmark::State& state)
{
    ORVIX_DEPTH_WORLD(world)
    auto* material = NativeOf<Orvix::Material>(world.fog->fogMaterial);
    auto* source = NativeOf<RenderTexture>(world.source);
    auto* destination = NativeOf<RenderTexture>(world.destination);
    // Property names are turned into ids once, outside the loop, so the lookup is not part of the
    // measured time.
    const std::int32_t mainTex = GetPropertyNameID("_MainTex");
    GfxDevice& device = *world.device;
    // Each row is x, y, u, v, z. The position and texture coordinate agree at every corner, while
    // z differs at each: 3 at (0,0), 2 at (1,0), 1 at (1,1) and 0 at (0,1). Reordering rows or z
    // values changes what the fog shader receives per corner.
    const float corners[4][5] = {
        {0, 0, 0, 0, 3}, {1, 0, 1, 0, 2}, {1, 1, 1, 1, 1}, {0, 1, 0, 1, 0}};
    for (auto _ : state)
    {
        // The order matters: target, texture and matrix are in place before SetPass applies the
        // material, and the draw comes last.
        SetBlitTarget(destination, 0);
        material->SetTexture(mainTex, source);
        LoadFullScreenOrthoMatrix(false, device, -1.0f, 100.0f);
        Shader* shader = material->GetShader();
        // The returned channel assignments tell ImmediateBegin which vertex inputs the pass reads,
        // so SetPass has to run before it.
        const ChannelAssigns* channels = material->SetPass(
            0, GetGlobalShaderState(), shader->GetRuntimeShader()->GetActiveSubShaderIndex());
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (const auto& c : corners)
        {
            // The texture coordinate goes first because emitting a vertex takes whatever
            // coordinate is current at that moment.
            device.ImmediateTexCoord(0, c[2], c[3], 0.0f);
            device.ImmediateVertex(c[0], c[1], c[4]);
        }
        device.ImmediateEnd();
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_NativeFogQuad)->Unit(benchmark::kMillisecond);

void BM_ObscuranceFrame(benchmark::State& state)
{
    ORVIX_DEPTH_WORLD(world)
    for (auto _ : state)
    {
        world.obscurance->OnRenderImage(world.source, world.destination);
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ObscuranceFrame)->Unit(benchmark::kMillisecond);

// The obscurance's blits (one blur round) with its material, native.
void BM_NativeObscuranceSequence(benchmark::State& state)
{
    ORVIX_DEPTH_WORLD(world)
    auto* material = NativeOf<Orvix::Material>(world.obscurance->obscuranceMaterial);
    auto* source = NativeOf<RenderTexture>(world.source);
    auto* destination = NativeOf<RenderTexture>(world.destination);
    const std::int32_t axis = GetPropertyNameID("_BlurAxis");
    const std::int32_t image = GetPropertyNameID("_ObscuranceImage");
    const RenderTextureFormat format = kRTFormatARGB32;
    for (auto _ : state)
    {
        // Acquiring and releasing stay inside the loop on purpose, since the effect's own frame is
        // being matched with its pool traffic included.
        RenderTexture* ao = Temporary(kWidth, kHeight, format);
        BlitMaterialPass(source, ao, material, 0, true, -1);
        // The blur pass is the same for both directions; only the axis differs. (1,0) blurs
        // horizontally from ao into tmp, then (0,1) blurs vertically from tmp back into a fresh
        // ao.
        material->SetColor(axis, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f));
        RenderTexture* tmp = Temporary(kWidth, kHeight, format);
        BlitMaterialPass(ao, tmp, material, 1, true, -1);
        // Released before the next Temporary call, so the pool can hand the same texture out again
        // and no more than two temporaries are held at a time.
        GetTempRenderTexturePool()->Release(ao);
        material->SetColor(axis, ColorRGBAf(0.0f, 1.0f, 0.0f, 0.0f));
        ao = Temporary(kWidth, kHeight, format);
        BlitMaterialPass(tmp, ao, material, 1, true, -1);
        GetTempRenderTexturePool()->Release(tmp);
        // The last pass reads source as its input and the blurred result through this property, so
        // ao must stay acquired until that blit has been issued.
        material->SetTexture(image, ao);
        BlitMaterialPass(source, destination, material, 2, true, -1);
        GetTempRenderTexturePool()->Release(ao);
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_NativeObscuranceSequence)->Unit(benchmark::kMillisecond);
// Unlike the fog and obscurance frames, this one goes through the camera's filter chain instead of
// calling OnRenderImage directly, so the cost of the chain is part of the time.
void BM_CameraMotionBlurCameraChain(benchmark::State& state)
{
    ORVIX_DEPTH_WORLD(world)
    for (auto _ : state)
    {
        RenderThroughCameraChain(*world.motionCamera);
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_CameraMotionBlurCameraChain)->Unit(benchmark::kMillisecond);

// The tiled motion blur's four blits (velocity, tiles, neighbours,
// reconstruction) with its material and buffers of the same sizes, native.
void BM_NativeMotionBlurSequence(benchmark::State& state)
{
    ORVIX_DEPTH_WORLD(world)
    auto* material = NativeOf<Orvix::Material>(world.motion->motionBlurMaterial);
    auto* source = NativeOf<RenderTexture>(world.source);
    auto* destination = NativeOf<RenderTexture>(world.destination);
    const RenderTextureFormat format = kRTFormatColorHalf2;
    const int k = static_cast<int>(world.motion->maxVelocity);
    // Rounds up so that a partly filled tile at the edge still gets a texel. With k = 9, (1280 +
    // 8) / 9 gives 143 tiles, where plain division would give 142 and cover just 1278 columns. k
    // is a divisor, so maxVelocity must be at least 1.
    const int tilesX = (kWidth + k - 1) / k;
    const int tilesY = (kHeight + k - 1) / k;
    const std::int32_t velocityName = GetPropertyNameID("_VelocityBuffer");
    const std::int32_t neighbourName = GetPropertyNameID("_NeighbourMaxBuffer");
    for (auto _ : state)
    {
        RenderTexture* velocity = Temporary(kWidth, kHeight, format);
        RenderTexture* tiles = Temporary(tilesX, tilesY, format);
        RenderTexture* neighbours = Temporary(tilesX, tilesY, format);
        // The material refers to the textures, not to their present contents, so both can be set
        // before the blits that fill them.
        material->SetTexture(velocityName, velocity);
        material->SetTexture(neighbourName, neighbours);
        BlitMaterialPass(source, velocity, material, 0, true, -1);
        // Each blit consumes the previous one's output: velocity feeds the tiles, the tiles feed
        // the neighbours, and the last pass reads velocity and neighbours through the material.
        // The order cannot be changed.
        BlitMaterialPass(velocity, tiles, material, 2, true, -1);
        BlitMaterialPass(tiles, neighbours, material, 3, true, -1);
        BlitMaterialPass(source, destination, material, 4, true, -1);
        // All three are held until the reconstruction has been issued, because it still reads two
        // of them.
        GetTempRenderTexturePool()->Release(velocity);
        GetTempRenderTexturePool()->Release(tiles);
        GetTempRenderTexturePool()->Release(neighbours);
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_NativeMotionBlurSequence)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
