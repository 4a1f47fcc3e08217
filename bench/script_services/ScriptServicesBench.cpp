// Script code reaching the engine's services through their bindings, each
// beside the same work written inline in C++ in the same run: one million
// Random.value and Random.Range draws against the xorshift step on a local
// state, and one million Input.GetKey calls against a bit test on the input
// manager's key set. Every result is summed, so no call is dropped.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Random.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>

namespace
{
constexpr int kCallCount = 1000000;
// Keys a game polls: arrows, space, a letter, a mouse button.
constexpr std::int32_t kPolledKeys[] = {273, 274, 275, 276, 32, 97, 323, 13};
constexpr int kPolledKeyCount = sizeof(kPolledKeys) / sizeof(kPolledKeys[0]);

void SetItems(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCallCount);
}

// The bindings registered and an input manager with two keys held.
InputManager* PreparedServices()
{
    static InputManager* const s_Input = []
    {
        RegisterScriptBindings();
        RegisterEngineClasses();
        InitializeAllClasses();
        // The input manager's default axes need the key-name map built here.
        PostInitializeAllClasses();
        BuildGlobalManagerTable();
        auto* input = static_cast<InputManager*>(Object::CreateByClassID(
            InputManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        input->SetKeyState(275, true);
        input->SetKeyState(32, true);
        SetGlobalManager(kManagerInputManager, input);
        SeedRandomState(GetGlobalRandomState(), 73);
        return input;
    }();
    return s_Input;
}

void BM_ScriptRandomValue(benchmark::State& state)
{
    PreparedServices();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kCallCount; ++i)
            sum += OrvixEngine::Random::get_value();
        benchmark::DoNotOptimize(sum);
    }
    SetItems(state);
}
BENCHMARK(BM_ScriptRandomValue)->Unit(benchmark::kMillisecond);

void BM_InlineXorshiftValue(benchmark::State& state)
{
    RandomState local{};
    SeedRandomState(local, 73);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kCallCount; ++i)
        {
            std::uint32_t* w = local.words;
            const std::uint32_t t = w[0] ^ (w[0] << 11);
            w[0] = w[1];
            w[1] = w[2];
            w[2] = w[3];
            w[3] = w[3] ^ (w[3] >> 19) ^ t ^ (t >> 8);
            sum += static_cast<float>(w[3] & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u);
        }
        benchmark::DoNotOptimize(sum);
    }
    SetItems(state);
}
BENCHMARK(BM_InlineXorshiftValue)->Unit(benchmark::kMillisecond);

void BM_ScriptRandomRange(benchmark::State& state)
{
    PreparedServices();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kCallCount; ++i)
            sum += OrvixEngine::Random::Range(-1.0f, 1.0f);
        benchmark::DoNotOptimize(sum);
    }
    SetItems(state);
}
BENCHMARK(BM_ScriptRandomRange)->Unit(benchmark::kMillisecond);

void BM_InlineXorshiftRange(benchmark::State& state)
{
    RandomState local{};
    SeedRandomState(local, 73);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kCallCount; ++i)
        {
            std::uint32_t* w = local.words;
            const std::uint32_t t = w[0] ^ (w[0] << 11);
            w[0] = w[1];
            w[1] = w[2];
            w[2] = w[3];
            w[3] = w[3] ^ (w[3] >> 19) ^ t ^ (t >> 8);
            const float u =
                static_cast<float>(w[3] & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u);
            sum += u * -1.0f + (1.0f - u) * 1.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
    SetItems(state);
}
BENCHMARK(BM_InlineXorshiftRange)->Unit(benchmark::kMillisecond);

void BM_ScriptInputGetKey(benchmark::State& state)
{
    PreparedServices();
    for (auto _ : state)
    {
        int held = 0;
        for (int i = 0; i < kCallCount; ++i)
            held += OrvixEngine::Input::GetKey(kPolledKeys[i % kPolledKeyCount]) ? 1 : 0;
        benchmark::DoNotOptimize(held);
    }
    SetItems(state);
}
BENCHMARK(BM_ScriptInputGetKey)->Unit(benchmark::kMillisecond);

void BM_DirectKeyBitTest(benchmark::State& state)
{
    const InputManager* input = PreparedServices();
    for (auto _ : state)
    {
        int held = 0;
        for (int i = 0; i < kCallCount; ++i)
            held += input->GetKey(kPolledKeys[i % kPolledKeyCount]) ? 1 : 0;
        benchmark::DoNotOptimize(held);
    }
    SetItems(state);
}
BENCHMARK(BM_DirectKeyBitTest)->Unit(benchmark::kMillisecond);
} // namespace
