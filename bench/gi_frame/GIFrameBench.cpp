// The per-frame GI update with nothing changed (100 lights, 50 systems: the
// light set and the environment are compared by hash), beside a plain loop
// computing the same 100 light hashes. Each frame's solve is waited for, so
// every frame runs whole rather than stopping at the solve limit.
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Lighting/RealtimeGI/GIHashes.h"
#include "Runtime/Lighting/RealtimeGI/Manager/EnlightenRuntimeManager.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Tools/GISceneWriter/GISceneWriter.h"
#include "tests/Support/EngineClasses.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Builds one scene in main and then times frames over it. MakeSystems writes the systems to a
// temporary folder and collects their hashes, SetMapping turns the hashes into records in the
// lightmap settings, and MakeLights creates the lights. The globals carry these results from step
// to step and on to the benchmarks, so the order in main has to hold. Both benchmarks count 100
// lights per iteration, which makes their item rates comparable.
constexpr int kSystems = 50;
constexpr int kLights = 100;
std::string g_Folder;
std::vector<Hash128> g_Hashes;
// Used by the baseline loop alone; the manager is never handed this list and its count of lights
// is checked separately.
std::vector<Light*> g_Lights;
LightmapSettings* g_Settings = nullptr;

bool MakeSystems()
{
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/orvix-bench-giframe-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return false;
    // Stored before the systems are written, so main can delete the folder even when the writing
    // fails.
    g_Folder = pattern;
    return WriteGIPlaneSystems(g_Folder, kSystems, g_Hashes);
}

// The systems without atlases: no output, so no graphics device is needed.
void SetMapping()
{
    dynamic_array<EnlightenRendererInformation> renderers(kMemTempAlloc);
    dynamic_array<EnlightenSystemInformation> records(kMemTempAlloc);
    dynamic_array<EnlightenSystemAtlasInformation> atlases(kMemTempAlloc);
    dynamic_array<EnlightenTerrainChunksInformation> chunks(kMemTempAlloc);
    for (const Hash128& hash : g_Hashes)
    {
        EnlightenSystemInformation record;
        // One record per system, with the same hash in both fields.
        record.atlasIndex = -1;
        record.inputSystemHash = hash;
        record.radiositySystemHash = hash;
        records.push_back(record);
    }
    g_Settings->GetEnlightenSceneMapping().SetData(renderers, records, atlases, chunks);
}

void MakeLights()
{
    for (int i = 0; i < kLights; ++i)
    {
        // The object, its transform and its light are each created, reset and told by hand that
        // they are loaded. Both components are attached before Activate, so the object becomes
        // active complete.
        auto& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
            Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        gameObject.Reset();
        gameObject.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        auto& transform = *static_cast<Transform*>(Object::CreateByClassID(
            Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        transform.Reset();
        AttachComponent(gameObject, transform);
        transform.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        // Spreads the lights along x from 0 to 99, so no two share a position.
        transform.SetPosition(Vector3f(float(i), 1.0f, 0.0f));
        auto& light = *static_cast<Light*>(Object::CreateByClassID(
            Light::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        light.Reset();
        light.SetType(kLightPoint);
        light.SetLightmapping(4);
        AttachComponent(gameObject, light);
        light.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        gameObject.Activate();
        g_Lights.push_back(&light);
    }
}

void BM_GIFrameWithNothingChanged(benchmark::State& state)
{
    // The benchmark library may call this function several times to settle on an iteration count;
    // each call builds a new manager and repeats the first full update untimed.
    EnlightenRuntimeManager manager;
    manager.UpdateGIData(g_Folder);
    manager.UpdateFrame(); // sends the lights, the environment and the albedo once
    // Waits for the first solve, so none of its work runs on into the timed frames.
    manager.GetUpdateManager()->Flush();
    // An empty scene would give a quick but meaningless time. Once the run is marked skipped
    // before the loop, the loop body does not run, so no return is needed.
    if (manager.GetCurrentSystems().size() != std::size_t(kSystems) ||
        manager.GetCurrentLights().size() != std::size_t(kLights))
        state.SkipWithError("the systems or lights were not sent");
    for (auto _ : state)
    {
        manager.UpdateFrame();
        manager.GetUpdateManager()->Flush();
    }
    state.SetItemsProcessed(state.iterations() * kLights);
}
BENCHMARK(BM_GIFrameWithNothingChanged)->Unit(benchmark::kMicrosecond);

// The baseline: the same light hashes in a plain loop.
void BM_HashTheSameLights(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Folding the hashes together with XOR gives one value that depends on all of them;
        // handing it to DoNotOptimize keeps the compiler from dropping the work.
        Hash128 combined;
        for (Light* light : g_Lights)
        {
            const Hash128 hash = ComputeLightHash(*light);
            for (int i = 0; i < 16; ++i)
                combined.bytes[i] ^= hash.bytes[i];
        }
        benchmark::DoNotOptimize(combined);
    }
    state.SetItemsProcessed(state.iterations() * kLights);
}
BENCHMARK(BM_HashTheSameLights)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Takes the library's own flags out of argv, so whatever is left is unknown. This happens
    // before the engine starts, so a bad flag can return with nothing to shut down.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StartEngineObjectsForTest();
    CreateFileSystem();
    int status = 0;
    if (MakeSystems())
    {
        // Created and registered before SetMapping, which writes through g_Settings.
        g_Settings = static_cast<LightmapSettings*>(Object::CreateByClassID(
            LightmapSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        g_Settings->Reset();
        SetGlobalManager(kManagerLightmapSettings, g_Settings);
        auto* renderSettings = static_cast<RenderSettings*>(Object::CreateByClassID(
            RenderSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        SetGlobalManager(kManagerRenderSettings, renderSettings);
        SetMapping();
        MakeLights();
        benchmark::RunSpecifiedBenchmarks();
        // Both managers are taken out of the global table before they are destroyed, so the table
        // never holds a pointer to a dead object.
        SetGlobalManager(kManagerRenderSettings, nullptr);
        SetGlobalManager(kManagerLightmapSettings, nullptr);
        DestroyObjectNow(renderSettings);
        DestroyObjectNow(g_Settings);
    }
    else
    {
        std::fprintf(stderr, "could not write the generated systems under /tmp\n");
        status = 1;
    }
    // Runs after a failed setup as well; the name is empty only if no folder was made. It needs
    // the file system, so it comes before DestroyFileSystem.
    if (!g_Folder.empty())
        GetFileSystem()->DeleteFileOrDirectory(g_Folder.c_str());
    DestroyFileSystem();
    StopEngineObjectsForTest();
    benchmark::Shutdown();
    return status;
}
