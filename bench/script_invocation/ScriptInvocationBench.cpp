// Calls of script methods from native code: 100,000 calls per iteration of a
// parameterless method through ScriptingInvocationNoArgs and of a one-float
// method through ScriptingInvocation, each beside the same calls through
// ScriptingMethodInvoke (what the invocations are built on) and a direct
// C++ call of the method body, in the same run.
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
// Times three ways into the same method body: an invocation object, a bare ScriptingMethodInvoke
// and a plain C++ call, once for a body without arguments and once for a body taking a float. Each
// benchmark makes its own Ticker, and the two script routes look up their method handle before the
// timed loop, so lookup is not in the figures. All report single calls as items, which makes the
// rates directly comparable.
constexpr int kCallCount = 100000;

// A script component's per-frame work: count the ticks, sum the deltas. The
// bodies are not inlined, so the direct call is a real call too.
struct Ticker : System::Object
{
    std::int32_t m_Ticks;
    // The total is kept alive at the end but not compared with anything, so rounding as it grows
    // does not matter here.
    float m_Sum;

    __attribute__((noinline)) void Tick() { ++m_Ticks; }
    __attribute__((noinline)) void Advance(float delta) { m_Sum += delta; }
};

ORVIX_SCRIPT_CLASS(Ticker, "Bench.dll", "Bench")
{
    ORVIX_FIELDS(m_Ticks, m_Sum);
    // The benchmarks look both methods up by these names, so a rename must also reach the strings
    // passed to TickerMethod.
    ORVIX_METHODS(Tick, Advance);
}

// Passes the same -1 for Tick, which takes nothing, and Advance, which takes one float, so one
// helper serves both.
ScriptingMethodHandle TickerMethod(const char* name)
{
    return ScriptingClassFindMethod(ScriptClassOf<Ticker>(), name, -1);
}

void BM_InvocationNoArgs(benchmark::State& state)
{
    auto* ticker = ScriptNew<Ticker>();
    const ScriptingMethodHandle tick = TickerMethod("Tick");
    for (auto _ : state)
    {
        for (int i = 0; i < kCallCount; ++i)
        {
            // Built afresh for each call, so construction and setting the target are part of the
            // measured cost.
            ScriptingInvocationNoArgs invocation(tick);
            invocation.m_Target = ticker;
            benchmark::DoNotOptimize(invocation.Invoke());
        }
    }
    benchmark::DoNotOptimize(ticker->m_Ticks);
    state.SetItemsProcessed(state.iterations() * kCallCount);
}
BENCHMARK(BM_InvocationNoArgs);

void BM_MethodInvokeNoArgs(benchmark::State& state)
{
    auto* ticker = ScriptNew<Ticker>();
    const ScriptingMethodHandle tick = TickerMethod("Tick");
    for (auto _ : state)
    {
        for (int i = 0; i < kCallCount; ++i)
        {
            ScriptingExceptionPtr exception = nullptr;
            // Tick takes no parameters, so a null argument array is passed.
            benchmark::DoNotOptimize(ScriptingMethodInvoke(tick, ticker, nullptr, &exception));
        }
    }
    benchmark::DoNotOptimize(ticker->m_Ticks);
    state.SetItemsProcessed(state.iterations() * kCallCount);
}
BENCHMARK(BM_MethodInvokeNoArgs);

void BM_DirectCallNoArgs(benchmark::State& state)
{
    auto* ticker = ScriptNew<Ticker>();
    for (auto _ : state)
    {
        for (int i = 0; i < kCallCount; ++i)
        {
            // Makes the compiler treat the pointer as used and the object as possibly changed, so
            // it cannot merge the repeated calls into one.
            benchmark::DoNotOptimize(ticker);
            ticker->Tick();
        }
    }
    benchmark::DoNotOptimize(ticker->m_Ticks);
    state.SetItemsProcessed(state.iterations() * kCallCount);
}
BENCHMARK(BM_DirectCallNoArgs);

void BM_InvocationOneFloat(benchmark::State& state)
{
    auto* ticker = ScriptNew<Ticker>();
    const ScriptingMethodHandle advance = TickerMethod("Advance");
    for (auto _ : state)
    {
        for (int i = 0; i < kCallCount; ++i)
        {
            ScriptingInvocation invocation(advance);
            invocation.m_Target = ticker;
            // Adding the argument is inside the loop on purpose: it is part of what a one-argument
            // call costs.
            invocation.Arguments().AddFloat(0.016f);
            benchmark::DoNotOptimize(invocation.Invoke());
        }
    }
    benchmark::DoNotOptimize(ticker->m_Sum);
    state.SetItemsProcessed(state.iterations() * kCallCount);
}
BENCHMARK(BM_InvocationOneFloat);

void BM_MethodInvokeOneFloat(benchmark::State& state)
{
    auto* ticker = ScriptNew<Ticker>();
    const ScriptingMethodHandle advance = TickerMethod("Advance");
    for (auto _ : state)
    {
        for (int i = 0; i < kCallCount; ++i)
        {
            float delta = 0.016f;
            // The array carries the address of the float, not its value, so delta must stay alive
            // until the invoke returns.
            void* arguments[] = {&delta};
            ScriptingExceptionPtr exception = nullptr;
            benchmark::DoNotOptimize(ScriptingMethodInvoke(advance, ticker, arguments, &exception));
        }
    }
    benchmark::DoNotOptimize(ticker->m_Sum);
    state.SetItemsProcessed(state.iterations() * kCallCount);
}
BENCHMARK(BM_MethodInvokeOneFloat);

void BM_DirectCallOneFloat(benchmark::State& state)
{
    auto* ticker = ScriptNew<Ticker>();
    for (auto _ : state)
    {
        for (int i = 0; i < kCallCount; ++i)
        {
            // Needed as in the call without arguments, since noinline alone does not stop the
            // compiler from reasoning about the body.
            benchmark::DoNotOptimize(ticker);
            ticker->Advance(0.016f);
        }
    }
    benchmark::DoNotOptimize(ticker->m_Sum);
    state.SetItemsProcessed(state.iterations() * kCallCount);
}
BENCHMARK(BM_DirectCallOneFloat);
} // namespace
