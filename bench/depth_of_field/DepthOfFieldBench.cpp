// The depth of field on the GLES 3.1 device of a headless Mesa context: the
// older effect's AddBokeh over a 320 x 180 scratch (57600 quads in six
// meshes) beside the same meshes drawn with native immediate mesh draws; a
// 1280 x 720 disc-blur frame of the script component beside the same blits
// issued natively on pooled temporaries; a full-resolution compute-bokeh
// frame with 1000 spawned points beside the same frame whose threshold lets
// no point through (the difference is the cost of the points).
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/ComputeBuffer.h"
#include "Runtime/GfxDevice/Core/ComputeResources.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/TextureFormats/RenderTextureFormat.h"
#include "Runtime/Materials/Material/ImmediateDrawSlots.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/MeshDraws/MeshDraws.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "Scripts/Game/ImageEffects/Depth/DepthOfField.h"
#include "Scripts/Game/ImageEffects/Depth/DepthOfFieldDeprecated.h"
#include "Scripts/Game/ImageEffects/Drawing/MeshBatches.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/ComputeBuffer.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectShaders.h"
#include "tests/Support/MesaTestDevice.h"
#include "tests/artifacts/generated/common/runtime/RenderTargetBindingSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 720;
constexpr float kNear = 0.3f;
constexpr float kFar = 50.0f;
// 40 x 25 isolated out-of-focus dots, one point each.
constexpr int kDotStepX = 32;
constexpr int kDotStepY = 28;
constexpr int kScratchWidth = 320;
constexpr int kScratchHeight = 180;

// Installed as the platform's API selector before the device is created, which is the moment the
// choice has to be in place.
int SelectES31()
{
    return 4;
}

// Returns null when the shader cannot be loaded and drops the error text. Failure is not flagged
// here; the constructor finds out later through PrepareResources and the material checks.
OrvixEngine::Shader* WrappedShader(const char* name)
{
    std::string error;
    ::Shader* shader = EffectTests::LoadEffectShader(name, error);
    return shader != nullptr
               ? reinterpret_cast<OrvixEngine::Shader*>(GetOrCreateManagedWrapper(shader))
               : nullptr;
}

// Goes from a script wrapper to its native object. The dynamic_cast yields null when the native
// object is of another type, but the wrapper itself is dereferenced and must not be null.
template <class T> T* NativeOf(OrvixEngine::Object* wrapper)
{
    return dynamic_cast<T*>(static_cast<::Object*>(wrapper->GetCachedPtr()));
}

// Inverts the shader formula linear = 1 / ((1 - r) * d + r) with r = far / near, here about
// 166.67. A linear value of 1 gives depth 1, and 0.5 gives (2 - 166.67) / (1 - 166.67), about
// 0.994. The input must not be zero.
float DepthFor(float linear)
{
    const float farOverNear = kFar / kNear;
    return (1.0f / linear - farOverNear) / (1.0f - farOverNear);
}

// True at the centre of each 32 x 28 cell: x = 16, 48, up to 1264 and y = 14, 42, up to 686. The
// last condition matters, because y = 714 would also be a cell centre inside the 720 rows and
// would add a 26th row, making 1040 points instead of 1000.
bool IsDot(int x, int y)
{
    return x % kDotStepX == kDotStepX / 2 && y % kDotStepY == kDotStepY / 2 && y < kDotStepY * 25;
}

// The script runtime with the game's image, the shader services, the
// temporary pool, one GLES 3.1 Mesa device and a camera carrying the two
// components (disc blur and compute bokeh), made once; null device when any
// step failed.
struct DepthBenchWorld
{
    // Sets up the runtime, then the device, then the components and their inputs, and stores
    // device last. Any early return leaves device null, which is what DEPTH_BENCH_WORLD tests.
    DepthBenchWorld()
    {
        if (!StartScriptingManagerForBench("Kelvandor.dll"))
            return;
        RegisterScriptBindings();
        // The platform table is fetched, changed in one entry and put back, so its other callbacks
        // stay as they were.
        GfxDevicePlatform platform = GetGfxDevicePlatform();
        platform.getSelectedRenderingAPI = &SelectES31;
        SetGfxDevicePlatform(platform);
        // The device's own surface can be tiny because the benchmarks draw into render textures of
        // their own sizes.
        GfxDeviceGLES* mesa = CreateMesaDeviceForTests(64, 64);
        if (mesa == nullptr)
            return;
        SetRealGfxDevice(mesa);
        CreateShaderServicesForTest();
        GlobalShaderState::Create();
        // The player's built-in textures: an absent mask is the black one.
        InitializeBuiltinTextures();
        // The native disc blur acquires from this pool directly, so it has to exist; one that is
        // already there is kept.
        if (GetTempRenderTexturePool() == nullptr)
            TempRenderTexturePool::Create();
        RenderTextureCameraServices cameras;
        cameras.setRenderTextureActive = &BindLikeTheCameras;
        SetRenderTextureCameraServices(cameras);

        auto* eye = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Depth Camera"));
        auto* camera = eye->AddComponent<OrvixEngine::Camera>();
        // These planes, DepthFor and the _ZBufferParams value below all use kNear and kFar. They
        // have to agree, or the synthetic depth would be read back as different distances.
        camera->set_nearClipPlane(kNear);
        camera->set_farClipPlane(kFar);
        // Two instances of the same component sit on one object, so each keeps its own material
        // and settings. disc stays on its default blur type, while bokeh is switched over below.
        disc = eye->AddComponent<Kelvandor::ImageEffects::DepthOfField>();
        bokeh = eye->AddComponent<Kelvandor::ImageEffects::DepthOfField>();
        for (Kelvandor::ImageEffects::DepthOfField* dof : {disc, bokeh})
        {
            dof->dofShader = WrappedShader("ImageEffects/Depth/DepthOfField");
            dof->bokehShader = WrappedShader("ImageEffects/Depth/Bokeh");
        }
        older = eye->AddComponent<Kelvandor::ImageEffects::DepthOfFieldDeprecated>();
        older->dofShader = WrappedShader("ImageEffects/Depth/DofDeprecated");
        older->dofBlurShader = WrappedShader("ImageEffects/Depth/DofDeprecatedBlur");
        older->bokehShader = WrappedShader("ImageEffects/Depth/DofDeprecatedBokeh");
        // Switched on before PrepareResources, after which the constructor insists on a bokeh
        // material for this component.
        older->bokeh = true;
        bokeh->blurType = 1;
        bokeh->highResolution = true;
        // Only a starting value: RunBokehFrames overwrites it before every compute-bokeh run.
        bokeh->bokehThreshold = 0.005f;

        auto* colours = ScriptArrayNew<OrvixEngine::Color>(kFrameWidth * kFrameHeight);
        auto* depths = ScriptArrayNew<OrvixEngine::Color>(kFrameWidth * kFrameHeight);
        // The background lies 10 units from the camera: (10 - 0.3) / (50 - 0.3) is about 0.195
        // linear, which DepthFor turns into about 0.975. The dots at 0.5 linear get about 0.994,
        // well behind it.
        const float focused = DepthFor((10.0f - kNear) / (kFar - kNear));
        const float far = DepthFor(0.5f);
        for (int i = 0; i < colours->Length(); ++i)
        {
            // The arrays are row by row, so the remainder is x and the quotient is y. Index 17936
            // is 14 * 1280 + 16, which is (16, 14), the first dot.
            const bool dot = IsDot(i % kFrameWidth, i / kFrameWidth);
            const float v = dot ? 1.0f : 0.0f;
            colours->AtUnchecked(i) = OrvixEngine::Color{v, v, v, 1.0f};
            const float z = dot ? far : focused;
            depths->AtUnchecked(i) = OrvixEngine::Color{z, z, z, 1.0f};
        }
        image = ScriptNew<OrvixEngine::Texture2D>(kFrameWidth, kFrameHeight,
                                                  OrvixEngine::TextureFormat::RGBA32, false);
        image->SetPixels(colours);
        image->Apply(false, false);
        depth = ScriptNew<OrvixEngine::Texture2D>(kFrameWidth, kFrameHeight,
                                                  OrvixEngine::TextureFormat::RGBA32, false);
        depth->SetPixels(depths);
        // Point sampling keeps the one-texel dots at their own depth. Filtering would mix them
        // with the background and produce depths that belong to neither.
        depth->set_filterMode(OrvixEngine::FilterMode::Point);
        depth->Apply(false, false);
        source = ScriptNew<OrvixEngine::RenderTexture>(kFrameWidth, kFrameHeight, 0);
        destination = ScriptNew<OrvixEngine::RenderTexture>(kFrameWidth, kFrameHeight, 0);
        const float farOverNear = kFar / kNear;
        Glintform::FastPropertyName zBuffer{GetPropertyNameID("_ZBufferParams")};
        // The benchmarks call OnRenderImage directly without a camera render, so the depth
        // parameters are supplied by hand. With near 0.3 and far 50 the vector is about (-165.67,
        // 166.67, -3.31, 3.33); the first two are the terms that DepthFor inverts.
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(
            zBuffer.BuiltinIndex(), Vector4f(1.0f - farOverNear, farOverNear,
                                             (1.0f - farOverNear) / kFar, farOverNear / kFar));
        // Has to come before the depth texture is assigned, since dofMaterial is dereferenced
        // there.
        if (!disc->PrepareResources() || !bokeh->PrepareResources() ||
            bokeh->bokehMaterial == nullptr || !older->PrepareResources() ||
            older->bokehMaterial == nullptr)
            return;
        // Every scratch texel lit: each of the 57600 quads is drawn.
        bokehInfo = ScriptNew<OrvixEngine::RenderTexture>(
            kScratchWidth, kScratchHeight, 0, OrvixEngine::RenderTextureFormat::ARGBHalf);
        scratch = ScriptNew<OrvixEngine::RenderTexture>(kScratchWidth, kScratchHeight, 0,
                                                        OrvixEngine::RenderTextureFormat::ARGBHalf);
        // Shrinks the image by four in each direction, 1280 to 320 and 720 to 180, to serve as the
        // input of AddBokeh.
        OrvixEngine::Graphics::Blit(image, bokehInfo);
        // Puts the synthetic depth on each material itself, where it takes precedence over a
        // global texture of the same name.
        for (Kelvandor::ImageEffects::DepthOfField* dof : {disc, bokeh})
            dof->dofMaterial->SetTexture(ScriptStringNew("_CameraDepthTexture"), depth);
        // The fields are plain pointers and own nothing; the strong handles hold the objects.
        // Keeping the game object covers the components attached to it.
        for (System::Object* kept :
             {static_cast<System::Object*>(eye), static_cast<System::Object*>(image),
              static_cast<System::Object*>(depth), static_cast<System::Object*>(source),
              static_cast<System::Object*>(destination), static_cast<System::Object*>(bokehInfo),
              static_cast<System::Object*>(scratch)})
            handles.emplace_back(kept);
        mesa->BeginFrame();
        device = mesa;
    }

    // The frame the camera hands over: the image, fresh (the effect writes
    // into its source).
    void FreshSource() { OrvixEngine::Graphics::Blit(image, source); }

    // Stays null unless every setup step succeeded, so it must be tested before the other fields
    // are used.
    GfxDeviceGLES* device = nullptr;
    Kelvandor::ImageEffects::DepthOfField* disc = nullptr;
    Kelvandor::ImageEffects::DepthOfField* bokeh = nullptr;
    Kelvandor::ImageEffects::DepthOfFieldDeprecated* older = nullptr;
    OrvixEngine::RenderTexture* bokehInfo = nullptr;
    OrvixEngine::RenderTexture* scratch = nullptr;
    OrvixEngine::Texture2D* image = nullptr;
    OrvixEngine::Texture2D* depth = nullptr;
    OrvixEngine::RenderTexture* source = nullptr;
    OrvixEngine::RenderTexture* destination = nullptr;
    std::vector<ScriptStrongHandle> handles;
};

// Constructed on the first call and shared by all benchmarks in the process. Whatever one of them
// changes on a component, material or texture is still in force for the next, which is why some
// set or restore values themselves.
DepthBenchWorld& World()
{
    static DepthBenchWorld s_World;
    return s_World;
}

// Must be a macro so that its return leaves the calling benchmark. It relies on a variable called
// state and declares the world reference that the body uses.
#define DEPTH_BENCH_WORLD(world)                                                                   \
    DepthBenchWorld& world = World();                                                              \
    if (world.device == nullptr)                                                                   \
    {                                                                                              \
        state.SkipWithError("no headless GLES 3.1 device or no effect shaders");                   \
        return;                                                                                    \
    }

void BM_AddBokehScript(benchmark::State& state)
{
    DEPTH_BENCH_WORLD(world)
    for (auto _ : state)
    {
        world.older->AddBokeh(world.bokehInfo, world.scratch, world.destination);
        world.device->FinishRendering();
    }
    // An item here is one quad, one per scratch texel, and not a screen pixel, so these rates
    // cannot be set against those of the frame benchmarks.
    state.SetItemsProcessed(state.iterations() * kScratchWidth * kScratchHeight);
}
BENCHMARK(BM_AddBokehScript)->Unit(benchmark::kMillisecond);

// The floor: the same six meshes drawn into the scratch with native
// immediate mesh draws, the material's pass set once.
void BM_NativeBokehMeshDraws(benchmark::State& state)
{
    DEPTH_BENCH_WORLD(world)
    world.older->AddBokeh(world.bokehInfo, world.scratch, world.destination);
    // Asked for with the same scratch size as the AddBokeh call just before, so both benchmarks
    // draw the same set. That untimed call also leaves the bokeh material with the values this
    // benchmark draws with.
    ScriptArray<OrvixEngine::Mesh*>* meshes =
        Kelvandor::ImageEffects::QuadMeshBatch::GetMeshes(kScratchWidth, kScratchHeight);
    std::vector<Mesh*> natives;
    // Wrappers are resolved to native meshes up front, which keeps that cost out of the loop.
    for (int i = 0; i < meshes->Length(); ++i)
        natives.push_back(NativeOf<Mesh>(meshes->At(i)));
    state.counters["meshes"] = static_cast<double>(natives.size());
    world.bokehInfo->set_filterMode(OrvixEngine::FilterMode::Point);
    // The pass is set once for all iterations. It has to precede the loop because the draws take
    // their channels from the immediate draw slots, and these are dereferenced without a check.
    world.older->bokehMaterial->SetPass(0);
    OrvixEngine::RenderTexture::set_active(world.scratch);
    Matrix4x4f identity;
    identity.SetIdentity();
    for (auto _ : state)
    {
        const Orvix::ImmediateDrawSlots& slots = Orvix::GetImmediateDrawSlots();
        for (Mesh* mesh : natives)
            DrawMeshNow(*slots.channels, *mesh, identity, -1);
        world.device->FinishRendering();
    }
    // The world is shared, so the active target and the filter mode are put back before the next
    // benchmark runs.
    OrvixEngine::RenderTexture::set_active(nullptr);
    world.bokehInfo->set_filterMode(OrvixEngine::FilterMode::Bilinear);
    state.SetItemsProcessed(state.iterations() * kScratchWidth * kScratchHeight);
}
BENCHMARK(BM_NativeBokehMeshDraws)->Unit(benchmark::kMillisecond);

void BM_DiscBlurFrame(benchmark::State& state)
{
    DEPTH_BENCH_WORLD(world)
    for (auto _ : state)
    {
        // Part of the measured time, as is the matching Blit at the top of the native loop, so the
        // refresh weighs equally on both sides.
        world.FreshSource();
        world.disc->OnRenderImage(world.source, world.destination);
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}
BENCHMARK(BM_DiscBlurFrame)->Unit(benchmark::kMillisecond);

// The floor: the disc blur's blits issued natively on pooled temporaries,
// with the material and values the component prepared.
void BM_NativeDiscBlurBlits(benchmark::State& state)
{
    DEPTH_BENCH_WORLD(world)
    world.FreshSource();
    // One untimed frame through the component fills in the material and internalBlurWidth. The
    // width is read just below, so this call has to stay ahead of it.
    world.disc->OnRenderImage(world.source, world.destination);
    auto* material = NativeOf<Orvix::Material>(world.disc->dofMaterial);
    auto* image = NativeOf<Texture>(world.image);
    auto* source = NativeOf<RenderTexture>(world.source);
    auto* destination = NativeOf<RenderTexture>(world.destination);
    const float width = world.disc->internalBlurWidth;
    const std::int32_t offsets = GetPropertyNameID("_Offsets");
    const std::int32_t lowResBlur = GetPropertyNameID("_LowResBlur");
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    const auto format = source->GetColorFormat();
    for (auto _ : state)
    {
        Blit(image, source);
        // This pass has source as both input and target. Without the fresh copy above, each
        // iteration would work on the result of the one before.
        BlitMaterialPass(source, source, material, 0, true, 0);
        // Both temporaries are half size, 640 x 360, so the two blur passes touch a quarter of the
        // frame's pixels each.
        RenderTexture* low = pool->Acquire(kFrameWidth / 2, kFrameHeight / 2, kDepthFormatNone,
                                           format, 0, kRTReadWriteDefault, 1);
        RenderTexture* blurred = pool->Acquire(kFrameWidth / 2, kFrameHeight / 2, kDepthFormatNone,
                                               format, 0, kRTReadWriteDefault, 1);
        material->SetColor(offsets, ColorRGBAf(0.0f, width, 0.1f, width));
        BlitMaterialPass(source, low, material, 6, true, 0);
        BlitMaterialPass(low, blurred, material, 17, true, 0);
        material->SetTexture(lowResBlur, blurred);
        // The final pass runs at full size, where one texel of the half-size blur spans two pixels
        // each way, and its offsets are doubled: a width of 1.5 becomes 3.
        const float scale = 2.0f * width;
        material->SetColor(offsets, ColorRGBAf(scale, scale, scale, scale));
        BlitMaterialPass(source, destination, material, 18, true, 0);
        // Released only after the final blit, which still reads blurred through the material.
        pool->Release(low);
        pool->Release(blurred);
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}
BENCHMARK(BM_NativeDiscBlurBlits)->Unit(benchmark::kMillisecond);

// Shared body of the two compute-bokeh benchmarks, which differ in the threshold alone. It is
// written to the shared component on each call, so neither run depends on which came first.
void RunBokehFrames(benchmark::State& state, float threshold)
{
    DEPTH_BENCH_WORLD(world)
    world.bokeh->bokehThreshold = threshold;
    for (auto _ : state)
    {
        world.FreshSource();
        world.bokeh->OnRenderImage(world.source, world.destination);
        world.device->FinishRendering();
    }
    // The points of the last frame, as the indirect draw took them.
    std::uint32_t words[4] = {};
    // The arguments are read back after the loop, so the transfer does not count towards the frame
    // time. The first word holds the number of points drawn, which lets the report show whether
    // the threshold did what the benchmark's name says.
    auto* arguments = static_cast<::ComputeBuffer*>(world.bokeh->drawArgsBuffer->nativeBuffer);
    GetGfxDevice().GetComputeBufferData(static_cast<ComputeBufferID>(arguments->GetBufferID()),
                                        words, sizeof(words));
    state.counters["points"] = static_cast<double>(words[0]);
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

// 1000 points appended and drawn as sprites each frame.
void BM_ComputeBokehFrameThousandPoints(benchmark::State& state)
{
    // 0.005 lies just above the black background's 0 and far below the white dots' 1.
    RunBokehFrames(state, 0.005f);
}
BENCHMARK(BM_ComputeBokehFrameThousandPoints)->Unit(benchmark::kMillisecond);

// The same frame with a threshold no texel passes: no point appended or drawn.
void BM_ComputeBokehFrameNoPoints(benchmark::State& state)
{
    // The image's colours do not exceed 1, so 4 is out of reach. The rest of the frame still runs,
    // which is what makes subtracting the two timings meaningful.
    RunBokehFrames(state, 4.0f);
}
BENCHMARK(BM_ComputeBokehFrameNoPoints)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
