// Messages by name and component queries. SendMessage of a name with an int
// argument to a GameObject with 8 script components, two of which receive
// it, beside the two direct invocations of the same method; GetComponents of
// a script class over a 1,000-GameObject hierarchy, beside a plain recursive
// walk collecting the same components.
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/Behaviour/ComponentQueries.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/ScriptMessages.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "bench/Support/ScriptingManagerBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Bench
{
// Two pairs of benchmarks time a script mechanism against a cheaper route to the same result.
// Setup builds a target with eight scripts and a tree of GameObjects with one script apiece, then
// leaves pointers to them in file-level variables. The benchmarks read those variables without
// checking them, so main runs StartScriptMessages first and gives up if it fails. Message sending
// looks the method up by name on the target, while its partner calls through a handle found
// beforehand on the two receiving scripts. The hierarchy query and the plain walk both start from
// the same root.
struct Receiver : OrvixEngine::MonoBehaviour
{
    std::int32_t m_Total;
    __attribute__((noinline)) void Hit(std::int32_t amount) { m_Total += amount; }
};
// A script without the method.
struct Bystander : OrvixEngine::MonoBehaviour
{
    // The class declares one method, but under another name than Hit, so a message called Hit has
    // no receiver declared here.
    __attribute__((noinline)) void Idle() {}
};
struct Marker : OrvixEngine::MonoBehaviour
{
};
} // namespace Bench

namespace
{
constexpr int kScriptsOnTarget = 8;
constexpr int kHierarchySize = 1000;
// Each GameObject of the hierarchy has this many children at most.
constexpr int kBranching = 8;

// Hit must be listed here, because both the message and ScriptingClassFindMethod look for it by
// that name.
ORVIX_SCRIPT_CLASS(Bench::Receiver, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(m_Total);
    ORVIX_METHODS(Hit);
}
ORVIX_SCRIPT_CLASS(Bench::Bystander, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(Idle);
}
ORVIX_SCRIPT_CLASS(Bench::Marker, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
}

Orvix::GameObject* s_Target = nullptr;
// Holds the scripts at positions 2 and 5 of s_Target, in the order they were attached.
std::vector<MonoBehaviour*> s_Receivers;
Orvix::GameObject* s_Root = nullptr;

// Returns null when attaching fails or the new component is not a MonoBehaviour, since
// dynamic_cast passes null through. The error text is dropped, so callers have just the null to
// test.
MonoBehaviour* AddScript(Orvix::GameObject& gameObject, ScriptingClassPtr klass)
{
    std::string error;
    return dynamic_cast<MonoBehaviour*>(
        AttachNewComponentOfScriptClass(gameObject, MonoBehaviour::kClassID, klass, &error));
}

void BM_SendMessageWithInt(benchmark::State& state)
{
    // Boxed once before the loop, so the measured time covers the send and not the allocation of
    // its argument.
    ScriptingObjectPtr amount = ScriptBoxValue(std::int32_t{1});
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessageImpl(*s_Target, "Hit", amount));
    // One send counts as one item although two scripts receive it. The direct benchmark counts its
    // two calls as one item too, so the two rates can be compared.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendMessageWithInt);

void BM_DirectInvocationsOfTheReceivers(benchmark::State& state)
{
    // The 1 is the number of parameters of Hit. Finding the handle before the loop keeps the name
    // lookup out of the baseline.
    const ScriptingMethodHandle hit =
        ScriptingClassFindMethod(ScriptClassOf<Bench::Receiver>(), "Hit", 1);
    for (auto _ : state)
    {
        for (MonoBehaviour* receiver : s_Receivers)
        {
            // A fresh invocation is built for each receiver, so setting the target and the
            // argument is part of the measured cost.
            ScriptingInvocation invocation(hit);
            invocation.m_Target = receiver->GetInstance();
            invocation.Arguments().AddInt(1);
            benchmark::DoNotOptimize(invocation.Invoke());
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectInvocationsOfTheReceivers);

void BM_GetComponentsInChildren(benchmark::State& state)
{
    ComponentQuery query;
    query.gameObject = s_Root;
    query.type = ScriptingClassToSystemType(ScriptClassOf<Bench::Marker>());
    query.recursive = true;
    query.useSearchTypeAsArrayReturnType = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(GetComponentsImpl(query));
    // An item is one GameObject of the tree, not one query, so a run reports 1,000 items per
    // iteration.
    state.SetItemsProcessed(state.iterations() * kHierarchySize);
}
BENCHMARK(BM_GetComponentsInChildren);

// Appends a GameObject's scripts, then goes down into its children in order. It tests for
// MonoBehaviour and not for Marker, which gives the same components as the query because Marker is
// the sole script class put on these nodes.
void CollectScripts(const Orvix::GameObject& gameObject, std::vector<Orvix::Component*>& found)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) == MonoBehaviour::kClassID)
            found.push_back(gameObject.GetComponentPtrAtIndex(i));
    }
    const Transform* transform = gameObject.GetTransform();
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        CollectScripts(*transform->GetChild(i).GetGameObjectPtr(), found);
}

void BM_PlainRecursiveWalk(benchmark::State& state)
{
    std::vector<Orvix::Component*> found;
    for (auto _ : state)
    {
        // Clearing keeps the vector's capacity, so after the first walk the list no longer has to
        // grow.
        found.clear();
        CollectScripts(*s_Root, found);
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations() * kHierarchySize);
}
BENCHMARK(BM_PlainRecursiveWalk);

bool StartScriptMessages()
{
    if (!StartScriptingManagerForBench("Bench.dll"))
        return false;
    s_Target = CreateGameObjectWithComponents("Target", {"Transform"});
    for (int i = 0; i < kScriptsOnTarget; ++i)
    {
        // The receivers sit between bystanders, neither first nor last among the eight scripts.
        const bool receives = i == 2 || i == 5;
        MonoBehaviour* script = AddScript(*s_Target, receives ? ScriptClassOf<Bench::Receiver>()
                                                              : ScriptClassOf<Bench::Bystander>());
        if (script == nullptr || script->GetInstance() == nullptr)
            return false;
        if (receives)
            s_Receivers.push_back(script);
    }
    // Node i hangs under node (i - 1) / kBranching: an 8-way tree, four
    // levels below the root.
    std::vector<Orvix::GameObject*> nodes;
    // A parent always exists before its child, because (i - 1) / 8 is smaller than i. Node 8 goes
    // under node 0, node 9 under node 1, and node 999 under node 124.
    for (int i = 0; i < kHierarchySize; ++i)
    {
        Orvix::GameObject* node = CreateGameObjectWithComponents("Node", {"Transform"});
        if (node == nullptr || AddScript(*node, ScriptClassOf<Bench::Marker>()) == nullptr)
            return false;
        if (i > 0)
            node->GetTransform()->SetParent(
                nodes[static_cast<std::size_t>((i - 1) / kBranching)]->GetTransform());
        nodes.push_back(node);
    }
    s_Root = nodes.front();
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartScriptMessages())
        return 1;
    benchmark::Initialize(&argc, argv);
    // Initialize takes the flags it knows out of argv. Whatever is left is reported here and ends
    // the program before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    return 0;
}
