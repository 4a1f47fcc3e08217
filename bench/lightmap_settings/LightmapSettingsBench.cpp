// The lightmap settings' scene work, each beside a plain baseline in the same
// run:
//   - merging an additive scene of 10,000 renderers, 1,000 lightmaps and 1,000
//     GI systems, then unloading the scene before it (the 10,000 renderers in
//     the renderer scene renumbered), against a plain loop shifting the same
//     20,000 indices twice and appending and erasing 1,000 lightmap records;
//   - 10,000 FindRenderer look-ups in a mapping of 10,000 renderers, against
//     std::lower_bound on a sorted vector of the same pairs.
#include "bench/Support/SceneRendererBench.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/PersistentManager/SceneLoadContext.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/SerializedFile/AwakeQueue.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
// Times two kinds of lightmap bookkeeping, each against plain containers. The merge benchmark
// rebuilds its starting state with the timer paused in every round, then times one load callback
// and one unload callback working on the globally registered settings. Its baseline does the
// matching arithmetic on flat arrays. The look-up pair asks for the same shuffled IDs in the same
// order, one through EnlightenSceneMapping and one through a sorted vector.
constexpr int kRendererCount = 10000;
constexpr int kLightmapCount = 1000;
constexpr int kSystemCount = 1000;
constexpr int kRenderersPerSystem = kRendererCount / kSystemCount;


// The new object is not registered as the global manager; BM_MergeAndUnloadScene does that for one
// of them and queues the others as loaded settings.
LightmapSettings& NewSettings()
{
    auto* settings = static_cast<LightmapSettings*>(Object::CreateByClassID(
        LightmapSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    settings->Reset();
    return *settings;
}

// kSystemCount systems of kRenderersPerSystem renderers, ten systems per atlas.
EnlightenSceneMapping SceneMapping(InstanceID firstRenderer)
{
    dynamic_array<EnlightenRendererInformation> renderers(kMemTempAlloc);
    dynamic_array<EnlightenSystemInformation> systems(kMemTempAlloc);
    dynamic_array<EnlightenSystemAtlasInformation> atlases(kMemTempAlloc);
    dynamic_array<EnlightenTerrainChunksInformation> chunks(kMemTempAlloc);
    for (int s = 0; s < kSystemCount; ++s)
    {
        for (int r = 0; r < kRenderersPerSystem; ++r)
        {
            EnlightenRendererInformation record;
            // IDs run on without gaps from system to system: with firstRenderer 1, system 2 gets
            // IDs 21 to 30.
            record.renderer.instanceID = firstRenderer + s * kRenderersPerSystem + r;
            record.systemId = s;
            renderers.push_back(record);
        }
        EnlightenSystemInformation system;
        // Points at the start of this system's run in the renderers array, so it relies on the
        // records above being pushed in system order: system 2 starts at 20 and covers 10 records.
        system.rendererIndex = static_cast<std::uint32_t>(s * kRenderersPerSystem);
        system.rendererSize = kRenderersPerSystem;
        system.atlasIndex = s / 10;
        systems.push_back(system);
        // One atlas is pushed at the first system of each ten, which keeps atlasIndex in step with
        // the array: systems 30 to 39 all carry index 3, and the atlas pushed at s = 30 is the
        // fourth. That makes 100 atlases.
        if (s % 10 == 0)
            atlases.push_back(EnlightenSystemAtlasInformation{64, Hash128(), s});
    }
    EnlightenSceneMapping mapping;
    mapping.SetData(renderers, systems, atlases, chunks);
    return mapping;
}

dynamic_array<LightmapData> Lightmaps()
{
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.resize(kLightmapCount);
    return lightmaps;
}

void BM_MergeAndUnloadScene(benchmark::State& state)
{
    InitializeSceneRendererBenchOnce();
    std::vector<BenchRenderer*> renderers;
    for (int i = 0; i < kRendererCount; ++i)
        renderers.push_back(&NewBenchRenderer());
    FlushRendererUpdateList(true);
    LightmapSettings& current = NewSettings();
    // The static scene callbacks in the timed part are given no settings object, so the open one
    // has to be registered first.
    SetGlobalManager(kManagerLightmapSettings, &current);
    // The two ID ranges, 1 to 10,000 and 1,000,000 to 1,009,999, do not overlap, so the merged
    // mapping holds no renderer twice. Both are built once here and assigned afresh in each round.
    const EnlightenSceneMapping firstMapping = SceneMapping(1);
    const EnlightenSceneMapping loadedMapping = SceneMapping(1000000);
    int scene = 100;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Each round takes two new scene numbers: 100 and 101, then 102 and 103. So firstScene - 1
        // is the scene loaded in the round before; in the first round it is 99, which was never
        // added.
        const int firstScene = scene++;
        const int loadedScene = scene++;
        // What the last round merged is the scene left open: drop it.
        current.ReleaseSceneLightmaps(firstScene - 1);
        current.AddSceneLightmaps(firstScene, Lightmaps());
        // Overwrites whatever the last round's merge and unload left in the mapping, then sets its
        // ranges up for firstScene alone.
        current.GetEnlightenSceneMapping() = firstMapping;
        current.GetEnlightenSceneMapping().ResetSceneRanges(firstScene);
        LightmapSettings& loaded = NewSettings();
        loaded.SetLightmaps(Lightmaps());
        loaded.GetEnlightenSceneMapping() = loadedMapping;
        // The load callback receives the incoming settings and renderers through this queue. The
        // context holds just a pointer to it, so the queue must outlive the call.
        AwakeQueue queue(kMemTempAlloc);
        queue.Add(loaded);
        for (int i = 0; i < kRendererCount; ++i)
        {
            // Puts the indices back to their values before the merge: slot 0 takes one of 1,000
            // lightmaps and slot 1 one of the 100 atlases, so renderer 1234 gets 234 and 34.
            renderers[static_cast<std::size_t>(i)]->SetLightmapIndex(i % kLightmapCount, 0);
            renderers[static_cast<std::size_t>(i)]->SetLightmapIndex(i % (kSystemCount / 10), 1);
            queue.Add(*renderers[static_cast<std::size_t>(i)]);
        }
        SceneLoadContext context;
        context.awakeQueue = &queue;
        state.ResumeTiming();

        // Loading comes before unloading so that both scenes are open at once: the newcomer's data
        // has to go behind the first scene's, and then move back when the first one leaves.
        LightmapSettings::OnSceneLoadedLightmaps(loadedScene, &context, 1);
        LightmapSettings::OnSceneUnloadedLightmaps(firstScene);
        benchmark::DoNotOptimize(renderers.back()->GetLightmapIndex(0));
    }
    SetGlobalManager(kManagerLightmapSettings, nullptr);
}

void BM_PlainShiftOfTheSameIndices(benchmark::State& state)
{
    std::vector<std::uint16_t> baked(kRendererCount);
    std::vector<std::uint16_t> dynamic(kRendererCount);
    std::vector<LightmapData> lightmaps(kLightmapCount);
    std::vector<LightmapData> open;
    for (auto _ : state)
    {
        // The refill is left out of the timing, as in the merge benchmark, so the comparison
        // covers just the shifting and the record moves.
        state.PauseTiming();
        for (int i = 0; i < kRendererCount; ++i)
        {
            baked[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i % kLightmapCount);
            dynamic[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i % (kSystemCount / 10));
        }
        open.assign(lightmaps.begin(), lightmaps.end());
        state.ResumeTiming();

        for (int pass = 0; pass < 2; ++pass)
        {
            // The first pass shifts up and the second back down, by 1,000 for baked and 100 for
            // dynamic indices: 234 becomes 1234 and then 234 again, 34 becomes 134 and then 34.
            const int shift = pass == 0 ? kLightmapCount : -kLightmapCount;
            for (std::size_t i = 0; i < baked.size(); ++i)
            {
                // 0xFFFE and 0xFFFF are left as they are by both passes. The indices here stay
                // below 2,000, so the test costs time but does not change the result.
                if (baked[i] <= 0xFFFD)
                    baked[i] = static_cast<std::uint16_t>(baked[i] + shift);
                if (dynamic[i] <= 0xFFFD)
                    dynamic[i] = static_cast<std::uint16_t>(dynamic[i] + shift / 10);
            }
        }
        // Grows the list from 1,000 to 2,000 records, then drops the front 1,000. The source is a
        // separate vector because a vector may not insert a range of its own elements.
        open.insert(open.end(), lightmaps.begin(), lightmaps.end());
        open.erase(open.begin(), open.begin() + kLightmapCount);
        benchmark::DoNotOptimize(baked.data());
        benchmark::DoNotOptimize(open.data());
    }
}

std::vector<InstanceID> ShuffledRendererIDs()
{
    std::vector<InstanceID> ids;
    // Even IDs from 10 to 20,008, without duplicates. The generator is seeded anew on each call,
    // so both look-up benchmarks get the same order.
    for (int i = 0; i < kRendererCount; ++i)
        ids.push_back(2 * i + 10);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(5));
    return ids;
}

void BM_FindRenderer10000(benchmark::State& state)
{
    const std::vector<InstanceID> ids = ShuffledRendererIDs();
    dynamic_array<EnlightenRendererInformation> records(kMemTempAlloc);
    // Records go in shuffled, so a renderer's place in the array says nothing about its ID.
    for (InstanceID id : ids)
    {
        EnlightenRendererInformation record;
        record.renderer.instanceID = id;
        records.push_back(record);
    }
    EnlightenSceneMapping mapping;
    mapping.SetData(records, {}, {}, {});
    for (auto _ : state)
    {
        int found = 0;
        // Asks only for IDs that were put in, so the figure is for hits; one iteration is 10,000
        // look-ups.
        for (InstanceID id : ids)
            found += mapping.FindRenderer(id) != nullptr;
        benchmark::DoNotOptimize(found);
    }
}

void BM_LowerBoundOnSortedPairs10000(benchmark::State& state)
{
    const std::vector<InstanceID> ids = ShuffledRendererIDs();
    std::vector<std::pair<InstanceID, int>> pairs;
    for (std::size_t i = 0; i < ids.size(); ++i)
        pairs.emplace_back(ids[i], static_cast<int>(i));
    // lower_bound needs this order. The IDs are unique, so the second member never decides a
    // comparison.
    std::sort(pairs.begin(), pairs.end());
    for (auto _ : state)
    {
        int found = 0;
        for (InstanceID id : ids)
        {
            auto it = std::lower_bound(pairs.begin(), pairs.end(), id,
                                       [](const std::pair<InstanceID, int>& p, InstanceID v) { return p.first < v; });
            // lower_bound gives the first ID not less than the one asked for, so a hit needs both
            // tests: asking for 11 would stop at 12, and asking past 20,008 would give end().
            found += it != pairs.end() && it->first == id;
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_MergeAndUnloadScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainShiftOfTheSameIndices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindRenderer10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LowerBoundOnSortedPairs10000)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
