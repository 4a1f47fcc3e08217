// The prefab pool's hand-out and give-back: 10,000 Spawn/Despawn pairs over
// four entries (the race's beat objects), beside the engine work a hand-out
// needs at least, 10,000 SetActive(true), SetParent(null), SetActive(false),
// SetParent(root) sequences on one object.
#include "Scripts/Game/Race/PrefabPool.h"

#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
using Kelvandor::PoolEntry;
using Kelvandor::PrefabPool;
using OrvixEngine::GameObject;

constexpr int kPairs = 10000;
constexpr const char* kNames[4] = {"NoteA", "NoteB", "Obstacle", "Special"};

// Makes a native test object and returns its script-side wrapper, the type the pool's entries and
// the timed loops work with.
GameObject* Make(const char* name, bool active)
{
    return WrapperOf<GameObject>(CreateTestGameObject(name, active));
}

struct Fixture
{
    PrefabPool* pool = nullptr;
    ScriptArray<System::String*>* names = nullptr;
    GameObject* single = nullptr;
    GameObject* root = nullptr;
};

Fixture& World()
{
    // The static is built on the first call only, so both benchmarks share one engine start and
    // one set of objects, and each loop has to leave them as it found them.
    static Fixture fixture = []
    {
        StartBehaviourTestEngine();
        Fixture made;
        // The holder stays inactive until generalEntries is assigned, so the pool is not activated
        // before its four entries are in place.
        GameObject* holder = Make("Pool", false);
        made.pool = holder->AddComponent<PrefabPool>();
        auto* entries = ScriptArrayNew<PoolEntry*>(4);
        made.names = ScriptArrayNew<System::String*>(4);
        for (std::int32_t i = 0; i < 4; ++i)
        {
            auto* entry = ScriptNew<PoolEntry>();
            entry->prefab = Make(kNames[i], false);
            entry->count = 2;
            entries->At(i) = entry;
            made.names->At(i) = ScriptStringNew(kNames[i]);
        }
        made.pool->generalEntries = entries;
        holder->SetActive(true);
        made.root = Make("Root", true);
        made.single = Make("Single", false);
        // Single starts inactive under Root, the state in which each timed sequence also ends.
        made.single->get_transform()->SetParent(made.root->get_transform(), true);
        return made;
    }();
    return fixture;
}

void BM_PoolSpawnDespawnPairs(benchmark::State& state)
{
    Fixture& world = World();
    for (auto _ : state)
    {
        for (int i = 0; i < kPairs; ++i)
        {
            // The mask cycles through indices 0, 1, 2, 3, 0 and so on, which stays inside the four
            // names and asks for each one 2,500 times per iteration. The object goes back before
            // the next hand-out, so the loop holds one at a time.
            GameObject* out = world.pool->Spawn(world.names->AtUnchecked(i & 3), false);
            world.pool->Despawn(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_PoolSpawnDespawnPairs)->Unit(benchmark::kMillisecond);

void BM_BareActivateReparentSequences(benchmark::State& state)
{
    Fixture& world = World();
    // Fetched once before the timing, so the loop pays only for the lookup on Single.
    OrvixEngine::Transform* rootTransform = world.root->get_transform();
    for (auto _ : state)
    {
        for (int i = 0; i < kPairs; ++i)
        {
            world.single->SetActive(true);
            world.single->get_transform()->SetParent(nullptr, true);
            world.single->SetActive(false);
            world.single->get_transform()->SetParent(rootTransform, true);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_BareActivateReparentSequences)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
