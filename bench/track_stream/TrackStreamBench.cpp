// The track streamer's segment boundary: 1,000 SpawnNextSegment calls (two
// give-backs into the segment family, two spawns, the static batching of a
// slab of 40 child meshes on a low-end device), beside the same engine calls
// made directly on the same kind of objects: SetActive and SetParent for the
// two give-backs and the two spawns, and StaticBatchingUtility.Combine of
// each spawned slab's 40 children with the slab as the root. After the first
// boundaries every slab is batched, and the combiner skips its renderers.
// The smoke run crosses 20 boundaries.
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/TrackStreamer.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/MeshFilter.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/StaticBatchingUtility.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "bench/Support/BenchSmoke.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Support/MemoryBufferGfxDevice.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
using Kelvandor::PoolEntry;
using Kelvandor::PrefabPool;
using Kelvandor::SegmentSpec;
using Kelvandor::TrackStreamer;
using OrvixEngine::GameObject;

// Serves as both the inner loop count and the item multiplier, so the reported rate stays per
// boundary in a smoke run (20) and a full run (1000).
const int kBoundaries = IsBenchSmokeRun() ? 20 : 1000;
constexpr int kSlabMeshes = 40;

GameObject* Make(const char* name, bool active)
{
    return WrapperOf<GameObject>(CreateTestGameObject(name, active));
}

// A floor tile: two triangles.
OrvixEngine::Mesh* TileMesh()
{
    auto* mesh = ScriptNew<OrvixEngine::Mesh>();
    auto* vertices = ScriptArrayNew<OrvixEngine::Vector3>(4);
    vertices->At(0) = {0.0f, 0.0f, 0.0f};
    vertices->At(1) = {1.0f, 0.0f, 0.0f};
    vertices->At(2) = {1.0f, 0.0f, 1.0f};
    vertices->At(3) = {0.0f, 0.0f, 1.0f};
    mesh->set_vertices(vertices);
    auto* triangles = ScriptArrayNew<std::int32_t>(6);
    const std::int32_t order[6] = {0, 1, 2, 0, 2, 3};
    for (std::int32_t i = 0; i < 6; ++i)
        triangles->At(i) = order[i];
    mesh->set_triangles(triangles);
    return mesh;
}

// A slab prefab of 40 tiles.
GameObject* Slab(OrvixEngine::Mesh* mesh)
{
    // The root is made inactive while its tiles are made active, so one SetActive on the slab
    // switches all 40 tiles.
    GameObject* slab = Make("Slab", false);
    for (int i = 0; i < kSlabMeshes; ++i)
    {
        GameObject* tile = Make("Tile", true);
        tile->get_transform()->SetParent(slab->get_transform(), false);
        // Lays the tiles out in 4 columns and 10 rows: tile 5 lands at x = 1, z = 9, and the last,
        // tile 39, at x = 3, z = 81.
        tile->get_transform()->set_localPosition({float(i % 4), 0.0f, float(i / 4) * 9.0f});
        tile->AddComponent<OrvixEngine::MeshFilter>()->set_sharedMesh(mesh);
        tile->AddComponent<OrvixEngine::MeshRenderer>();
    }
    return slab;
}

// Objects shared by both benchmarks. The streamer and the direct calls use separate slabs, so
// neither side changes the hierarchy that the other is timing.
struct Fixture
{
    TrackStreamer* track = nullptr;
    // The direct calls' objects: two slabs, their children, the two roots.
    GameObject* slabs[2] = {nullptr, nullptr};
    ScriptArray<GameObject*>* children[2] = {nullptr, nullptr};
    GameObject* poolRoot = nullptr;
    GameObject* segmentRoot = nullptr;
};

// Builds the world on the first call and returns the same one afterwards. Both benchmarks call it
// before their timing loop, so setup is not measured, and the slabs keep the state that earlier
// iterations left.
Fixture& World()
{
    static Fixture fixture = []
    {
        StartBehaviourTestEngine();
        auto* device = new MemoryBufferGfxDevice();
        SetGfxDevice(device);
        // The same device is installed through both setters before the first mesh or renderer is
        // made.
        SetRealGfxDevice(device);
        Kelvandor::DeviceProfile::lowEndDevice = true;
        // Must equal the id passed to RegisterSongSegments below, which is also 1.
        Kelvandor::RaceContext::songId = 1;
        Fixture made;
        OrvixEngine::Mesh* mesh = TileMesh();

        // The holder stays inactive until segmentEntries is filled, so anything that runs on
        // activation finds the entries in place. The track object below is wired in the same
        // order.
        GameObject* holder = Make("Pool", false);
        auto* pool = holder->AddComponent<PrefabPool>();
        auto* entries = ScriptArrayNew<PoolEntry*>(1);
        entries->At(0) = ScriptNew<PoolEntry>();
        entries->At(0)->prefab = Slab(mesh);
        pool->segmentEntries = entries;
        holder->SetActive(true);
        // Three slabs in the segment family: two live, one waiting.
        for (int i = 0; i < 3; ++i)
        {
            GameObject* copy = OrvixEngine::Object::Instantiate(entries->At(0)->prefab);
            // The copy gets the exact name that the segment spec below uses as its prefabName.
            copy->set_name(ScriptStringNew("Slab"));
            // Handing over copies that were never spawned is what stocks the family before the
            // track asks for slabs.
            pool->DespawnSegment(copy);
        }

        GameObject* trackObject = Make("Track", false);
        made.track = trackObject->AddComponent<TrackStreamer>();
        made.track->runner = Make("Runner", true);
        made.track->segmentRoot = Make("Segments", true);
        trackObject->SetActive(true);
        auto* specs = ScriptArrayNew<SegmentSpec*>(1);
        specs->At(0) = ScriptNew<SegmentSpec>();
        specs->At(0)->prefabName = ScriptStringNew("Slab");
        // Two of the three stocked slabs go live, which leaves one to spawn at the next boundary.
        specs->At(0)->count = 2;
        // The specs are registered before BuildSongSegments runs, and the runner and segment root
        // were already set above.
        made.track->RegisterSongSegments(1, specs);
        made.track->ResetComponent();
        made.track->BuildSongSegments();

        made.poolRoot = Make("PoolRoot", true);
        made.segmentRoot = Make("DirectSegments", true);
        for (int s = 0; s < 2; ++s)
        {
            made.slabs[s] = Slab(mesh);
            // The slab starts inactive under the pool root, the same state that a give-back in the
            // direct benchmark leaves it in.
            made.slabs[s]->get_transform()->SetParent(made.poolRoot->get_transform(), true);
            // The children are collected once here, so the direct benchmark times Combine without
            // the cost of walking the hierarchy for its input.
            made.children[s] = ScriptArrayNew<GameObject*>(kSlabMeshes);
            for (int i = 0; i < kSlabMeshes; ++i)
                made.children[s]->At(i) =
                    made.slabs[s]->get_transform()->GetChild(i)->get_gameObject();
        }
        return made;
    }();
    return fixture;
}

void BM_TrackSegmentBoundaries(benchmark::State& state)
{
    Fixture& world = World();
    for (auto _ : state)
    {
        // The track is not rebuilt between iterations: each one carries on from the segment where
        // the last stopped.
        for (int i = 0; i < kBoundaries; ++i)
            world.track->SpawnNextSegment();
    }
    state.SetItemsProcessed(state.iterations() * kBoundaries);
}
BENCHMARK(BM_TrackSegmentBoundaries)->Unit(benchmark::kMillisecond);

void BM_DirectBoundaryEngineCalls(benchmark::State& state)
{
    Fixture& world = World();
    OrvixEngine::Transform* poolRoot = world.poolRoot->get_transform();
    OrvixEngine::Transform* segmentRoot = world.segmentRoot->get_transform();
    for (auto _ : state)
    {
        for (int i = 0; i < kBoundaries; ++i)
        {
            // Both slabs are given back before either is spawned again. The pool root is itself
            // active, so it is SetActive(false), not the move, that switches a slab off.
            for (GameObject* slab : world.slabs)
            {
                slab->SetActive(false);
                slab->get_transform()->SetParent(poolRoot, true);
            }
            for (GameObject* slab : world.slabs)
            {
                // The slab is detached first, so it is activated as a root and only then moved
                // under the segment root. Each boundary therefore costs three SetParent calls and
                // two SetActive calls per slab, counting the give-back.
                slab->get_transform()->SetParent(nullptr, true);
                slab->SetActive(true);
                slab->get_transform()->SetParent(segmentRoot, true);
            }
            // Runs once both slabs are active and in their final place, giving two Combine calls
            // of 40 children per boundary.
            for (int s = 0; s < 2; ++s)
                OrvixEngine::StaticBatchingUtility::Combine(world.children[s], world.slabs[s]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBoundaries);
}
BENCHMARK(BM_DirectBoundaryEngineCalls)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
