// The effect spawn pool's hand-outs beside making and destroying the effect
// each time: 1,000 Spawn (activated) and deactivations of a burst prefab with
// a particle system and a light, and 1,000 Instantiate and Destroy of the
// same prefab (the destructions carried out by one frame's end).
#include "Scripts/Game/Utility/Demos/EffectLifetime.h"
#include "Scripts/Game/Utility/Demos/EffectSpawnPool.h"

#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Light.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <benchmark/benchmark.h>

namespace
{
using Kelvandor::EffectSpawnPool;
using OrvixEngine::GameObject;

constexpr int kShows = 1000;

// Only the prefab is kept: Spawn is static and finds its pool from the prefab it is given.
struct Fixture
{
    GameObject* prefab = nullptr;
};

Fixture& World()
{
    // The engine and the pool are set up once, on the first call, and both benchmarks then use the
    // same prefab.
    static Fixture fixture = []
    {
        StartBehaviourTestEngine();
        Fixture made;
        made.prefab = WrapperOf<GameObject>(CreateTestGameObject("Burst", false));
        made.prefab->AddComponent<Kelvandor::ParticleAutoDestruct>();
        made.prefab->AddComponent<OrvixEngine::Light>();
        GameObject* holder = WrapperOf<GameObject>(CreateTestGameObject("Pool", false));
        auto* pool = holder->AddComponent<EffectSpawnPool>();
        // The two arrays run in parallel: slot 0 names the prefab and slot 0 of the counts asks
        // for 8 preloaded copies. Both are filled before the holder is activated, so the pool's
        // start-up finds them complete.
        pool->prefabs = ScriptArrayNew<GameObject*>(1);
        pool->prefabs->At(0) = made.prefab;
        pool->preloadCounts = ScriptArrayNew<std::int32_t>(1);
        pool->preloadCounts->At(0) = 8;
        holder->SetActive(true);
        // One frame runs before any timing, so start-up work tied to it is not measured.
        RunTestFrame();
        return made;
    }();
    return fixture;
}

void BM_PoolSpawnAndDeactivate(benchmark::State& state)
{
    Fixture& world = World();
    for (auto _ : state)
    {
        // Each effect is deactivated before the next Spawn, so the loop shows one at a time and
        // does not need 1,000 copies at once.
        for (int i = 0; i < kShows; ++i)
            EffectSpawnPool::Spawn(world.prefab, true)->SetActive(false);
    }
    state.SetItemsProcessed(state.iterations() * kShows);
}
BENCHMARK(BM_PoolSpawnAndDeactivate)->Unit(benchmark::kMillisecond);

void BM_InstantiateAndDestroy(benchmark::State& state)
{
    Fixture& world = World();
    for (auto _ : state)
    {
        for (int i = 0; i < kShows; ++i)
        {
            GameObject* copy = OrvixEngine::Object::Instantiate<GameObject>(world.prefab);
            // Activation is requested explicitly to match the pool's Spawn with true.
            copy->SetActive(true);
            OrvixEngine::Object::Destroy(copy);
        }
        // Inside the timed loop, so the cost of destroying is counted. Without it the 1,000 copies
        // of each iteration would pile up.
        RunTestFrame();
    }
    state.SetItemsProcessed(state.iterations() * kShows);
}
BENCHMARK(BM_InstantiateAndDestroy)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
