// Instantiating and destroying a prefab hierarchy of 1,000 GameObjects (each
// with its Transform; one root, 9 children, 90 grandchildren, 900 leaves),
// beside building the same hierarchy by hand through the API (creating each
// GameObject with a Transform, parenting and placing it) and destroying it
// the same way, in the same run. Freed objects go to the delete thread.
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/BatchDelete.h"
#include "Runtime/Core/Lifecycle/CloneObject.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kFanOut[] = {9, 10, 10};

void InitializeEngineOnce()
{
    static const bool s_Initialized = []
    {
        StartEngineBaseForTests();
        RunStartupCallbacks();
        RegisterEngineClasses();
        InitializeAllClasses();
        CreateMessageDispatchTable();
        PostInitializeAllClasses();
        BuildMessageDispatchTable();
        StartBatchDeleteThread();
        return true;
    }();
    (void)s_Initialized;
}

// The GameObject of a new node under the parent (none for the root).
Orvix::GameObject& NewNode(Transform* parent, float x)
{
    Orvix::GameObject& gameObject = *CreateGameObjectWithComponents("node", {"Transform"});
    Transform& transform = *gameObject.GetTransform();
    if (parent != nullptr)
        transform.SetParent(parent, Transform::kLocalPositionStays);
    transform.SetLocalPosition(Vector3f(x, 1.0f, 0.0f));
    return gameObject;
}

void BuildLevel(Transform& parent, int level, int& count)
{
    if (level >= static_cast<int>(sizeof(kFanOut) / sizeof(kFanOut[0])))
        return;
    for (int i = 0; i < kFanOut[level]; ++i)
    {
        Orvix::GameObject& child = NewNode(&parent, static_cast<float>(i));
        ++count;
        BuildLevel(*child.GetTransform(), level + 1, count);
    }
}

Orvix::GameObject& BuildByHand(int& count)
{
    Orvix::GameObject& root = NewNode(nullptr, 0.0f);
    count = 1;
    BuildLevel(*root.GetTransform(), 0, count);
    return root;
}

void BM_BuildAndDestroyByHand(benchmark::State& state)
{
    InitializeEngineOnce();
    int count = 0;
    for (auto _ : state)
    {
        Orvix::GameObject& root = BuildByHand(count);
        DestroyObjectChecked(&root);
    }
    state.counters["GameObjects"] = count;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BuildAndDestroyByHand)->Unit(benchmark::kMicrosecond);

void BM_InstantiateAndDestroyPrefab(benchmark::State& state)
{
    InitializeEngineOnce();
    int count = 0;
    Orvix::GameObject& prefab = BuildByHand(count);
    for (auto _ : state)
    {
        Object* clone = CloneObject(prefab);
        benchmark::DoNotOptimize(clone);
        DestroyObjectChecked(clone);
    }
    DestroyObjectChecked(&prefab);
    state.counters["GameObjects"] = count;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_InstantiateAndDestroyPrefab)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopBatchDeleteThread();
    return 0;
}
