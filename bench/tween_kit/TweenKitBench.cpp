// The tween kit's step. 1,000 float tweens of holder fields with ease 9
// (in-out cubic), stepped 600 times, beside a plain loop that computes the
// same ease and writes the same managed fields; 200 localPosition tweens
// through the Transform accessor, stepped 600 times, beside direct
// Transform.set_localPosition calls with the same values. Each reports the
// collector's bytes allocated per step ("gc_bytes_per_step": 0 when a step
// allocates nothing).
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/TweenKit/TweenKit.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Scripts/Game/Foundation/TweenTargets.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"

#include <benchmark/benchmark.h>
#include <gc/gc.h>

#include <cstdint>

namespace Bench
{
struct FloatHolder : System::Object
{
    float value;
};
} // namespace Bench

namespace
{
constexpr int kFloatTweens = 1000;
constexpr int kTransformTweens = 200;
constexpr int kSteps = 600;
constexpr float kStep = 1.0f / 60.0f;
// Long enough that 600 steps stay inside one loop; endless loops keep the
// tweens alive across iterations.
constexpr float kDuration = kSteps * kStep;

ORVIX_SCRIPT_CLASS(Bench::FloatHolder, "Bench.dll", "Bench")
{
    ORVIX_FIELDS(value);
}

// Managed references for the whole run, in static storage (scanned).
ScriptArray<Bench::FloatHolder*>* s_Holders = nullptr;
ScriptArray<OrvixEngine::Transform*>* s_Transforms = nullptr;

void ResetKit()
{
    if (TweenKit::Tweens::s_Running != nullptr)
    {
        for (TweenKit::Tween* tween : *TweenKit::Tweens::s_Running)
            tween->Kill();
    }
    TweenKit::Tweens::Update(0.0f);
}

TweenKit::TweenParams* Params()
{
    return ScriptNew<TweenKit::TweenParams>()
        ->Ease(TweenKit::EaseType::EaseInOutCubic)
        ->Loops(-1, TweenKit::LoopType::Restart);
}

// The in-out cubic ease of the baseline loops, from 0 by c over d.
inline float InOutCubic(float t, float c, float d)
{
    float x = t / (d * 0.5f);
    if (x < 1.0f)
        return c * 0.5f * x * x * x;
    x -= 2.0f;
    return c * 0.5f * (x * x * x + 2.0f);
}

void ReportAllocation(benchmark::State& state, std::size_t before)
{
    state.counters["gc_bytes_per_step"] =
        benchmark::Counter(static_cast<double>(GC_get_total_bytes() - before) /
                           static_cast<double>(state.iterations() * kSteps));
}

// The measured part of both kit cases: 600 updates of the tweens made,
// then the kit emptied for the next case.
void StepKit(benchmark::State& state)
{
    TweenKit::Tweens::Update(0.0f);
    const std::size_t before = GC_get_total_bytes();
    for (auto _ : state)
    {
        for (int step = 0; step < kSteps; ++step)
            TweenKit::Tweens::Update(kStep);
    }
    ReportAllocation(state, before);
    ResetKit();
}

void BM_TweenKitFloatFields(benchmark::State& state)
{
    ResetKit();
    for (std::int32_t i = 0; i < kFloatTweens; ++i)
    {
        s_Holders->At(i)->value = 0.0f;
        TweenKit::Tweens::To(s_Holders->At(i), kDuration,
                             Params()->Prop(ScriptStringNew("value"), 1.0f + i * 0.001f));
    }
    StepKit(state);
    benchmark::DoNotOptimize(s_Holders->At(0)->value);
}
BENCHMARK(BM_TweenKitFloatFields)->Unit(benchmark::kMillisecond);

void BM_PlainLoopFloatFields(benchmark::State& state)
{
    const std::size_t before = GC_get_total_bytes();
    for (auto _ : state)
    {
        float elapsed = 0.0f;
        for (int step = 0; step < kSteps; ++step)
        {
            elapsed += kStep;
            for (std::int32_t i = 0; i < kFloatTweens; ++i)
                s_Holders->AtUnchecked(i)->value =
                    InOutCubic(elapsed, 1.0f + i * 0.001f, kDuration);
            benchmark::ClobberMemory();
        }
    }
    ReportAllocation(state, before);
}
BENCHMARK(BM_PlainLoopFloatFields)->Unit(benchmark::kMillisecond);

void BM_TweenKitTransformLocalPosition(benchmark::State& state)
{
    ResetKit();
    for (std::int32_t i = 0; i < kTransformTweens; ++i)
    {
        s_Transforms->At(i)->set_localPosition(OrvixEngine::Vector3{0.0f, 0.0f, 0.0f});
        TweenKit::Tweens::To(s_Transforms->At(i), kDuration,
                             Params()->Prop(ScriptStringNew("localPosition"),
                                            OrvixEngine::Vector3{1.0f, 2.0f, 3.0f + i}));
    }
    StepKit(state);
}
BENCHMARK(BM_TweenKitTransformLocalPosition)->Unit(benchmark::kMillisecond);

void BM_DirectSetLocalPosition(benchmark::State& state)
{
    const std::size_t before = GC_get_total_bytes();
    for (auto _ : state)
    {
        float elapsed = 0.0f;
        for (int step = 0; step < kSteps; ++step)
        {
            elapsed += kStep;
            for (std::int32_t i = 0; i < kTransformTweens; ++i)
            {
                s_Transforms->AtUnchecked(i)->set_localPosition(OrvixEngine::Vector3{
                    InOutCubic(elapsed, 1.0f, kDuration), InOutCubic(elapsed, 2.0f, kDuration),
                    InOutCubic(elapsed, 3.0f + i, kDuration)});
            }
        }
    }
    ReportAllocation(state, before);
}
BENCHMARK(BM_DirectSetLocalPosition)->Unit(benchmark::kMillisecond);

bool StartTweenKitBench()
{
    if (!StartScriptingManagerForBench("Bench.dll"))
        return false;
    RegisterScriptBindings();
    Kelvandor::TweenTargets::Register();
    // No driver: the benchmarks step the kit themselves.
    TweenKit::Tweens::SetDriverFactory(nullptr);
    s_Holders = ScriptArrayNew<Bench::FloatHolder*>(kFloatTweens);
    for (std::int32_t i = 0; i < kFloatTweens; ++i)
        s_Holders->At(i) = ScriptNew<Bench::FloatHolder>();
    s_Transforms = ScriptArrayNew<OrvixEngine::Transform*>(kTransformTweens);
    for (std::int32_t i = 0; i < kTransformTweens; ++i)
    {
        Orvix::GameObject* node = CreateGameObjectWithComponents("Node", {"Transform"});
        if (node == nullptr)
            return false;
        auto* wrapper = reinterpret_cast<OrvixEngine::GameObject*>(GetOrCreateManagedWrapper(node));
        if (wrapper == nullptr)
            return false;
        s_Transforms->At(i) = wrapper->get_transform();
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartTweenKitBench())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    return 0;
}
