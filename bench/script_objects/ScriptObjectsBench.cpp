// The object model from script code beside the engine calls it ends in:
// GetComponent<Transform>() on a script component beside
// QueryComponentDerivedFrom, transform.position beside Transform::GetPosition,
// and Instantiate of a 100-GameObject prefab beside InstantiateWithPose.
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/CloneObject.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Bench
{
// Three pairs of benchmarks time an operation as a script calls it and then as native code calls
// it. Setup attaches a Holder script to a target GameObject, builds a prefab tree, and keeps both
// the native pointers and their script-side counterparts in file-level variables. The script
// benchmarks go through the script objects and the native ones through the engine objects, so both
// halves of a pair work on the same target or prefab. None of them checks these pointers, so
// StartScriptObjects has to succeed before main runs the benchmarks.
struct Holder : OrvixEngine::MonoBehaviour
{
};
} // namespace Bench

namespace
{
constexpr int kPrefabSize = 100;
// Each prefab GameObject has this many children at most.
constexpr int kPrefabBranching = 4;

ORVIX_SCRIPT_CLASS(Bench::Holder, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
}

// s_Target and s_Prefab are the native side. The other three pointers refer to script objects for
// the same target, its transform and the prefab.
Orvix::GameObject* s_Target = nullptr;
Bench::Holder* s_Holder = nullptr;
OrvixEngine::Transform* s_TargetTransform = nullptr;
Orvix::GameObject* s_Prefab = nullptr;
OrvixEngine::GameObject* s_PrefabWrapper = nullptr;

void BM_ScriptGetComponentTransform(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Holder->GetComponent<OrvixEngine::Transform>());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScriptGetComponentTransform);

void BM_NativeQueryComponentDerivedFrom(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Target->QueryComponentDerivedFrom(Transform::kClassID));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NativeQueryComponentDerivedFrom);

void BM_ScriptTransformPosition(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s_TargetTransform->get_position());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScriptTransformPosition);

void BM_NativeGetPosition(benchmark::State& state)
{
    // Fetched before the loop, so just GetPosition is timed. The script side likewise starts from
    // a transform it already holds.
    const Transform* transform = s_Target->GetTransform();
    for (auto _ : state)
        benchmark::DoNotOptimize(transform->GetPosition());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NativeGetPosition);

// The clone's destruction is outside the measured time on both sides.
void BM_ScriptInstantiatePrefab(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The clone gets the same position, 1, 2, 3, as in the native benchmark, so both sides
        // place their copy alike.
        OrvixEngine::Object* clone = OrvixEngine::Object::Instantiate(
            s_PrefabWrapper, OrvixEngine::Vector3{1, 2, 3}, OrvixEngine::Quaternion{0, 0, 0, 1});
        benchmark::DoNotOptimize(clone);
        // The clone is destroyed before the next iteration, so copies don't pile up in the scene
        // while the benchmark runs. Timing must be resumed before the iteration ends, or later
        // clones would go unmeasured.
        state.PauseTiming();
        // m_CachedPtr leads from the script object to the native one, which is what
        // DestroyObjectChecked takes.
        DestroyObjectChecked(static_cast<Object*>(clone->m_CachedPtr));
        state.ResumeTiming();
    }
    // Counts cloned GameObjects, 100 for each Instantiate, so the rate is per GameObject and not
    // per prefab.
    state.SetItemsProcessed(state.iterations() * kPrefabSize);
}
BENCHMARK(BM_ScriptInstantiatePrefab)->Unit(benchmark::kMicrosecond);

void BM_NativeInstantiateWithPose(benchmark::State& state)
{
    for (auto _ : state)
    {
        Object* clone = InstantiateWithPose(*s_Prefab, Vector3f(1, 2, 3), Quaternionf());
        benchmark::DoNotOptimize(clone);
        state.PauseTiming();
        DestroyObjectChecked(clone);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPrefabSize);
}
BENCHMARK(BM_NativeInstantiateWithPose)->Unit(benchmark::kMicrosecond);

bool StartScriptObjects()
{
    if (!StartScriptingManagerForBench("Bench.dll"))
        return false;
    // Comes before the first script-side engine call, which is get_transform further down in this
    // function.
    RegisterScriptBindings();
    s_Target = CreateGameObjectWithComponents("Target", {"Transform"});
    if (s_Target == nullptr)
        return false;
    std::string error;
    auto* script = dynamic_cast<MonoBehaviour*>(AttachNewComponentOfScriptClass(
        *s_Target, MonoBehaviour::kClassID, ScriptClassOf<Bench::Holder>(), &error));
    // Both the component and its script instance are needed, because the instance is used as the
    // Holder just below.
    if (script == nullptr || script->GetInstance() == nullptr)
        return false;
    // The cast has no runtime check. It holds because the component was attached with the Holder
    // class a few lines above.
    s_Holder = reinterpret_cast<Bench::Holder*>(script->GetInstance());
    s_TargetTransform = s_Holder->get_transform();

    // Node i hangs under node (i - 1) / kPrefabBranching.
    Orvix::GameObject* nodes[kPrefabSize] = {};
    // With four children per node, node 4 goes under node 0, node 5 under node 1 and node 99 under
    // node 24. The parent's index is always lower, so it has been created by then.
    for (int i = 0; i < kPrefabSize; ++i)
    {
        nodes[i] = CreateGameObjectWithComponents("Node", {"Transform"});
        if (nodes[i] == nullptr)
            return false;
        if (i > 0)
            nodes[i]->GetTransform()->SetParent(nodes[(i - 1) / kPrefabBranching]->GetTransform());
    }
    s_Prefab = nodes[0];
    // The wrapper is obtained once during setup, so the Instantiate loop starts from an existing
    // script object for the prefab.
    s_PrefabWrapper =
        reinterpret_cast<OrvixEngine::GameObject*>(GetOrCreateManagedWrapper(s_Prefab));
    return s_PrefabWrapper != nullptr && s_TargetTransform != nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartScriptObjects())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Scripting is stopped last, since the benchmarks use script objects until
    // RunSpecifiedBenchmarks returns.
    StopScriptingManagerForBench();
    return 0;
}
