// The object registry's hot paths, each beside a std::unordered_map doing
// the same work in the same run: instance-ID lookups (hit and miss), object
// create + register + destroy, and class-derivation queries (matrix bit versus
// walking a class -> base map).
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kObjectCount = 10000;

// Registers the engine classes once and keeps kObjectCount live objects.
struct Registry
{
    Registry()
    {
        RunStartupCallbacks();
        RegisterEngineClasses();
        InitializeAllClasses();
        for (int i = 0; i < kObjectCount; ++i)
        {
            Object* object = Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone,
                                                     kMemBaseObject, kCreateObjectDefault);
            ids.push_back(object->GetInstanceID());
            baseline.emplace(object->GetInstanceID(), object);
        }
        for (int classID = 0; classID < kClassIDCount; ++classID)
        {
            if (const ClassInfo* info = FindClassInfo(classID))
            {
                classIDs.push_back(classID);
                baseOf.emplace(classID, info->base != nullptr ? info->base->classID : -1);
            }
        }
    }

    std::vector<InstanceID> ids;
    std::unordered_map<InstanceID, Object*> baseline;
    std::vector<int> classIDs;
    std::unordered_map<int, int> baseOf;
};

Registry& GetRegistry()
{
    static Registry s_Registry;
    return s_Registry;
}

// Positive odd IDs: never given to a run-time object.
InstanceID MissID(std::size_t i)
{
    return static_cast<InstanceID>(2 * (i % kObjectCount) + 1);
}

void BM_LookupHit_InstanceIDMap(benchmark::State& state)
{
    Registry& registry = GetRegistry();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(FindObjectInInstanceIDMap(registry.ids[i++ % kObjectCount]));
}
BENCHMARK(BM_LookupHit_InstanceIDMap);

void BM_LookupHit_UnorderedMap(benchmark::State& state)
{
    Registry& registry = GetRegistry();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.baseline.find(registry.ids[i++ % kObjectCount]));
}
BENCHMARK(BM_LookupHit_UnorderedMap);

void BM_LookupMiss_InstanceIDMap(benchmark::State& state)
{
    GetRegistry();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(FindObjectInInstanceIDMap(MissID(i++)));
}
BENCHMARK(BM_LookupMiss_InstanceIDMap);

void BM_LookupMiss_UnorderedMap(benchmark::State& state)
{
    Registry& registry = GetRegistry();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.baseline.find(MissID(i++)));
}
BENCHMARK(BM_LookupMiss_UnorderedMap);

// Factory, run-time ID and map entry under the lock, then the full
// destruction (events, map removal, destructor, free).
void BM_CreateRegisterDestroy_Object(benchmark::State& state)
{
    GetRegistry();
    for (auto _ : state)
    {
        Object* object = Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone,
                                                 kMemBaseObject, kCreateObjectDefault);
        DestroyObjectNow(object);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateRegisterDestroy_Object);

// The same work on plain parts: a heap object, a counter and a map entry.
void BM_CreateRegisterDestroy_UnorderedMap(benchmark::State& state)
{
    Registry& registry = GetRegistry();
    InstanceID next = -100000000;
    for (auto _ : state)
    {
        auto object = std::make_unique<char[]>(sizeof(EditorExtension));
        next -= 2;
        registry.baseline.emplace(next, reinterpret_cast<Object*>(object.get()));
        registry.baseline.erase(next);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateRegisterDestroy_UnorderedMap);

void BM_IsDerivedFrom_Matrix(benchmark::State& state)
{
    Registry& registry = GetRegistry();
    const std::size_t count = registry.classIDs.size();
    std::size_t i = 0;
    for (auto _ : state)
    {
        const int derived = registry.classIDs[i % count];
        const int base = registry.classIDs[(i * 7) % count];
        benchmark::DoNotOptimize(IsDerivedFromClassID(derived, base));
        ++i;
    }
}
BENCHMARK(BM_IsDerivedFrom_Matrix);

// Walks the base chain through a class -> base map.
void BM_IsDerivedFrom_UnorderedMapWalk(benchmark::State& state)
{
    Registry& registry = GetRegistry();
    const std::size_t count = registry.classIDs.size();
    std::size_t i = 0;
    for (auto _ : state)
    {
        int derived = registry.classIDs[i % count];
        const int base = registry.classIDs[(i * 7) % count];
        bool found = false;
        while (derived != -1 && !found)
        {
            found = derived == base;
            derived = registry.baseOf.find(derived)->second;
        }
        benchmark::DoNotOptimize(found);
        ++i;
    }
}
BENCHMARK(BM_IsDerivedFrom_UnorderedMapWalk);
} // namespace

BENCHMARK_MAIN();
