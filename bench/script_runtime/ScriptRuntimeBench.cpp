// The script runtime's hot paths, each beside the plain C++ operation that
// does the same work in the same run: object and string allocation (new /
// std::u16string), a call through a cached method record and a virtual call
// (direct call), delegate invocation (std::function) and GC handle
// create + free (a heap box made and freed).
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

namespace
{
// A managed class of the size of a small game object: four fields.
struct Node : System::Object
{
    Node* m_Next;
    std::int32_t m_Value;
    float m_Weight;
    std::int64_t m_Stamp;

    enum : std::int32_t
    {
        kSlotScore = System::Object::kVirtualSlotCount,
        kVirtualSlotCount,
    };
    std::int32_t Score(std::int32_t bonus)
    {
        return ScriptCallVirtual<std::int32_t(std::int32_t)>(this, kSlotScore, bonus);
    }
    std::int32_t Score_Impl(std::int32_t bonus) { return m_Value + bonus; }
};

// The same fields as plain C++.
struct PlainNode
{
    PlainNode* next;
    std::int32_t value;
    float weight;
    std::int64_t stamp;
};

struct IntAction : ScriptDelegate<std::int32_t(std::int32_t)>
{
};

const ScriptClassRegistration<Node> s_Node("Bench.dll", "Bench", "Node",
                                           [](ScriptClassBuilder<Node>& builder)
                                           {
                                               builder.Field("m_Next", &Node::m_Next);
                                               builder.Field("m_Value", &Node::m_Value);
                                               builder.Field("m_Weight", &Node::m_Weight);
                                               builder.Field("m_Stamp", &Node::m_Stamp);
                                               builder.VirtualMethod<&Node::Score_Impl>(
                                                   "Score", Node::kSlotScore);
                                           });

const ScriptClassRegistration<IntAction>
    s_IntAction("Bench.dll", "Bench", "IntAction",
                [](ScriptClassBuilder<IntAction>& builder)
                {
                    builder.Parent<System::MulticastDelegate>();
                    builder.DelegateInvoke();
                });

__attribute__((noinline)) std::int32_t PlainScore(PlainNode* node, std::int32_t bonus)
{
    return node->value + bonus;
}

void BM_ManagedObjectNew(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptAllocate<Node>());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ManagedObjectNew);

void BM_CppNewDelete(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto node = std::make_unique<PlainNode>();
        benchmark::DoNotOptimize(node.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CppNewDelete);

void BM_ManagedStringNew(benchmark::State& state)
{
    const char16_t text[] = u"OnTriggerEnter";
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptStringNewUTF16(text, 14));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ManagedStringNew);

void BM_StdU16String(benchmark::State& state)
{
    const char16_t text[] = u"OnTriggerEnter";
    for (auto _ : state)
    {
        std::u16string copy(text, 14);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdU16String);

void BM_InvokeCachedMethod(benchmark::State& state)
{
    Node* node = ScriptAllocate<Node>();
    node->m_Value = 3;
    const ScriptMethod* method = ScriptClassFindMethod(node->GetClass(), "Score", 1, 0);
    std::int32_t bonus = 4;
    void* arguments[] = {&bonus};
    for (auto _ : state)
        benchmark::DoNotOptimize(method->invoker(method, node, arguments));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InvokeCachedMethod);

void BM_VirtualCall(benchmark::State& state)
{
    Node* node = ScriptAllocate<Node>();
    node->m_Value = 3;
    std::int32_t bonus = 4;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bonus);
        benchmark::DoNotOptimize(node->Score(bonus));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VirtualCall);

void BM_DirectCall(benchmark::State& state)
{
    PlainNode node{nullptr, 3, 0.0f, 0};
    std::int32_t bonus = 4;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bonus);
        benchmark::DoNotOptimize(PlainScore(&node, bonus));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectCall);

void BM_DelegateInvoke(benchmark::State& state)
{
    Node* node = ScriptAllocate<Node>();
    node->m_Value = 3;
    IntAction* action = ScriptDelegateNew<IntAction, &Node::Score_Impl>(node);
    std::int32_t bonus = 4;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bonus);
        benchmark::DoNotOptimize(action->Invoke(bonus));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DelegateInvoke);

void BM_StdFunctionInvoke(benchmark::State& state)
{
    PlainNode node{nullptr, 3, 0.0f, 0};
    std::function<std::int32_t(std::int32_t)> action = [&node](std::int32_t bonus)
    { return PlainScore(&node, bonus); };
    std::int32_t bonus = 4;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bonus);
        benchmark::DoNotOptimize(action(bonus));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdFunctionInvoke);

void BM_GCHandleNewFree(benchmark::State& state)
{
    Node* node = ScriptAllocate<Node>();
    for (auto _ : state)
    {
        const std::uint32_t handle = ScriptGCHandleNew(node, kScriptGCHandlePinned);
        benchmark::DoNotOptimize(handle);
        ScriptGCHandleFree(handle);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GCHandleNewFree);

void BM_HeapBoxNewFree(benchmark::State& state)
{
    PlainNode node{};
    for (auto _ : state)
    {
        auto box = std::make_unique<PlainNode*>(&node);
        benchmark::DoNotOptimize(box.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeapBoxNewFree);
} // namespace

int main(int argc, char** argv)
{
    StartEngineBaseForTests();
    if (!ScriptRuntimeStart("ZOLVAC Root Domain"))
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ScriptRuntimeStop();
    return 0;
}
