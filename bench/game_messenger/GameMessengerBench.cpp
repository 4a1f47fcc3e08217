// EventMessenger<Beat*>::Broadcast in ListenerOptional mode to three
// listeners, beside its baselines: the same three-entry delegate invoked
// directly, and a std::unordered_map<std::string, std::function<void()>>
// look-up plus call. Also the parameterless broadcast to a name without
// entry. Each reports "allocatedBytes": what the collector handed out
// during the timed loop (a broadcast allocates nothing, so 0).
#include "Platform/ScriptRuntime/Internal/GCBackend.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/Foundation/EventMessenger.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace MessengerBench
{
// A beat-like record passed by reference.
struct Beat : System::Object
{
    // The amount OnBeat adds. BuildListeners sets it to 1, so a counter goes up by one per call.
    std::int32_t m_Kind;
    float m_Time;
};

struct Counter : System::Object
{
    std::int32_t m_Count;
    void OnBeat(Beat* beat) { m_Count += beat->m_Kind; }
};

ORVIX_SCRIPT_CLASS(Beat, "MessengerBench.dll", "MessengerBench")
{
    ORVIX_FIELDS(m_Kind, m_Time);
}
ORVIX_SCRIPT_CLASS(Counter, "MessengerBench.dll", "MessengerBench")
{
    ORVIX_FIELDS(m_Count);
    ORVIX_METHODS(OnBeat);
}
} // namespace MessengerBench

namespace
{
using Kelvandor::BroadcastMode;
using Kelvandor::EventCallback;
using Kelvandor::EventMessenger;
using MessengerBench::Beat;
using MessengerBench::Counter;

constexpr int kListeners = 3;
// A fixed count gives all four cases the same number of calls, which keeps their allocatedBytes
// totals comparable.
constexpr std::int64_t kCalls = 1000000;

// Static storage, which the collector scans.
Beat* s_Beat = nullptr;
// Holds the same three delegates that are registered with the messenger, so both paths end in the
// same counters.
EventCallback<Beat*>* s_Chain = nullptr;
System::String* s_EventName = nullptr;
System::String* s_MissingName = nullptr;

// Sets up the listeners once for the whole program, with s_Beat serving as the done flag. Running
// the body again would register three more listeners and make each broadcast reach six.
void BuildListeners()
{
    if (s_Beat != nullptr)
        return;
    s_Beat = ScriptNew<Beat>();
    s_Beat->m_Kind = 1;
    s_EventName = ScriptStringNew("BenchBeatReached");
    s_MissingName = ScriptStringNew("BenchNobodyListens");
    for (int i = 0; i < kListeners; ++i)
    {
        auto* listener =
            ScriptDelegateNew<EventCallback<Beat*>, &Counter::OnBeat>(ScriptNew<Counter>());
        EventMessenger<Beat*>::AddListener(s_EventName, listener);
        // Combining returns the new chain, so the result is stored back; s_Chain grows from null
        // to three entries.
        s_Chain = ScriptDelegateCombine(s_Chain, listener);
    }
    // Once outside the timing: first uses initialise what they touch.
    EventMessenger<Beat*>::Broadcast(s_EventName, s_Beat, BroadcastMode::ListenerOptional);
    EventMessenger<>::Broadcast(s_MissingName, BroadcastMode::ListenerOptional);
}

// The caller reads before after BuildListeners, so set-up is not counted. The collector's total
// only grows, so a collection during the loop does not hide allocations. The figure covers the
// whole loop: 16 bytes per call would show as 16,000,000.
void ReportAllocated(benchmark::State& state, std::size_t before)
{
    state.counters["allocatedBytes"] = static_cast<double>(GC_get_total_bytes() - before);
    state.SetItemsProcessed(state.iterations());
}

void BM_MessengerBroadcastToThree(benchmark::State& state)
{
    BuildListeners();
    const std::size_t before = GC_get_total_bytes();
    for (auto _ : state)
        EventMessenger<Beat*>::Broadcast(s_EventName, s_Beat, BroadcastMode::ListenerOptional);
    ReportAllocated(state, before);
}
BENCHMARK(BM_MessengerBroadcastToThree)->Iterations(kCalls);

// Skips the look-up by name, so the gap to BM_MessengerBroadcastToThree is the messenger's own
// cost.
void BM_DelegateInvokeOfThree(benchmark::State& state)
{
    BuildListeners();
    const std::size_t before = GC_get_total_bytes();
    for (auto _ : state)
        s_Chain->Invoke(s_Beat);
    ReportAllocated(state, before);
}
BENCHMARK(BM_DelegateInvokeOfThree)->Iterations(kCalls);

void BM_StdUnorderedMapFunctionCall(benchmark::State& state)
{
    std::int64_t counts[kListeners] = {};
    std::unordered_map<std::string, std::function<void()>> handlers;
    // One stored function bumps all three counts, so this baseline makes a single indirect call
    // per iteration.
    handlers["BenchBeatReached"] = [&counts]
    {
        for (std::int64_t& count : counts)
            ++count;
    };
    handlers["SomethingElse"] = [] {};
    // Built outside the loop so that constructing the key is not timed.
    const std::string name = "BenchBeatReached";
    for (auto _ : state)
    {
        auto found = handlers.find(name);
        if (found != handlers.end())
            found->second();
    }
    benchmark::DoNotOptimize(counts);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdUnorderedMapFunctionCall)->Iterations(kCalls);

// No listener is ever added under s_MissingName, so this times a broadcast that finds nobody to
// call.
void BM_MessengerBroadcastWithoutEntry(benchmark::State& state)
{
    BuildListeners();
    const std::size_t before = GC_get_total_bytes();
    for (auto _ : state)
        EventMessenger<>::Broadcast(s_MissingName, BroadcastMode::ListenerOptional);
    ReportAllocated(state, before);
}
BENCHMARK(BM_MessengerBroadcastWithoutEntry)->Iterations(kCalls);
} // namespace
