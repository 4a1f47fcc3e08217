// The script runtime's hot paths, each beside the plain C++ operation that
// does the same work in the same run: object and string allocation (new /
// std::u16string), a call through a cached method record and a virtual call
// (direct call), delegate invocation (std::function), GC handle
// create + free (a heap box made and freed), Dictionary insert and look-up
// (std::unordered_map), StringBuilder and String.Format of numbers
// (snprintf), foreach over a List (a loop over std::vector) and iterators
// stepped to their end, typed and read as objects (a plain loop).
#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringBuilder.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// A managed class of the size of a small game object: four fields.
struct Node : System::Object
{
    Node* m_Next;
    std::int32_t m_Value;
    float m_Weight;
    std::int64_t m_Stamp;

    // Score is the name that callers use and Score_Impl holds the body. BM_VirtualCall goes
    // through Score, while the delegate in BM_DelegateInvoke is bound straight to Score_Impl.
    ORVIX_VIRTUAL(Score)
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

// The signature has to match Node::Score_Impl, one int32 in and one int32 out, because
// BM_DelegateInvoke binds that method to this type.
struct IntAction : ScriptDelegate<std::int32_t(std::int32_t)>
{
};

ORVIX_SCRIPT_CLASS(Node, "Bench.dll", "Bench")
{
    ORVIX_FIELDS(m_Next, m_Value, m_Weight, m_Stamp);
    // BM_InvokeCachedMethod finds this method through the string "Score", so a rename has to be
    // made in both places.
    ORVIX_VIRTUALS(Score);
}

ORVIX_SCRIPT_CLASS(IntAction, "Bench.dll", "Bench") {}

// IEnumerator Count(int n) { for (int i = 0; i < n; ++i) yield return i; }
struct Counting : ScriptIterator
{
    // Set by the caller after ScriptNew and before the first step. It is the loop bound, so a
    // count of 0 yields nothing.
    std::int32_t m_Count;
    // A member and not a local, because MoveNext_Impl returns at each yield and the loop has to
    // pick up its position on the next call.
    std::int32_t m_Index;
    bool MoveNext_Impl()
    {
        // Each call runs to the next yield and leaves there. With m_Count at 1000 the values 0 to
        // 999 come out one per call, and the call after that runs off the loop to the end marker.
        ORVIX_ITERATOR_BEGIN
        for (m_Index = 0; m_Index < m_Count; ++m_Index)
            ORVIX_YIELD(m_Index);
        ORVIX_ITERATOR_END
    }
};

ORVIX_SCRIPT_CLASS(Counting, "Bench.dll", "Bench")
{
    // Names the same base as the C++ declaration above; the two have to agree.
    builder.Parent<ScriptIterator>();
    ORVIX_OVERRIDES(MoveNext);
}

// IEnumerator<int> Count(int n) { for (int i = 0; i < n; ++i) yield return i; }
struct TypedCounting : ScriptIteratorOf<std::int32_t>
{
    std::int32_t m_Count;
    std::int32_t m_Index;
    // The same body as Counting::MoveNext_Impl, so the two iterator benchmarks differ in the base
    // class and not in the work done per step.
    bool MoveNext_Impl()
    {
        ORVIX_ITERATOR_BEGIN
        for (m_Index = 0; m_Index < m_Count; ++m_Index)
            ORVIX_YIELD(m_Index);
        ORVIX_ITERATOR_END
    }
};

ORVIX_SCRIPT_CLASS(TypedCounting, "Bench.dll", "Bench")
{
    builder.Parent<ScriptIteratorOf<std::int32_t>>();
    ORVIX_OVERRIDES(MoveNext);
}

// Kept out of line so that the baseline pays for a real call. Inlined, it would shrink to one
// addition inside the timed loop.
__attribute__((noinline)) std::int32_t PlainScore(PlainNode* node, std::int32_t bonus)
{
    return node->value + bonus;
}

void BM_ManagedObjectNew(benchmark::State& state)
{
    // No reference outlives the iteration, so any reclaiming the runtime does during the loop
    // counts towards the time.
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptAllocate<Node>());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ManagedObjectNew);

void BM_CppNewDelete(benchmark::State& state)
{
    for (auto _ : state)
    {
        // make_unique zeroes the fields as well as allocating, and the node is freed at the end of
        // the same iteration, so the time covers both new and delete.
        auto node = std::make_unique<PlainNode>();
        benchmark::DoNotOptimize(node.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CppNewDelete);

void BM_ManagedStringNew(benchmark::State& state)
{
    const char16_t text[] = u"OnTriggerEnter";
    // 14 is the length of "OnTriggerEnter" without its terminator; it has to change together with
    // the text.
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
        // 14 UTF-16 units are more than the inline buffer of the common standard libraries holds,
        // so this copy goes to the heap and is a fair match for a managed string.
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
    // The look-up by name and argument count is done once, outside the loop, so that only the call
    // through the record is timed.
    const ScriptMethod* method = ScriptClassFindMethod(node->GetClass(), "Score", 1, 0);
    std::int32_t bonus = 4;
    // The array holds the address of each argument, not its value, so bonus has to stay alive for
    // as long as the array is used.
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
        // Makes the compiler treat bonus as unknown on each pass. Without it the sum 3 + 4 could
        // be worked out once and the call moved out of the loop.
        benchmark::DoNotOptimize(bonus);
        benchmark::DoNotOptimize(node->Score(bonus));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VirtualCall);

void BM_DirectCall(benchmark::State& state)
{
    // The same inputs as the managed variants, value 3 and bonus 4, so each call returns 7.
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
    // The target and the method are bound once before timing, which leaves only Invoke in the
    // loop.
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
    // The lambda holds node by reference, which is valid because node is declared first and
    // outlives action. Each call pays for the std::function dispatch plus the out-of-line
    // PlainScore.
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
        // Each handle is freed in the iteration that made it, so the number of live handles does
        // not grow with the iteration count. The node itself is allocated outside the loop and is
        // not part of the time.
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
        // The box holds one pointer to the node, not a copy of it, so the allocation is the size
        // of a pointer.
        auto box = std::make_unique<PlainNode*>(&node);
        benchmark::DoNotOptimize(box.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeapBoxNewFree);
using IntMap = System::Collections::Generic::Dictionary<std::int32_t, std::int32_t>;
using NameMap = System::Collections::Generic::Dictionary<System::String*, std::int32_t>;
// Shared by the managed and the standard maps so that their figures can be compared. One reported
// item is one insert plus one look-up, with the cost of making the map spread over all 1000.
constexpr std::int32_t kMapSize = 1000;

// Keys spread the way game ids are: not consecutive.
std::int32_t MapKey(std::int32_t i)
{
    // The largest key is 999 * 7919 = 7,911,081, well inside int32. The product would overflow
    // from i = 271,182 on, which limits how far kMapSize can be raised.
    return i * 7919;
}

void BM_DictionaryIntInsertLookup(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new map on each pass, given no size hint, so any growth during the inserts is timed as
        // well.
        auto* map = ScriptNew<IntMap>();
        for (std::int32_t i = 0; i < kMapSize; ++i)
            map->set_Item(MapKey(i), i);
        std::int64_t sum = 0;
        for (std::int32_t i = 0; i < kMapSize; ++i)
            sum += map->get_Item(MapKey(i));
        // The sum comes to 0 + 1 + ... + 999 = 499,500. Using it keeps the look-ups from being
        // dropped.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMapSize);
}
BENCHMARK(BM_DictionaryIntInsertLookup);

void BM_UnorderedMapIntInsertLookup(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Destroyed at the end of each iteration, so freeing its entries is part of the time.
        std::unordered_map<std::int32_t, std::int32_t> map;
        for (std::int32_t i = 0; i < kMapSize; ++i)
            map[MapKey(i)] = i;
        std::int64_t sum = 0;
        for (std::int32_t i = 0; i < kMapSize; ++i)
            sum += map.at(MapKey(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMapSize);
}
BENCHMARK(BM_UnorderedMapIntInsertLookup);

void BM_DictionaryStringInsertLookup(benchmark::State& state)
{
    // The keys, "enemy_0" to "enemy_999", are built once before the loop, so making the strings is
    // not timed.
    ScriptArray<System::String*>* keys = ScriptArrayNew<System::String*>(kMapSize);
    for (std::int32_t i = 0; i < kMapSize; ++i)
        keys->AtUnchecked(i) = System::String::Concat("enemy_", i);
    for (auto _ : state)
    {
        // Inserts and look-ups pass the very same string objects, not equal copies.
        auto* map = ScriptNew<NameMap>();
        for (std::int32_t i = 0; i < kMapSize; ++i)
            map->set_Item(keys->AtUnchecked(i), i);
        std::int64_t sum = 0;
        for (std::int32_t i = 0; i < kMapSize; ++i)
            sum += map->get_Item(keys->AtUnchecked(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMapSize);
}
BENCHMARK(BM_DictionaryStringInsertLookup);

void BM_UnorderedMapStringInsertLookup(benchmark::State& state)
{
    std::vector<std::u16string> keys;
    for (std::int32_t i = 0; i < kMapSize; ++i)
    {
        const std::string key = "enemy_" + std::to_string(i);
        // The key is plain ASCII, so widening it char by char gives the same text in UTF-16.
        keys.emplace_back(key.begin(), key.end());
    }
    for (auto _ : state)
    {
        // Each insert copies its key string into the map, whereas the managed map is handed a
        // string pointer.
        std::unordered_map<std::u16string, std::int32_t> map;
        for (std::int32_t i = 0; i < kMapSize; ++i)
            map[keys[static_cast<std::size_t>(i)]] = i;
        std::int64_t sum = 0;
        for (std::int32_t i = 0; i < kMapSize; ++i)
            sum += map.at(keys[static_cast<std::size_t>(i)]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMapSize);
}
BENCHMARK(BM_UnorderedMapStringInsertLookup);

// A score line: an int, a float with two decimals, an int with separators.
void BM_StringBuilderNumbers(benchmark::State& state)
{
    // Kept outside the loop so that each pass formats different numbers.
    std::int32_t lap = 0;
    for (auto _ : state)
    {
        auto* builder = ScriptNew<System::Text::StringBuilder>();
        builder->Append("Lap ")->Append(++lap)->Append(": ");
        // lap & 7 runs through 0 to 7, so the float stays between 12.345 and 19.345 and always
        // prints with two digits before the point. For lap 9 it is 12.345 + 1.
        builder->Append(ScriptToString(12.345f + static_cast<float>(lap & 7), "F2"));
        builder->Append(" pts ")->Append(lap * 1000);
        benchmark::DoNotOptimize(builder->ToString());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StringBuilderNumbers);

void BM_StringFormatNumbers(benchmark::State& state)
{
    std::int32_t lap = 0;
    for (auto _ : state)
    {
        ++lap;
        // Gives the same layout as the StringBuilder chain above, but in one call that also has to
        // parse the format string.
        benchmark::DoNotOptimize(System::String::Format(
            "Lap {0}: {1:F2} pts {2}", lap, 12.345f + static_cast<float>(lap & 7), lap * 1000));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StringFormatNumbers);

void BM_SnprintfNumbers(benchmark::State& state)
{
    std::int32_t lap = 0;
    // Large enough for the longest line: two int32 values of up to 11 characters, a 5-character
    // float and 11 fixed characters make 38, plus the terminator.
    char text[64];
    for (auto _ : state)
    {
        ++lap;
        std::snprintf(text, sizeof(text), "Lap %d: %.2f pts %d", lap,
                      static_cast<double>(12.345f + static_cast<float>(lap & 7)), lap * 1000);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnprintfNumbers);

// One pass over this many elements adds up to 499,500 in each of the loop benchmarks, whichever
// way the values are reached.
constexpr std::int32_t kLoopSize = 1000;

void BM_ForeachList(benchmark::State& state)
{
    // Filled before timing, so the loop measures enumeration and not growth.
    auto* list = ScriptNew<System::Collections::Generic::List<std::int32_t>>();
    for (std::int32_t i = 0; i < kLoopSize; ++i)
        list->Add(i);
    for (auto _ : state)
    {
        std::int64_t sum = 0;
        for (std::int32_t value : *list)
            sum += value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLoopSize);
}
BENCHMARK(BM_ForeachList);

void BM_LoopVector(benchmark::State& state)
{
    std::vector<std::int32_t> vector;
    for (std::int32_t i = 0; i < kLoopSize; ++i)
        vector.push_back(i);
    for (auto _ : state)
    {
        std::int64_t sum = 0;
        for (std::int32_t value : vector)
            sum += value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLoopSize);
}
BENCHMARK(BM_LoopVector);

void BM_IteratorToEnd(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new iterator for each pass, because one that has run to its end has nothing left to
        // yield. Its allocation is spread over the 1000 steps.
        auto* counting = ScriptNew<Counting>();
        counting->m_Count = kLoopSize;
        std::int64_t sum = 0;
        // foreach (int step in Count(n)): no box per step.
        for (std::int32_t step : ScriptEnumerate<std::int32_t>(counting))
            sum += step;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLoopSize);
}
BENCHMARK(BM_IteratorToEnd);

void BM_GenericIteratorToEnd(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Differs from BM_IteratorToEnd only in the iterator type, so the gap between the two is
        // the cost or gain of the typed base.
        auto* counting = ScriptNew<TypedCounting>();
        counting->m_Count = kLoopSize;
        std::int64_t sum = 0;
        for (std::int32_t step : ScriptEnumerate<std::int32_t>(counting))
            sum += step;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLoopSize);
}
BENCHMARK(BM_GenericIteratorToEnd);

// foreach (object step in Count(n)): each Current read as an object is boxed.
void BM_IteratorToEndReadAsObject(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The same iterator class as in BM_IteratorToEnd; only the way Current is read differs, so
        // the gap between the two is the cost of boxing and unboxing.
        auto* counting = ScriptNew<Counting>();
        counting->m_Count = kLoopSize;
        std::int64_t sum = 0;
        for (System::Object* step : ScriptEnumerate(counting))
            sum += ScriptUnbox<std::int32_t>(step);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLoopSize);
}
BENCHMARK(BM_IteratorToEndReadAsObject);

void BM_PlainLoop(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::int64_t sum = 0;
        for (std::int32_t i = 0; i < kLoopSize; ++i)
        {
            // Forces each i to be produced. Without it the compiler could replace the whole loop
            // with the constant 499,500.
            benchmark::DoNotOptimize(i);
            sum += i;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLoopSize);
}
BENCHMARK(BM_PlainLoop);
} // namespace
