// Particle systems from script code beside the native loops they stand for:
// CollectParticleSystems over a 200-GameObject hierarchy holding 50 systems
// beside a native walk of the same transforms with QueryComponentDerivedFrom,
// and Emit of 10,000 particles built from script values beside filling the
// same records in a plain loop. A small component registered as class 198
// stands in for the native particle system; the emit body only stores the
// record, so the difference is the script side's cost.
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr int kHierarchySize = 200;
// The first kSystemCount nodes (each below an earlier one) carry a system, so
// the walk reaches all of them and looks at every child of theirs.
constexpr int kSystemCount = 50;
constexpr int kBranching = 4;
constexpr int kEmitCount = 10000;

class BenchParticleSystem : public Orvix::Component
{
public:
    static constexpr int kClassID = 198;
    BenchParticleSystem(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode) {}
    int GetClassID() const override { return kClassID; }
};

const EngineClassRegistration s_BenchParticleSystem(
    BenchParticleSystem::kClassID,
    [] {
        EnsureClassRegistered(Orvix::Component::kClassID);
        RegisterClassInfo(BenchParticleSystem::kClassID, Orvix::Component::kClassID, "ParticleSystem",
                          sizeof(BenchParticleSystem),
                          [](MemoryLabel label, ObjectCreationMode mode) -> Object* {
                              return NewObjectOfClass<BenchParticleSystem>(label, mode);
                          },
                          false);
    },
    nullptr, nullptr, nullptr);

using Record = OrvixEngine::ParticleSystem::Particle;

// Where the emit body puts the records: reserved once, reused every run.
std::vector<Record> s_Emitted;
void StoreEmittedRecord(OrvixEngine::ParticleSystem*, Record* particle)
{
    s_Emitted.push_back(*particle);
}

Orvix::GameObject* s_Root = nullptr;
OrvixEngine::ParticleSystem* s_RootSystem = nullptr;

void BM_ScriptCollectParticleSystems(benchmark::State& state)
{
    for (auto _ : state)
    {
        ScriptArray<OrvixEngine::ParticleSystem*>* systems =
            OrvixEngine::ParticleSystem::CollectParticleSystems(s_RootSystem);
        benchmark::DoNotOptimize(systems);
        if (systems == nullptr || systems->Length() != kSystemCount)
            state.SkipWithError("the walk missed systems");
    }
    state.SetItemsProcessed(state.iterations() * kHierarchySize);
}
BENCHMARK(BM_ScriptCollectParticleSystems)->Unit(benchmark::kMicrosecond);

void CollectNativeChildSystems(const Transform& transform, std::vector<Orvix::Component*>& systems)
{
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        const Transform& child = transform.GetChild(i);
        Orvix::GameObject* childObject = child.GetGameObjectPtr();
        Orvix::Component* system =
            childObject != nullptr ? childObject->QueryComponentDerivedFrom(BenchParticleSystem::kClassID) : nullptr;
        if (system == nullptr)
            continue;
        systems.push_back(system);
        CollectNativeChildSystems(child, systems);
    }
}

void BM_NativeCollectParticleSystems(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new list per walk, as the script side makes.
        std::vector<Orvix::Component*> systems;
        systems.push_back(s_Root->QueryComponentDerivedFrom(BenchParticleSystem::kClassID));
        CollectNativeChildSystems(*s_Root->GetTransform(), systems);
        benchmark::DoNotOptimize(systems.data());
        if (systems.size() != kSystemCount)
            state.SkipWithError("the walk missed systems");
    }
    state.SetItemsProcessed(state.iterations() * kHierarchySize);
}
BENCHMARK(BM_NativeCollectParticleSystems)->Unit(benchmark::kMicrosecond);

void BM_ScriptEmitRecords(benchmark::State& state)
{
    OrvixEngine::Color32 color{};
    color.Ctor(255, 128, 0, 255);
    for (auto _ : state)
    {
        s_Emitted.clear();
        for (int i = 0; i < kEmitCount; ++i)
            s_RootSystem->Emit(OrvixEngine::Vector3{static_cast<float>(i), 0.0f, 0.0f},
                               OrvixEngine::Vector3{0.0f, 1.0f, 0.0f}, 0.5f, 2.0f, color);
        benchmark::DoNotOptimize(s_Emitted.data());
    }
    state.SetItemsProcessed(state.iterations() * kEmitCount);
}
BENCHMARK(BM_ScriptEmitRecords)->Unit(benchmark::kMicrosecond);

void BM_NativeFillRecords(benchmark::State& state)
{
    OrvixEngine::Color32 color{};
    color.Ctor(255, 128, 0, 255);
    for (auto _ : state)
    {
        s_Emitted.clear();
        for (int i = 0; i < kEmitCount; ++i)
        {
            Record particle{};
            particle.m_Position = OrvixEngine::Vector3{static_cast<float>(i), 0.0f, 0.0f};
            particle.m_Velocity = OrvixEngine::Vector3{0.0f, 1.0f, 0.0f};
            particle.m_Size = 0.5f;
            particle.m_Lifetime = 2.0f;
            particle.m_StartLifetime = 2.0f;
            particle.m_RandomSeed = 5;
            particle.m_Color = color;
            s_Emitted.push_back(particle);
        }
        benchmark::DoNotOptimize(s_Emitted.data());
    }
    state.SetItemsProcessed(state.iterations() * kEmitCount);
}
BENCHMARK(BM_NativeFillRecords)->Unit(benchmark::kMicrosecond);

bool StartScriptParticles()
{
    if (!StartScriptingManagerForBench("Bench.dll"))
        return false;
    RegisterScriptBindings();
    RegisterInternalCall("OrvixEngine.ParticleSystem::Internal_Emit", (const void*)&StoreEmittedRecord);
    s_Emitted.reserve(kEmitCount);

    // Node i hangs under node (i - 1) / kBranching.
    Orvix::GameObject* nodes[kHierarchySize] = {};
    for (int i = 0; i < kHierarchySize; ++i)
    {
        nodes[i] = CreateGameObjectWithComponents("Node", {"Transform"});
        if (nodes[i] == nullptr)
            return false;
        if (i > 0)
            nodes[i]->GetTransform()->SetParent(nodes[(i - 1) / kBranching]->GetTransform());
        std::string error;
        if (i < kSystemCount &&
            AddComponentChecked(*nodes[i], BenchParticleSystem::kClassID, nullptr, &error) == nullptr)
            return false;
    }
    s_Root = nodes[0];
    s_RootSystem = reinterpret_cast<OrvixEngine::ParticleSystem*>(
        GetOrCreateManagedWrapper(s_Root->QueryComponentDerivedFrom(BenchParticleSystem::kClassID)));
    return s_RootSystem != nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartScriptParticles())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    return 0;
}
