// The theme swappers' frame: 50 ThemeSwapper updates (each writes the
// racer's x and z into its material's racer-position vector) for 600 frames,
// beside the same Material.SetVector calls on the same 50 materials made
// directly: the ratio is the swapper's own share of the write.
#include "Scripts/Game/Race/ThemeSwapper.h"

#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/ThemeManager.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Vector4.h"
#include "bench/race_look/RaceLookBench.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Scripts/Game/Race/TestShaders.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
using Kelvandor::ThemeManager;
using Kelvandor::ThemeSwapper;

constexpr int kSwappers = 50;
constexpr int kFrames = 600;

// Managed references for the whole run, in static storage (scanned).
ScriptArray<ThemeSwapper*>* s_Swappers = nullptr;
ScriptArray<OrvixEngine::Material*>* s_Materials = nullptr;

void MakeSwappers()
{
    if (s_Swappers != nullptr)
        return;
    RaceLookBench::StartEngine();
    OrvixEngine::Shader* shader = KelvandorTests::MakeTestShader(
        "Bench/Theme", "_MainTex (\"Main\", 2D) = \"white\" {} "
                       "_RacerPosition (\"Racer\", Vector) = (0,0,0,0)");
    s_Swappers = ScriptArrayNew<ThemeSwapper*>(kSwappers);
    s_Materials = ScriptArrayNew<OrvixEngine::Material*>(kSwappers);
    for (std::int32_t i = 0; i < kSwappers; ++i)
    {
        auto* object = WrapperOf<OrvixEngine::GameObject>(CreateTestGameObject("Themed", true));
        auto* renderer = object->AddComponent<OrvixEngine::MeshRenderer>();
        auto* material = ScriptNew<OrvixEngine::Material>(shader);
        renderer->set_sharedMaterial(material);
        // Without a theme manager the enable finds no material: it is set
        // here as Apply would set it. No frames run, so only the calls below
        // update the swappers.
        auto* swapper = object->AddComponent<ThemeSwapper>();
        swapper->material = material;
        s_Swappers->At(i) = swapper;
        s_Materials->At(i) = material;
    }
}

// The racer moving along the track, frame by frame.
OrvixEngine::Vector3 RacerAt(int frame)
{
    return OrvixEngine::Vector3{static_cast<float>(frame % 3) * 2.5f - 2.5f, 0.0f,
                                static_cast<float>(frame) * 0.5f};
}

void BM_ThemeSwapperUpdates(benchmark::State& state)
{
    MakeSwappers();
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            Kelvandor::RaceContext::racerPosition = RacerAt(frame);
            for (std::int32_t i = 0; i < kSwappers; ++i)
                s_Swappers->AtUnchecked(i)->Update();
        }
    }
    if (!s_Swappers->At(0)->registered)
        state.SkipWithError("the swappers are not registered: their updates write nothing");
    state.SetItemsProcessed(state.iterations() * kFrames * kSwappers);
}
BENCHMARK(BM_ThemeSwapperUpdates)->Unit(benchmark::kMillisecond);

void BM_DirectRacerPositionWrites(benchmark::State& state)
{
    MakeSwappers();
    System::String* property = ThemeManager::RacerPositionProperty();
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            Kelvandor::RaceContext::racerPosition = RacerAt(frame);
            const OrvixEngine::Vector3 racer = Kelvandor::RaceContext::racerPosition;
            for (std::int32_t i = 0; i < kSwappers; ++i)
                s_Materials->AtUnchecked(i)->SetVector(
                    property, OrvixEngine::Vector4{racer.x, 0.0f, racer.z, 0.0f});
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kSwappers);
}
BENCHMARK(BM_DirectRacerPositionWrites)->Unit(benchmark::kMillisecond);
} // namespace
