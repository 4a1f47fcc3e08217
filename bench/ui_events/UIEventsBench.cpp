// UI event delivery beside the direct calls it wraps, in the same run:
// EventRouting's Send of PointerClicked to an object with three receiving
// script components, beside three direct interface calls on the same
// components; SendUpHierarchy of PointerPressed from the bottom of a 10-level
// chain whose top receives, beside one direct interface call on that top
// receiver. And the event system's ordering of 200 raycast entries
// (EventSystem::CompareRaycastEntries) beside std::sort of 200 floats by a
// plain comparison.
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/RaycastEntry.h"
#include "Scripts/OrvixEngine.UI/Events/EventRouting.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace Bench
{
// Counts the clicks and presses it receives.
struct ClickCounter : OrvixEngine::MonoBehaviour
{
    std::int32_t m_Clicks;
    std::int32_t m_Presses;

    void OnPointerClicked(OrvixEngine::UI::PointerEventInfo*) { ++m_Clicks; }
    void OnPointerPressed(OrvixEngine::UI::PointerEventInfo*) { ++m_Presses; }
};
} // namespace Bench

namespace
{
using OrvixEngine::UI::EventRouting;
using OrvixEngine::UI::IPointerClickedReceiver;
using OrvixEngine::UI::IPointerPressedReceiver;
using OrvixEngine::UI::PointerEventInfo;

constexpr int kReceivers = 3;
constexpr int kChainLevels = 10;
constexpr int kEntries = 200;

ORVIX_SCRIPT_CLASS(Bench::ClickCounter, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<IPointerClickedReceiver>();
    builder.Interface<IPointerPressedReceiver>();
    ORVIX_FIELDS(m_Clicks, m_Presses);
    ORVIX_METHODS(OnPointerClicked, OnPointerPressed);
}

// Static storage: the collector sees these between iterations.
OrvixEngine::GameObject* s_Target = nullptr;
IPointerClickedReceiver* s_Clickers[kReceivers] = {};
OrvixEngine::GameObject* s_ChainBottom = nullptr;
IPointerPressedReceiver* s_ChainTop = nullptr;
PointerEventInfo* s_Record = nullptr;

void BM_EngineSendClickToThreeReceivers(benchmark::State& state)
{
    auto* invoker = EventRouting::get_pointerClickedInvoker();
    for (auto _ : state)
        benchmark::DoNotOptimize(EventRouting::Send(s_Target, s_Record, invoker));
    state.SetItemsProcessed(state.iterations() * kReceivers);
}
BENCHMARK(BM_EngineSendClickToThreeReceivers);

void BM_BaselineDirectClickCalls(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (IPointerClickedReceiver* receiver : s_Clickers)
            receiver->OnPointerClicked(s_Record);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kReceivers);
}
BENCHMARK(BM_BaselineDirectClickCalls);

void BM_EngineSendUpTenLevels(benchmark::State& state)
{
    auto* invoker = EventRouting::get_pointerPressedInvoker();
    for (auto _ : state)
        benchmark::DoNotOptimize(EventRouting::SendUpHierarchy(s_ChainBottom, s_Record, invoker));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineSendUpTenLevels);

void BM_BaselineDirectPressCall(benchmark::State& state)
{
    for (auto _ : state)
    {
        s_ChainTop->OnPointerPressed(s_Record);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineDirectPressCall);

// The same hits every run: distances spread over 0-100, and a few sorting
// orders and depths, so every key of the comparison is reached. No raycaster
// and one sorting layer, so no camera or layer lookup runs.
std::vector<OrvixEngine::UI::RaycastEntry> MakeEntries()
{
    std::mt19937 random(125);
    std::uniform_real_distribution<float> distance(0.0f, 100.0f);
    std::vector<OrvixEngine::UI::RaycastEntry> entries(kEntries);
    for (int i = 0; i < kEntries; ++i)
    {
        entries[i].distance = distance(random);
        entries[i].index = static_cast<float>(i);
        entries[i].sortingOrder = static_cast<std::int32_t>(random() % 2);
        entries[i].depth = static_cast<std::int32_t>(random() % 4);
    }
    return entries;
}

// Refilled with the unsorted hits each iteration on both sides.
System::Collections::Generic::List<OrvixEngine::UI::RaycastEntry>* s_EntryList = nullptr;

void BM_EngineSortRaycastEntries(benchmark::State& state)
{
    const std::vector<OrvixEngine::UI::RaycastEntry> entries = MakeEntries();
    auto* comparison = OrvixEngine::UI::EventSystem::raycastComparison.Get();
    for (auto _ : state)
    {
        s_EntryList->Clear();
        for (const OrvixEngine::UI::RaycastEntry& entry : entries)
            s_EntryList->Add(entry);
        s_EntryList->Sort(comparison);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_EngineSortRaycastEntries);

void BM_BaselineStdSortFloats(benchmark::State& state)
{
    std::vector<float> distances;
    for (const OrvixEngine::UI::RaycastEntry& entry : MakeEntries())
        distances.push_back(entry.distance);
    std::vector<float> work;
    work.reserve(kEntries);
    for (auto _ : state)
    {
        work.assign(distances.begin(), distances.end());
        std::sort(work.begin(), work.end(), [](float a, float b) { return a < b; });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_BaselineStdSortFloats);

// A GameObject with a transform and `receivers` counters.
Orvix::GameObject* MakeObject(int receivers, std::vector<Bench::ClickCounter*>& made)
{
    Orvix::GameObject* gameObject = CreateGameObjectWithComponents("Node", {"Transform"});
    if (gameObject == nullptr)
        return nullptr;
    for (int i = 0; i < receivers; ++i)
    {
        std::string error;
        auto* script = dynamic_cast<MonoBehaviour*>(AttachNewComponentOfScriptClass(
            *gameObject, MonoBehaviour::kClassID, ScriptClassOf<Bench::ClickCounter>(), &error));
        if (script == nullptr || script->GetInstance() == nullptr)
            return nullptr;
        made.push_back(reinterpret_cast<Bench::ClickCounter*>(script->GetInstance()));
    }
    return gameObject;
}

bool StartUIEvents()
{
    if (!StartScriptingManagerForBench("Bench.dll"))
        return false;
    RegisterScriptBindings();
    s_Record = ScriptNew<PointerEventInfo>(nullptr);
    s_EntryList =
        ScriptNew<System::Collections::Generic::List<OrvixEngine::UI::RaycastEntry>>(kEntries);

    std::vector<Bench::ClickCounter*> clickers;
    Orvix::GameObject* target = MakeObject(kReceivers, clickers);
    if (target == nullptr)
        return false;
    s_Target = reinterpret_cast<OrvixEngine::GameObject*>(GetOrCreateManagedWrapper(target));
    for (int i = 0; i < kReceivers; ++i)
        s_Clickers[i] = ScriptAs<IPointerClickedReceiver>(clickers[i]);

    // Level 0 is the top and the only receiver; the walk starts at the bottom.
    std::vector<Bench::ClickCounter*> top;
    Orvix::GameObject* parent = MakeObject(1, top);
    if (parent == nullptr)
        return false;
    s_ChainTop = ScriptAs<IPointerPressedReceiver>(top.front());
    std::vector<Bench::ClickCounter*> none;
    for (int level = 1; level < kChainLevels; ++level)
    {
        Orvix::GameObject* child = MakeObject(0, none);
        if (child == nullptr)
            return false;
        child->GetTransform()->SetParent(parent->GetTransform());
        parent = child;
    }
    s_ChainBottom = reinterpret_cast<OrvixEngine::GameObject*>(GetOrCreateManagedWrapper(parent));

    // Both routes must reach the receivers before anything is timed.
    return EventRouting::Send(s_Target, s_Record, EventRouting::get_pointerClickedInvoker()) &&
           clickers[2]->m_Clicks == 1 &&
           EventRouting::SendUpHierarchy(s_ChainBottom, s_Record,
                                         EventRouting::get_pointerPressedInvoker()) != nullptr &&
           top.front()->m_Presses == 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartUIEvents())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    return 0;
}
