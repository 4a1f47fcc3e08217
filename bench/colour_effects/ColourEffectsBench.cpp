// Colour effects on the GLES device of a headless Mesa context, each beside
// its native floor: ConvertLut of a 1024 x 32 strip (script arrays and the 3D
// upload) beside the same index remap in a plain C++ loop with one native 3D
// upload; ColorCorrectionCurves.UpdateParameters (the SetPixel calls and
// three uploads) beside writing the same colours natively with three
// uploads; a 1280 x 720 Tonemapping type-6 frame beside the same blits
// issued natively on pooled temporaries.
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/TextureFormats/RenderTextureFormat.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Runtime/Textures/Texture3D/Texture3D.h"
#include "Scripts/Game/ImageEffects/Colour/ColorCorrection.h"
#include "Scripts/Game/ImageEffects/Colour/Tonemapping.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectShaders.h"
#include "tests/Support/MesaTestDevice.h"
#include "tests/artifacts/generated/common/runtime/RenderTargetBindingSupport.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
// The frame benchmarks count 1280 * 720 = 921,600 items per iteration, so their reported rate is
// in pixels. The source and destination textures are made at this size.
constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 720;
// One strip is 32 tiles of 32 x 32, so 1024 x 32 pixels and 32,768 entries. The colour fill in
// ColourBenchWorld spells out 32, 1024 and 31, so a new side has to be carried over there too.
constexpr int kLutSide = 32;
// A power of two, so that repeated halving in BM_NativeTonemappingBlits ends at exactly one pixel.
constexpr int kAdaptiveSide = 256;

// Returns null when the shader fails to load, which ColourBenchWorld turns into a failed setup for
// the shaders it tests. The error text is dropped here.
OrvixEngine::Shader* WrappedShader(const char* name)
{
    std::string error;
    ::Shader* shader = EffectTests::LoadEffectShader(name, error);
    return shader != nullptr
               ? reinterpret_cast<OrvixEngine::Shader*>(GetOrCreateManagedWrapper(shader))
               : nullptr;
}

// Reaches the native object behind a script wrapper. The dynamic_cast gives null if that object is
// not a T, but the wrapper itself is dereferenced and must not be null.
template <class T> T* NativeOf(OrvixEngine::Object* wrapper)
{
    return dynamic_cast<T*>(static_cast<::Object*>(wrapper->GetCachedPtr()));
}

// The script runtime with the game's image, the shader services, the
// temporary pool and one Mesa device, made once; null device when any step
// failed.
struct ColourBenchWorld
{
    // Any early return leaves device null, and each benchmark tests that before it touches the
    // other members. That is why device is assigned on the last line.
    ColourBenchWorld()
    {
        if (!StartScriptingManagerForBench("Kelvandor.dll"))
            return;
        RegisterScriptBindings();
        GfxDeviceGLES* mesa = CreateMesaDeviceForTests(64, 64);
        if (mesa == nullptr)
            return;
        // The device is installed before the shader services, the global shader state and the
        // textures are made, since those steps come to rely on a current device.
        SetRealGfxDevice(mesa);
        CreateShaderServicesForTest();
        GlobalShaderState::Create();
        if (GetTempRenderTexturePool() == nullptr)
            TempRenderTexturePool::Create();
        RenderTextureCameraServices cameras;
        cameras.setRenderTextureActive = &BindLikeTheCameras;
        SetRenderTextureCameraServices(cameras);

        // The components are built with ScriptNew and Ctor and are not attached to a game object,
        // so the fields they need, such as shaders and operator type, are filled in by hand.
        lookup = ScriptNew<Kelvandor::ImageEffects::ColorCorrectionLookup>();
        lookup->Ctor();
        strip = ScriptNew<OrvixEngine::Texture2D>(kLutSide * kLutSide, kLutSide,
                                                  OrvixEngine::TextureFormat::RGBA32, false, true);
        auto* colours = ScriptArrayNew<OrvixEngine::Color>(kLutSide * kLutSide * kLutSide);
        // Splits the index into three base-32 digits: red is the column within a tile, green the
        // tile, blue the row. For i = 2085 = 2 * 1024 + 1 * 32 + 5 the colour is (5/31, 1/31,
        // 2/31). Dividing by 31 makes the last step reach 1.0.
        for (int i = 0; i < colours->Length(); ++i)
            colours->AtUnchecked(i) = OrvixEngine::Color{(i % 32) / 31.0f, ((i / 32) % 32) / 31.0f,
                                                         (i / 1024) / 31.0f, 1.0f};
        strip->SetPixels(colours);
        strip->Apply(false, false);

        curves = ScriptNew<Kelvandor::ImageEffects::ColorCorrectionCurves>();
        curves->Ctor();
        curves->curvesShader = WrappedShader("ImageEffects/Colour/Curves");
        curves->depthCurvesShader = WrappedShader("ImageEffects/Colour/CurvesDepth");
        curves->selectiveShader = WrappedShader("ImageEffects/Colour/Selective");

        tonemapping = ScriptNew<Kelvandor::ImageEffects::Tonemapping>();
        tonemapping->Ctor();
        // BM_NativeTonemappingBlits repeats the blits and pass numbers of this operator type, so a
        // different type here needs a different sequence there.
        tonemapping->operatorType = 6;
        tonemapping->tonemapShader = WrappedShader("ImageEffects/Colour/Tonemap");
        // The source is half float while the destination takes the default format. The script
        // frame and the native floor use the same pair, so the cost of the formats falls on both
        // alike.
        source = ScriptNew<OrvixEngine::RenderTexture>(kFrameWidth, kFrameHeight, 0,
                                                       OrvixEngine::RenderTextureFormat::ARGBHalf);
        destination = ScriptNew<OrvixEngine::RenderTexture>(kFrameWidth, kFrameHeight, 0);
        // Without either of these two shaders the setup counts as failed and all the benchmarks
        // skip.
        if (curves->curvesShader == nullptr || tonemapping->tonemapShader == nullptr)
            return;
        // Strong handles keep the script objects alive through garbage collections during the
        // loops. The casts give the braced list a single element type, without which the loop
        // would not compile.
        for (System::Object* kept :
             {static_cast<System::Object*>(lookup), static_cast<System::Object*>(strip),
              static_cast<System::Object*>(curves), static_cast<System::Object*>(tonemapping),
              static_cast<System::Object*>(source), static_cast<System::Object*>(destination)})
            handles.emplace_back(kept);
        // Begun once and not per iteration, so all benchmarks issue their work within this one
        // frame.
        mesa->BeginFrame();
        device = mesa;
    }
    // Doubles as the ready flag: non-null means that the whole constructor ran.
    GfxDeviceGLES* device = nullptr;
    Kelvandor::ImageEffects::ColorCorrectionLookup* lookup = nullptr;
    OrvixEngine::Texture2D* strip = nullptr;
    Kelvandor::ImageEffects::ColorCorrectionCurves* curves = nullptr;
    Kelvandor::ImageEffects::Tonemapping* tonemapping = nullptr;
    OrvixEngine::RenderTexture* source = nullptr;
    OrvixEngine::RenderTexture* destination = nullptr;
    std::vector<ScriptStrongHandle> handles;
};

// The world is built on the first call, inside whichever benchmark runs first but ahead of its
// timed loop. Later calls share the same objects, and a failed setup is not tried again.
ColourBenchWorld& World()
{
    static ColourBenchWorld s_World;
    return s_World;
}

void BM_ConvertLut(benchmark::State& state)
{
    ColourBenchWorld& world = World();
    // SkipWithError only marks the run and does not leave the function, so the return is what
    // keeps the null members from being used.
    if (world.device == nullptr)
    {
        state.SkipWithError("no headless GLES device or no effect shaders");
        return;
    }
    // Made once outside the loop, so creating the string is not timed.
    System::String* name = ScriptStringNew("strip");
    for (auto _ : state)
        world.lookup->ConvertLut(world.strip, name);
    // Items are table entries, 32,768 per iteration. The product starts from the 64-bit iteration
    // count, so the whole of it is computed in 64 bits.
    state.SetItemsProcessed(state.iterations() * kLutSide * kLutSide * kLutSide);
}
BENCHMARK(BM_ConvertLut)->Unit(benchmark::kMillisecond);

// The floor: the strip's pixels remapped in C++, one native 3D upload.
void BM_NativeLutRemap(benchmark::State& state)
{
    ColourBenchWorld& world = World();
    if (world.device == nullptr)
    {
        state.SkipWithError("no headless GLES device or no effect shaders");
        return;
    }
    auto* strip = NativeOf<Texture2D>(world.strip);
    constexpr int dim = kLutSide;
    // Both buffers are allocated before the loop, so the floor measures reading, remapping and
    // uploading without allocation.
    std::vector<ColorRGBAf> c(static_cast<std::size_t>(dim) * dim * dim);
    std::vector<ColorRGBAf> n(c.size());
    auto* table = static_cast<Texture3D*>(Object::CreateByClassID(
        Texture3D::kClassID, kInstanceIDNone, kMemTexture, kCreateObjectDefault));
    table->InitTexture(dim, dim, dim, kTexFormatARGB32, false);
    for (auto _ : state)
    {
        // Read again in each iteration, so fetching the strip's pixels is part of the floor.
        strip->GetPixels(0, 0, dim * dim, dim, 0, c.data(), 0);
        // Column i stays, tile k becomes the slice, and the strip's rows are flipped into j. For i
        // = 1, j = 2, k = 3, entry 1 + 64 + 3072 = 3137 comes from strip entry 1 + 96 + 29 * 1024
        // = 29793, which is row 29, column 97.
        for (int i = 0; i < dim; ++i)
            for (int j = 0; j < dim; ++j)
                for (int k = 0; k < dim; ++k)
                    n[static_cast<std::size_t>(i + j * dim + k * dim * dim)] =
                        c[static_cast<std::size_t>(i + k * dim + (dim - 1 - j) * dim * dim)];
        table->SetPixels(static_cast<int>(n.size()), n.data(), 0);
        table->Apply(false);
    }
    // The table has no script owner, and the library may call this function several times while it
    // settles on an iteration count, so each call destroys the one it made.
    DestroyObjectNow(table);
    state.SetItemsProcessed(state.iterations() * dim * dim * dim);
}
BENCHMARK(BM_NativeLutRemap)->Unit(benchmark::kMillisecond);

void BM_CurvesUpdateParameters(benchmark::State& state)
{
    ColourBenchWorld& world = World();
    if (world.device == nullptr)
    {
        state.SkipWithError("no headless GLES device or no effect shaders");
        return;
    }
    for (auto _ : state)
        world.curves->UpdateParameters();
    // Counts the 256 columns of a curve, not the pixels of all three textures, and matches
    // BM_NativeCurveTextures so that the rates compare.
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_CurvesUpdateParameters)->Unit(benchmark::kMicrosecond);

// The floor: the same colours (taken once from the baked textures) written
// natively into the three textures, each uploaded.
void BM_NativeCurveTextures(benchmark::State& state)
{
    ColourBenchWorld& world = World();
    if (world.device == nullptr)
    {
        state.SkipWithError("no headless GLES device or no effect shaders");
        return;
    }
    // Bakes the textures before they are read below, so this benchmark also works when a filter
    // leaves BM_CurvesUpdateParameters out.
    world.curves->UpdateParameters();
    Texture2D* textures[3] = {NativeOf<Texture2D>(world.curves->rgbCurveTexture),
                              NativeOf<Texture2D>(world.curves->rgbDepthCurveTexture),
                              NativeOf<Texture2D>(world.curves->depthCurveTexture)};
    std::vector<ColorRGBAf> rows[3];
    for (int t = 0; t < 3; ++t)
    {
        // The height differs between the textures, so each buffer is sized from its own texture
        // and holds all of its rows.
        const int height = textures[t]->GetDataHeight();
        rows[t].resize(static_cast<std::size_t>(256) * height);
        textures[t]->GetPixels(0, 0, 256, height, 0, rows[t].data(), 0);
    }
    for (auto _ : state)
    {
        for (int t = 0; t < 3; ++t)
        {
            // Rows 0-2 (row 0 of the depth texture); row 3 untouched.
            const int written = textures[t]->GetDataHeight() == 1 ? 1 : 3;
            // The buffer starts at row 0, so its first 256 * 3 = 768 colours are rows 0 to 2, or
            // its first 256 the single row of the depth texture.
            textures[t]->SetPixels(0, 0, 256, written, 256 * written, rows[t].data(), 0, 0);
        }
        for (Texture2D* texture : textures)
            texture->UpdateImageData(true, false);
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_NativeCurveTextures)->Unit(benchmark::kMicrosecond);

void BM_TonemappingAdaptiveFrame(benchmark::State& state)
{
    ColourBenchWorld& world = World();
    if (world.device == nullptr)
    {
        state.SkipWithError("no headless GLES device or no effect shaders");
        return;
    }
    for (auto _ : state)
    {
        world.tonemapping->OnRenderImage(world.source, world.destination);
        // Kept inside the timed loop so that an iteration covers finishing the rendering and not
        // just issuing it.
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}
BENCHMARK(BM_TonemappingAdaptiveFrame)->Unit(benchmark::kMillisecond);

// The floor: the frame's blits issued natively on pooled temporaries, with
// the material the component prepared.
void BM_NativeTonemappingBlits(benchmark::State& state)
{
    ColourBenchWorld& world = World();
    if (world.device == nullptr)
    {
        state.SkipWithError("no headless GLES device or no effect shaders");
        return;
    }
    // One untimed frame lets the component prepare its material and luminance target, so it has to
    // come before the lines that read them.
    world.tonemapping->OnRenderImage(world.source, world.destination);
    auto* material = NativeOf<Orvix::Material>(world.tonemapping->tonemapMaterial);
    auto* source = NativeOf<RenderTexture>(world.source);
    auto* destination = NativeOf<RenderTexture>(world.destination);
    auto* target = NativeOf<RenderTexture>(world.tonemapping->luminanceTarget);
    const auto format = static_cast<RenderTextureFormat>(world.tonemapping->luminanceFormat);
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // Eight halvings take 256 down to 1, so this count and kAdaptiveSide change together.
    constexpr int levels = 8;
    RenderTexture* chain[levels] = {};
    for (auto _ : state)
    {
        RenderTexture* square = pool->Acquire(kAdaptiveSide, kAdaptiveSide, kDepthFormatNone,
                                              format, 0, kRTReadWriteDefault, 1);
        Blit(source, square);
        // Sides run from 256 >> 1 = 128 for k = 0 to 256 >> 8 = 1 for k = 7.
        for (int k = 0; k < levels; ++k)
            chain[k] = pool->Acquire(kAdaptiveSide >> (k + 1), kAdaptiveSide >> (k + 1),
                                     kDepthFormatNone, format, 0, kRTReadWriteDefault, 1);
        BlitMaterialPass(square, chain[0], material, 1, true, 0);
        // Seven blits, each into a texture of half the side, the last from 2 x 2 to 1 x 1. The
        // bound k + 1 < levels keeps chain[k + 1] inside the array.
        for (int k = 0; k + 1 < levels; ++k)
            BlitMaterialPass(chain[k], chain[k + 1], material, 9, true, 0);
        BlitMaterialPass(chain[levels - 1], target, material, 2, true, 0);
        // Reads the full-size source again, not the reduced chain, and comes after the luminance
        // target has been written.
        BlitMaterialPass(source, destination, material, 10, true, 0);
        // All nine temporaries go back in each iteration, so the next one can reuse them.
        // Otherwise every iteration would hold on to nine more.
        for (RenderTexture* level : chain)
            pool->Release(level);
        pool->Release(square);
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}
BENCHMARK(BM_NativeTonemappingBlits)->Unit(benchmark::kMillisecond);
} // namespace

// Supplies main, so this file builds into a program of its own.
BENCHMARK_MAIN();
