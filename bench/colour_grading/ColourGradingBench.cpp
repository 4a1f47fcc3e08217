// Colour grading on the GLES device of a headless Mesa context, each beside
// its native floor: a 1280 x 720 frame graded while a volume transition and a
// second strip's mix both run (the volume mix, the copy into a temporary, the
// second mix and the grading pass) beside the same blits issued natively with
// the materials the effect prepared; BlendSnapshots plus ApplyBlendTo over a
// component with 20 float fields through reflection beside interpolating the
// same 20 floats in C++.
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/Grading/Blending/BlendFlags.h"
#include "Scripts/Game/ImageEffects/Grading/Blending/ValueRecords.h"
#include "Scripts/Game/ImageEffects/Grading/GradingEffectBase.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "bench/Support/EffectBenchDevice.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectShaders.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

namespace BenchGrading
{
// Twenty blendable floats.
struct TwentyFloats : OrvixEngine::MonoBehaviour
{
    // GradingBenchWorld fills these by stepping a pointer from f0 to f19, so they have to stay
    // together, in this order, with no other member between them.
    float f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19;
};

ORVIX_SCRIPT_CLASS(TwentyFloats, Kelvandor::kGameImage, "BenchGrading")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    // Lists the fields for reflection, which is how the snapshots reach them. A float added to the
    // struct has to be added here too.
    ORVIX_FIELDS(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17,
                 f18, f19);
}
} // namespace BenchGrading

namespace
{
namespace Effects = Kelvandor::ImageEffects;
constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 720;

// Builds a side * side by side strip in which only red is scaled by gain, so strips of different
// gain hold different colours. Green follows the row and blue the tile. With side 16 and gain 0.8,
// entry 275 = 1 * 256 + 1 * 16 + 3 becomes red 0.8 * 3/15 = 0.16, green 1/15 and blue 1/15.
OrvixEngine::Texture2D* Strip(int side, float gain)
{
    auto* strip = ScriptNew<OrvixEngine::Texture2D>(
        side * side, side, OrvixEngine::TextureFormat::RGBA32, false, true);
    auto* colours = ScriptArrayNew<OrvixEngine::Color>(side * side * side);
    // The largest digit is side - 1, so dividing by it makes the last step reach 1.0. The side
    // must be at least 2, or this is zero.
    const float d = static_cast<float>(side - 1);
    for (int i = 0; i < colours->Length(); ++i)
        colours->AtUnchecked(i) = OrvixEngine::Color{
            gain * (i % side) / d, ((i / (side * side)) % side) / d, ((i / side) % side) / d, 1.0f};
    strip->SetPixels(colours);
    strip->Apply(false, false);
    return strip;
}

// Attaches a component of T's script class and returns its script object, or null when no
// MonoBehaviour results. The static_cast is unchecked and relies on ScriptClassOf<T>() having
// chosen the class.
template <class T> T* AttachScript(Orvix::GameObject& gameObject)
{
    std::string error;
    auto* script = dynamic_cast<MonoBehaviour*>(AttachNewComponentOfScriptClass(
        gameObject, MonoBehaviour::kClassID, ScriptClassOf<T>(), &error));
    return script != nullptr ? static_cast<T*>(script->GetInstance()) : nullptr;
}

struct GradingBenchWorld
{
    // Setup stops at the first step that fails, with device still null. The benchmarks that use
    // this world test device and skip.
    GradingBenchWorld()
    {
        GfxDeviceGLES* mesa = StartEffectBenchDevice();
        if (mesa == nullptr)
            return;
        // All nine grading shaders are loaded before the effect is attached and enabled, and a
        // single missing one ends the setup.
        for (const char* name : {"Plain", "PlainLinear", "Blend", "BlendLinear", "LutMix", "Masked",
                                 "MaskedLinear", "MaskedBlend", "MaskedBlendLinear"})
        {
            std::string error;
            if (EffectTests::LoadEffectShader(std::string("ImageEffects/Grading/") + name, error) ==
                nullptr)
                return;
        }

        Orvix::GameObject* camera = CreateGameObjectWithComponents("Camera", {"Transform"});
        floats = AttachScript<BenchGrading::TwentyFloats>(*camera);
        effect = AttachScript<Effects::GradingEffect>(*camera);
        if (floats == nullptr || effect == nullptr)
            return;
        // Called by hand, after which plainMaterial shows whether the effect got its materials.
        effect->OnEnable();
        if (effect->plainMaterial == nullptr)
            return;
        effect->gradingLut = Strip(32, 1.0f);
        // The second strip differs from the first in both side and gain, and the weight of 0.4
        // lies strictly between the two, so neither strip alone gives the result.
        effect->secondLut = Strip(16, 0.8f);
        effect->lutBlendWeight = 0.4f;
        // A volume transition that runs for the whole benchmark.
        effect->TransitionToLut(Strip(32, 0.6f), 1.0e9f);
        // Set after TransitionToLut, so that call cannot overwrite it. The transition is thus
        // measured from its halfway point.
        effect->volumeTransitionWeight = 0.5f;
        source = ScriptNew<OrvixEngine::RenderTexture>(kFrameWidth, kFrameHeight, 0);
        destination = ScriptNew<OrvixEngine::RenderTexture>(kFrameWidth, kFrameHeight, 0);

        // Every float switched on; snapshots at two sets of values.
        effect->blendFlags->AddComponentFlags(floats);
        // Item 0 is taken to be the entry just added for floats, which holds as long as no other
        // component is added before it.
        Effects::ComponentBlendFlags* flags = effect->blendFlags->componentFlags->get_Item(0);
        // The component has a switch of its own besides those of its fields, and both levels are
        // turned on.
        flags->enabled = true;
        for (Effects::FieldBlendFlag* flag : *flags->fieldFlags)
            flag->enabled = true;
        for (float* f = &floats->f0; f <= &floats->f19; ++f)
            *f = 1.0f;
        // Captured while all twenty floats are 1.0, so it has to come before they are overwritten
        // with 3.0 for the second snapshot. BM_NativeTwentyFloatLerps uses the same two values.
        from = effect->blendFlags->CaptureSnapshot(effect);
        for (float* f = &floats->f0; f <= &floats->f19; ++f)
            *f = 3.0f;
        to = effect->blendFlags->CaptureSnapshot(effect);
        // Holds the textures and snapshots against garbage collection. The effect and floats are
        // not in the list: they are the script objects of components on the camera object.
        for (System::Object* kept :
             {static_cast<System::Object*>(source), static_cast<System::Object*>(destination),
              static_cast<System::Object*>(from), static_cast<System::Object*>(to)})
            handles.emplace_back(kept);
        mesa->BeginFrame();
        // Assigned last, so a non-null device means that everything above succeeded.
        device = mesa;
    }
    GfxDeviceGLES* device = nullptr;
    Effects::GradingEffect* effect = nullptr;
    BenchGrading::TwentyFloats* floats = nullptr;
    OrvixEngine::RenderTexture* source = nullptr;
    OrvixEngine::RenderTexture* destination = nullptr;
    Effects::EffectSnapshot* from = nullptr;
    Effects::EffectSnapshot* to = nullptr;
    std::vector<ScriptStrongHandle> handles;
};

// Built on first use, ahead of the timed loop of the benchmark that asks first, then shared. The
// benchmarks therefore see any state that earlier ones left in the effect and the floats.
GradingBenchWorld& World()
{
    static GradingBenchWorld s_World;
    return s_World;
}

void BM_GradingFrameWithVolumeAndSecondStrip(benchmark::State& state)
{
    GradingBenchWorld& world = World();
    if (world.device == nullptr)
    {
        state.SkipWithError("no headless GLES device, grading shaders or script components");
        return;
    }
    for (auto _ : state)
    {
        world.effect->OnRenderImage(world.source, world.destination);
        // Part of the timed loop, as in BM_NativeGradingBlits, so both figures include completing
        // the frame.
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}
BENCHMARK(BM_GradingFrameWithVolumeAndSecondStrip)->Unit(benchmark::kMillisecond);

// The floor: the same blits issued natively, with the materials the effect
// prepared on its first frame.
void BM_NativeGradingBlits(benchmark::State& state)
{
    GradingBenchWorld& world = World();
    if (world.device == nullptr)
    {
        state.SkipWithError("no headless GLES device, grading shaders or script components");
        return;
    }
    // This untimed frame has to come first, because the mixing and blending materials and the
    // mixed strip are read from the effect just below.
    world.effect->OnRenderImage(world.source, world.destination);
    auto* mixer = NativeOf<Orvix::Material>(world.effect->lutMixMaterial);
    auto* grade = NativeOf<Orvix::Material>(world.effect->blendMaterial);
    auto* lut = NativeOf<Texture>(world.effect->gradingLut);
    auto* mixed = NativeOf<RenderTexture>(world.effect->mixedLutTarget);
    auto* source = NativeOf<RenderTexture>(world.source);
    auto* destination = NativeOf<RenderTexture>(world.destination);
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    for (auto _ : state)
    {
        BlitMaterialPass(lut, mixed, mixer, -1, true, 0);
        // The copy takes its size and format from the mixed strip, so the blit into it neither
        // scales nor converts. It is acquired inside the loop, which makes the pool's cost part of
        // the floor.
        RenderTexture* copy =
            pool->Acquire(mixed->GetDataWidth(), mixed->GetDataHeight(), kDepthFormatNone,
                          mixed->GetColorFormat(), 0, kRTReadWriteLinear, 1);
        Blit(mixed, copy);
        BlitMaterialPass(lut, mixed, mixer, -1, true, 0);
        // Returned before the iteration ends, so the next Acquire can hand out the same texture
        // and the pool does not grow.
        pool->Release(copy);
        BlitMaterialPass(source, destination, grade, 0, true, 0);
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}
BENCHMARK(BM_NativeGradingBlits)->Unit(benchmark::kMillisecond);

void BM_BlendSnapshotsAndApplyTwentyFloats(benchmark::State& state)
{
    GradingBenchWorld& world = World();
    if (world.device == nullptr)
    {
        state.SkipWithError("no headless GLES device, grading shaders or script components");
        return;
    }
    // The weight changes between iterations, so the values written to the floats change as well.
    float t = 0.0f;
    for (auto _ : state)
    {
        Effects::EffectSnapshot* blended = Effects::EffectSnapshot::BlendSnapshots(
            world.effect->blendFlags, world.from, world.to, 0.5f);
        blended->ApplyBlendTo(world.effect, world.to, t);
        // The test comes before the addition, so t climbs from 0 in steps of 0.01 and may end
        // slightly above 1 before it starts again at 0.
        t = t < 1.0f ? t + 0.01f : 0.0f;
    }
    benchmark::DoNotOptimize(world.floats->f19);
    // Counts the 20 floats once per iteration, although each is interpolated twice, and the native
    // floor counts the same way.
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_BlendSnapshotsAndApplyTwentyFloats)->Unit(benchmark::kMicrosecond);

// The floor: the same two interpolations of 20 floats written directly.
void BM_NativeTwentyFloatLerps(benchmark::State& state)
{
    // Plain arrays need no bench world, so this benchmark runs even where the others skip for want
    // of a device.
    std::array<float, 20> a{};
    std::array<float, 20> b{};
    std::array<float, 20> mid{};
    std::array<float, 20> out{};
    a.fill(1.0f);
    b.fill(3.0f);
    float t = 0.0f;
    for (auto _ : state)
    {
        // Stands beside BlendSnapshots at 0.5: 1 + (3 - 1) * 0.5 = 2 for each float.
        for (std::size_t i = 0; i < a.size(); ++i)
            mid[i] = a[i] + (b[i] - a[i]) * 0.5f;
        // Stands beside ApplyBlendTo, moving from the midpoint towards the second set. At t = 0.25
        // this gives 2 + (3 - 2) * 0.25 = 2.25.
        for (std::size_t i = 0; i < a.size(); ++i)
            out[i] = mid[i] + (b[i] - mid[i]) * t;
        // Makes the results count as used in each iteration. Without it the compiler could drop
        // both loops.
        benchmark::DoNotOptimize(out);
        t = t < 1.0f ? t + 0.01f : 0.0f;
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_NativeTwentyFloatLerps)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
