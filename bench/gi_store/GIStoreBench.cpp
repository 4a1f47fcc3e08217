// The GI data store beside plain code: 1,000 generated systems (six files
// each) loaded through the store beside plain read() of the same files, and
// ComputeLightHash of 1,000 lights beside SpookyHash128 over the same bytes.
#include "Platform/Enlighten/GeoCore.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Strings/SpookyHash.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/RealtimeGI/GIDataStore.h"
#include "Runtime/Lighting/RealtimeGI/GIHashes.h"
#include "Tools/GISceneWriter/GISceneWriter.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Used both to write the systems and to count items, so the reported rate is per system. With the
// six kinds below, one pass of the plain read opens 1,000 * 6 = 6,000 files.
constexpr int kSystems = 1000;
constexpr int kLights = 1000;
// Only the plain read uses this list; the store benchmark reaches the same systems through four
// Load calls. A kind that has no file on disk makes open() fail there and ends that benchmark with
// an error.
const char* const kKinds[] = {"iws.neo", "vis", "rsc.neo", "rnt", "ecm", "taw"};
// Stays empty until the temporary folder exists, which is how RemoveSystems knows whether there is
// anything to delete.
std::string g_Folder;
std::vector<Hash128> g_Hashes;
// Filled once by MakeLights before the benchmarks run, so both hash benchmarks work on the same
// lights in the same order.
std::vector<Light*> g_Lights;

bool MakeSystems()
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/orvix-bench-gistore-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return false;
    // Stored before the files are written, so that RemoveSystems can also delete a folder whose
    // writing stopped half way.
    g_Folder = pattern;
    return WriteGIPlaneSystems(g_Folder, kSystems, g_Hashes);
}

void RemoveSystems()
{
    // Needs the file system, so callers run this before DestroyFileSystem.
    if (!g_Folder.empty())
        GetFileSystem()->DeleteFileOrDirectory(g_Folder.c_str());
}

void MakeLights()
{
    for (int i = 0; i < kLights; ++i)
    {
        // Each light gets its own game object and transform. Both components are attached before
        // their own OnAfterLoad runs, and the transform comes first because the light's placement
        // is read through it.
        auto& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
            Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        gameObject.Reset();
        gameObject.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        auto& transform = *static_cast<Transform*>(Object::CreateByClassID(
            Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        transform.Reset();
        AttachComponent(gameObject, transform);
        transform.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        auto& light = *static_cast<Light*>(Object::CreateByClassID(
            Light::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        light.Reset();
        // Every third light is directional: of the indices 0 to 999, 334 are directional and 666
        // are point lights.
        light.SetType(i % 3 == 0 ? kLightDirectional : kLightPoint);
        AttachComponent(gameObject, light);
        light.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        // x is the index itself, so no two lights share a position. Light 8, for example, stands
        // at (8, 0.5, -8).
        transform.SetPosition(Vector3f(float(i), 0.5f * float(i % 7), -float(i % 11)));
        g_Lights.push_back(&light);
    }
}

void BM_StoreLoad1000Systems(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new store for each iteration, so that every load starts from nothing. Its construction
        // and destruction are part of the measured time.
        GIDataStore store;
        for (const Hash128& hash : g_Hashes)
        {
            // The && chain stops at the first part that fails, and the error then marks the whole
            // run as failed instead of reporting a time for less work.
            if (!(store.LoadInputWorkspace(g_Folder, hash) &&
                  store.LoadVisibilityData(g_Folder, hash) &&
                  store.LoadSystemCore(g_Folder, hash) &&
                  store.LoadAlbedoWorkspace(g_Folder, hash)))
                state.SkipWithError("a system did not load");
        }
        // One commit covers all the systems of the pass. It stays inside the timed loop and comes
        // before the loaded systems are counted.
        store.CommitPending();
        benchmark::DoNotOptimize(store.GetLoadedSystems().size());
    }
    state.SetItemsProcessed(state.iterations() * kSystems);
}
BENCHMARK(BM_StoreLoad1000Systems)->Unit(benchmark::kMillisecond);

// The baseline: open, read() and close each of the same files.
void BM_PlainRead1000Systems(benchmark::State& state)
{
    // The names are built before the timed loop, so only the file calls are measured.
    std::vector<std::string> paths;
    for (const Hash128& hash : g_Hashes)
        for (const char* kind : kKinds)
            paths.push_back(g_Folder + "/" + MakeGIDataFileName(hash, kind));
    // One buffer serves all files. A file longer than 4,096 bytes takes several reads, and a
    // further read that returns 0 ends the loop below.
    std::vector<std::uint8_t> buffer(4096);
    for (auto _ : state)
    {
        std::size_t total = 0;
        for (const std::string& path : paths)
        {
            const int descriptor = open(path.c_str(), O_RDONLY);
            if (descriptor < 0)
            {
                state.SkipWithError("open failed");
                // Leaves only the loop over the paths; after SkipWithError the benchmark's own
                // loop ends by itself.
                break;
            }
            ssize_t got = 0;
            while ((got = read(descriptor, buffer.data(), buffer.size())) > 0)
                total += std::size_t(got);
            close(descriptor);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kSystems);
}
BENCHMARK(BM_PlainRead1000Systems)->Unit(benchmark::kMillisecond);

void BM_ComputeLightHash1000(benchmark::State& state)
{
    for (auto _ : state)
        for (const Light* light : g_Lights)
            benchmark::DoNotOptimize(ComputeLightHash(*light));
    state.SetItemsProcessed(state.iterations() * kLights);
}
BENCHMARK(BM_ComputeLightHash1000)->Unit(benchmark::kMicrosecond);

// The baseline: the same bytes (type, placement hash, range, spot angle,
// colour, intensities, shadows and the zero tail: 72 per light) made once,
// then one SpookyHash128 over each light's bytes.
void BM_SpookyHashSameBytes1000(benchmark::State& state)
{
    std::vector<std::uint8_t> bytes(std::size_t(kLights) * 72);
    for (int i = 0; i < kLights; ++i)
    {
        const Light& light = *g_Lights[std::size_t(i)];
        // Light i owns bytes i * 72 to i * 72 + 71, so light 2 starts at 144. The offsets below
        // must add up to that stride: 4 + 16 + 8 + 16 + 8 + 4 + 16 = 72.
        std::uint8_t* out = bytes.data() + std::size_t(i) * 72;
        const std::int32_t type = light.GetType();
        // The matrix is hashed here, outside the timed loop, so the baseline measures only the
        // final hash over the 72 bytes.
        const Hash128 placement =
            HashQuantizedMatrix(light.GetTransformPtr()->GetLocalToWorldMatrix());
        const float values[] = {light.GetRange(), light.GetSpotAngle()};
        const ColorRGBAf color = light.GetColor();
        const float more[] = {light.GetIntensity(), light.GetBounceIntensity()};
        const std::int32_t shadows = light.GetShadows();
        std::memcpy(out, &type, 4);
        std::memcpy(out + 4, placement.bytes, 16);
        std::memcpy(out + 20, values, 8);
        std::memcpy(out + 28, &color, 16);
        std::memcpy(out + 44, more, 8);
        std::memcpy(out + 52, &shadows, 4);
        std::memset(out + 56, 0, 16);
    }
    for (auto _ : state)
        for (int i = 0; i < kLights; ++i)
        {
            // Both halves start from zero for each light, so no result depends on the light before
            // it.
            std::uint64_t h1 = 0, h2 = 0;
            SpookyHash128(bytes.data() + std::size_t(i) * 72, 72, &h1, &h2);
            benchmark::DoNotOptimize(h1);
            benchmark::DoNotOptimize(h2);
        }
    state.SetItemsProcessed(state.iterations() * kLights);
}
BENCHMARK(BM_SpookyHashSameBytes1000)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Initialize takes the flags it knows out of argv, so the check for leftovers has to follow
    // it. A wrong flag returns before the engine is started.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The engine objects come up first, then the file system, then the files. Both exits below
    // undo this in the reverse order.
    StartEngineObjectsForTest();
    CreateFileSystem();
    if (!MakeSystems())
    {
        std::fprintf(stderr, "could not write the generated systems under /tmp\n");
        RemoveSystems();
        DestroyFileSystem();
        StopEngineObjectsForTest();
        return 1;
    }
    // Must run before the benchmarks, since the baseline indexes g_Lights up to kLights.
    MakeLights();
    benchmark::RunSpecifiedBenchmarks();
    RemoveSystems();
    DestroyFileSystem();
    StopEngineObjectsForTest();
    benchmark::Shutdown();
    return 0;
}
