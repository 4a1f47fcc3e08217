// BundleManager::UpdateLoads over 250 operations that wait for their bundles
// (one frame of a boot still downloading), and over 200 operations whose
// requests have started (each moves to the kept list, checked against it
// for a duplicate; the list is refilled outside the timing), beside a loop
// over 250 vector entries calling a no-op through a pointer. GetAsset
// among 500 kept operations for the first, the middle and a missing name,
// beside std::unordered_map look-ups of the same names. No downloads are in
// flight: a request needs the engine's transport, which this program does
// not start; the kept operations' requests have not started, so a found
// operation answers none without asking the engine for its asset.
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/Boot/BundleLoadOperation.h"
#include "Scripts/Game/Boot/BundleManager.h"
#include "Scripts/OrvixEngine/AssetBundle.h"
#include "Scripts/OrvixEngine/GameObject.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
using Kelvandor::AssetLoadOperation;
using Kelvandor::BundleManager;
using System::String;

constexpr int kWaiting = 250;
constexpr int kStarted = 200;
constexpr int kKept = 500;

void Reset()
{
    BundleManager::pendingOperations->Clear();
    BundleManager::finishedOperations->Clear();
    BundleManager::loadedBundles->Clear();
    BundleManager::downloadErrors->Clear();
}

BundleManager::OperationList* s_Started = nullptr;
OrvixEngine::AssetBundleRequest* s_Request = nullptr;

String* Name(const char* prefix, int i)
{
    return String::Concat(prefix, i);
}

void BM_UpdateWith250WaitingOperations(benchmark::State& state)
{
    Reset();
    for (int i = 0; i < kWaiting; ++i)
        BundleManager::pendingOperations->Add(
            ScriptNew<AssetLoadOperation>(Name("bundle", i % 25), Name("asset", i), nullptr));
    for (auto _ : state)
        BundleManager::UpdateLoads();
    state.SetItemsProcessed(state.iterations() * kWaiting);
    Reset();
}
BENCHMARK(BM_UpdateWith250WaitingOperations);

void BM_UpdateFinishing200StartedOperations(benchmark::State& state)
{
    Reset();
    // A managed list in static storage, which the collector scans.
    s_Started = ScriptNew<BundleManager::OperationList>();
    // One started request for all, made once and kept: it holds no engine
    // operation, and its finaliser would ask the engine to release one.
    if (s_Request == nullptr)
        s_Request = ScriptNew<OrvixEngine::AssetBundleRequest>();
    for (int i = 0; i < kStarted; ++i)
    {
        auto* operation =
            ScriptNew<AssetLoadOperation>(Name("bundle", i % 25), Name("asset", i), nullptr);
        operation->request = s_Request;
        s_Started->Add(operation);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        BundleManager::finishedOperations->Clear();
        BundleManager::pendingOperations->AddRange(s_Started);
        state.ResumeTiming();
        BundleManager::UpdateLoads();
    }
    state.SetItemsProcessed(state.iterations() * kStarted);
    s_Started = nullptr;
    Reset();
}
BENCHMARK(BM_UpdateFinishing200StartedOperations);

void NoOp(int) {}

void BM_BaselineVectorOf250CallingANoOp(benchmark::State& state)
{
    std::vector<int> entries(kWaiting);
    for (int i = 0; i < kWaiting; ++i)
        entries[static_cast<std::size_t>(i)] = i;
    void (*volatile call)(int) = &NoOp;
    for (auto _ : state)
    {
        for (int entry : entries)
            call(entry);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWaiting);
}
BENCHMARK(BM_BaselineVectorOf250CallingANoOp);

void FillKept()
{
    Reset();
    for (int i = 0; i < kKept; ++i)
        BundleManager::finishedOperations->Add(
            ScriptNew<AssetLoadOperation>(Name("bundle", i / 10), Name("asset", i), nullptr));
}

// Static storage, which the collector scans.
String* s_Bundle = nullptr;
String* s_Asset = nullptr;

void GetAssetOf(benchmark::State& state, int index)
{
    FillKept();
    s_Bundle = Name("bundle", index / 10);
    s_Asset = index < kKept ? Name("asset", index) : Name("absent", index);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            BundleManager::GetAsset<OrvixEngine::GameObject>(s_Bundle, s_Asset));
    Reset();
}

void BM_GetAssetFirstOf500(benchmark::State& state)
{
    GetAssetOf(state, 0);
}
BENCHMARK(BM_GetAssetFirstOf500);

void BM_GetAssetMiddleOf500(benchmark::State& state)
{
    GetAssetOf(state, kKept / 2);
}
BENCHMARK(BM_GetAssetMiddleOf500);

void BM_GetAssetMissingOf500(benchmark::State& state)
{
    GetAssetOf(state, kKept + 1);
}
BENCHMARK(BM_GetAssetMissingOf500);

void MapLookUp(benchmark::State& state, int index)
{
    std::unordered_map<std::string, int> kept;
    for (int i = 0; i < kKept; ++i)
        kept.emplace("bundle" + std::to_string(i / 10) + "\n" + "asset" + std::to_string(i), i);
    const std::string key = "bundle" + std::to_string(index / 10) + "\n" +
                            (index < kKept ? "asset" : "absent") + std::to_string(index);
    for (auto _ : state)
        benchmark::DoNotOptimize(kept.find(key));
}

void BM_BaselineMapFirstOf500(benchmark::State& state)
{
    MapLookUp(state, 0);
}
BENCHMARK(BM_BaselineMapFirstOf500);

void BM_BaselineMapMiddleOf500(benchmark::State& state)
{
    MapLookUp(state, kKept / 2);
}
BENCHMARK(BM_BaselineMapMiddleOf500);

void BM_BaselineMapMissingOf500(benchmark::State& state)
{
    MapLookUp(state, kKept + 1);
}
BENCHMARK(BM_BaselineMapMissingOf500);
} // namespace
