// One frame of the particle update (the begin and end hooks) for 100
// playing systems of about 1,000 particles each (rate emission, gravity, a
// death sub-emitter of its own), with 0 and 3 job workers, beside a plain
// loop that ages, accelerates and moves the same number of particles held as
// structure-of-arrays positions, velocities and ages in one thread.
//
// Arguments: job worker threads. Counters: particles (live at the end).
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "tests/Support/EngineClasses.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr int kSystems = 100;
constexpr int kParticlesPerSystem = 1000;
constexpr float kFrame = 1.0f / 60.0f;

ParticleSystem& MakeBenchSystem(float rate, float lifetime, int maxParticles, std::uint32_t seed)
{
    Orvix::GameObject& gameObject = *CreateGameObjectWithComponents("Bench", {"Transform"});
    auto& system = *static_cast<ParticleSystem*>(
        Object::CreateByClassID(ParticleSystem::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    system.Reset();
    system.GetMainState().randomSeed = seed;
    ParticleSystemModules& modules = system.GetModules();
    modules.initial.startLifetime.scalar = lifetime;
    modules.initial.startSpeed.scalar = 3.0f;
    modules.initial.gravityModifier = 1.0f;
    modules.initial.maxNumParticles = maxParticles;
    modules.emission.rate.scalar = rate;
    modules.initial.startLifetime.BuildPolynomials();
    modules.initial.startSpeed.BuildPolynomials();
    modules.emission.rate.BuildPolynomials();
    AttachComponent(gameObject, system);
    return system;
}

void BM_ParticleUpdateHooks(benchmark::State& state)
{
    StartEngineObjectsForTest();
    SetJobSchedulerProcessorCountOverride(static_cast<int>(state.range(0)) + 1);
    JobSchedulerCreate();
    std::vector<ParticleSystem*> parents;
    for (int i = 0; i < kSystems; ++i)
    {
        // A burst of one per parent death, short-lived and capped.
        ParticleSystem& child = MakeBenchSystem(0.0f, 0.05f, 100, 1000u + std::uint32_t(i));
        EmissionModule& emission = child.GetModules().emission;
        emission.m_BurstCount = 1;
        emission.cnt[0] = 1;
        ParticleSystem& parent = MakeBenchSystem(float(kParticlesPerSystem), 1.0f, 2000, 1u + std::uint32_t(i));
        parent.GetModules().sub->enabled = true;
        parent.GetModules().sub->subEmitterDeath.instanceID = child.GetInstanceID();
        parents.push_back(&parent);
    }
    // Past one lifetime every parent holds its steady 1,000.
    for (int frame = 0; frame < 90; ++frame)
    {
        ParticleSystem::BeginUpdateAll(kFrame);
        ParticleSystem::EndUpdateAll();
    }
    for (auto _ : state)
    {
        ParticleSystem::BeginUpdateAll(kFrame);
        ParticleSystem::EndUpdateAll();
    }
    std::size_t live = 0;
    for (ParticleSystem* parent : parents)
        live += parent->GetParticles().GetCount();
    state.counters["particles"] = double(live);
    StopEngineObjectsForTest();
    JobSchedulerDestroy();
    SetJobSchedulerProcessorCountOverride(-1);
}
BENCHMARK(BM_ParticleUpdateHooks)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The bare work of one step over the same count: gravity, ageing, moving.
void BM_PlainParticleArrays(benchmark::State& state)
{
    const std::size_t n = std::size_t(kSystems) * kParticlesPerSystem;
    std::vector<float> x(n, 0.0f), y(n, 0.0f), z(n, 0.0f), vx(n, 0.5f), vy(n, 1.0f), vz(n, 3.0f), age(n, 0.0f),
        invLife(n, 1.0f);
    for (auto _ : state)
    {
        const float gravityStep = -9.81f * kFrame;
        for (std::size_t i = 0; i < n; ++i)
        {
            vy[i] += gravityStep;
            age[i] += kFrame * 100.0f * invLife[i];
            if (age[i] > 100.0f)
                age[i] = 0.0f;
            x[i] += vx[i] * kFrame;
            y[i] += vy[i] * kFrame;
            z[i] += vz[i] * kFrame;
        }
        benchmark::DoNotOptimize(y.data());
        benchmark::DoNotOptimize(age.data());
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = double(n);
}
BENCHMARK(BM_PlainParticleArrays)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
