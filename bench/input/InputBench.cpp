// One frame of input work for the 18 default axes, each beside a plain loop
// doing the same arithmetic over a flat array in the same run: the per-frame
// axis update (ProcessInput) and the queries a game makes every frame
// (GetAxis, GetButton, GetButtonDown by name and GetKey by code).
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Services/Input/InputManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Builds a real InputManager with a fixed set of held inputs, then either times its own calls or
// copies its key states and axis settings into flat arrays and times loops over those. The plain
// benchmarks destroy the manager before their timed loop, since the copy holds no pointers into
// it, while the engine benchmarks destroy it after the loop. Engine class set-up happens inside
// the first creation, so the benchmarks may run alone or in any order.
constexpr float kDt = 1.0f / 60.0f;
const char* const kAxisNames[] = {
    "Horizontal", "Vertical", "Fire1",  "Fire2",   "Fire3",
    "Jump",       "Submit",   "Cancel", "Mouse X", "Mouse ScrollWheel"};

// The engine's classes as start-up registers them; the InputManager's
// post-init builds the key-name map its default axes need.
InputManager* CreateInputManager()
{
    // A function-local static runs the four start-up calls once, in this order, on the first call.
    // The library may enter a benchmark function several times while it picks an iteration count,
    // so later calls must skip them.
    static const bool initialized = []
    {
        RunStartupCallbacks();
        RegisterEngineClasses();
        InitializeAllClasses();
        PostInitializeAllClasses();
        return true;
    }();
    (void)initialized;
    // The caller owns the result and ends it with DestroyObjectNow.
    InputManager* input = static_cast<InputManager*>(Object::CreateByClassID(
        InputManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    // A typical frame: one direction and one button held, a stick deflected.
    input->SetKeyState(KeyNameToKeyCode("right"), true);
    input->SetKeyState(KeyNameToKeyCode("space"), true);
    input->SetJoystickAxis(1, 0, 0.6f);
    input->SetJoystickAxis(1, 1, -0.3f);
    input->SetMouseDelta(Vector2f(2.0f, -1.0f));
    return input;
}

// The plain counterpart of an axis: the fields the update reads, flat.
struct PlainAxis
{
    // Room for 19 characters and the terminator; the longest name queried, "Mouse ScrollWheel",
    // has 17.
    char name[20];
    // Order: positive, negative, alternative positive, alternative negative. The update relies on
    // it, testing 0 and 2 against 1 and 3.
    int keys[4];
    float value, sensitivity, gravity;
};

struct PlainInput
{
    // One bit per key code, 32 to a word, so codes must stay within 0 to 575. Code 275 lands in
    // word 8 (275 >> 5), bit 19 (275 & 31).
    std::uint32_t held[18] = {};
    PlainAxis axes[18] = {};
    bool Test(int code) const { return (held[code >> 5] & (1u << (code & 31))) != 0; }
};

// Takes a copy of the settings and held keys but not of the axis values, which start at zero.
PlainInput MakePlainInput(const InputManager& input)
{
    PlainInput plain;
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        if (input.GetKey(code))
            plain.held[code >> 5] |= 1u << (code & 31);
    }
    // Reads exactly 18 entries, so the manager must hold at least that many axes.
    for (int i = 0; i < 18; ++i)
    {
        const InputAxis& axis = input.GetAxes()[i];
        PlainAxis& flat = plain.axes[i];
        // Copies at most 19 characters; the zeroed array supplies the terminator.
        std::strncpy(flat.name, axis.GetName().c_str(), sizeof(flat.name) - 1);
        flat.keys[0] = axis.m_PositiveKey;
        flat.keys[1] = axis.m_NegativeKey;
        flat.keys[2] = axis.m_AltPositiveKey;
        flat.keys[3] = axis.m_AltNegativeKey;
        flat.sensitivity = axis.m_Sensitivity;
        flat.gravity = axis.m_Gravity;
    }
    return plain;
}

void BM_PlainAxisLoopBaseline(benchmark::State& state)
{
    InputManager* input = CreateInputManager();
    PlainInput plain = MakePlainInput(*input);
    DestroyObjectNow(input);
    for (auto _ : state)
    {
        for (PlainAxis& axis : plain.axes)
        {
            const bool positive = plain.Test(axis.keys[0]) || plain.Test(axis.keys[2]);
            const bool negative = plain.Test(axis.keys[1]) || plain.Test(axis.keys[3]);
            // Opposite keys held together cancel out and fall through to the gravity branch, as
            // when neither is held. At sensitivity 3 a step is 3 / 60 = 0.05, and the clamp stops
            // the value at 1 or -1. Gravity moves the value toward zero by at most its own size:
            // with gravity 3, a value of 0.02 loses 0.02, not 0.05, and so does not swing past
            // zero.
            if (positive != negative)
                axis.value = std::fmax(-1.0f, std::fmin(1.0f, axis.value + (positive ? kDt : -kDt) *
                                                                               axis.sensitivity));
            else
                axis.value -=
                    std::copysign(std::fmin(std::fabs(axis.value), axis.gravity * kDt), axis.value);
        }
        benchmark::DoNotOptimize(plain.axes);
    }
}
BENCHMARK(BM_PlainAxisLoopBaseline);

void BM_ProcessInputDefaultAxes(benchmark::State& state)
{
    InputManager* input = CreateInputManager();
    for (auto _ : state)
    {
        input->ProcessInput(kDt);
        benchmark::DoNotOptimize(input->GetAxes().data());
    }
    DestroyObjectNow(input);
}
BENCHMARK(BM_ProcessInputDefaultAxes);

void BM_PlainNameQueryBaseline(benchmark::State& state)
{
    InputManager* input = CreateInputManager();
    const PlainInput plain = MakePlainInput(*input);
    DestroyObjectNow(input);
    for (auto _ : state)
    {
        float sum = 0.0f;
        int pressed = 0;
        for (const char* name : kAxisNames)
        {
            // The scan goes on after a match, because several axes can carry one name and each
            // adds its value and keys.
            for (const PlainAxis& axis : plain.axes)
            {
                if (std::strcmp(axis.name, name) != 0)
                    continue;
                sum += axis.value;
                for (int key : axis.keys)
                    pressed += plain.Test(key) ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(pressed);
    }
}
BENCHMARK(BM_PlainNameQueryBaseline);

void BM_QueriesByNameAndCode(benchmark::State& state)
{
    InputManager* input = CreateInputManager();
    // One update before timing lets the axes take in the held inputs; the loop then only reads, so
    // each iteration sees the same state.
    input->ProcessInput(kDt);
    for (auto _ : state)
    {
        float sum = 0.0f;
        int pressed = 0;
        for (const char* name : kAxisNames)
        {
            sum += input->GetAxis(name);
            pressed += input->GetButton(name) ? 1 : 0;
            pressed += input->GetButtonDown(name) ? 1 : 0;
        }
        // Adds one lookup by code per axis to the 30 lookups by name above.
        for (const InputAxis& axis : input->GetAxes())
            pressed += input->GetKey(axis.m_PositiveKey) ? 1 : 0;
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(pressed);
    }
    DestroyObjectNow(input);
}
BENCHMARK(BM_QueriesByNameAndCode);
} // namespace

BENCHMARK_MAIN();
