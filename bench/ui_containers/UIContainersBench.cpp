// The UI's containers beside the plain C++ that does the same work, in the
// same run: a frame's worth of rebuild-queue traffic on a ListSet (1,000
// managed elements added, tested and removed, each removal a swap with the
// last) beside std::unordered_map plus std::vector doing the same
// swap-remove; and a temporary list borrowed from SharedListPool, filled and
// given back, beside a fresh List made and filled each time.
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Collections/ListSet.h"
#include "Scripts/OrvixEngine.UI/Collections/SharedListPool.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace
{
constexpr std::int32_t kElementCount = 1000;
constexpr std::int32_t kListEntries = 16;

struct QueuedElement : System::Object
{
    std::int32_t m_Id;
};

ORVIX_SCRIPT_CLASS(QueuedElement, "Bench.dll", "Bench")
{
    ORVIX_FIELDS(m_Id);
}

// Static storage: the collector sees the elements between iterations.
ScriptArray<System::Object*>* s_Elements = nullptr;

ScriptArray<System::Object*>* Elements()
{
    if (s_Elements == nullptr)
    {
        s_Elements = ScriptArrayNew<System::Object*>(kElementCount);
        for (std::int32_t i = 0; i < kElementCount; ++i)
        {
            auto* element = ScriptNew<QueuedElement>();
            element->m_Id = i;
            s_Elements->At(i) = element;
        }
    }
    return s_Elements;
}

void BM_ListSetFrame(benchmark::State& state)
{
    ScriptArray<System::Object*>* elements = Elements();
    auto* set = ScriptNew<OrvixEngine::UI::ListSet<System::Object*>>();
    for (auto _ : state)
    {
        for (std::int32_t i = 0; i < kElementCount; ++i)
            set->Add(elements->AtUnchecked(i));
        std::int32_t found = 0;
        for (std::int32_t i = 0; i < kElementCount; ++i)
            found += set->Contains(elements->AtUnchecked(i)) ? 1 : 0;
        for (std::int32_t i = 0; i < kElementCount; ++i)
            set->Remove(elements->AtUnchecked(i));
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kElementCount);
}
BENCHMARK(BM_ListSetFrame);

// The baseline: the same swap-remove on a map from element to index.
void BM_UnorderedMapVectorFrame(benchmark::State& state)
{
    ScriptArray<System::Object*>* elements = Elements();
    std::vector<const void*> items;
    std::unordered_map<const void*, std::int32_t> positions;
    for (auto _ : state)
    {
        for (std::int32_t i = 0; i < kElementCount; ++i)
        {
            const void* element = elements->AtUnchecked(i);
            if (positions.emplace(element, static_cast<std::int32_t>(items.size())).second)
                items.push_back(element);
        }
        std::int32_t found = 0;
        for (std::int32_t i = 0; i < kElementCount; ++i)
            found += positions.count(elements->AtUnchecked(i)) != 0 ? 1 : 0;
        for (std::int32_t i = 0; i < kElementCount; ++i)
        {
            auto where = positions.find(elements->AtUnchecked(i));
            if (where == positions.end())
                continue;
            const std::int32_t index = where->second;
            positions.erase(where);
            if (index != static_cast<std::int32_t>(items.size()) - 1)
            {
                items[static_cast<std::size_t>(index)] = items.back();
                positions[items.back()] = index;
            }
            items.pop_back();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kElementCount);
}
BENCHMARK(BM_UnorderedMapVectorFrame);

void BM_SharedListPoolGetRelease(benchmark::State& state)
{
    using Pool = OrvixEngine::UI::SharedListPool<std::int32_t>;
    for (auto _ : state)
    {
        auto* list = Pool::Get();
        for (std::int32_t i = 0; i < kListEntries; ++i)
            list->Add(i);
        benchmark::DoNotOptimize(list);
        Pool::Release(list);
    }
}
BENCHMARK(BM_SharedListPoolGetRelease);

// The baseline: a fresh list each time, left to the collector.
void BM_FreshList(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto* list = ScriptNew<System::Collections::Generic::List<std::int32_t>>();
        for (std::int32_t i = 0; i < kListEntries; ++i)
            list->Add(i);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_FreshList);
} // namespace
