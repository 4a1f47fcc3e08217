// The GI runtime manager's UpdateGIData adding 200 generated systems to the
// kit and removing them again, beside loading and unloading the same files
// through the data store alone.
#include "Platform/Enlighten/GeoCore.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Lighting/RealtimeGI/GIDataStore.h"
#include "Runtime/Lighting/RealtimeGI/Manager/EnlightenRuntimeManager.h"
#include "Tools/GISceneWriter/GISceneWriter.h"
#include "tests/Support/EngineClasses.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Also the number of systems the manager must report after an update, and the item count of both
// benchmarks.
constexpr int kSystems = 200;
std::string g_Folder;
std::vector<Hash128> g_Hashes;
// main sets this before it runs the benchmarks; SetMapping uses it without a null check.
LightmapSettings* g_Settings = nullptr;

bool MakeSystems()
{
    char pattern[] = "/tmp/orvix-bench-giupdate-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return false;
    // Kept before the write, so that main can remove the folder even when the write fails.
    g_Folder = pattern;
    return WriteGIPlaneSystems(g_Folder, kSystems, g_Hashes);
}

// The scene mapping of the 200 systems (no atlases: the systems get no
// output, so no graphics device is needed), or of none.
void SetMapping(bool systems)
{
    dynamic_array<EnlightenRendererInformation> renderers(kMemTempAlloc);
    dynamic_array<EnlightenSystemInformation> records(kMemTempAlloc);
    dynamic_array<EnlightenSystemAtlasInformation> atlases(kMemTempAlloc);
    dynamic_array<EnlightenTerrainChunksInformation> chunks(kMemTempAlloc);
    // With systems false the loop body never runs and SetData receives four empty arrays, which is
    // the mapping "of none".
    for (int i = 0; systems && i < kSystems; ++i)
    {
        EnlightenSystemInformation record;
        record.atlasIndex = -1;
        // One hash names both the input and the radiosity system, as the generated files of a
        // system are all found by a single hash.
        record.inputSystemHash = g_Hashes[std::size_t(i)];
        record.radiositySystemHash = g_Hashes[std::size_t(i)];
        records.push_back(record);
    }
    g_Settings->GetEnlightenSceneMapping().SetData(renderers, records, atlases, chunks);
}

void BM_UpdateGIDataAddsAndRemoves200Systems(benchmark::State& state)
{
    // One manager serves all iterations. Each iteration removes what it added, so the next one
    // again has 200 systems to add.
    EnlightenRuntimeManager manager;
    for (auto _ : state)
    {
        // UpdateGIData is given only a folder, so the mapping has to be in place before each call.
        SetMapping(true);
        manager.UpdateGIData(g_Folder);
        // Checked before the removal, while the systems should still be there. Without it, an
        // update that added fewer systems would show up as a faster time.
        if (manager.GetCurrentSystems().size() != std::size_t(kSystems))
            state.SkipWithError("the systems were not added");
        SetMapping(false);
        manager.UpdateGIData("");
        benchmark::DoNotOptimize(manager.GetCurrentSystems().size());
    }
    state.SetItemsProcessed(state.iterations() * kSystems);
}
BENCHMARK(BM_UpdateGIDataAddsAndRemoves200Systems)->Unit(benchmark::kMillisecond);

// The baseline: the same four kinds of the same systems loaded into a store
// and unloaded again.
void BM_StoreLoadsAndUnloads200Systems(benchmark::State& state)
{
    // Lives across the iterations like the manager above, so its construction is not timed; the
    // unload loop empties it for the next pass.
    GIDataStore store;
    for (auto _ : state)
    {
        for (const Hash128& hash : g_Hashes)
        {
            // Every part loads, whichever fails.
            bool loaded = store.LoadInputWorkspace(g_Folder, hash);
            // The load stands on the left of && so that it runs even when an earlier part has
            // failed. The other way round, a false value would skip the call.
            loaded = store.LoadVisibilityData(g_Folder, hash) && loaded;
            loaded = store.LoadSystemCore(g_Folder, hash) && loaded;
            loaded = store.LoadAlbedoWorkspace(g_Folder, hash) && loaded;
            if (!loaded)
                state.SkipWithError("a system did not load");
        }
        // Commits the whole batch before any of it is unloaded.
        store.CommitPending();
        for (const Hash128& hash : g_Hashes)
            store.UnloadSystem(hash);
        benchmark::DoNotOptimize(store.GetSystemEntryCount());
    }
    // One item is a system both loaded and unloaded, matching the add and remove of the manager
    // benchmark.
    state.SetItemsProcessed(state.iterations() * kSystems);
}
BENCHMARK(BM_StoreLoadsAndUnloads200Systems)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StartEngineObjectsForTest();
    CreateFileSystem();
    int status = 0;
    if (MakeSystems())
    {
        // Made only once the files exist, and reset before it is registered as the global manager.
        g_Settings = static_cast<LightmapSettings*>(Object::CreateByClassID(
            LightmapSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        g_Settings->Reset();
        SetGlobalManager(kManagerLightmapSettings, g_Settings);
        benchmark::RunSpecifiedBenchmarks();
        // The slot is cleared before the object is destroyed, so it never points to a dead object.
        SetGlobalManager(kManagerLightmapSettings, nullptr);
        DestroyObjectNow(g_Settings);
    }
    else
    {
        std::fprintf(stderr, "could not write the generated systems under /tmp\n");
        status = 1;
    }
    // Reached on success and on failure, and must come before DestroyFileSystem. An empty name
    // means that no folder was made.
    if (!g_Folder.empty())
        GetFileSystem()->DeleteFileOrDirectory(g_Folder.c_str());
    DestroyFileSystem();
    StopEngineObjectsForTest();
    benchmark::Shutdown();
    // Carries the failure past the shared teardown instead of returning early.
    return status;
}
