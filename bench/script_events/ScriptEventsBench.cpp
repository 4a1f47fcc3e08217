// ScriptEvent.Invoke over ten listeners: ten runtime listeners, and ten saved
// calls as stored data leaves them (built once, before the timing), beside
// the plain baseline of one multicast delegate of the same ten methods.
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace EventsBench
{
struct Counter : OrvixEngine::Object
{
    std::int32_t m_Count;
    void Tick() { ++m_Count; }
};

ORVIX_SCRIPT_CLASS(Counter, "EventsBench.dll", "EventsBench")
{
    builder.Parent<OrvixEngine::Object>();
    ORVIX_FIELDS(m_Count);
    ORVIX_METHODS(Tick);
}
} // namespace EventsBench

namespace
{
using EventsBench::Counter;
using OrvixEngine::Events::ScriptCallback;
using OrvixEngine::Events::ScriptEvent;

constexpr int kListeners = 10;

// Static storage, which the collector scans.
ScriptArray<Counter*>* s_Counters = nullptr;
ScriptEvent<>* s_RuntimeEvent = nullptr;
ScriptEvent<>* s_SavedEvent = nullptr;
ScriptCallback<>* s_Multicast = nullptr;

void BuildListeners()
{
    if (s_Counters != nullptr)
        return;
    s_Counters = ScriptArrayNew<Counter*>(kListeners);
    s_RuntimeEvent = ScriptNew<ScriptEvent<>>();
    s_SavedEvent = ScriptNew<ScriptEvent<>>();
    for (int i = 0; i < kListeners; ++i)
    {
        Counter* counter = ScriptNew<Counter>();
        counter->m_InstanceID = i + 1;
        counter->m_CachedPtr = reinterpret_cast<void*>(0x1000 + i);
        s_Counters->AtUnchecked(i) = counter;
        auto* tick = ScriptDelegateNew<ScriptCallback<>, &Counter::Tick>(counter);
        s_RuntimeEvent->AddListener(tick);
        s_Multicast = ScriptDelegateCombine(s_Multicast, tick);

        auto* saved = ScriptNew<OrvixEngine::Events::SavedListenerCall>();
        saved->m_Target = counter;
        saved->m_MethodName = ScriptStringNew("Tick");
        saved->m_Mode = OrvixEngine::Events::ListenerArgumentMode::NoArgument;
        s_SavedEvent->m_SavedGroup->m_Calls->Add(saved);
    }
    s_SavedEvent->OnAfterDeserialize();
    // The first invocations build the saved calls and both snapshots.
    s_RuntimeEvent->Invoke();
    s_SavedEvent->Invoke();
}

void BM_EventRuntimeListeners(benchmark::State& state)
{
    BuildListeners();
    for (auto _ : state)
        s_RuntimeEvent->Invoke();
    state.SetItemsProcessed(state.iterations() * kListeners);
}
BENCHMARK(BM_EventRuntimeListeners);

void BM_EventSavedCalls(benchmark::State& state)
{
    BuildListeners();
    for (auto _ : state)
        s_SavedEvent->Invoke();
    state.SetItemsProcessed(state.iterations() * kListeners);
}
BENCHMARK(BM_EventSavedCalls);

void BM_MulticastDelegateBaseline(benchmark::State& state)
{
    BuildListeners();
    for (auto _ : state)
        s_Multicast->Invoke();
    state.SetItemsProcessed(state.iterations() * kListeners);
}
BENCHMARK(BM_MulticastDelegateBaseline);
} // namespace
