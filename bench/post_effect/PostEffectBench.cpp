// The camera post effect on the GLES device of a headless Mesa context at
// 1280 x 720, every stage on at quality 1: its OnRenderImage beside the same
// blits replayed natively on the same materials and textures (read from the
// blit journal of one frame; the replay leaves out the property writes
// between them), and its pool handing out and taking back the textures of
// that frame beside RenderTexture.GetTemporary and ReleaseTemporary of the
// same descriptions.
#include "Scripts/Game/ImageEffects/PostEffect/PostEffect.h"
#include "Scripts/Game/ImageEffects/PostEffect/RenderTexturePool.h"

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "bench/Support/EffectBenchDevice.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectShaders.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
namespace Effects = Kelvandor::ImageEffects;

// The two frame benchmarks multiply these to report pixels as items: 1280 x 720 is 921,600 per
// iteration.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// What the pool and GetTemporary are both asked for, so the two texture benchmarks request
// identical sets.
struct TextureDescription
{
    int width, height, depth;
    OrvixEngine::RenderTextureFormat format;
};

// The behaviour engine, one Mesa device, the shader services and a camera
// carrying the post effect, prepared by one frame whose blits are recorded.
struct PostBenchWorld
{
    // Each step needs the one before it, and device is assigned last. Any early return therefore
    // leaves device null, which is the sign ORVIX_POST_WORLD checks before a benchmark touches the
    // other fields.
    PostBenchWorld()
    {
        StartBehaviourTestEngine();
        GfxDeviceGLES* mesa = StartEffectBenchDeviceOnRunningScripts();
        if (mesa == nullptr)
            return;
        if (GetCameraRegistryPtr() == nullptr)
            CreateCameraRegistry();
        for (const char* name :
             {"ImageEffects/PostEffect/Composite", "ImageEffects/PostEffect/Bloom",
              "ImageEffects/PostEffect/DepthOfField", "ImageEffects/Common/FourTapMean"})
        {
            std::string error;
            if (EffectTests::LoadEffectShader(name, error) == nullptr)
                return;
        }
        Orvix::GameObject* eye = CreateTestGameObject("Post Camera", true);
        if (eye == nullptr || AddComponentByName(*eye, "Camera", nullptr) == nullptr)
            return;
        mesa->BeginFrame();
        effect = WrapperOf<OrvixEngine::GameObject>(eye)->AddComponent<Effects::PostEffect>();
        if (effect == nullptr)
            return;
        source = ScriptNew<OrvixEngine::RenderTexture>(kWidth, kHeight, 0);
        destination = ScriptNew<OrvixEngine::RenderTexture>(kWidth, kHeight, 0);
        source->Create();
        destination->Create();
        // Held through handles for the life of the world, because the benchmarks use the plain
        // pointers long after this constructor has returned.
        handles.emplace_back(source);
        handles.emplace_back(destination);
        // The journal is attached for this single call, so its entries describe exactly one frame.
        // The OnRenderImage calls timed later run with it detached and do not lengthen it.
        SetBlitJournal(&journal);
        effect->OnRenderImage(source, destination);
        SetBlitJournal(nullptr);
        Effects::RenderTexturePool* pool = Effects::RenderTexturePool::get_Instance();
        for (OrvixEngine::RenderTexture* texture : *pool->allTextures)
            textures.push_back({texture->get_width(), texture->get_height(), texture->get_depth(),
                                texture->get_format()});
        device = mesa;
    }
    GfxDeviceGLES* device = nullptr;
    Effects::PostEffect* effect = nullptr;
    OrvixEngine::RenderTexture* source = nullptr;
    OrvixEngine::RenderTexture* destination = nullptr;
    std::vector<ScriptStrongHandle> handles;
    // Entries name their textures and material by instance id, so a replay has to look the objects
    // up again.
    BlitJournal journal;
    std::vector<TextureDescription> textures;
};

// Built on the first call and shared by all four benchmarks. A failed set-up is not tried again:
// the same world with its null device comes back, and each benchmark skips.
PostBenchWorld& World()
{
    static PostBenchWorld s_World;
    return s_World;
}

// Relies on a parameter called state in the enclosing function and returns from that function, so
// it fits only functions returning void. It stands before the timed loop, which keeps the set-up
// out of the measurement.
#define ORVIX_POST_WORLD(world)                                                                    \
    PostBenchWorld& world = World();                                                               \
    if (world.device == nullptr)                                                                   \
    {                                                                                              \
        state.SkipWithError("no headless GLES device or a post-effect shader missing");            \
        return;                                                                                    \
    }

// Ends each iteration with FinishRendering, as the native replay does, so both times run to the
// same point and can be compared.
void BM_PostEffectFrame(benchmark::State& state)
{
    ORVIX_POST_WORLD(world)
    for (auto _ : state)
    {
        world.effect->OnRenderImage(world.source, world.destination);
        world.device->FinishRendering();
    }
    // Counts every journal entry whatever its kind, while the native benchmark counts only the
    // steps it replays.
    state.counters["blits"] = static_cast<double>(world.journal.entries.size());
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PostEffectFrame)->Unit(benchmark::kMillisecond);

// The recorded frame's blits, native, on the same materials and textures.
void BM_NativePostEffectSequence(benchmark::State& state)
{
    ORVIX_POST_WORLD(world)
    struct Step
    {
        BlitJournalEntry::Kind kind;
        Texture* source;
        RenderTexture* destination;
        Orvix::Material* material;
        int pass;
    };
    // Objects are looked up once here, so the timed loop holds only the blits. The recorded order
    // is kept, because a later blit may read what an earlier one wrote.
    std::vector<Step> steps;
    for (const BlitJournalEntry& e : world.journal.entries)
    {
        // Only these three kinds have a replay call below; any other entry is left out.
        if (e.kind != BlitJournalEntry::kBlit && e.kind != BlitJournalEntry::kBlitMaterialPass &&
            e.kind != BlitJournalEntry::kBlitMultiTap)
            continue;
        // The cast gives null when the object is of another type, and that null is passed on to
        // the blit unchanged.
        steps.push_back({e.kind, dynamic_cast<Texture*>(FindObjectInInstanceIDMap(e.source)),
                         dynamic_cast<RenderTexture*>(FindObjectInInstanceIDMap(e.destination)),
                         dynamic_cast<Orvix::Material*>(FindObjectInInstanceIDMap(e.material)),
                         e.pass});
    }
    // Read in pairs, these are the corners (-1,-1), (-1,1), (1,1) and (1,-1), matching the 4
    // passed to BlitMultiTap. Steps carry no offsets of their own, so every multi-tap step uses
    // this set.
    static const float kTaps[8] = {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0f};
    for (auto _ : state)
    {
        for (const Step& step : steps)
        {
            // The last branch can only be kBlitMaterialPass, as the filter above admits no fourth
            // kind; it is the only one that uses the recorded pass.
            if (step.kind == BlitJournalEntry::kBlit)
                Blit(step.source, step.destination);
            else if (step.kind == BlitJournalEntry::kBlitMultiTap)
                BlitMultiTap(step.source, step.destination, step.material, 4, kTaps, 0);
            else
                BlitMaterialPass(step.source, step.destination, step.material, step.pass, true, 0);
        }
        world.device->FinishRendering();
    }
    state.counters["blits"] = static_cast<double>(steps.size());
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_NativePostEffectSequence)->Unit(benchmark::kMillisecond);

// Items here are textures, not pixels, so the rate reads as textures handed out and taken back per
// second.
void BM_PoolHandsOutTheFramesTextures(benchmark::State& state)
{
    ORVIX_POST_WORLD(world)
    Effects::RenderTexturePool* pool = Effects::RenderTexturePool::get_Instance();
    for (auto _ : state)
    {
        // The whole set is taken before ReleaseAll, so all the textures are out at once, as many
        // as the pool held after the recorded frame.
        for (const TextureDescription& t : world.textures)
            benchmark::DoNotOptimize(pool->AcquireTexture(t.width, t.height, t.depth, t.format));
        pool->ReleaseAll();
    }
    state.counters["textures"] = static_cast<double>(world.textures.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(world.textures.size()));
}
BENCHMARK(BM_PoolHandsOutTheFramesTextures);

// Mirrors the pool benchmark: take everything, then give everything back. Releasing each texture
// straight after taking it could let one serve several equal descriptions and measure less work.
// The vector gets its full size before timing, so its allocation is not counted.
void BM_TemporaryTexturesOfTheSameDescriptions(benchmark::State& state)
{
    ORVIX_POST_WORLD(world)
    std::vector<OrvixEngine::RenderTexture*> taken(world.textures.size());
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < world.textures.size(); ++i)
        {
            const TextureDescription& t = world.textures[i];
            taken[i] =
                OrvixEngine::RenderTexture::GetTemporary(t.width, t.height, t.depth, t.format);
        }
        for (OrvixEngine::RenderTexture* texture : taken)
            OrvixEngine::RenderTexture::ReleaseTemporary(texture);
    }
    state.counters["textures"] = static_cast<double>(world.textures.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(world.textures.size()));
}
BENCHMARK(BM_TemporaryTexturesOfTheSameDescriptions);
} // namespace

BENCHMARK_MAIN();
