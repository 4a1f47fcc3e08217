// Generation requests for 32 linked procedural materials through the system's
// command queue, its worker and the procedural-texture engine, back through
// the result queue to the main thread's uploads (pumped as fast as frames
// allow), beside a plain mutex-locked queue that hands the same snapshots to a
// thread running the same engine computation and hands the images back.
//
// Counters: materials (requests per iteration).
#include "Platform/ProceduralEngine/ProceduralEngine.h"
#include "Runtime/Textures/Procedural/SubstanceSystem.h"
#include "tests/Runtime/Textures/Procedural/SubstanceTestSupport.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr int kMaterials = 32;

struct Bench
{
    SubstanceTest::World world;
    SubstancePackageData* package = nullptr;
    std::vector<std::unique_ptr<SubstanceTest::FakeMaterial>> materials;

    Bench()
    {
        SubstanceTest::InstallFakeSubstanceServices(world);
        SubstanceSystem::Create(0);
        package = SubstancePackageData::Create();
        package->assembly = SubstanceTest::PackageBytes();
        for (int i = 0; i < kMaterials; ++i)
        {
            auto material = std::make_unique<SubstanceTest::FakeMaterial>();
            ProceduralMaterialData& data = material->data;
            data.m_MaterialInstanceID = 100 + i;
            data.SetPackageData(package);
            SubstanceInput colour;
            colour.internalType = 3;
            colour.internalIdentifier = 7;
            data.m_Inputs.push_back(colour);
            SubstanceOutputInfo output;
            output.textureInstanceID = 1000 + i;
            output.substanceTextureUID = std::uint64_t(20) << 32;
            data.m_OutputInfos.push_back(output);
            world.liveTextures.push_back(output.textureInstanceID);
            world.materials[data.m_MaterialInstanceID] = material.get();
            materials.push_back(std::move(material));
        }
        Request();
        Drain();
    }
    ~Bench()
    {
        SubstanceSystem::Destroy();
        materials.clear();
        package->Release();
        SubstanceTest::UninstallFakeSubstanceServices();
    }
    void Request()
    {
        for (auto& material : materials)
            material->RequestRegeneration(*GetSubstanceSystem());
    }
    // Frames back to back until the system is idle.
    void Drain()
    {
        SubstanceSystem& system = *GetSubstanceSystem();
        while (system.IsBusy())
        {
            system.PumpMainThread(0);
            std::this_thread::yield();
        }
        std::lock_guard<std::mutex> lock(world.mutex);
        world.uploads.clear();
    }
};

void BM_SubstanceSystemQueues(benchmark::State& state)
{
    Bench bench;
    for (auto _ : state)
    {
        bench.Request();
        bench.Drain();
    }
    state.counters["materials"] = kMaterials;
}
BENCHMARK(BM_SubstanceSystemQueues)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The baseline's engine: its own context and one handle per material over
// the same package, whose output callback collects on the computing thread.
thread_local std::vector<GeneratedTextureData>* t_PlainImages = nullptr;

void CollectPlainImage(SubstanceHandle*, std::uint32_t, std::size_t, const SubstanceTexture& texture)
{
    t_PlainImages->push_back({texture.buffer, texture.width, texture.height, texture.pixelFormat,
                              texture.channelsOrder, texture.mipmapCount});
}

// The same snapshots and engine work through two locked queues and a thread.
void BM_PlainLockedQueue(benchmark::State& state)
{
    SubstanceContextCallbacks callbacks;
    callbacks.allocate = &SubstanceSystem::OnMalloc;
    callbacks.outputCompleted = &CollectPlainImage;
    SubstanceContext* context = nullptr;
    substanceContextInit(&context, callbacks);
    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    substanceLinkerContextInit(&linkerContext, kProceduralLinkerVersion, 27);
    substanceLinkerHandleInit(&linker, linkerContext);
    const SubstanceVector<std::uint8_t> package = SubstanceTest::PackageBytes();
    substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size());
    substanceLinkerHandleSelectOutputs(linker, kProceduralLinkerSelectSelect, 20);
    const void* linked = nullptr;
    std::size_t size = 0;
    substanceLinkerHandleLink(linker, &linked, &size);
    std::vector<SubstanceHandle*> handles(kMaterials, nullptr);
    for (SubstanceHandle*& handle : handles)
        substanceHandleInit(&handle, context, linked, size, nullptr);

    ProceduralMaterialData source;
    SubstanceOutputInfo output;
    output.substanceTextureUID = (std::uint64_t(20) << 32) | 20u;
    source.m_OutputInfos.push_back(output);

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<ProceduralMaterialData*> requests;
    std::deque<GeneratedTextureData> results;
    bool stop = false;
    std::thread worker([&] {
        std::vector<GeneratedTextureData> images;
        t_PlainImages = &images;
        for (;;)
        {
            ProceduralMaterialData* snapshot = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stop || !requests.empty(); });
                if (stop)
                    return;
                snapshot = requests.front();
                requests.pop_front();
            }
            SubstanceHandle* handle = handles[std::size_t(snapshot->m_MaterialInstanceID)];
            const std::uint32_t uid = snapshot->m_OutputInfos[0].GetCurrentUID();
            substanceHandlePushOutputs(handle, kProceduralPushOutputs, &uid, 1, 0);
            substanceHandleStart(handle, 0);
            substanceHandleFlush(handle);
            ProceduralMaterialData::DestroySnapshot(snapshot);
            std::lock_guard<std::mutex> lock(mutex);
            results.insert(results.end(), images.begin(), images.end());
            images.clear();
            wake.notify_all();
        }
    });
    for (auto _ : state)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (int i = 0; i < kMaterials; ++i)
            {
                source.m_MaterialInstanceID = i;
                requests.push_back(ProceduralMaterialData::CreateSnapshot(source));
            }
        }
        wake.notify_all();
        int received = 0;
        while (received < kMaterials)
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return !results.empty(); });
            while (!results.empty())
            {
                MemoryFree(results.front().buffer, kMemSubstance);
                results.pop_front();
                ++received;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    worker.join();
    for (SubstanceHandle* handle : handles)
        substanceHandleRelease(handle);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(linkerContext);
    substanceContextRelease(context);
    state.counters["materials"] = kMaterials;
}
BENCHMARK(BM_PlainLockedQueue)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
