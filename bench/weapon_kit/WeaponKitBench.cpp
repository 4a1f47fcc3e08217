// The weapon kit's hot paths beside their plain baselines:
//   - 1,000 hand-outs and take-backs from a pool of 100 instances (all
//     handed out, then all taken back, ten rounds: the scan, activation and
//     both broadcasts) beside a plain C++ scan of the same objects' active
//     flags with the native activation;
//   - 1,000 live timers ticked for 100 frames beside a plain C++ loop calling
//     the same 1,000 delegates 100 times;
//   - MeshMerger.CombineParts of 100 parts of 24 vertices beside the engine's
//     static batching combination (vertices, then indices) of the same meshes.
#include "Scripts/Game/WeaponKit/Props/MeshMerger.h"
#include "Scripts/Game/WeaponKit/WeaponEffectPool.h"
#include "Scripts/Game/WeaponKit/WeaponTimerService.h"

#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/StaticBatchingUtility.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Support/MemoryBufferGfxDevice.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
using Kelvandor::WeaponKit::MeshMerger;
using Kelvandor::WeaponKit::MeshPart;
using Kelvandor::WeaponKit::WeaponEffectPool;
using Kelvandor::WeaponKit::WeaponTimerCallback;
using Kelvandor::WeaponKit::WeaponTimerService;
using OrvixEngine::GameObject;
using OrvixEngine::Matrix4x4;
using OrvixEngine::Quaternion;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

// Six benchmarks in three pairs, each pair putting a kit routine and its baseline through the same
// objects. Those objects live in one world that TheWorld builds on its first call, and each
// benchmark fetches it before its timed loop, so setup is never measured. The pool pair depends on
// state carried between rounds: every instance handed out is given back before the next round
// starts. The timer pair shares the callbacks and the mesh pair shares the meshes and matrices, so
// a change to the world shifts both sides of a comparison together.
constexpr std::int32_t kInstances = 100;
// Ten rounds of 100 instances make the 1,000 hand-outs of one iteration.
constexpr int kRounds = 10;
constexpr std::int32_t kTimers = 1000;
constexpr int kFrames = 100;
constexpr std::int32_t kParts = 100;

// What each timer calls: one counter.
struct TickCounter : System::Object
{
    std::int32_t count;
    void Tick() { ++count; }
};

ORVIX_SCRIPT_CLASS(TickCounter, "WeaponKitBench.dll", "WeaponKitBench")
{
    ORVIX_FIELDS(count);
    ORVIX_METHODS(Tick);
}

// The active flag is given at creation, so a caller can get an inactive object and fill in its
// components before switching it on.
GameObject* Make(const char* name, bool active)
{
    return WrapperOf<GameObject>(CreateTestGameObject(name, active));
}

// A cube's 24 vertices with normals, tangents and texture coordinates.
OrvixEngine::Mesh* CubeMesh()
{
    auto* mesh = ScriptNew<OrvixEngine::Mesh>();
    auto* positions = ScriptArrayNew<Vector3>(24);
    auto* normals = ScriptArrayNew<Vector3>(24);
    auto* tangents = ScriptArrayNew<OrvixEngine::Vector4>(24);
    auto* uv = ScriptArrayNew<OrvixEngine::Vector2>(24);
    auto* triangles = ScriptArrayNew<std::int32_t>(36);
    const Vector3 faces[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (std::int32_t f = 0; f < 6; ++f)
    {
        const Vector3 n = faces[f];
        // Picks an axis at right angles to the normal: y for the two x faces, x for the other
        // four. With v = n x u, u x v gives n back; for n = (0, 0, 1), u is (1, 0, 0) and v is (0,
        // 1, 0).
        const Vector3 u = n.x != 0.0f ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
        const Vector3 v = Vector3::Cross(n, u);
        for (std::int32_t c = 0; c < 4; ++c)
        {
            // The corners go round the face: (-,-), (+,-), (+,+), (-,+). The index order further
            // down relies on this sequence.
            const float su = (c == 1 || c == 2) ? 0.5f : -0.5f;
            const float sv = c >= 2 ? 0.5f : -0.5f;
            const std::int32_t i = f * 4 + c;
            // Half a unit out along the normal, then half a unit to each side. Face 4, corner 2 is
            // vertex 18 at (0.5, 0.5, 0.5), with texture coordinate (1, 1).
            positions->At(i) =
                Vector3::Add(Vector3::Multiply(n, 0.5f),
                             Vector3::Add(Vector3::Multiply(u, su), Vector3::Multiply(v, sv)));
            normals->At(i) = n;
            // The tangent follows u, the direction in which the first texture coordinate grows.
            // The w of 1 fits because v, the direction of the second, is Cross(n, u) without a
            // sign change.
            tangents->At(i) = OrvixEngine::Vector4{u.x, u.y, u.z, 1.0f};
            uv->At(i) = OrvixEngine::Vector2{su + 0.5f, sv + 0.5f};
        }
        // Four vertices and six indices per face, the two triangles sharing the diagonal from
        // corner 0 to corner 2. Face 5 starts at vertex 20 and writes 20, 21, 22, 20, 22, 23 into
        // slots 30 to 35.
        const std::int32_t base = f * 4;
        const std::int32_t order[6] = {0, 1, 2, 0, 2, 3};
        for (std::int32_t k = 0; k < 6; ++k)
            triangles->At(f * 6 + k) = base + order[k];
    }
    // Positions go in first, since the other channels match them entry for entry and the triangles
    // index into them.
    mesh->set_vertices(positions);
    mesh->set_normals(normals);
    mesh->set_tangents(tangents);
    mesh->set_uv(uv);
    mesh->set_triangles(triangles);
    return mesh;
}

// Plain pointers to script objects, which do not keep their targets alive by themselves; the
// handles made in TheWorld do that.
struct World
{
    WeaponEffectPool* pool = nullptr;
    Transform* prefab = nullptr;
    ScriptArray<Transform*>* instances = nullptr;
    WeaponTimerService* timers = nullptr;
    ScriptArray<WeaponTimerCallback*>* callbacks = nullptr;
    ScriptArray<MeshPart>* parts = nullptr;
    ScriptArray<OrvixEngine::MeshSubsetCombineUtility::MeshInstance>* meshInstances = nullptr;
    ScriptArray<OrvixEngine::MeshSubsetCombineUtility::SubMeshInstance>* subMeshInstances = nullptr;
};

// Built once, by whichever benchmark asks first, so any subset of the benchmarks can run in any
// order.
World& TheWorld()
{
    static World world = []
    {
        StartBehaviourTestEngine();
        // Static because the engine is given its address and goes on using it after this lambda
        // has returned.
        static MemoryBufferGfxDevice device;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        ResetDeviceCaps();
        World made;
        // Statics are scanned by the collector: the world's references live there.
        static ScriptHandle<System::Object> keep[8];

        made.prefab = Make("Flash", false)->get_transform();
        // The child is active in itself under an inactive parent, so switching an instance on or
        // off has a hierarchy to walk and not just one object.
        Make("Flare", true)->get_transform()->SetParent(made.prefab, false);
        // The holder stays inactive until the pool's arrays are filled. Activating it earlier
        // would start the pool without its prefab and count.
        GameObject* holder = Make("Pool", false);
        made.pool = holder->AddComponent<WeaponEffectPool>();
        made.pool->effectPrefabs = ScriptArrayNew<Transform*>(1);
        made.pool->effectPrefabs->At(0) = made.prefab;
        made.pool->effectCounts = ScriptArrayNew<std::int32_t>(1);
        made.pool->effectCounts->At(0) = kInstances;
        made.pool->soundClips = ScriptArrayNew<OrvixEngine::AudioClip*>(0);
        holder->SetActive(true);
        // Read only after activation, when the table has its entry for the prefab. The plain scan
        // takes its objects from this array.
        made.instances = made.pool->effectTable->get_Item(made.prefab);

        made.timers = Make("Timers", true)->AddComponent<WeaponTimerService>();
        auto* counter = ScriptNew<TickCounter>();
        made.callbacks = ScriptArrayNew<WeaponTimerCallback*>(kTimers);
        for (std::int32_t i = 0; i < kTimers; ++i)
        {
            // A separate delegate per timer, all bound to the one counter, so the service and the
            // plain loop call exactly the same targets.
            made.callbacks->At(i) =
                ScriptDelegateNew<WeaponTimerCallback, &TickCounter::Tick>(counter);
            // The time is zero because BM_TimerServiceTicks counts every timer as called in every
            // Update.
            made.timers->AddTimer(made.callbacks->At(i), 0.0f);
        }

        made.parts = ScriptArrayNew<MeshPart>(kParts);
        made.meshInstances =
            ScriptArrayNew<OrvixEngine::MeshSubsetCombineUtility::MeshInstance>(kParts);
        made.subMeshInstances =
            ScriptArrayNew<OrvixEngine::MeshSubsetCombineUtility::SubMeshInstance>(kParts);
        GameObject* owner = Make("Owner", true);
        for (std::int32_t i = 0; i < kParts; ++i)
        {
            OrvixEngine::Mesh* mesh = CubeMesh();
            // A grid ten wide, with a different turn and height for each part. Part 37 stands at x
            // 7, z 3, turned 259 degrees and scaled to 1.37 in height.
            const Matrix4x4 place = Matrix4x4::TRS(
                Vector3{static_cast<float>(i % 10), 0.0f, static_cast<float>(i / 10)},
                Quaternion::Euler(0.0f, 7.0f * static_cast<float>(i), 0.0f),
                Vector3{1.0f, 1.0f + 0.01f * static_cast<float>(i), 1.0f});
            made.parts->At(i) = MeshPart{mesh, 0, place};
            auto& instance = made.meshInstances->At(i);
            // The engine's records name a mesh by its ID and hold no reference to it; the parts
            // array is what refers to the mesh objects.
            instance.meshInstanceID = mesh->GetInstanceID();
            instance.transform = place;
            auto& subMesh = made.subMeshInstances->At(i);
            subMesh.meshInstanceID = mesh->GetInstanceID();
            // Where this part's vertices begin in the combined mesh, in the order of
            // meshInstances: part 99 begins at 2376 of 2400. It must change along with the vertex
            // count of CubeMesh.
            subMesh.vertexOffset = 24 * i;
            subMesh.gameObjectInstanceID = owner->GetInstanceID();
            subMesh.transform = place;
        }
        // The prefab is reached through the pool's effectPrefabs, the instances through its table
        // and the counter through the callbacks, so these need no handle of their own.
        keep[0] = ScriptHandle<System::Object>(made.pool);
        keep[1] = ScriptHandle<System::Object>(made.callbacks);
        keep[2] = ScriptHandle<System::Object>(made.parts);
        keep[3] = ScriptHandle<System::Object>(made.meshInstances);
        keep[4] = ScriptHandle<System::Object>(made.subMeshInstances);
        keep[5] = ScriptHandle<System::Object>(made.timers);
        return made;
    }();
    return world;
}

void BM_PoolHandOutsAndTakeBacks(benchmark::State& state)
{
    World& world = TheWorld();
    std::vector<Transform*> out(kInstances);
    for (auto _ : state)
    {
        for (int round = 0; round < kRounds; ++round)
        {
            for (std::int32_t i = 0; i < kInstances; ++i)
                out[static_cast<std::size_t>(i)] = world.pool->SpawnEffect(
                    world.prefab, nullptr, Vector3{1.0f, 0.0f, 0.0f}, Quaternion::get_identity());
            // Nothing comes back until all are out, so each round empties the pool completely, and
            // the next round again finds kInstances to hand out.
            for (Transform* instance : out)
                world.pool->Despawn(instance);
        }
    }
    // One item is a hand-out together with its take-back.
    state.SetItemsProcessed(state.iterations() * kRounds * kInstances);
}
BENCHMARK(BM_PoolHandOutsAndTakeBacks)->Unit(benchmark::kMillisecond);

void BM_PlainActiveFlagScanWithNativeActivation(benchmark::State& state)
{
    World& world = TheWorld();
    std::vector<Orvix::GameObject*> natives;
    // The native objects are looked up ahead of the timed loop, which leaves only flag tests and
    // activation to measure.
    for (std::int32_t i = 0; i < kInstances; ++i)
        natives.push_back(NativeFromScriptingWrapperChecked<Orvix::GameObject>(
            world.instances->At(i)->get_gameObject()));
    std::vector<Orvix::GameObject*> out(kInstances);
    for (auto _ : state)
    {
        for (int round = 0; round < kRounds; ++round)
        {
            for (std::int32_t i = 0; i < kInstances; ++i)
            {
                // Each search starts at the front, so hand-out i passes i active objects first: 0
                // + 1 + ... + 99 = 4,950 skipped per round. A slot of out is filled only if an
                // inactive object is found, which requires all of them to be inactive when the
                // round begins.
                for (Orvix::GameObject* object : natives)
                {
                    if (!object->IsSelfActive())
                    {
                        object->Activate();
                        out[static_cast<std::size_t>(i)] = object;
                        break;
                    }
                }
            }
            for (Orvix::GameObject* object : out)
                object->Deactivate(kAfterLoadDefault);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRounds * kInstances);
}
BENCHMARK(BM_PlainActiveFlagScanWithNativeActivation)->Unit(benchmark::kMillisecond);

void BM_TimerServiceTicks(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state)
    {
        // Update is called directly, so the engine's own frame loop is not part of the figure.
        for (int frame = 0; frame < kFrames; ++frame)
            world.timers->Update();
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kTimers);
}
BENCHMARK(BM_TimerServiceTicks)->Unit(benchmark::kMillisecond);

void BM_PlainDelegateCalls(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // Unchecked access keeps the array's bounds test out of the baseline.
            for (std::int32_t i = 0; i < kTimers; ++i)
                world.callbacks->AtUnchecked(i)->Invoke();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kTimers);
}
BENCHMARK(BM_PlainDelegateCalls)->Unit(benchmark::kMillisecond);

void BM_MeshMergerCombineParts(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state)
    {
        OrvixEngine::Mesh* combined = MeshMerger::CombineParts(world.parts, false);
        benchmark::DoNotOptimize(combined);
        // Destroyed inside the timed loop so that meshes do not pile up; the static batching
        // benchmark does the same, so both sides carry this cost.
        OrvixEngine::Object::DestroyImmediate(combined);
    }
    state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_MeshMergerCombineParts)->Unit(benchmark::kMillisecond);

void BM_StaticBatchingCombine(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state)
    {
        OrvixEngine::Mesh* combined = OrvixEngine::StaticBatchingUtility::InternalCombineVertices(
            world.meshInstances, ScriptStringNew("Combined Mesh"));
        // Must follow the vertex step, which creates the mesh that this call fills with indices,
        // using the vertexOffset of each part.
        OrvixEngine::StaticBatchingUtility::InternalCombineIndices(world.subMeshInstances,
                                                                   combined);
        benchmark::DoNotOptimize(combined);
        OrvixEngine::Object::DestroyImmediate(combined);
    }
    state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_StaticBatchingCombine)->Unit(benchmark::kMillisecond);
} // namespace

// The stock main is enough, since TheWorld starts the engine on demand.
BENCHMARK_MAIN();
