// Camera conversions from script code beside the camera's native ones: each
// iteration converts 100,000 world points to the screen, and casts 100,000
// rays through screen points, on one camera of a 1280 x 720 screen.
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"
#include "tests/Support/SizedScreen.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kPoints = 100000;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;

// The native camera and its script-side wrapper are two views of one camera. StartScriptCameras
// fills both before any benchmark runs, and the benchmarks use them without a null check.
Camera* s_Camera = nullptr;
OrvixEngine::Camera* s_ScriptCamera = nullptr;
// Filled once and then only read, so the script and native versions of a conversion get the same
// input in the same order.
std::vector<Vector3f> s_WorldPoints;
std::vector<Vector3f> s_ScreenPoints;

// Used only by the script benchmarks, inside their timed loops, so their figures include this copy
// of three floats per point.
OrvixEngine::Vector3 ToScript(const Vector3f& v)
{
    return OrvixEngine::Vector3{v.x, v.y, v.z};
}

void BM_ScriptWorldToScreenPoint(benchmark::State& state)
{
    for (auto _ : state)
    {
        // DoNotOptimize makes each result count as used; otherwise the compiler could drop a
        // conversion whose value nobody reads.
        for (const Vector3f& point : s_WorldPoints)
            benchmark::DoNotOptimize(s_ScriptCamera->WorldToScreenPoint(ToScript(point)));
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ScriptWorldToScreenPoint)->Unit(benchmark::kMillisecond);

void BM_NativeWorldToScreenPoint(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (const Vector3f& point : s_WorldPoints)
            benchmark::DoNotOptimize(s_Camera->WorldToScreenPoint(point));
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_NativeWorldToScreenPoint)->Unit(benchmark::kMillisecond);

void BM_ScriptScreenPointToRay(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (const Vector3f& point : s_ScreenPoints)
            benchmark::DoNotOptimize(s_ScriptCamera->ScreenPointToRay(ToScript(point)));
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ScriptScreenPointToRay)->Unit(benchmark::kMillisecond);

void BM_NativeScreenPointToRay(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (const Vector3f& point : s_ScreenPoints)
            benchmark::DoNotOptimize(s_Camera->ScreenPointToRay(point));
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_NativeScreenPointToRay)->Unit(benchmark::kMillisecond);

// Puts up everything the benchmarks share and returns false at the first step that fails, in which
// case main exits without running any.
bool StartScriptCameras()
{
    if (!StartScriptingManagerForBench("Bench.dll"))
        return false;
    RegisterScriptBindings();
    // The screen size is in place before the camera is created, and it is the same size that
    // bounds the random screen points below.
    InitScreenManager(std::make_unique<SizedScreen>(kScreenWidth, kScreenHeight));
    CreateCameraRegistry();
    Orvix::GameObject* gameObject =
        CreateGameObjectWithComponents("Camera", {"Transform", "Camera"});
    if (gameObject == nullptr)
        return false;
    s_Camera = gameObject->QueryComponent<Camera>();
    if (s_Camera == nullptr)
        return false;
    // With the camera at z = -10 and the points at z from 5 to 200, each point lies 15 to 210
    // units further along z, well away from the camera's own plane where the projection would
    // divide by zero.
    gameObject->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, -10.0f));
    s_ScriptCamera = reinterpret_cast<OrvixEngine::Camera*>(GetOrCreateManagedWrapper(s_Camera));

    // A fixed seed, so repeated runs of the same build convert the same points and their times can
    // be compared.
    std::mt19937 random(80);
    std::uniform_real_distribution<float> xy(-20.0f, 20.0f);
    std::uniform_real_distribution<float> z(5.0f, 200.0f);
    std::uniform_real_distribution<float> px(0.0f, static_cast<float>(kScreenWidth));
    std::uniform_real_distribution<float> py(0.0f, static_cast<float>(kScreenHeight));
    for (int i = 0; i < kPoints; ++i)
    {
        s_WorldPoints.emplace_back(xy(random), xy(random), z(random));
        // The upper bounds are exclusive, so x stays below 1,280 and y below 720.
        s_ScreenPoints.emplace_back(px(random), py(random), 0.0f);
    }
    // The wrapper is checked only here, after the points are made; a null one still stops main
    // before a benchmark could call through it.
    return s_ScriptCamera != nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    // Set-up runs ahead of the benchmark library, so its cost falls in no measurement.
    if (!StartScriptCameras())
        return 1;
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the flags it knows, so anything left over is a mistyped
    // option and ends the run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Scripting stops last, after the final benchmark has finished with the script objects.
    StopScriptingManagerForBench();
    return 0;
}
